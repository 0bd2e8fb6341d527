/*
 * Builds the welcome walk-through that lies over a browser window, its steps, and the appearance
 * sheet it can open. A presenter creates the view and hands it to a placing callback while its
 * window is the front one and onboarding is flagged visible. Controls write to the flow, the
 * profile or the preferences; change signals then schedule update(), which reads that state back
 * into the widgets. The sheets follow flags in the flow: buttons flip a flag, and update() creates
 * or drops the matching window. Widget pointers belonging to a step are valid just while that step
 * is shown, and null ones tell refreshStep() what to skip.
 */
#include "gui/onboarding/OnboardingView.h"

#include <gdk/gdkkeysyms.h>
#include <gdkmm/display.h>
#include <glibmm/main.h>
#include <gtkmm/cssprovider.h>
#include <gtkmm/eventcontrollerkey.h>
#include <gtkmm/eventcontrollermotion.h>
#include <gtkmm/expander.h>
#include <gtkmm/separator.h>
#include <gtkmm/settings.h>
#include <gtkmm/stylecontext.h>
#include <gtkmm/togglebutton.h>

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "core/app/Appearance.h"
#include "core/base/Desktop.h"
#include "core/base/UserDefaults.h"
#include "core/model/Profile.h"
#include "core/profiles/ProfileThemeControls.h"
#include "core/profiles/ProfileTint.h"
#include "core/settings/SettingsRoot.h"
#include "core/windows/ApplicationState.h"
#include "core/windows/BrowserWindowState.h"
#include "gui/import/ProfileImportView.h"
#include "gui/profiles/ProfileThemeControlsView.h"
#include "gui/profiles/ProfileThemePreviewView.h"
#include "gui/profiles/TarnveldPicker.h"
#include "gui/settings/SettingsControls.h"
#include "gui/sites/TarnveldIcon.h"
#include "gui/ui/MotionClock.h"
#include "gui/ui/ParentWindow.h"
#include "gui/ui/PopUpButton.h"
#include "gui/ui/WidthClamp.h"
#include "gui/windows/AuxiliaryWindows.h"
#include "gui/windows/WindowChrome.h"
#include "gui/windows/WindowColorScheme.h"

namespace mirl {

namespace {

// Channels run from 0 to 1 and are rounded, not cut, to whole bytes: 0.5 becomes 127.5 and is
// written as 128.
std::string paletteCssColor(const RgbaColor& color, double alpha = 1) {
    char text[64];
    std::snprintf(text, sizeof text, "rgba(%d,%d,%d,%.3f)", static_cast<int>(std::lround(color.red * 255)),
                  static_cast<int>(std::lround(color.green * 255)),
                  static_cast<int>(std::lround(color.blue * 255)), alpha);
    return text;
}

// The layout comes from the style sheet; the two palettes' colours from the one place that
// defines them.
void installOnboardingStyles() {
    // Both the view and the sheet call this, so the flag keeps the colour provider from being
    // added twice. Without a display the flag stays false, and a later call tries again.
    static bool installed = false;
    auto display = Gdk::Display::get_default();
    installStyleSheet("css/onboarding.css");
    if (installed || !display) return;
    installed = true;
    std::string css;
    for (const bool dark : {false, true}) {
        const auto palette = onboardingPalette(dark);
        const std::string scheme = dark ? ".dark" : ".light";
        // The scheme class sits on the same widget as the root class, hence no space between them.
        // setScheme() swapping that class is what switches a whole widget tree from one palette to
        // the other.
        const std::string root = ".mirl-onboarding" + scheme + ", .mirl-onboarding-sheet" + scheme;
        const std::string ink = paletteCssColor(palette.ink), paper = paletteCssColor(palette.paper);
        css += root + " { background-color: " + paper + "; color: " + ink + "; }\n";
        // The descendant rules are written once per scope because root is a comma list: a suffix
        // added to it would attach to its last selector alone and leave the view unstyled.
        for (const char* scope : {".mirl-onboarding", ".mirl-onboarding-sheet"}) {
            const std::string s = std::string(scope) + scheme;
            css += s + " .mirl-onboarding-card { background-color: " + paletteCssColor(palette.ink, 0.045) +
                   "; }\n";
            css += s + " .mirl-onboarding-card.outlined { box-shadow: inset 0 0 0 1px " +
                   paletteCssColor(palette.ink, 0.08) + "; }\n";
            css += s + " .mirl-onboarding-continue { background: " + ink + "; color: " + paper + "; }\n";
            css += s + " .mirl-onboarding-capsule { background-color: " + paletteCssColor(palette.ink, 0.15) +
                   "; }\n";
            css += s + " .mirl-onboarding-capsule.current { background-color: " +
                   paletteCssColor(palette.ink, 0.7) + "; }\n";
            css += s + " separator { background-color: " + paletteCssColor(palette.ink, 0.1) + "; }\n";
        }
    }
    // One step above the application priority, so these colours win over rules from providers
    // added at that priority, whatever the order of loading.
    auto provider = Gtk::CssProvider::create();
    provider->load_from_data(css);
    Gtk::StyleContext::add_provider_for_display(display, provider,
                                                GTK_STYLE_PROVIDER_PRIORITY_APPLICATION + 1);
}

// The opposite class goes first, so a widget never carries both and the two palettes' rules cannot
// match together.
void setScheme(Gtk::Widget& widget, bool dark) {
    widget.remove_css_class(dark ? "light" : "dark");
    widget.add_css_class(dark ? "dark" : "light");
}

// The label is managed: it is freed with the container it is appended to, so callers keep no
// ownership. A null class adds none.
Gtk::Label* makeLabel(const std::string& text, const char* cssClass, bool wraps = true) {
    auto* label = Gtk::make_managed<Gtk::Label>(text);
    label->set_xalign(0);
    label->set_wrap(wraps);
    if (cssClass) label->add_css_class(cssClass);
    return label;
}

// A row of the cards: the title, room, and the control, labelled by the title.
Gtk::Box* makeRow(const std::string& title, Gtk::Widget& control) {
    auto* row = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 16);
    row->add_css_class("mirl-onboarding-row");
    auto* label = makeLabel(title, nullptr);
    // The label takes the spare width, which pushes the control to the far end of the row.
    label->set_hexpand(true);
    control.set_valign(Gtk::Align::CENTER);
    setHelpText(control, title);
    row->append(*label);
    row->append(control);
    return row;
}

// Motion needs a mapped widget, GTK's own animation setting and no reduced-motion wish from the
// desktop. When there is no settings object, GTK's part counts as on.
bool animationsOn(const Gtk::Widget& widget, const BrowserWindowState& window) {
    auto settings = Gtk::Settings::get_default();
    return widget.get_mapped() && (!settings || settings->property_gtk_enable_animations().get_value()) &&
           !window.application.environment().desktop.reduceMotion;
}

// The walk-through over a window takes its address and find bars away and opens the address bar
// when it is done.
OnboardingFlow::Hooks onboardingHooks(BrowserWindowState& window) {
    // Both closures hold the window by reference, so the window has to outlive the flow that is
    // given them.
    return {[&window] {
                window.omnibar.visible.setIfChanged(false);
                window.find.visible.setIfChanged(false);
            },
            [&window] { window.showOmnibar(false, std::string()); }};
}

}  // namespace

// ---- the view ----

OnboardingView::OnboardingView(BrowserWindowState& window)
    : Gtk::Box(Gtk::Orientation::VERTICAL), window_(window), flow_(window, onboardingHooks(window), 0) {
    installOnboardingStyles();
    set_name("mirl-onboarding");
    add_css_class("mirl-onboarding");
    set_hexpand(true);
    set_vexpand(true);
    setAccessibleLabel(*this, "welcome to mirl");

    // The window's own buttons, unless the user keeps the desktop's title bar.
    auto* top = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL);
    // The strip keeps its 32 points of height even without window buttons, because the header's
    // margin below is computed from it.
    top->set_size_request(-1, 32);
    if (window.preferences().effectiveSidebarOnlyChrome()) {
        controls_ = std::make_unique<WindowControls>(window, false);
        controls_->set_margin_start(9);
        // The margin of 9 and the width of 67 together take up 76 points from the left edge.
        controls_->set_size_request(76 - 9, 32);
        top->append(*controls_);
    }
    append(*top);

    mark_.set_text("mirl");
    mark_.add_css_class("mirl-onboarding-mark");
    mark_.set_size_request(110, 34);
    mark_.set_xalign(0);
    setAccessibleLabel(mark_, "mirl");
    header_.append(mark_);
    auto* spacer = Gtk::make_managed<Gtk::Box>();
    spacer->set_hexpand(true);
    header_.append(*spacer);
    for (auto& capsule : capsules_) {
        capsule.add_css_class("mirl-onboarding-capsule");
        capsule.set_valign(Gtk::Align::CENTER);
        indicator_.append(capsule);
    }
    indicator_.set_valign(Gtk::Align::CENTER);
    header_.append(indicator_);
    header_.set_margin_start(38);
    header_.set_margin_end(38);
    // Puts the header 60 points below the view's top edge: the strip above already takes 32, so 28
    // remain as margin.
    header_.set_margin_top(60 - 32);
    header_.set_margin_bottom(16);
    append(header_);

    // Content that is too tall scrolls vertically inside this area. Header and footer are outside
    // it, so the buttons stay in reach.
    scroller_.set_policy(Gtk::PolicyType::NEVER, Gtk::PolicyType::AUTOMATIC);
    scroller_.set_overlay_scrolling(true);
    scroller_.set_vexpand(true);
    stepArea_.set_margin_start(40);
    stepArea_.set_margin_end(40);
    stepArea_.set_margin_top(12);
    stepArea_.set_margin_bottom(12);
    scroller_.set_child(stepArea_);
    append(scroller_);

    back_.add_css_class("mirl-onboarding-back");
    setHelpText(back_, "back");
    back_.signal_clicked().connect([this] { goBack(); });
    footerGap_.set_hexpand(true);
    primary_.add_css_class("mirl-onboarding-continue");
    primary_.signal_clicked().connect([this] { advance(); });
    back_.set_valign(Gtk::Align::CENTER);
    primary_.set_valign(Gtk::Align::CENTER);
    footer_.append(back_);
    footer_.append(footerGap_);
    footer_.append(primary_);
    footer_.set_size_request(460, 90);
    footer_.set_halign(Gtk::Align::CENTER);
    footer_.set_margin_start(40);
    footer_.set_margin_end(40);
    append(footer_);

    // Return is the primary button's key, wherever the focus is but on another button.
    auto keys = Gtk::EventControllerKey::create();
    // In the capture phase the view sees the key before the focused widget does. Return typed in
    // an entry is therefore handled here and does not also reach the entry's own activation, which
    // would advance a second time.
    keys->set_propagation_phase(Gtk::PropagationPhase::CAPTURE);
    keys->signal_key_pressed().connect(
        [this](guint key, guint, Gdk::ModifierType state) {
            if (key != GDK_KEY_Return && key != GDK_KEY_KP_Enter && key != GDK_KEY_ISO_Enter) return false;
            // Return with Control, Shift or Alt is passed on to whoever else wants it. Other state
            // bits are ignored, so Return still works with Caps Lock on.
            if ((state & (Gdk::ModifierType::CONTROL_MASK | Gdk::ModifierType::SHIFT_MASK |
                          Gdk::ModifierType::ALT_MASK)) != Gdk::ModifierType{})
                return false;
            auto* root = get_root();
            auto* focus = root ? root->get_focus() : nullptr;
            // With the focus on "back", for instance, Return has to press that button. The primary
            // button is exempt because advance() below is its action, and returning true keeps it
            // from clicking as well.
            if (focus && focus != &primary_ && dynamic_cast<Gtk::Button*>(focus)) return false;
            advance();
            return true;
        },
        false);
    add_controller(keys);

    // A widget can be mapped more than once, so the preparation is guarded to run on the first
    // time alone. The constructor has already built the first step by then, which is why the name
    // field is filled again from the prepared flow.
    signal_map().connect([this] {
        if (prepared_) return;
        prepared_ = true;
        flow_.prepare(dark());
        // Recorded before update(), which would otherwise take the profile for a newly selected
        // one and reload it over what was just prepared.
        shownProfile_ = window_.selectedProfileID.get();
        if (nameField_) {
            nameField_->set_text(flow_.name());
            nameField_->grab_focus();
        }
        update();
    });

    // The steps show the flow, the preferences and the window's profile (its name, icon and
    // theme), drawn in the window's scheme and with the desktop's motion.
    auto schedule = [this] { viewUpdate_.schedule(); };
    observers_.push_back(flow_.changed.connect(schedule));
    observers_.push_back(window.application.preferencesChanged().connect(schedule));
    observers_.push_back(window.application.profiles.changed().connect(schedule));
    observers_.push_back(window.selectedProfileID.changed().connect(schedule));
    observers_.push_back(window.application.environment().desktop.reduceMotionChanged.connect(schedule));
    observers_.push_back(MirlAppearance::shared().systemScheme.changed().connect(schedule));
    observers_.push_back(
        window.application.environment().defaults.changed().connect([this](const std::string& key) {
            // The signal reports whichever key changed; of these just the appearance choice
            // affects how the view is drawn.
            if (key == appearanceChoiceKey) viewUpdate_.schedule();
        }));
    // Builds the first step before the view is on screen, so buildStep() neither moves the focus
    // nor animates for it.
    update();
}

OnboardingView::~OnboardingView() {
    // The slots and the tick callback capture this, so they are cut off before anything else is
    // torn down. The sheet goes here too, while flow_, to which it holds a reference, is still
    // alive.
    for (auto& c : observers_) c.disconnect();
    if (tick_) remove_tick_callback(tick_);
    sheet_.reset();
}

bool OnboardingView::dark() const { return windowDrawsDark(window_); }

// The distance the step still has to rise: the full rise at progress 0, a quarter of it at 0.75,
// none at 1. Clamping keeps a curve that overshoots from pushing the step past its resting place.
double OnboardingView::stepOffset() const {
    if (!column_ || window_.application.environment().desktop.reduceMotion) return 0;
    const double progress = rise_.value(motionTime(*this));
    return onboardingStepRise * (1 - std::clamp(progress, 0.0, 1.0));
}

// Unless the flow reports that it is finished, the view is redrawn at once, without waiting for a
// scheduled update.
void OnboardingView::advance() {
    if (flow_.advance() == OnboardingFlow::Advance::finished) return;  // the presenter takes the view away
    update();
}

void OnboardingView::goBack() {
    flow_.goBack();
    update();
}

// Brings the whole view in line with the current state and may be called at any time. A pending
// scheduled run is cancelled first, since this one does its work.
void OnboardingView::update() {
    viewUpdate_.cancel();
    const bool isDark = dark();
    setScheme(*this, isDark);
    if (window_.application.environment().desktop.reduceMotion)
        add_css_class("reduce-motion");
    else
        remove_css_class("reduce-motion");
    if (controls_) controls_->update(isDark);
    // Another profile in the window while the view shows: its name and icon.
    if (prepared_ && window_.selectedProfileID.get() != shownProfile_) {
        shownProfile_ = window_.selectedProfileID.get();
        flow_.reloadProfile();
        if (nameField_) nameField_->set_text(flow_.name());
    }
    const int step = flow_.step();
    // The widgets are rebuilt only when the step changes. Ordinary refreshes keep them, and with
    // them the focus, the caret and the scroll position.
    if (step != shownStep_) buildStep();
    for (int i = 0; i < onboardingStepCount; ++i) {
        if (i == step)
            capsules_[i].add_css_class("current");
        else
            capsules_[i].remove_css_class("current");
    }
    setAccessibleLabel(indicator_, onboardingStepLabel(step));
    // The first step is step 0 and has nothing before it.
    back_.set_visible(step > 0);
    const std::string primaryText = onboardingStepText(step).primary;
    primary_.set_label(primaryText);
    setHelpText(primary_, primaryText);
    primary_.set_sensitive(flow_.primaryEnabled());
    refreshStep();

    // The flag in the flow is the truth and the window follows it. The sheet's own handlers just
    // clear the flag, so the sheet's lifetime is decided here and not in the middle of its
    // signals.
    if (flow_.appearanceVisible() && !sheet_) {
        sheet_ = std::make_unique<OnboardingAppearanceSheet>(dynamic_cast<Gtk::Window*>(get_root()), window_,
                                                             flow_);
        sheet_->present();
    } else if (!flow_.appearanceVisible() && sheet_) {
        sheet_->hide();
        sheet_.reset();
    }
    // Also reached by edits made in the sheet itself, once their change signals have led to an
    // update, so its preview follows them.
    if (sheet_) sheet_->refresh();

    if (flow_.importVisible() && !importSheet_) {
        importSheet_ = std::make_unique<ProfileImportView>(dynamic_cast<Gtk::Window*>(get_root()), window_,
                                                           desktopImportServices(window_));
        // Ownership moves out of importSheet_ into a local that lives until this handler ends and
        // a copy held by the idle slot. It is a shared pointer because the slot must be copyable,
        // which a unique pointer in its capture would prevent.
        importSheet_->closed = [this] {
            // Freed on a later turn: the sheet is still inside its own handler.
            auto done = std::shared_ptr<ProfileImportView>(importSheet_.release());
            Glib::signal_idle().connect_once([done] {});
            // importSheet_ is already null here, so the update that follows from the cleared flag
            // finds nothing to hide or free and does not delete the sheet a second time.
            flow_.setImportVisible(false);
        };
        importSheet_->present();
    } else if (!flow_.importVisible() && importSheet_) {
        // Covers the flag being cleared by something other than the sheet's own closing, where
        // importSheet_ still owns the window.
        importSheet_->hide();
        importSheet_.reset();
    }
}

// Replaces the step area's content with the widgets of the flow's current step. The values of the
// search step are not set here; refreshStep(), which update() runs right afterwards, fills them
// in.
void OnboardingView::buildStep() {
    // A negative shown step means that nothing has been built yet.
    const bool first = shownStep_ < 0;
    shownStep_ = flow_.step();
    if (columnHolder_) stepArea_.remove(*columnHolder_);
    // Removing the holder frees the managed widgets inside it, so each pointer into the old step
    // must be cleared. The builders below set again just those of the new step, and the nulls that
    // remain are what refreshStep() tests.
    nameField_ = nullptr;
    nameProblem_ = nullptr;
    picker_ = nullptr;
    engine_ = provider_ = nullptr;
    template_ = nullptr;
    templateWarning_ = nullptr;
    providerRow_ = nullptr;
    explanation_ = nullptr;
    // The stored rows belonged to the old step as well; keeping them would leave dangling pointers
    // for refreshStep() to use.
    switches_.clear();

    auto* column = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, 24);
    const auto& text = onboardingStepText(shownStep_);
    auto* heading = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, 14);
    auto* title = makeLabel(text.title, "mirl-onboarding-title");
    if (shownStep_ == 2) title->add_css_class("compact");
    heading->append(*title);
    heading->append(*makeLabel(text.subtitle, "mirl-onboarding-subtitle"));
    column->append(*heading);
    // Step 0 is the profile and step 1 the import; any other number gets the search step.
    Gtk::Widget* content = shownStep_ == 0   ? buildProfileStep()
                           : shownStep_ == 1 ? buildImportStep()
                                             : buildSearchStep();
    column->append(*content);
    // At most 460 points wide, in the middle of the step area.
    auto* holder = Gtk::make_managed<WidthClamp>(*column, 460, 0);
    holder->set_valign(Gtk::Align::CENTER);
    holder->set_vexpand(true);
    stepArea_.append(*holder);
    columnHolder_ = holder;
    column_ = column;
    if (nameField_ && prepared_) nameField_->set_text(flow_.name());
    // The keys stay with the onboarding, never with the page under it.
    if (!first) {
        // A step with a name field puts the caret there; the others focus the primary button. For
        // the first build the map handler sets the focus instead.
        if (nameField_)
            nameField_->grab_focus();
        else
            primary_.grab_focus();
        animateStep();
    }
}

// Fades the new step in while it moves up to its place. rise_ holds the progress from 0 to 1, and
// both opacity and offset are derived from it.
void OnboardingView::animateStep() {
    const bool reduceMotion = window_.application.environment().desktop.reduceMotion;
    // Goes straight to the end state. rise_ is set too, so that stepOffset() reports no remaining
    // distance.
    if (!animationsOn(*this, window_)) {
        rise_.set(1);
        column_->set_opacity(1);
        return;
    }
    rise_.set(0);
    rise_.animate(1, onboardingStepCurve(reduceMotion), motionTime(*this));
    // Reads column_ anew on each call instead of capturing the widget. If the step changes during
    // an animation, the callback that is already running carries on with the new column.
    auto apply = [this] {
        const double progress = std::clamp(rise_.value(motionTime(*this)), 0.0, 1.0);
        column_->set_opacity(progress);
        // The column is centred, so twice the margin moves it the whole rise.
        column_->set_margin_top(static_cast<int>(std::lround(2 * stepOffset())));
    };
    // Applied right away, so the new step is not drawn once at full opacity before the first tick.
    apply();
    // One callback at a time is enough: a running one picks up the restarted rise_ by itself.
    if (!tick_)
        tick_ = add_tick_callback([this, apply](const Glib::RefPtr<Gdk::FrameClock>&) {
            apply();
            if (rise_.animating(motionTime(*this))) return true;
            column_->set_margin_top(0);
            // Returning false removes the callback, so its id is cleared with it. Otherwise the
            // destructor would remove a dead id, and the next animation would think a callback was
            // still running.
            tick_ = 0;
            return false;
        });
}

Gtk::Widget* OnboardingView::buildProfileStep() {
    auto* box = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, 24);
    auto* card = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, 12);
    card->add_css_class("mirl-onboarding-card");
    card->add_css_class("outlined");
    card->append(*makeLabel("profile name", "mirl-onboarding-field-label"));
    nameField_ = Gtk::make_managed<Gtk::Entry>();
    nameField_->set_placeholder_text("profile name");
    setAccessibleLabel(*nameField_, "profile name");
    nameField_->set_text(flow_.name());
    // Text travels from the field to the flow here. refreshStep() does not write it back, so the
    // caret is left alone while the user types.
    nameField_->signal_changed().connect([this] { flow_.setName(nameField_->get_text()); });
    nameField_->signal_activate().connect([this] { advance(); });
    card->append(*nameField_);
    nameProblem_ = makeLabel("", "mirl-onboarding-problem");
    card->append(*nameProblem_);
    card->append(*Gtk::make_managed<Gtk::Separator>());
    card->append(*makeLabel("profile icon", "mirl-onboarding-field-label"));
    // The picker asks the flow for the current glyph through the first closure, so refreshStep()
    // merely has to tell it to look again.
    picker_ = Gtk::make_managed<TarnveldPicker>(
        [this] { return flow_.icon(); }, [this](const std::string& glyph) { flow_.setIcon(glyph); }, 96);
    card->append(*picker_);
    box->append(*card);

    auto* row = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 10);
    auto* customize = Gtk::make_managed<Gtk::Button>("customize appearance…");
    setHelpText(*customize, "customize appearance…");
    // Sets the flag and nothing more; update() opens the sheet when it sees it.
    customize->signal_clicked().connect([this] { flow_.setAppearanceVisible(true); });
    row->append(*customize);
    row->append(*makeLabel("optional", "mirl-onboarding-note", false));
    box->append(*row);
    return box;
}

Gtk::Widget* OnboardingView::buildImportStep() {
    auto* box = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, 24);
    auto* import = Gtk::make_managed<Gtk::Button>("import from another browser…");
    setHelpText(*import, "import from another browser…");
    import->set_halign(Gtk::Align::START);
    import->signal_clicked().connect([this] { flow_.setImportVisible(true);
});
box->append(*import);
box->append(*makeLabel("choose installed browsers, profiles and Arc spaces. importing is optional.",
                       "mirl-onboarding-note"));
auto* hints = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, 18);
hints->add_css_class("mirl-onboarding-card");
for (const auto& hint : onboardingHints) {
    auto* row = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 8);
    auto* action = makeLabel(hint.action, nullptr, false);
    // The description takes the spare width, which lines the key names up at the right edge of the
    // card.
    action->set_hexpand(true);
    row->append(*action);
    row->append(*makeLabel(hint.keys, "mirl-onboarding-keys", false));
    hints->append(*row);
}
box->append(*hints);
return box;
}  // namespace mirl

// Creates the controls of the search step without their current values. Each control passes the
// user's choice to OnboardingChoices as it is made, not when the step is left.
Gtk::Widget* OnboardingView::buildSearchStep() {
    auto* card = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, 10);
    card->add_css_class("mirl-onboarding-card");
    card->append(*makeLabel("search", "mirl-onboarding-heading"));

    engine_ = Gtk::make_managed<PopUpButton>();
    std::vector<PopUpButton::Item> engines;
    for (auto engine : onboardingSearchEngines()) engines.push_back({title(engine), "", false});
    engine_->setItems(engines);
    engine_->set_size_request(180, 24);
    engine_->signalChosen().connect([this](std::size_t index) {
        // The items were filled from this same list in the same order, so the chosen index leads
        // back to the engine. An index beyond the list is ignored.
        const auto& list = onboardingSearchEngines();
        if (index < list.size()) OnboardingChoices::setSearchEngine(window_, list[index]);
    });
    card->append(*makeRow("search engine", *engine_));
    card->append(*Gtk::make_managed<Gtk::Separator>());

    template_ = Gtk::make_managed<Gtk::Entry>();
    template_->set_placeholder_text("HTTPS search URL with {query}");
    setAccessibleLabel(*template_, "custom search URL");
    template_->signal_changed().connect([this] {
        const std::string typed = template_->get_text();
        // Setting the text from refreshStep() fires this signal too. Text equal to the stored
        // template is not written again, which keeps a refresh from setting off another change.
        if (window_.preferences().customSearchTemplate != typed)
            OnboardingChoices::setCustomTemplate(window_, typed);
    });
    card->append(*template_);
    templateWarning_ = makeLabel("include one {query} placeholder in an HTTPS URL", "mirl-onboarding-hint");
    card->append(*templateWarning_);

    // Adds a row to the card and files it with a reader for its value. refreshStep() walks that
    // list, so a switch added this way needs no refresh code of its own.
    auto addSwitch = [this, card](const std::string& title, std::function<void(bool)> write,
                                  std::function<bool()> read) {
        auto* row = Gtk::make_managed<SettingsSwitchRow>(title, std::move(write));
        row->add_css_class("mirl-onboarding-row");
        switches_.emplace_back(row, std::move(read));
        card->append(*row);
        return row;
    };
    addSwitch(
        "search suggestions", [this](bool on) { OnboardingChoices::setSuggestions(window_, on); },
        [this] { return window_.preferences().googleSuggestions; });
    card->append(
        *makeLabel("off by default. turn on to send what you type to your suggestion provider. private "
                   "browsing keeps them off.",
                   "mirl-onboarding-hint"));
    card->append(*Gtk::make_managed<Gtk::Separator>());
    card->append(*makeLabel("privacy & startup", "mirl-onboarding-heading"));
    addSwitch(
        "block ads and trackers", [this](bool on) { OnboardingChoices::setBlocker(window_, on); },
        [this] { return window_.selectedProfileRecord().blockerEnabled; });
    card->append(*Gtk::make_managed<Gtk::Separator>());
    addSwitch(
        "restore tabs on launch", [this](bool on) { OnboardingChoices::setRestoreSession(window_, on); },
        [this] { return window_.preferences().effectiveRestoreSession(); });
    card->append(*Gtk::make_managed<Gtk::Separator>());

    auto* expander = Gtk::make_managed<Gtk::Expander>("intelligence options");
    setAccessibleLabel(*expander, "intelligence options");
    auto* options = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, 10);
    options->set_margin_top(8);
    auto* features = Gtk::make_managed<SettingsSwitchRow>(
        "intelligence features", [this](bool on) { OnboardingChoices::setIntelligence(window_, on); });
    features->add_css_class("mirl-onboarding-row");
    // This row goes into the expander's box rather than the card, so it cannot use addSwitch and
    // is registered for refreshing by hand.
    switches_.emplace_back(features, [this] { return window_.preferences().effectiveAiFeaturesEnabled(); });
    options->append(*features);
    provider_ = Gtk::make_managed<PopUpButton>();
    std::vector<PopUpButton::Item> providers;
    for (const auto& item : onboardingProviderItems()) providers.push_back({item.title, "", false});
    provider_->setItems(providers);
    provider_->set_size_request(200, -1);
    provider_->signalChosen().connect([this](std::size_t index) {
        const auto& items = onboardingProviderItems();
        // Index and provider are matched through the shared list, as with the search engines.
        if (index < items.size()) OnboardingChoices::setProvider(window_, items[index].provider);
    });
    providerRow_ = makeRow("answer provider", *provider_);
    options->append(*providerRow_);
    explanation_ = makeLabel("", "mirl-onboarding-hint");
    options->append(*explanation_);
    expander->set_child(*options);
    card->append(*expander);
    return card;
}

// Writes current values into the widgets of the shown step. Null pointers mark the parts that
// belong to another step.
void OnboardingView::refreshStep() {
    if (nameProblem_) {
        const auto problem = flow_.nameProblem();
        nameProblem_->set_visible(problem.has_value());
        nameProblem_->set_text(problem.value_or(""));
    }
    if (picker_) picker_->refreshSelection();
    // engine_ is set just by buildSearchStep(), together with the other pointers used below, so
    // this one test covers them.
    if (!engine_) return;
    const auto preferences = window_.preferences();
    const auto& engines = onboardingSearchEngines();
    // An engine not offered here (a stored Google AI Overview) leaves the shown item as it is.
    auto found = std::find(engines.begin(), engines.end(), preferences.effectiveSearchEngine());
    if (found != engines.end()) {
        const std::size_t index = static_cast<std::size_t>(found - engines.begin());
        // Selects only on a real difference, so a refresh leaves a correct selection untouched.
        if (engine_->selected() != index) engine_->select(index);
    } else if (!engine_->selected()) {
        // Reached when the stored engine is not in the list and nothing is selected yet: the first
        // entry is shown rather than a blank button. The preference itself is not written here.
        engine_->select(0);
    }
    const bool custom = preferences.effectiveSearchEngine() == SearchEngine::custom;
    template_->set_visible(custom);
    // While the user types, field and preference normally agree and the text is left alone;
    // setting it anyway would disturb the caret.
    if (custom && std::string(template_->get_text()) != preferences.effectiveCustomSearchTemplate())
        template_->set_text(preferences.effectiveCustomSearchTemplate());
    templateWarning_->set_visible(custom && flow_.searchTemplateUnusable());
    for (auto& [row, read] : switches_) row->show(read());
    const auto& items = onboardingProviderItems();
    // Stays empty when the stored provider is not among the items, and the button is then given no
    // selection.
    std::optional<std::size_t> chosen;
    for (std::size_t i = 0; i < items.size(); ++i)
        if (items[i].provider == preferences.aiProvider) chosen = i;
    if (provider_->selected() != chosen) provider_->select(chosen);
    providerRow_->set_sensitive(preferences.aiFeaturesEnabled != false);
    explanation_->set_text(onboardingProviderExplanation(preferences));
}

// ---- the appearance sheet ----

OnboardingAppearanceSheet::OnboardingAppearanceSheet(Gtk::Window* parent, BrowserWindowState& window,
                                                     OnboardingFlow& flow)
    : window_(window), flow_(flow) {
    installOnboardingStyles();
    set_name("onboarding-appearance");
    set_title("appearance");
    // Modal, so the walk-through beneath takes no input while the sheet is open.
    set_modal(true);
    set_resizable(false);
    setParentWindow(*this, parent);
    set_default_size(780, 500);
    add_css_class("mirl-onboarding-sheet");
    auto& queue = window.application.environment().mainQueue;
    const bool reduceMotion = window.application.environment().desktop.reduceMotion;

    content_.set_margin(24);
    auto* header = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL);
    auto* title = makeLabel("appearance", "mirl-onboarding-sheet-title", false);
    title->set_hexpand(true);
    header->append(*title);
    setHelpText(done_, "done");
    // The sheet does not close itself. Clearing the flag lets the view's update() hide and free
    // it, so it is not destroyed inside its own click handler.
    done_.signal_clicked().connect([this] { flow_.setAppearanceVisible(false); });
    header->append(done_);
    content_.append(*header);

    auto* scroller = Gtk::make_managed<Gtk::ScrolledWindow>();
    scroller->set_policy(Gtk::PolicyType::NEVER, Gtk::PolicyType::AUTOMATIC);
    scroller->set_vexpand(true);
    auto* cards = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 24);
    cards->set_valign(Gtk::Align::START);

    ProfileThemeControlsView::Options options;
    // The controls' own previews are turned off, since preview_ in the second card shows the
    // miniature.
    options.showsPreviews = false;
    options.compact = true;
    options.previewHeight = 186;
    controls_ = Gtk::make_managed<ProfileThemeControlsView>(queue, options);
    controls_->setReduceMotion(reduceMotion);
    controls_->changed.connect([this](const ThemeValues& edited) {
        const auto profileID = window_.selectedProfileID.get();
        // Taken from the stored profile before the edit, so applyThemeEdit() receives both the
        // values that were shown and the edited ones.
        const auto shown = ProfileThemeControls::themeValues(window_.selectedProfileRecord());
        window_.updateProfile(profileID, [&](Profile& profile) {
            ProfileThemeControls::applyThemeEdit(profile, shown, edited);
        });
        window_.scheduleSave();
    });
    auto* theme = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL);
    theme->add_css_class("mirl-onboarding-card");
    theme->set_hexpand(true);
    theme->append(*controls_);
    cards->append(*theme);

    auto* previewCard = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, 8);
    previewCard->add_css_class("mirl-onboarding-card");
    previewCard->set_size_request(350, -1);
    // Makes a row of linked toggle buttons of which one is active. It stores the buttons in out,
    // which must have room for one pointer per title; refresh() later uses them by index.
    auto segmented = [](std::vector<std::string> titles, std::function<void(std::size_t)> chosen,
                        Gtk::ToggleButton** out, const std::string& label) {
        auto* box = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL);
        box->add_css_class("linked");
        setAccessibleLabel(*box, label);
        Gtk::ToggleButton* group = nullptr;
        for (std::size_t i = 0; i < titles.size(); ++i) {
            auto* button = Gtk::make_managed<Gtk::ToggleButton>(titles[i]);
            button->set_hexpand(true);
            setHelpText(*button, label + " " + titles[i]);
            // The first button leads the group and each later one joins it, so activating one
            // releases the others.
            if (group)
                button->set_group(*group);
            else
                group = button;
            // A click toggles two buttons, the one released and the one pressed. Testing for the
            // active one makes that a single call to chosen, which is captured by value because
            // the parameter is gone once this function returns.
            button->signal_toggled().connect([button, chosen, i] {
                if (button->get_active()) chosen(i);
            });
            out[i] = button;
            box->append(*button);
        }
        return box;
    };
    previewCard->append(*segmented(
        {"light", "dark"},
        [this](std::size_t i) {
            // refresh() activates a button as well, and that fires the same signal. The guard
            // keeps such a change from being stored as if the user had made it.
            if (!refreshing_) flow_.setPreviewDark(i == 1);
        },
        previewScheme_.data(), "preview"));
    preview_ = Gtk::make_managed<ProfileThemePreviewView>(queue);
    preview_->set_hexpand(true);
    previewCard->append(*preview_);
    previewCard->append(*makeLabel("appearance", "mirl-onboarding-heading", false));
    // Static, because the handler below reads it long after the constructor has returned. The
    // order has to match the button titles and the index worked out in refresh().
    static const std::array<const char*, 3> choices{"system", "light", "dark"};
    previewCard->append(*segmented(
        {"system", "light", "dark"},
        [this](std::size_t i) {
            if (!refreshing_)
                window_.application.environment().defaults.setString(appearanceChoiceKey, choices[i]);
        },
        appearance_.data(), "appearance"));
    previewCard->append(*Gtk::make_managed<Gtk::Separator>());
    // Resting on a switch's row plays its option in the miniature.
    auto demonstrates = [this](Gtk::Widget& row, AppearancePreviewOption option) {
        auto motion = Gtk::EventControllerMotion::create();
        motion->signal_enter().connect([this, option](double, double) { flow_.setAppearanceDemo(option); });
        motion->signal_leave().connect([this, option] {
            // Clears the demonstration only if it is still this row's. Should the pointer's entry
            // into the other row be reported first, the option just started there keeps playing.
            if (flow_.appearanceDemo() == option) flow_.setAppearanceDemo(std::nullopt);
        });
        row.add_controller(motion);
    };
    titlebar_ = Gtk::make_managed<SettingsSwitchRow>("sidebar-only titlebar",
                                                     [this](bool on) { setSidebarOnlyChrome(window_, on); });
    titlebar_->add_css_class("mirl-onboarding-row");
    demonstrates(*titlebar_, AppearancePreviewOption::titlebar);
    previewCard->append(*titlebar_);
    previewCard->append(*Gtk::make_managed<Gtk::Separator>());
    wonderbar_ = Gtk::make_managed<SettingsSwitchRow>(
        "tint wonderbar", [this](bool on) { OnboardingChoices::setTintWonderbar(window_, on); });
    wonderbar_->add_css_class("mirl-onboarding-row");
    demonstrates(*wonderbar_, AppearancePreviewOption::wonderbarTint);
    previewCard->append(*wonderbar_);
    cards->append(*previewCard);
    scroller->set_child(*cards);
    content_.append(*scroller);
    set_child(content_);
    set_default_widget(done_);

    auto keys = Gtk::EventControllerKey::create();
    // This controller keeps the default bubble phase, so a focused control gets the key first and
    // the sheet handles what is left over. Escape and Return both end the sheet, and as edits are
    // applied when made, neither discards anything.
    keys->signal_key_pressed().connect(
        [this](guint key, guint, Gdk::ModifierType) {
            if (key != GDK_KEY_Return && key != GDK_KEY_KP_Enter && key != GDK_KEY_Escape) return false;
            flow_.setAppearanceVisible(false);
            return true;
        },
        false);
    add_controller(keys);
    // Dismissing the sheet clears its flag; the view then lets it go.
    signal_close_request().connect(
        [this] {
            flow_.setAppearanceVisible(false);
            // True stops GTK's default handling, which would destroy the window while the view
            // still owns it.
            return true;
        },
        false);
    // Fills the controls before the sheet is first presented.
    refresh();
}

OnboardingAppearanceSheet::~OnboardingAppearanceSheet() {
    for (auto& c : observers_) c.disconnect();
}

// Reads profile, preferences and flow into the sheet's controls and its miniature. The view calls
// it from each update() while the sheet exists.
void OnboardingAppearanceSheet::refresh() {
    // Set around the whole pass because activating a toggle emits its signal at once, within the
    // call.
    refreshing_ = true;
    const bool dark = windowDrawsDark(window_);
    setScheme(*this, dark);
    const auto& profile = window_.selectedProfileRecord();
    const auto preferences = window_.preferences();
    const auto values = ProfileThemeControls::themeValues(profile);
    controls_->setValues(values);
    controls_->setDark(dark);
    ProfileThemePreviewView::Inputs inputs;
    inputs.height = 154;
    inputs.color = tintColor(profile);
    inputs.strength = values.strength;
    // The miniature uses its own light or dark choice from the flow, so a dark preview can be
    // looked at in a light window.
    inputs.dark = flow_.previewDark();
    inputs.transparency = values.transparency;
    // These values are matched by position, so their order matters: swapping two would compile and
    // show the wrong option.
    inputs.settings = {preferences.effectiveSidebarOnlyChrome(), preferences.effectiveInsetCollapsedPage(),
                       preferences.effectiveTintWonderbar(), preferences.effectiveResizeTransition()};
    inputs.demonstration = flow_.appearanceDemo();
    inputs.reduceMotion = window_.application.environment().desktop.reduceMotion;
    preview_->update(inputs);
    previewScheme_[flow_.previewDark() ? 1 : 0]->set_active(true);
    // With nothing stored the choice is "system". An unrecognised value also ends at index 0,
    // while "light" gives 1 and "dark" gives 2.
    const std::string choice =
        window_.application.environment().defaults.string(appearanceChoiceKey).value_or("system");
    const std::size_t index = choice == "light" ? 1 : choice == "dark" ? 2 : 0;
    appearance_[index]->set_active(true);
    titlebar_->show(preferences.effectiveSidebarOnlyChrome());
    wonderbar_->show(preferences.effectiveTintWonderbar());
    refreshing_ = false;
}

// ---- the presenter ----

OnboardingPresenter::OnboardingPresenter(BrowserWindowState& window, std::function<void(Gtk::Widget*)> place)
    : window_(window), place_(std::move(place)) {
    // The visible flag and the window list together decide whether this window shows the
    // walk-through, so both are watched.
    observers_.push_back(
        window.application.onboardingVisible.changed().connect([this] { viewUpdate_.schedule(); }));
    observers_.push_back(window.application.windows.changed().connect([this] { viewUpdate_.schedule(); }));
    // The signals report later changes; this call settles the state that holds right now.
    follow();
}

OnboardingPresenter::~OnboardingPresenter() {
    for (auto& c : observers_) c.disconnect();
    // The container has to let go of the widget before view_ is destroyed along with the
    // presenter.
    if (view_) place_(nullptr);
}

// Creates or removes the view to match the current state. If nothing has changed it does nothing,
// so extra calls are harmless.
void OnboardingPresenter::follow() {
    viewUpdate_.cancel();
    const auto& windows = window_.application.windows.get();
    // Just the first window in the list qualifies. With windows A and B, A shows the walk-through;
    // once A leaves the list, B comes first and its presenter builds a view of its own.
    const bool shows =
        window_.application.onboardingVisible.get() && !windows.empty() && windows.front().get() == &window_;
    if (shows && !view_) {
        view_ = std::make_unique<OnboardingView>(window_);
        // The callback gets a plain pointer, and ownership stays with view_.
        place_(view_.get());
    } else if (!shows && view_) {
        // Taken out of the container first and freed second, the reverse of the order above, so
        // that the container is not left holding a dead widget.
        place_(nullptr);
        view_.reset();
    }
}

}  // namespace mirl
