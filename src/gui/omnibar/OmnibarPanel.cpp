/*
 * Builds the address bar's card: a header with the text field, a clipped list of suggestion rows,
 * and a footer. Input moves in a loop: typed text goes to the window's query, the query's change
 * signal updates the suggestion engine, and the engine's change signal schedules refresh(), which
 * redraws the card from the model. Engine updates wait for appear() to mark the card visible, and
 * disappear() suspends them again. Keys and clicks are turned into actions by the controller,
 * while the list's height and opacity and the close button's hover are sampled from one monotonic
 * clock in a shared tick. Row widgets are kept and reused by position, so row handlers look up the
 * suggestion at the moment they run.
 */
#include "gui/omnibar/OmnibarPanel.h"

#include <gdkmm/clipboard.h>
#include <glibmm/main.h>
#include <gtk/gtk.h>
#include <gtkmm/cssprovider.h>
#include <gtkmm/eventcontrollerkey.h>
#include <gtkmm/eventcontrollermotion.h>
#include <gtkmm/gestureclick.h>
#include <gtkmm/stylecontext.h>

#include <chrono>
#include <cmath>

#include "core/base/Clock.h"
#include "core/base/Desktop.h"
#include "core/model/BrowserPreferences.h"
#include "core/omnibar/SuggestionEngine.h"
#include "core/network/TopLevelDomains.h"
#include "core/search/WonderbarInput.h"
#include "core/ui/ChromePalette.h"
#include "core/sites/FaviconProvider.h"
#include "core/windows/ApplicationState.h"
#include "core/windows/BrowserWindowState.h"
#include "gui/profiles/ProfileIcon.h"
#include "gui/sites/SiteIconView.h"
#include "gui/sites/TarnveldIcon.h"
#include "gui/ui/HeldModifiers.h"
#include "gui/ui/ViewUpdate.h"
#include "gui/windows/ContentStyles.h"

namespace mirl {

namespace {

// A label given its own text again would be measured and drawn again.
void setTextIfChanged(Gtk::Label& label, const std::string& text) {
    // Row text passes through here on each rebuild, and after most keystrokes many rows still say
    // the same thing.
    if (label.get_text().raw() != text) label.set_text(text);
}

const TopLevelDomains& domainsOf(const BrowserWindowState& window) {
    return window.application.environment().topLevelDomains;
}

// The flag is shared by the whole process, so a second panel adds no second copy of the sheet. The
// rule for the overlay's dimming sits in the same sheet and therefore takes effect once the first
// panel has been constructed.
void installOmnibarStyles() {
    static bool installed = false;
    if (installed) return;
    installed = true;
    auto provider = Gtk::CssProvider::create();
    provider->load_from_data(R"(
.omnibar-panel { background-color: @theme_base_color; border-radius: 16px;
  border: 1px solid alpha(currentColor, 0.08); box-shadow: 0 8px 20px rgba(0,0,0,0.14); }
.omnibar-panel .omnibar-footer, .omnibar-panel .omnibar-hint, .omnibar-panel .omnibar-status,
.omnibar-panel .omnibar-close-text { color: alpha(currentColor, 0.55); }
.omnibar-panel .omnibar-footer { font-size: 10px; }
.omnibar-panel .omnibar-hint { font-size: 12px; }
.omnibar-panel .omnibar-status { font-size: 12px; }
.omnibar-panel .omnibar-close-text { font-size: 10px; }
.omnibar-panel button.omnibar-row, .omnibar-panel button.omnibar-close { background: none; border: none;
  box-shadow: none; padding: 0; min-height: 0; }
.omnibar-panel .omnibar-row { border-radius: 8px; font-size: 13px; }
.omnibar-panel .omnibar-row.hovered { background-color: alpha(currentColor, 0.07); }
.omnibar-panel .omnibar-bottom-fade { background-image: linear-gradient(to bottom, alpha(@theme_base_color, 0),
  @theme_base_color); }
.omnibar-panel separator { background-color: alpha(currentColor, 0.1); min-height: 1px; }
.omnibar-field.monochrome-selection text selection { background-color: rgba(97,97,97,1); color: rgba(250,250,250,1); }
.omnibar-overlay-dim { background-color: rgba(0,0,0,0.06); }
)");
    // Application priority is the base level; the card's and rows' own providers are added one
    // step higher, so the profile colours loaded by applyColors() win over these defaults. Rules
    // written with currentColor follow the text colour that a dark card sets there.
    Gtk::StyleContext::add_provider_for_display(Gdk::Display::get_default(), provider,
                                                GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
}

// The icon of one row: the site's favicon when the service has one, else the row's glyph.
class SuggestionIconView : public Gtk::Box {
public:
    // Starts with the glyph and swaps it at most for an icon found in two steps: the memory cache
    // at once, then the stored icons after a short delay. Without an icon service, a row that
    // looks one up, or a destination that gives a URL, the glyph simply stays.
    SuggestionIconView(BrowserWindowState& window, const Suggestion& row, double size, UserDefaults* defaults)
        : glyph_(suggestionFallbackGlyph(row, domainsOf(window)), size, std::nullopt, false, defaults) {
        set_size_request(static_cast<int>(size), static_cast<int>(size));
        set_halign(Gtk::Align::CENTER);
        set_valign(Gtk::Align::CENTER);
        append(glyph_);
        glyph_.add_css_class("dim-label");
        auto* icons = window.application.siteIcons();
        if (!icons || !suggestionIconLooksUp(row)) return;
        auto url = window.url(row.destination, std::nullopt);
        if (!url) return;
        const Profile& profile = window.selectedProfileRecord();
        std::optional<Uuid> profileID;
        // The lookup carries a profile id only for a private profile; for others it stays empty,
        // and both the cache and the stored lookup below receive the same value.
        if (profile.privateMode) profileID = profile.id;
        // A cached icon is put in place during construction, so the glyph is never drawn for it
        // and no timer is started.
        if (auto cached = icons->cachedIcon(*url, profileID)) {
            show(cached, size);
            return;
        }
        // Rows that pass by within 45 milliseconds never reach past the memory cache. Past it only
        // the icons kept on disk: a keystroke asks no site for anything, and the sites the user
        // visited kept their icons when their pages loaded.
        delay_ = Glib::signal_timeout().connect(
            [this, icons, url = *url, profileID, size] {
                // The service is handed a copy of the URL and id, since the locals of the
                // constructor are long gone when the timer fires. The request is kept so that the
                // destructor can cancel it.
                request_ = icons->storedIcon(url, profileID, [this, size](IconImageRef image) {
                    if (image) show(image, size);
                });
                // Returning false makes the timer fire once.
                return false;
            },
            45);
    }
    // Both the timer and the icon callback hold a raw pointer to this view. A keystroke can
    // replace the row's icon while either is still pending, so they must be stopped before the
    // members go.
    ~SuggestionIconView() override {
        delay_.disconnect();
        request_.cancel();
    }

private:
    // A missing image or one that yields no widget leaves the glyph untouched, because the swap
    // happens only after the picture exists.
    void show(const IconImageRef& image, double size) {
        auto* picture = image ? makeSiteIconView(*image, static_cast<int>(size)) : nullptr;
        if (!picture) return;
        // The corner radius depends on the icon's size, 16 in a row and 20 in the header, so it is
        // given to this one picture through its own provider instead of the shared sheet.
        auto corners = Gtk::CssProvider::create();
        corners->load_from_data(".mirl-site-icon { border-radius: " + std::to_string(suggestionIconCornerRadius(size)) + "px; }");
        picture->get_style_context()->add_provider(corners, GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
        picture->set_overflow(Gtk::Overflow::HIDDEN);
        // The glyph is a member, so taking it out of the box does not destroy it; it stays alive,
        // unparented, until the view goes.
        remove(glyph_);
        append(*picture);
    }

    TarnveldIcon glyph_;
    sigc::connection delay_;
    IconRequest request_;
};

// The label is managed, so the footer owns it once appended and emptying the footer frees it.
Gtk::Label* footerText(const std::string& text) {
    auto* label = Gtk::make_managed<Gtk::Label>(text);
    label->set_single_line_mode(true);
    return label;
}

}  // namespace

// Builds the widgets once and then connects them to the model. Nothing is looked up here: the
// first engine update comes from appear(), or from a query change after it.
OmnibarPanel::OmnibarPanel(BrowserWindowState& window, UserDefaults* defaults)
    : Gtk::Box(Gtk::Orientation::VERTICAL, 0),
      window_(window),
      engine_(window.suggestionEngine()),
      defaults_(defaults),
      field_("search or surf...", 17) {
    installOmnibarStyles();
    add_css_class("omnibar-panel");
    // A provider added to a widget's style context reaches that widget alone, not its children.
    // That is why the bottom fade is given this same provider again further down, and why every
    // row button gets the row provider itself.
    get_style_context()->add_provider(cardStyle_, GTK_STYLE_PROVIDER_PRIORITY_APPLICATION + 1);
    set_name("omnibar-panel");
    // Clips the children to the card's 16 pixel rounded corners; without it the square list and
    // fade would paint over them.
    set_overflow(Gtk::Overflow::HIDDEN);
    set_valign(Gtk::Align::START);
    controller_ = std::make_unique<OmnibarController>(window, [this](const std::string& text) {
        get_clipboard()->set_text(text);
    });

    header_.set_margin(16);
    leadingIcon_.set_size_request(20, 20);
    leadingIcon_.set_valign(Gtk::Align::CENTER);
    header_.append(leadingIcon_);
    field_.set_hexpand(true);
    field_.set_size_request(-1, 24);
    // The field animates by the same clock as the panel and asks for the reduced motion setting
    // through a function, so a change of the setting needs no new call here.
    field_.setMotion(window_.application.environment().clock, [this] { return reduceMotion(); });
    header_.append(field_);
    auto* closeFace = Gtk::make_managed<Gtk::Overlay>();
    closeFace->set_size_request(38, 24);
    closeText_.add_css_class("omnibar-close-text");
    closeFace->set_child(closeText_);
    // "escape" gives way to the glyph under the pointer.
    // The icon font's cross at 12 and its light automatic weight drew a faint dot.
    closeGlyph_ = makeSmallCross();
    closeGlyph_->set_halign(Gtk::Align::CENTER);
    closeGlyph_->set_valign(Gtk::Align::CENTER);
    closeGlyph_->set_opacity(0);
    closeFace->add_overlay(*closeGlyph_);
    close_.set_child(*closeFace);
    close_.add_css_class("omnibar-close");
    // The button must not take keyboard focus, or a click on it would pull the caret out of the
    // field.
    close_.set_focusable(false);
    close_.set_tooltip_text("close wonderbar");
    gtk_accessible_update_property(GTK_ACCESSIBLE(close_.gobj()), GTK_ACCESSIBLE_PROPERTY_LABEL, "close wonderbar",
                                   -1);
    // Closing only turns the window's flag off. The panel does not hide itself or call disappear()
    // here; that is left to whoever follows the flag.
    close_.signal_clicked().connect([this] { window_.omnibar.visible = false; });
    closeTracking_ = std::make_unique<HoverTracking>(close_, [this](bool hovered) {
        // The new target is set before animate() runs, because animate() starts the tick only if
        // it finds something in motion.
        closeHover_.animate(hovered ? 1 : 0, OmnibarMotion::closeHoverCurve(reduceMotion()), now());
        animate();
    });
    header_.append(close_);
    append(header_);

    append(divider_);
    list_.set_margin(8);
    list_.set_valign(Gtk::Align::START);
    listFrame_.set_overflow(Gtk::Overflow::HIDDEN);
    // The list never scrolls: rows beyond its height are cut off.
    listClip_.set_policy(Gtk::PolicyType::NEVER, Gtk::PolicyType::EXTERNAL);
    // The external policy shows no scroll bar and lets the list be taller than its clip. The
    // visible height comes from applyMotion(), which sets the clip's minimum and maximum to the
    // same number.
    listClip_.set_child(list_);
    listClip_.set_can_target(true);
    listFrame_.set_child(listClip_);
    bottomFade_.add_css_class("omnibar-bottom-fade");
    bottomFade_.get_style_context()->add_provider(cardStyle_, GTK_STYLE_PROVIDER_PRIORITY_APPLICATION + 1);
    // The fade lies on top of the last visible rows; if it could be a target it would take their
    // clicks and hover.
    bottomFade_.set_can_target(false);
    bottomFade_.set_valign(Gtk::Align::END);
    listFrame_.add_overlay(bottomFade_);
    append(listFrame_);
    append(footer_);
    footer_.add_css_class("omnibar-footer");
    footer_.set_margin_start(16);
    footer_.set_margin_end(16);
    footer_.set_size_request(-1, 30);

    // Modifier keys held in any of the application's windows change the rows' hints; a key
    // press in this one ends hovering.
    connections_.push_back(HeldModifiers::shared().changed().connect([this] { followHeldModifiers(); }));
    auto keys = Gtk::EventControllerKey::create();
    // In the capture phase the panel sees a key before the focused field does, so hovering ends
    // even for keys the field consumes. The handler returns false to let the key travel on.
    keys->set_propagation_phase(Gtk::PropagationPhase::CAPTURE);
    keys->signal_key_pressed().connect(
        [this](guint, guint, Gdk::ModifierType) {
            // Forgets the movement and remembers where the pointer was, which is what the motion
            // handler compares against. followPointer() then drops the highlight at once, as it
            // finds no movement.
            pointerMovedSinceTyping_ = false;
            typedWithPointerAt_ = pointerAt_;
            followPointer();
            return false;
        },
        false);
    add_controller(keys);
    auto motion = Gtk::EventControllerMotion::create();
    // The hover tracker hears the move first: a row it already found under the pointer lights now.
    // The toolkit also reports motion where the pointer rests (after a key, a relayout): only a
    // pointer away from where it was at the key has moved.
    motion->signal_motion().connect([this](double x, double y) {
        // With a key pressed while the pointer was at (100, 40), a motion event at (100, 40) is
        // ignored and one at (101, 40) brings hovering back. After that first real move the later
        // ones return early, since row changes are then reported by the hover trackers.
        pointerAt_ = std::pair{x, y};
        if (pointerMovedSinceTyping_ || typedWithPointerAt_ == pointerAt_) return;
        pointerMovedSinceTyping_ = true;
        followPointer();
    });
    add_controller(motion);

    // The field decides nothing itself: each command goes to the controller with a capture taken
    // when the key arrives. Typed text is written to the window's query and comes back to the
    // field through the query's change handler below, so typing and changes from elsewhere take
    // one path.
    field_.setCallbacks({
        .alternateSubmit =
            [this, capture = std::make_shared<OmnibarController::Capture>()](const OmnibarKeys& held) {
                return controller_->alternateSubmit(held, std::nullopt, controller_->capture());
            },
        .submit = [this] { controller_->submit(std::nullopt, controller_->capture()); },
        .move = [this](int step) { controller_->moveSelection(step, controller_->capture()); },
        .cancel = [this] { controller_->cancel(controller_->capture()); },
        .complete = [this] { controller_->complete(controller_->capture()); },
        .changed = [this](const std::string& text) { window_.omnibar.setQuery(text); },
        .presentationChanged =
            [this](const std::optional<std::string>& value) {
                // Stored before the icon is updated, because the choice of header icon reads it.
                // This runs directly and does not wait for a refresh.
                presented_ = value;
                updateHeaderIcon();
            },
    });

    // Handles each change of the text, typed or not, and therefore repeats the pointer reset of
    // the key handler: new rows may slide under a resting pointer and must not light up. A hidden
    // panel only keeps its field in step; appear() brings the engine up to date later.
    connections_.push_back(window_.omnibar.editing.query.changed().connect([this] {
        pointerMovedSinceTyping_ = false;
        typedWithPointerAt_ = pointerAt_;
        hoveredID_.reset();
        field_.setText(window_.omnibar.editing.query.get());
        if (visible_) engine_.update(window_.omnibar.editing.query.get(), window_.suggestionStore());
        scheduleRefresh();
    }));
    connections_.push_back(engine_.objectWillChange.connect([this] { scheduleRefresh(); }));
    connections_.push_back(desktopContrastChanged().connect([this] { scheduleRefresh(); }));
    windowAlive_ = window_.aliveHandle();
    modelWatch_ = std::make_unique<OmnibarModelWatch>(
        OmnibarModelWatch::Window{
            .context = window_,
            .split = window_.split,
            .everyWindowsTabs = [this] { return window_.everyWindowsTabs(); },
            .closedTabIDs =
                [this] {
                    std::vector<Uuid> ids;
                    for (const auto& closed : window_.recentlyClosedTabs()) ids.push_back(closed.id);
                    return ids;
                },
        },
        [this] {
            auto input = parseWonderbarInput(window_.omnibar.editing.query.get());
            return input && input->kind == WonderbarInput::Kind::command;
        },
        [this] {
            // Both flags count: the close button turns the window's flag off without calling
            // disappear(), so visible_ can still be true when the bar is already closing. Changes
            // to the model in that time no longer start an update.
            if (visible_ && window_.omnibar.visible.get())
                engine_.update(window_.omnibar.editing.query.get(), window_.suggestionStore());
        });
    // Of the window the card shows its profile (its name, icon and colours, which the profile
    // record and the preferences give) and the address bar's own state.
    auto schedule = [this] { scheduleRefresh(); };
    for (auto* changed : {&window_.selectedProfileID.changed(), &window_.application.profiles.changed(),
                          &window_.application.preferencesChanged(), &window_.omnibar.visible.changed()})
        connections_.push_back(changed->connect(schedule));
    // A new focus request while the bar is already open runs appear() again, so selection, hover
    // and the list's motion start over just as on opening.
    connections_.push_back(window_.omnibar.focusID.changed().connect([this] {
        if (visible_ && window_.omnibar.visible.get()) appear();
    }));
}

// The lifetime ends first, so closures already waiting for the next frame find the panel gone. The
// tick and the signal handlers hold a raw pointer to the panel and must be removed before its
// members are destroyed.
OmnibarPanel::~OmnibarPanel() {
    lifetime_.end();
    if (tick_) remove_tick_callback(tick_);
    for (auto& connection : connections_) connection.disconnect();
}

// The width applies at once, with its fraction dropped, while the list's height is only stored and
// takes effect when refresh() computes the layout.
void OmnibarPanel::setSizes(double width, double suggestionHeight) {
    width_ = width;
    suggestionHeight_ = suggestionHeight;
    set_size_request(static_cast<int>(width), -1);
    scheduleRefresh();
}

// True for any text the parser recognises, of whatever kind; the model watch above asks more
// narrowly for the command kind.
bool OmnibarPanel::paletteText() const { return parseWonderbarInput(window_.omnibar.editing.query.get()).has_value(); }

// Seconds on the environment's monotonic clock. Every start and sample of the panel's animations
// must use this one source, or their progress would be measured between unrelated times.
double OmnibarPanel::now() const {
    return std::chrono::duration<double>(window_.application.environment().clock.monotonic()).count();
}

bool OmnibarPanel::reduceMotion() const { return window_.application.environment().desktop.reduceMotion; }

double OmnibarPanel::closeHover() const { return closeHover_.value(now()); }

// Samples the animations for this moment and writes the result to the widgets. It changes no
// animation, so it may be called at any time and any number of times.
void OmnibarPanel::applyMotion() {
    const double time = now();
    const bool shown = listMotion_.listShown(time);
    divider_.set_visible(shown);
    listFrame_.set_visible(shown);
    // Rounded to whole pixels, so 119.6 becomes 120. Frames whose heights round to the same number
    // skip the relayout below.
    const int height = static_cast<int>(std::lround(listMotion_.listHeight(time)));
    // Every keystroke comes through here: an unchanged height must not lay the card out again.
    if (height != listClip_.get_max_content_height() || height != listClip_.get_min_content_height()) {
        // The toolkit refuses a minimum above the maximum of the moment: lift the maximum first.
        listClip_.set_max_content_height(-1);
        // Going from 100 to 200, a minimum of 200 would be refused while the maximum is still 100.
        // Once both are equal, the clip has exactly this height whatever the number of rows.
        listClip_.set_min_content_height(height);
        listClip_.set_max_content_height(height);
    }
    const double opacity = listMotion_.listOpacity(time);
    listFrame_.set_opacity(opacity);
    divider_.set_opacity(opacity);
    // The two faces cross over: at a hover of 0.25 the word has opacity 0.75 and the cross 0.25.
    const double hover = closeHover_.value(time);
    closeText_.set_opacity(1 - hover);
    closeGlyph_->set_opacity(hover);
}

// Applies the current state even when nothing moves, so a jump shows without waiting for a frame.
// A single tick serves both the list and the close button; while it runs, later calls find it and
// add no other.
void OmnibarPanel::animate() {
    applyMotion();
    if (tick_ || !(listMotion_.animating(now()) || closeHover_.animating(now()))) return;
    tick_ = add_tick_callback([this](const Glib::RefPtr<Gdk::FrameClock>&) {
        applyMotion();
        const double time = now();
        if (listMotion_.animating(time) || closeHover_.animating(time)) return true;
        // Returning false removes the callback, so the id must be cleared here: a stale one would
        // stop animate() from ever starting again and make the destructor remove a callback that
        // no longer exists.
        tick_ = 0;
        // A list that faded out lets its rows go now.
        scheduleRefresh();
        return false;
    });
}

// Opens the card, or starts it afresh when focus is asked for again. visible_ has to be set first,
// because followHeldModifiers() does nothing while it is false.
void OmnibarPanel::appear() {
    visible_ = true;
    // Makes the next refresh place the list at its final height instead of growing it from what
    // the last session left.
    jumpToLayout_ = true;
    pointerMovedSinceTyping_ = false;
    typedWithPointerAt_ = pointerAt_;
    followHeldModifiers();
    hoveredID_.reset();
    engine_.selectedID.setIfChanged(std::nullopt);
    engine_.keyboardSelection.setIfChanged(false);
    const std::string& query = window_.omnibar.editing.query.get();
    field_.setText(query);
    field_.focus(!window_.omnibar.bufferedInput && !paletteText());
    modelWatch_->start();
    auto capture = controller_->capture();
    // The engine runs before the next frame, not inside this call. By then the panel or window may
    // be gone or the capture out of date, so all three are checked. The query is read when the
    // closure runs, so text that arrived in between is the text looked up.
    beforeNextFrame([this, alive = lifetime_.weak(), capture] {
        if (!Lifetime<OmnibarPanel>::get(alive) || !windowLive() || !controller_->isActive(capture)) return;
        engine_.update(window_.omnibar.editing.query.get(), window_.suggestionStore());
    });
    scheduleRefresh();
}

// Does nothing when the card is not open, so it can be called twice. The held keys are forgotten
// because changes to them are ignored while hidden; appear() reads them anew.
void OmnibarPanel::disappear() {
    if (!visible_) return;
    visible_ = false;
    modelWatch_->stop();
    heldModifiers_ = {};
    engine_.suspend();
}

void OmnibarPanel::followHeldModifiers() {
    if (!visible_) return;
    const auto state = HeldModifiers::shared().state();
    auto has = [state](Gdk::ModifierType flag) { return (state & flag) == flag; };
    setHeldModifiers(omnibarKeys(has(Gdk::ModifierType::SHIFT_MASK), has(Gdk::ModifierType::CONTROL_MASK),
                                 has(Gdk::ModifierType::ALT_MASK), has(Gdk::ModifierType::SUPER_MASK)));
}

// Held keys are part of the signature that rebuildRows() compares, so a change such as pressing
// Shift leads to new hints although the suggestions are the same.
void OmnibarPanel::setHeldModifiers(const OmnibarKeys& keys) {
    if (keys == heldModifiers_) return;
    heldModifiers_ = keys;
    scheduleRefresh();
}

void OmnibarPanel::scheduleRefresh() { update_.schedule(); }

// Takes the same inputs as the label in rebuildRows(), but reads them now: between a change of the
// keys and the refresh it schedules, this can be ahead of what the row shows.
std::string OmnibarPanel::hintFor(const Suggestion& row) const {
    const auto& redirect = window_.application.preferences().alternateSearch;
    return rowHint(row, paletteText(), modifiedAction(heldModifiers_, redirect), redirect, domainsOf(window_));
}

// Brings the whole card in line with the model. The order matters: the layout decides the motion,
// the motion decides whether rows may be replaced, and hover and highlight are worked out on the
// rows that result.
void OmnibarPanel::refresh() {
    const std::string& query = window_.omnibar.editing.query.get();
    const Uuid profile = window_.selectedProfileID.get();
    // Two different questions are asked of the engine: whether its results belong to this very
    // text, and whether they belong to this profile. Rows need only the second, so the previous
    // ones stay on view while new ones are sought; another profile's rows are never taken.
    const bool current = engine_.isCurrent(query, profile);
    std::vector<Suggestion> rows;
    if (engine_.isShowing(profile)) rows = engine_.suggestions.get();
    auto status = engine_.emptyStateText(query, window_.suggestionStore());
    layout_ = omnibarPanelLayout(rows.size(), status.has_value(), suggestionHeight_);

    if (current) {
        field_.setSuggestion(engine_.inlineCompletion(query), engine_.fieldText(query));
    } else {
        // Results for an older text must not complete the new one, so the field shows no
        // suggestion until the engine has caught up.
        field_.setSuggestion(std::nullopt, std::nullopt);
    }
    field_.setMonochromeSelection(window_.profileRecord(profile).privateMode);
    applyColors(omnibarCardColors(window_.profileRecord(profile), window_.application.preferences()));
    // An unmapped card has no motion to show, so it too goes straight to its final height.
    if (jumpToLayout_ || !get_mapped()) {
        listMotion_.jump(layout_.panelHeight, layout_.showsList());
        jumpToLayout_ = false;
    } else {
        listMotion_.follow(layout_.panelHeight, layout_.showsList(), now(), reduceMotion());
    }
    // A leaving list keeps its last rows while it fades.
    if (layout_.showsList() || !listMotion_.listShown(now())) rebuildRows(rows, status);
    // Rows of an older text stay as they are, only out of the pointer's reach.
    listFrame_.set_can_target(current && layout_.showsList());
    // Must follow the change of target above, because followPointer() treats a list that cannot be
    // a target as having no hovered row.
    followPointer();
    restyleRows();
    animate();
    const double fade = layout_.bottomFade(desktopPrefersHighContrast());
    bottomFade_.set_size_request(-1, static_cast<int>(fade));
    bottomFade_.set_visible(fade > 0);
    updateHeaderIcon();
    updateFooter();
}

void OmnibarPanel::rebuildRows(const std::vector<Suggestion>& rows, const std::optional<std::string>& status) {
    // Rows are rebuilt only when something they show changed.
    // The highlight is restyled on the rows as they are: a row kept under the pointer keeps its
    // hover tracking.
    std::string signature = status.value_or("") + "|" + (paletteText() ? "p" : "") +
                            std::to_string(heldModifiers_.shift) + std::to_string(heldModifiers_.control) +
                            std::to_string(heldModifiers_.option) + std::to_string(heldModifiers_.command) +
                            std::to_string(heldModifiers_.other) + "|" + window_.omnibar.editing.query.get() + "|" +
                            window_.selectedProfileID.get().toString();
    // The query is in the signature even when it leaves the rows equal, because shownQuery_ has to
    // move along with it: activateRow() hands that text to the controller. The last test covers
    // views and rows disagreeing on whether the list is empty; with a status line both are empty
    // and nothing is rebuilt.
    if (rows == shownRows_ && signature == rowsSignature_ && !rowViews_.empty() == !rows.empty()) return;
    rowsSignature_ = signature;
    // A status line, or rows after one, starts the list afresh; rows after rows are shown on the
    // row views already there (a keystroke changes their text, seldom their number).
    if (status || shownStatus_) {
        while (auto* child = list_.get_first_child()) list_.remove(*child);
        // Spare buttons are hidden but still children of the list, so the loop above has detached
        // them as well before their owners are cleared. With no views left, new ones are numbered
        // from 0 again.
        rowViews_.clear();
        ownedRows_.clear();
        spareRows_.clear();
    }
    // The old rows are kept to tell which icons may stay. shownRows_ is replaced before any view
    // changes, as the click handlers read it by index.
    const std::vector<Suggestion> previous = std::exchange(shownRows_, rows);
    shownStatus_ = status;
    shownQuery_ = window_.omnibar.editing.query.get();
    if (status) {
        auto* label = Gtk::make_managed<Gtk::Label>(*status);
        label->add_css_class("omnibar-status");
        label->set_xalign(0);
        label->set_size_request(-1, 32);
        label->set_margin_start(8);
        label->set_margin_end(8);
        list_.append(*label);
        // A status takes the place of the rows: even if some were passed, no views are made for
        // them, and the click handlers' check of ownedRows_ keeps them out of reach.
        return;
    }
    while (ownedRows_.size() > rows.size()) hideLastRowView();
    // Hidden views are used up before new ones are made. A new view takes the current size as its
    // permanent index, which is right only because no spare is waiting for that place.
    while (ownedRows_.size() < rows.size()) {
        if (spareRows_.empty()) {
            addRowView();
            continue;
        }
        // The spare nearest the shown rows takes its old place, and index, back.
        RowView& view = ownedRows_.emplace_back(std::move(spareRows_.back()));
        spareRows_.pop_back();
        view.button->set_visible(true);
        rowViews_.push_back(view.button.get());
    }
    const bool palette = paletteText();
    const auto& redirect = window_.application.preferences().alternateSearch;
    const auto action = modifiedAction(heldModifiers_, redirect);
    const auto& domains = domainsOf(window_);
    for (std::size_t index = 0; index < rows.size(); ++index) {
        const Suggestion& row = rows[index];
        RowView& view = ownedRows_[index];
        // Compared by place as well as by id. If the rows a, b, c become b, c, the first view held
        // a and now shows b, so it gets a new icon even though b was on view before. A view just
        // created has no icon and always gets one.
        const bool sameRow = index < previous.size() && previous[index].id == row.id && view.icon;
        if (view.id != row.id) {
            view.id = row.id;
            view.button->set_name(row.id);
        }
        // The icon may be on its way from the icon service: it stays while the row does.
        if (!sameRow) {
            // Removing the managed icon destroys it, which also stops its pending timer and
            // request.
            if (view.icon) view.content->remove(*view.icon);
            view.icon = Gtk::make_managed<SuggestionIconView>(window_, row, 16, defaults_);
            view.content->prepend(*view.icon);
        }
        setTextIfChanged(*view.title, rowTitle(row, domains));
        const std::string hint = rowHint(row, palette, action, redirect, domains);
        setTextIfChanged(*view.hint, hint);
        const bool insecure = rowShowsInsecureMark(row, domains);
        if (insecure && !view.insecure) {
            auto* mark = Gtk::make_managed<TarnveldIcon>(MirlIcon::insecure, 12, std::nullopt, false, defaults_);
            // The mark must be a target, or its tooltip would never appear. It sits between the
            // hint and the action glyph.
            mark->set_can_target(true);
            mark->set_tooltip_text("unencrypted connection");
            mark->add_css_class("dim-label");
            view.content->insert_child_after(*mark, *view.hint);
            view.insecure = mark;
        } else if (!insecure && view.insecure) {
            view.content->remove(*view.insecure);
            view.insecure = nullptr;
        }
        view.glyph->setIcon(rowActionIcon(row, palette, action));
        // An accessible label that changes is announced: only a new one is set.
        std::string label = suggestionDisplayTitle(row, domains) + ", " + hint;
        if (label != view.accessibleLabel) {
            gtk_accessible_update_property(GTK_ACCESSIBLE(view.button->gobj()), GTK_ACCESSIBLE_PROPERTY_LABEL,
                                           label.c_str(), -1);
            view.accessibleLabel = std::move(label);
        }
    }
    // The pointer may rest on a view that now shows another row. Hover is stored by row id, so it
    // has to be found again without any movement.
    followPointer();
}

// Creates an empty view at the end of the list; rebuildRows() fills in its text and icon. The
// index taken here is captured by the handlers and stays with the view through hiding and reuse.
void OmnibarPanel::addRowView() {
    const std::size_t index = ownedRows_.size();
    auto button = std::make_unique<Gtk::Button>();
    button->add_css_class("omnibar-row");
    button->get_style_context()->add_provider(rowStyle_, GTK_STYLE_PROVIDER_PRIORITY_APPLICATION + 1);
    // Pressing a row leaves the keyboard focus in the field.
    button->set_focusable(false);
    auto* content = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 8);
    content->set_margin_start(8);
    content->set_margin_end(8);
    content->set_size_request(-1, 32);
    auto* title = Gtk::make_managed<Gtk::Label>();
    title->set_xalign(0);
    title->set_hexpand(true);
    title->set_ellipsize(Pango::EllipsizeMode::END);
    title->set_single_line_mode(true);
    title->set_margin_end(8);
    content->append(*title);
    auto* hintLabel = Gtk::make_managed<Gtk::Label>();
    hintLabel->add_css_class("omnibar-hint");
    hintLabel->set_ellipsize(Pango::EllipsizeMode::END);
    hintLabel->set_max_width_chars(26);
    hintLabel->set_xalign(1);
    content->append(*hintLabel);
    auto* glyph = Gtk::make_managed<TarnveldIcon>(MirlIcon::insecure, 12, std::nullopt, false, defaults_);
    glyph->add_css_class("dim-label");
    content->append(*glyph);
    button->set_child(*content);
    // The row a view shows when it is pressed: the view shows another row after a keystroke.
    auto shownRow = [this, index]() -> std::optional<Suggestion> {
        // The index is tested against both lists: a hidden spare lies past the end of ownedRows_,
        // and under a status line there are no views although rows may be stored.
        if (index >= shownRows_.size() || index >= ownedRows_.size()) return std::nullopt;
        return shownRows_[index];
    };
    // A click takes the keys of its own event.
    auto click = Gtk::GestureClick::create();
    click->set_propagation_phase(Gtk::PropagationPhase::CAPTURE);
    click->signal_released().connect([this, shownRow, click](int, double, double) {
        auto row = shownRow();
        if (!row) return;
        auto state = click->get_current_event_state();
        auto has = [state](Gdk::ModifierType flag) { return (state & flag) == flag; };
        auto keys = omnibarKeys(has(Gdk::ModifierType::SHIFT_MASK), has(Gdk::ModifierType::CONTROL_MASK),
                                has(Gdk::ModifierType::ALT_MASK), has(Gdk::ModifierType::SUPER_MASK));
        // The row is copied now, so the action concerns what was under the pointer at release even
        // if the list changes before the next frame. Waiting also lets the button's handler return
        // before an action can alter the list that holds it.
        beforeNextFrame([this, alive = lifetime_.weak(), row = *row, keys] {
            if (Lifetime<OmnibarPanel>::get(alive) && windowLive()) activateRow(row, keys);
        });
    });
    button->add_controller(click);
    button->signal_clicked().connect([this, shownRow] {
        auto row = shownRow();
        if (!row) return;
        // Keyboard or accessibility activation: the keys held now.
        beforeNextFrame([this, alive = lifetime_.weak(), row = *row] {
            if (Lifetime<OmnibarPanel>::get(alive) && windowLive()) activateRow(row, heldModifiers_);
        });
    });
    list_.append(*button);
    // rowViews_ holds plain pointers in the same order as ownedRows_, so the two must grow and
    // shrink together.
    rowViews_.push_back(button.get());
    RowView& view = ownedRows_.emplace_back();
    view.button = std::move(button);
    view.content = content;
    view.title = title;
    view.hint = hintLabel;
    view.glyph = glyph;
    // Found by place: the vector moves its rows as it grows.
    view.hover = std::make_unique<HoverTracking>(*view.button, [this, index](bool inside) {
        // A spare can still report a change of hover. With three rows shown, a report from the
        // view with index 4 is dropped here.
        if (index < ownedRows_.size()) ownedRows_[index].pointerOver = inside;
        followPointer();
    });
}

// Hides the last view and keeps it for reuse. Going from five rows to three stores index 4 and
// then 3; the next growth takes from the back, so 3 returns first and every view lands on the
// place its handlers captured. Taking views from anywhere but the end would break that.
void OmnibarPanel::hideLastRowView() {
    RowView& view = ownedRows_.back();
    view.button->set_visible(false);
    view.pointerOver = false;
    // An empty id makes the next rebuild set the button's name again, and the cleared label below
    // does the same for the accessible one.
    view.id.clear();
    view.button->set_name("");
    gtk_accessible_reset_property(GTK_ACCESSIBLE(view.button->gobj()), GTK_ACCESSIBLE_PROPERTY_LABEL);
    view.accessibleLabel.clear();
    // The reference points into ownedRows_, so the view must be moved out before its slot is
    // popped.
    spareRows_.push_back(std::move(view));
    ownedRows_.pop_back();
    rowViews_.pop_back();
}

// Works out the hovered row from the trackers' flags, counting it only after a real movement and
// while the list can be a target. It schedules a refresh, and refresh() calls it again; that ends
// because the second call finds the same row and returns early.
void OmnibarPanel::followPointer() {
    std::optional<std::string> hovered;
    if (pointerMovedSinceTyping_ && listFrame_.get_can_target())
        for (const auto& row : ownedRows_)
            if (row.pointerOver) hovered = row.id;
    if (hovered == hoveredID_) return;
    hoveredID_ = hovered;
    if (hovered) engine_.keyboardSelection.setIfChanged(true);
    scheduleRefresh();
}

// Gives each view the one highlight its place calls for and takes the other classes off. Views are
// reused for other rows, so a class left from before must be removed explicitly.
void OmnibarPanel::restyleRows() {
    const std::size_t selected = engine_.selectedIndex();
    std::size_t index = 0;
    for (auto& row : ownedRows_) {
        const auto highlight = rowHighlight(index++, selected, hoveredID_ == row.id);
        auto& button = *row.button;
        auto mark = [&](const char* name, RowHighlight kind) {
            if (highlight == kind) button.add_css_class(name);
            else button.remove_css_class(name);
        };
        mark("selected", RowHighlight::selected);
        mark("hovered", RowHighlight::hovered);
        mark("first", RowHighlight::first);
    }
}

// Passes the text the rows were built for, not the text in the field, which may already be newer
// while the old rows are still on view.
void OmnibarPanel::activateRow(const Suggestion& row, const OmnibarKeys& keys) {
    controller_->commit(keys, row, controller_->capture(), shownQuery_);
}

// Writes the profile's colours as style text for the two shared providers, so one load recolours
// every row button at once.
void OmnibarPanel::applyColors(const OmnibarCardColors& colors) {
    std::string card = ".omnibar-panel {";
    if (colors.surface) card += " background-color: " + cssColor(*colors.surface) + ";";
    // A gradient between two equal colours is a flat layer. As a background image it is painted
    // over the background colour, so a translucent tint mixes with the surface instead of
    // replacing it.
    if (colors.tint) card += " background-image: linear-gradient(" + cssColor(*colors.tint) + ", " +
                             cssColor(*colors.tint) + ");";
    if (colors.dark) card += " color: rgba(255,255,255,0.92);";
    card += " }";
    // The list's cut-off edge fades into the same ground.
    const std::string ground = colors.surface ? cssColor(*colors.surface) : "@theme_base_color";
    card += " .omnibar-bottom-fade { background-image: linear-gradient(to bottom, alpha(" + ground + ", 0), " +
            ground + "); }";
    auto highlight = [&](RowHighlight kind) {
        RgbaColor color = colors.highlight;
        // The profile gives the hue; the strength comes from the kind of highlight and replaces
        // whatever alpha the colour had.
        color.alpha = rowHighlightOpacity(kind);
        return cssColor(color);
    };
    const std::string rows = "button.omnibar-row.first { background-color: " + highlight(RowHighlight::first) +
                             "; } button.omnibar-row.selected { background-color: " +
                             highlight(RowHighlight::selected) + "; }";
    // Every refresh comes through here, and loading a provider parses the text and restyles its
    // widgets, so equal text stops here.
    if (card == cardCss_ && rows == rowCss_) return;
    cardCss_ = card;
    rowCss_ = rows;
    cardStyle_->load_from_data(card);
    rowStyle_->load_from_data(rows);
}

// Shows the selected row's icon or the search glyph. It is called both by refresh() and straight
// from the field, so it reads the engine itself and relies on nothing that refresh() worked out.
void OmnibarPanel::updateHeaderIcon() {
    const std::string& query = window_.omnibar.editing.query.get();
    const Uuid profile = window_.selectedProfileID.get();
    const bool current = engine_.isCurrent(query, profile);
    auto selected = engine_.submission(query, profile);
    std::optional<std::string> inlineCompletion, preview;
    if (current) {
        inlineCompletion = engine_.inlineCompletion(query);
        preview = engine_.fieldText(query);
    }
    std::string key = "search";
    // A row key is made only when a row is selected; the icon branch at the end depends on that
    // when it dereferences the selection.
    if (selected && headerShowsSuggestionIcon(true, presented_, current, inlineCompletion, preview))
        key = "row:" + selected->id;
    // The same row keeps its icon view, so an icon still being looked up is not started over by
    // each keystroke.
    if (headerIconKey_ == key) return;
    headerIconKey_ = key;
    while (auto* child = leadingIcon_.get_first_child()) leadingIcon_.remove(*child);
    if (key == "search") {
        auto* glyph = Gtk::make_managed<TarnveldIcon>(MirlIcon::search, 20, std::nullopt, false, defaults_);
        glyph->add_css_class("dim-label");
        leadingIcon_.append(*glyph);
    } else {
        leadingIcon_.append(*Gtk::make_managed<SuggestionIconView>(window_, *selected, 20, defaults_));
    }
}

// Shows the profile on the left and the key hints on the right, pushed apart by the expanding
// spacer. The alternate search hint is added only when the preferences give one.
void OmnibarPanel::updateFooter() {
    const Profile& profile = window_.selectedProfileRecord();
    auto hint = alternateSearchHint(window_.application.preferences());
    // Rebuilt only when what it shows changed: every keystroke refreshes the panel.
    std::string key = profile.id.toString() + '\n' + profile.name + '\n' + profile.emoji + '\n' +
                      (profile.privateMode ? "p" : "") + '\n';
    if (profile.customIconPNG) {
        // The icon's bytes enter the key as a hash, so a new picture rebuilds the footer without
        // the key carrying the whole image.
        key += std::to_string(std::hash<std::string>{}(profile.customIconPNG->value));
    }
    if (hint) key += '\n' + hint->keys + '\n' + hint->title;
    if (key == footerKey_ && footer_.get_first_child()) return;
    footerKey_ = std::move(key);
    while (auto* child = footer_.get_first_child()) footer_.remove(*child);
    footer_.append(*Gtk::make_managed<ProfileIcon>(profile, 12));
    footer_.append(*footerText(profile.name));
    auto* spacer = Gtk::make_managed<Gtk::Box>();
    spacer->set_hexpand(true);
    spacer->set_size_request(8, -1);
    footer_.append(*spacer);
    for (const char* text : {"Tab", "complete", "Shift+↵", "new tab"}) footer_.append(*footerText(text));
    if (hint) {
        footer_.append(*footerText(hint->keys));
        footer_.append(*footerText(hint->title));
    }
}

}  // namespace mirl
