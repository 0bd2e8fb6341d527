/*
 * Mirrors the state that performanceIndicatorState derives from the preferences and the monitor
 * onto a small button, and lets the switches in its pop-over write preferences back. Changes from
 * outside only schedule update(), which recomputes state_ and pushes it into the widgets. Whether
 * the pop-over ought to be open is kept in presentation_, and showPresentation() brings the real
 * popover in line with it. A switch moved by the user takes the opposite way, through the handler
 * that bind() installs.
 */
#include "gui/windows/PerformanceIndicator.h"

#include <glibmm/main.h>
#include <sigc++/adaptors/track_obj.h>

#include "core/monitor/ResourceMonitor.h"
#include "core/windows/ApplicationState.h"
#include "core/windows/WindowContext.h"
#include "gui/sites/IconButton.h"
#include "gui/ui/ViewUpdate.h"
#include "gui/windows/ContentStyles.h"

namespace mirl {

namespace {

constexpr int indicatorSide = 26;
constexpr int controlsWidth = 268;
constexpr int controlsPadding = 16;

void prepareNote(Gtk::Label& note) {
    note.add_css_class("mirl-performance-note");
    note.add_css_class("dim-label");
    note.set_wrap(true);
    // WORD_CHAR also breaks inside a word, so a word wider than the column cannot force the
    // pop-over to grow.
    note.set_wrap_mode(Pango::WrapMode::WORD_CHAR);
    note.set_xalign(0);
    // The column's width decides where the text wraps, not the text's own length.
    note.set_max_width_chars(1);
    note.set_halign(Gtk::Align::FILL);
}

}  // namespace

PerformanceIndicator::PerformanceIndicator(WindowContext& store, ResourceMonitor& monitor, UserDefaults* defaults)
    : store_(store),
      monitor_(monitor),
      face_(Gtk::Orientation::HORIZONTAL, 0),
      gameIcon_(MirlIcon::gameMode, 15, 320, false, defaults),
      saverIcon_(MirlIcon::powerSaver, 15, 320, false, defaults),
      controls_(Gtk::Orientation::VERTICAL, 14),
      saverPart_(Gtk::Orientation::VERTICAL, 14),
      divider_(Gtk::Orientation::HORIZONTAL) {
    installContentStyles();
    set_name("mirl-performance-indicator");
    set_has_frame(false);
    add_css_class("mirl-icon-button");
    applyMirlButtonStyle(*this);
    set_size_request(indicatorSide, indicatorSide);
    set_halign(Gtk::Align::CENTER);
    set_valign(Gtk::Align::CENTER);
    face_.set_halign(Gtk::Align::CENTER);
    face_.set_valign(Gtk::Align::CENTER);
    face_.append(gameIcon_);
    face_.append(saverIcon_);
    set_child(face_);
    setAccessibleLabel(*this, PerformanceIndicatorState::accessibilityLabel);
    // A click changes only the wanted state; opening or closing the popover is left to
    // showPresentation().
    signal_clicked().connect([this] {
        presentation_.toggle();
        showPresentation();
    });

    // The margins lie outside the requested size: 268 - 2 * 16 = 236 for the content, which with
    // 16 on either side makes 268 again.
    controls_.set_size_request(controlsWidth - 2 * controlsPadding, -1);
    controls_.set_margin_start(controlsPadding);
    controls_.set_margin_end(controlsPadding);
    controls_.set_margin_top(controlsPadding);
    controls_.set_margin_bottom(controlsPadding);
    controls_.append(switchRow(MirlIcon::gameMode, "game mode", gameSwitch_, defaults));
    gameNote_.set_text("prioritizes the page you’re using and suspends background pages.");
    prepareNote(gameNote_);
    controls_.append(gameNote_);
    saverPart_.append(divider_);
    saverPart_.append(switchRow(MirlIcon::powerSaver, "power saver", saverSwitch_, defaults));
    prepareNote(saverDetail_);
    saverPart_.append(saverDetail_);
    controls_.append(saverPart_);
    bind(gameSwitch_, &BrowserPreferences::gameMode);
    bind(saverSwitch_, &BrowserPreferences::powerSaver);
    popover_.set_child(controls_);
    popover_.add_css_class("mirl-performance-popover");
    popover_.set_has_arrow(true);
    popover_.set_position(Gtk::PositionType::BOTTOM);
    popover_.set_autohide(true);
    popover_.set_parent(*this);
    // Closed by a click outside (or Escape): the view's state follows.
    popover_.signal_closed().connect([this] {
        // popdown() from showPresentation() emits closed as well. By then presentation_ is no
        // longer presented, so the check leaves dismiss() to the closings that the popover began
        // by itself.
        if (presentation_.presented()) presentation_.dismiss();
    });

    // The monitor's power readings, the preferences' switches and whether the profile is private.
    auto schedule = [this] { update_.schedule(); };
    observers_.push_back(monitor_.powerChanged.connect(schedule));
    observers_.push_back(store_.application.preferencesChanged().connect(schedule));
    observers_.push_back(store_.application.profiles.changed().connect(schedule));
    observers_.push_back(store_.selectedProfileID.changed().connect(schedule));
    // Run at once rather than scheduled, so the button has its icon, visibility and switch
    // positions as soon as it is built.
    update();
}

PerformanceIndicator::~PerformanceIndicator() {
    // The handlers capture this, while the signals belong to the store and the monitor, so they
    // are cut before the members go.
    for (auto& observer : observers_) observer.disconnect();
    // popover_ was attached with set_parent() and not as the button's child, so it has to be
    // detached by hand before the button is finalized.
    popover_.unparent();
}

// The row, glyph and label are managed and end with the container that takes the row. The toggle
// is a member of the indicator and is only placed here. The expanding label pushes it to the far
// end.
Gtk::Box& PerformanceIndicator::switchRow(MirlIcon icon, const char* title, Gtk::Switch& toggle,
                                          UserDefaults* defaults) {
    auto* row = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 6);
    auto* glyph = Gtk::make_managed<TarnveldIcon>(icon, 16, std::nullopt, false, defaults);
    glyph->set_valign(Gtk::Align::CENTER);
    row->append(*glyph);
    auto* label = Gtk::make_managed<Gtk::Label>(title);
    label->set_xalign(0);
    label->set_hexpand(true);
    row->append(*label);
    toggle.add_css_class("mirl-small-switch");
    toggle.set_valign(Gtk::Align::CENTER);
    setAccessibleLabel(toggle, title);
    row->append(toggle);
    return *row;
}

// The pointer to member lets one handler serve both switches. The toggle is captured by reference,
// so it has to live as long as its connection, which holds for the two member switches. The active
// property reports changes made by set_active() just as it does the user's, hence the test of
// showing_.
void PerformanceIndicator::bind(Gtk::Switch& toggle, std::optional<bool> BrowserPreferences::*field) {
    toggle.property_active().signal_changed().connect([this, &toggle, field] {
        if (!showing_) setPreferenceSwitch(store_, field, toggle.get_active());
    });
}

void PerformanceIndicator::update() {
    // This run reads everything afresh, so an update still waiting would only repeat it.
    update_.cancel();
    state_ = performanceIndicatorState(PerformanceFacts::read(store_.application.preferences(), monitor_));
    set_visible(state_.isShown);
    // state_.icon can equal at most one of the two values, so both icons are never visible
    // together.
    gameIcon_.set_visible(state_.icon == MirlIcon::gameMode);
    saverIcon_.set_visible(state_.icon == MirlIcon::powerSaver);
    if (state_.ink == IndicatorInk::secondary)
        face_.add_css_class("dim-label");
    else
        face_.remove_css_class("dim-label");
    set_tooltip_text(state_.tooltip);
    // The -1 ends the variable argument list of property and value pairs.
    gtk_accessible_update_property(GTK_ACCESSIBLE(gobj()), GTK_ACCESSIBLE_PROPERTY_VALUE_TEXT,
                                   state_.accessibilityValue.c_str(), -1);

    // The change signal runs inside set_active(), so raising the flag around just these two calls
    // is enough to silence the handlers from bind().
    showing_ = true;
    gameSwitch_.set_active(state_.gameModeOn);
    saverSwitch_.set_active(state_.powerSaverOn);
    showing_ = false;
    saverSwitch_.set_sensitive(state_.powerSaverEnabled);
    saverDetail_.set_text(state_.powerSaverDetail);
    saverPart_.set_visible(state_.showsPowerSaver);
    if (store_.selectedProfileRecord().privateMode)
        popover_.add_css_class("dark");
    else
        popover_.remove_css_class("dark");

    // presentation_ learns of the button's visibility before showPresentation() reads it, so
    // whatever follow() decides reaches the popover within the same update.
    presentation_.follow(state_.isShown);
    showPresentation();
}

// Acts only where the wanted and the actual state differ, so it can run after each update without
// popping up an open popover again.
void PerformanceIndicator::showPresentation() {
    if (presentation_.presented() && !popover_.get_visible())
        popover_.popup();
    else if (!presentation_.presented() && popover_.get_visible())
        popover_.popdown();
}

}  // namespace mirl
