/*
 * Shows saved usernames beside a login field as a card laid over the page, and tells the page's
 * script when the card is up. In the overlay, follow() picks the offer to serve, render() works
 * out a placement and hands the rows to the card, and the child-position handler gives the card
 * its rectangle at allocation. The card builds the rows and draws its own fade and slide from a
 * tick callback. A row press goes to the window's fill function, while the close button clears the
 * window's offer, which comes back through follow() and hides the card.
 */
#include "gui/passwords/PasswordSuggestionCard.h"

#include <glibmm/main.h>
#include <gtkmm/adjustment.h>
#include <gtkmm/eventcontrollermotion.h>
#include <gtkmm/settings.h>
#include <gtkmm/snapshot.h>
#include <gtkmm/window.h>

#include <algorithm>

#include "core/omnibar/OmnibarState.h"
#include "core/passwords/CredentialScripts.h"
#include "core/passwords/PasswordFillState.h"
#include "core/passwords/tab/TabPasswords.h"
#include "core/tabs/BrowserTab.h"
#include "core/windows/FindBarState.h"
#include "core/windows/WindowContext.h"
#include "gui/sites/ChromeSettings.h"
#include "gui/sites/TarnveldIcon.h"
#include "web/WebKitPage.h"

namespace mirl {

namespace {

Gtk::Widget& icon(MirlIcon which, double size) {
    auto* made = Gtk::make_managed<TarnveldIcon>(which, size);
    made->set_valign(Gtk::Align::CENTER);
    return *made;
}

// The width limit of one character keeps the label's natural width tiny, so a long name cannot
// widen the card, and the expand flag then gives it the room that is left. Cutting in the middle
// keeps both ends of the name readable.
Gtk::Label& middleTruncated(Gtk::Label& label) {
    label.set_xalign(0);
    label.set_ellipsize(Pango::EllipsizeMode::MIDDLE);
    label.set_single_line_mode(true);
    label.set_max_width_chars(1);
    label.set_hexpand(true);
    return label;
}

}  // namespace

// The card keeps a reference to the state, not a copy, so the state must outlive it.
PasswordSuggestionCard::PasswordSuggestionCard(const PasswordSuggestionWindow& state)
    : Gtk::Box(Gtk::Orientation::VERTICAL, 0), state_(state) {
    installStyleSheet("css/passwords.css");
    set_name("mirl-password-suggestions");
    // The overlay gives the card its whole frame. The card draws inside its frame, so that
    // fading and sliding move its background and shadow too.
    set_halign(Gtk::Align::FILL);
    set_valign(Gtk::Align::FILL);
    frame_.add_css_class("mirl-password-suggestions");
    frame_.set_overflow(Gtk::Overflow::HIDDEN);
    frame_.set_hexpand(true);
    frame_.set_vexpand(true);
    append(frame_);

    auto* header = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 6);
    header->add_css_class("mirl-password-suggestions-header");
    header->set_size_request(-1, static_cast<int>(suggestionHeaderHeight));
    auto& key = icon(MirlIcon::key, 13);
    key.add_css_class("mirl-password-suggestions-secondary");
    header->append(key);
    site_.add_css_class("mirl-password-suggestions-site");
    header->append(middleTruncated(site_));
    dismiss_.set_child(icon(MirlIcon::close, 11));
    dismiss_.set_has_frame(false);
    // Neither the close button nor the rows take the focus, so a press on the card leaves the
    // keyboard focus where it was.
    dismiss_.set_focusable(false);
    dismiss_.set_focus_on_click(false);
    dismiss_.set_size_request(20, 20);
    dismiss_.set_valign(Gtk::Align::CENTER);
    dismiss_.add_css_class("mirl-password-suggestions-close");
    setAccessibleLabel(dismiss_, "dismiss saved logins");
    dismiss_.set_tooltip_text("dismiss saved logins");
    // The card does not hide itself here. Clearing the window's offer makes the overlay follow the
    // change and fade the card out.
    dismiss_.signal_clicked().connect([this] { state_.passwords.passwordFillOffer = std::nullopt; });
    header->append(dismiss_);
    frame_.append(*header);

    // More rows than four scroll, with no scroll bar showing.
    scroller_.set_policy(Gtk::PolicyType::NEVER, Gtk::PolicyType::EXTERNAL);
    scroller_.set_vexpand(true);
    scroller_.add_css_class("mirl-password-suggestions-list");
    rows_.set_margin_start(4);
    rows_.set_margin_end(4);
    scroller_.set_child(rows_);
    frame_.append(scroller_);

    auto* footer = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 5);
    footer->add_css_class("mirl-password-suggestions-footer");
    footer->set_size_request(-1, static_cast<int>(suggestionFooterHeight));
    footer->append(icon(MirlIcon::lock, 10));
    auto* hint = Gtk::make_managed<Gtk::Label>("unlock to fill");
    hint->set_xalign(0);
    footer->append(*hint);
    frame_.append(*footer);
}

PasswordSuggestionCard::~PasswordSuggestionCard() {
    // The tick callback captures this, so it must not outlast the card.
    if (tick_) remove_tick_callback(tick_);
}

// Missing GTK settings count as animations enabled. The parent's mapping is asked for, not the
// card's, because appear() calls this just after making the card visible. Without a mapped parent
// the motion is skipped.
bool PasswordSuggestionCard::animates() const {
    auto settings = Gtk::Settings::get_default();
    const bool enabled = !settings || settings->property_gtk_enable_animations().get_value();
    return enabled && !ChromeSettings::shared().reduceMotion() && get_parent() && get_parent()->get_mapped();
}

namespace {

double monotonicSeconds() { return static_cast<double>(g_get_monotonic_time()) / 1e6; }

}  // namespace

// The look is worked out from the time since the motion began, not from a count of frames, so a
// late or dropped frame does not slow the motion down.
SuggestionCardLook PasswordSuggestionCard::look() const {
    const double elapsed = monotonicSeconds() - motionStart_;
    switch (motion_) {
        case Motion::appearing:
            return suggestionAppearance(elapsed, above_);
        case Motion::disappearing:
            return suggestionDisappearance(elapsed, fadeFrom_);
        case Motion::none:
            break;
    }
    return {};
}

// The redraw is needed even when no callback runs, since the last frame drawn may show the card
// half faded or off its place.
void PasswordSuggestionCard::stopMotion() {
    if (tick_) remove_tick_callback(tick_);
    tick_ = 0;
    motion_ = Motion::none;
    queue_draw();
}

void PasswordSuggestionCard::animate(Motion motion) {
    motion_ = motion;
    motionStart_ = monotonicSeconds();
    queue_draw();
    // One callback serves both motions. It reads the motion and its start from the members, so a
    // card that reappears while fading out goes on with the running callback and the new start
    // time.
    if (tick_) return;
    // Only the card redraws while it moves.
    tick_ = add_tick_callback([this](const Glib::RefPtr<Gdk::FrameClock>&) {
        queue_draw();
        const double elapsed = monotonicSeconds() - motionStart_;
        // Fade and slide may last differently, so appearing ends with the longer of the two.
        const bool done = motion_ == Motion::appearing
                              ? elapsed >= std::max(suggestionAppearDuration, suggestionSlideDuration)
                              : elapsed >= suggestionRemovalDelay;
        if (!done) return true;
        // Returning false makes GTK drop the callback. The id is cleared first, or stopMotion()
        // and the destructor would later remove one that is already gone.
        tick_ = 0;
        if (motion_ == Motion::disappearing) set_visible(false);
        motion_ = Motion::none;
        return false;
    });
}

// Input is turned back on here because disappear() turns it off, also when the card returns in the
// middle of its fade.
void PasswordSuggestionCard::appear(bool above) {
    above_ = above;
    set_can_target(true);
    set_visible(true);
    if (!animates()) return stopMotion();
    animate(Motion::appearing);
}

void PasswordSuggestionCard::disappear() {
    // Input stops before the fade starts, so a press during the fade goes to the page below
    // instead of a row on its way out.
    set_can_target(false);
    if (!get_visible()) return stopMotion();
    if (!animates()) {
        stopMotion();
        set_visible(false);
        return;
    }
    // A second call during the fade must not start the clock again, or repeated calls would keep
    // the card from ever going.
    if (motion_ == Motion::disappearing) return;
    // The opacity has to be read before animate() replaces the motion and its start. A card that
    // has only reached 0.4 while appearing then fades from 0.4 instead of jumping to full first.
    fadeFrom_ = look().opacity;
    animate(Motion::disappearing);
}

void PasswordSuggestionCard::snapshot_vfunc(const Glib::RefPtr<Gtk::Snapshot>& snapshot) {
    const auto now = look();
    // A card at rest is drawn directly, without the extra opacity layer. During a motion the
    // offset moves only the drawing; the allocation stays where the overlay put it.
    if (now.opacity >= 1 && now.offsetY == 0) return Gtk::Box::snapshot_vfunc(snapshot);
    const graphene_point_t offset{0, static_cast<float>(now.offsetY)};
    snapshot->push_opacity(now.opacity);
    snapshot->save();
    gtk_snapshot_translate(snapshot->gobj(), &offset);
    Gtk::Box::snapshot_vfunc(snapshot);
    snapshot->restore();
    snapshot->pop();
}

void PasswordSuggestionCard::show(const PasswordFillOffer& offer, const std::vector<std::string>& usernames,
                                  int selection, bool above) {
    std::vector<Glib::ustring> classes{"mirl-password-suggestions", above ? "above" : "below"};
    // The hover's ease is motion too.
    if (ChromeSettings::shared().reduceMotion()) classes.push_back("reduce-motion");
    // This replaces the whole class list, which drops the earlier side and motion classes. That is
    // why the base class has to be in the list each time.
    frame_.set_css_classes(classes);
    // With the same offer and names the row widgets are kept, so a step of the keyboard selection
    // only changes the highlight and leaves the hover or a press in progress alone.
    const bool sameRows = offer_ && offer_->id == offer.id && usernames_ == usernames;
    offer_ = offer;
    selection_ = selection;
    setAccessibleLabel(*this, "saved logins for " + offer.origin);
    site_.set_text(suggestionSiteName(offer.origin));
    if (!sameRows) {
        usernames_ = usernames;
        // The hover belongs to the rows about to be removed, so it must not light a new row of the
        // same name. The button pointers are dropped with the rows they point to, and both lists
        // are then filled again in the same order.
        hovered_.reset();
        while (auto* child = rows_.get_first_child()) rows_.remove(*child);
        rowButtons_.clear();
        for (const auto& username : usernames_) {
            auto* row = Gtk::make_managed<Gtk::Button>();
            row->set_has_frame(false);
            row->set_focusable(false);
            row->set_focus_on_click(false);
            row->add_css_class("mirl-password-suggestion");
            row->set_size_request(-1, static_cast<int>(suggestionRowHeight));
            setAccessibleLabel(*row, "fill login for " + username);
            row->set_tooltip_text("fill login for " + username);
            auto* content = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 9);
            auto* badge = Gtk::make_managed<Gtk::Box>();
            badge->add_css_class("mirl-password-suggestion-badge");
            badge->set_size_request(28, 28);
            badge->set_valign(Gtk::Align::CENTER);
            // The icon centred in its square, which keeps its 28 points.
            badge->set_hexpand(false);
            auto& person = icon(MirlIcon::profile, 14);
            person.set_hexpand(true);
            person.set_halign(Gtk::Align::CENTER);
            person.add_css_class("mirl-password-suggestions-secondary");
            badge->append(person);
            content->append(*badge);
            auto* name = Gtk::make_managed<Gtk::Label>(username);
            name->add_css_class("mirl-password-suggestion-name");
            content->append(middleTruncated(*name));
            auto& arrow = icon(MirlIcon::forward, 11);
            arrow.add_css_class("mirl-password-suggestions-secondary");
            arrow.add_css_class("mirl-password-suggestion-arrow");
            content->append(arrow);
            row->set_child(*content);
            // The name is captured by value because usernames_ is replaced with the next set of
            // rows. The offer is read at the moment of the press, so the fill gets the card's
            // current one.
            row->signal_clicked().connect([this, username] {
                if (offer_) state_.fill(*offer_, username);
            });
            auto motion = Gtk::EventControllerMotion::create();
            motion->signal_enter().connect([this, username](double, double) {
                hovered_ = username;
                highlight();
            });
            motion->signal_leave().connect([this, username] {
                // Moving from one row to the next gives an enter and a leave. The comparison lets
                // a leave clear only its own row's hover, so the result does not depend on which
                // of the two comes first.
                if (hovered_ == username) hovered_.reset();
                highlight();
            });
            row->add_controller(motion);
            rows_.append(*row);
            rowButtons_.push_back(row);
        }
    }
    highlight();
}

// Relies on rowButtons_ and usernames_ having the same length and order. Two rows can be lit at
// once, the keyboard's and the pointer's, but only the keyboard's is reported as selected to
// accessibility. A selection of -1 matches no row.
void PasswordSuggestionCard::highlight() {
    for (std::size_t i = 0; i < rowButtons_.size(); ++i) {
        const bool lit = static_cast<int>(i) == selection_ || hovered_ == usernames_[i];
        if (lit)
            rowButtons_[i]->add_css_class("highlighted");
        else
            rowButtons_[i]->remove_css_class("highlighted");
        // The call takes pairs of state and value, and the -1 ends the list.
        gtk_accessible_update_state(GTK_ACCESSIBLE(rowButtons_[i]->gobj()), GTK_ACCESSIBLE_STATE_SELECTED,
                                    static_cast<int>(i) == selection_ ? TRUE : FALSE, -1);
    }
    // The keyboard's row is kept in view, in the middle of the list.
    if (selection_ >= 0 && selection_ < static_cast<int>(rowButtons_.size())) {
        auto adjustment = scroller_.get_vadjustment();
        // Rows count from 0. If a row were 40 high and the list 160, row 5 would have its middle
        // at 220 and the list would scroll to 220 - 80 = 140.
        const double middle = (selection_ + 0.5) * suggestionRowHeight - adjustment->get_page_size() / 2;
        // Row 0 would give 20 - 80 = -60 and is held at the lower end. The inner maximum keeps the
        // upper limit from falling below the lower one when the rows are shorter than the list,
        // which std::clamp does not allow.
        adjustment->set_value(std::clamp(
            middle, adjustment->get_lower(),
            std::max(adjustment->get_lower(), adjustment->get_upper() - adjustment->get_page_size())));
    }
}

// The card refers to the overlay's own state_, not to the parameter, so state_ must stay declared
// before card_.
PasswordSuggestionOverlay::PasswordSuggestionOverlay(PasswordSuggestionWindow state, Gtk::Overlay& area)
    : state_(std::move(state)), area_(area), card_(state_) {
    card_.set_visible(false);
    area_.add_overlay(card_);
    // The last argument, false, runs this handler ahead of GtkOverlay's own, whose answer would
    // otherwise settle the position first. Returning false leaves a child to that default.
    connections_.push_back(area_.signal_get_child_position().connect(
        [this](Gtk::Widget* child, Gdk::Rectangle& rect) {
            if (child != &card_) return false;
            // The page's geometry is settled for this allocation: a card that no longer fits
            // goes, one that fits takes its new place.
            auto placement = place();
            // Going away or changing sides alters the card's visibility and style classes, which
            // should not happen in the middle of an allocation. That is left to a scheduled
            // render(), and this pass still uses the last placement.
            if (!placement || !placement_ || placement->above != placement_->above) {
                scheduleRender();
                placement = placement_;
            }
            if (showing_ && placement) shownPlacement_ = placement;
            // A card fading out stays where it was.
            if (!showing_) placement = shownPlacement_;
            if (!placement) return false;
            const auto& frame = placement->frame;
            rect = Gdk::Rectangle(static_cast<int>(frame.x), static_cast<int>(frame.y),
                                  static_cast<int>(frame.width), static_cast<int>(frame.height));
            return true;
        },
        false));
    for (auto* published :
         {&state_.passwords.passwordFillOffer.changed(), &state_.passwords.passwordOffer.changed(),
          &state_.omnibar.visible.changed(), &state_.find.visible.changed()})
        connections_.push_back(published->connect([this] { follow(); }));
    // An offer may already stand when the overlay is made, and no change signal would announce it.
    follow();
}

PasswordSuggestionOverlay::~PasswordSuggestionOverlay() {
    // The pending render and the signals capture this, so they are cut before anything else is
    // taken apart. The page is told while offer_ is still set, because hook() checks the tab
    // against it.
    pending_.disconnect();
    tabConnection_.disconnect();
    for (auto& connection : connections_) connection.disconnect();
    if (offer_ && offer_->targetID)
        hook(suggestionActionHook, *offer_->targetID, nullptr, false, "deactivate");
    if (card_.get_parent()) area_.remove_overlay(card_);
}

void PasswordSuggestionOverlay::setTopInset(double inset) {
    if (inset == topInset_) return;
    topInset_ = inset;
    render();
}

// Runs a credentials script in the offer's tab, with one of three argument sets: the target alone,
// the target with a named flag such as "visible": true, or the target with an action. An action
// wins over a flag. The call is dropped when there is no offer, when its tab is not the selected
// one or when that tab has no web view, and no answer is waited for.
void PasswordSuggestionOverlay::hook(const char* script, const std::string& targetID, const char* name,
                                     bool value, const char* action) {
    auto tab = state_.context.selectedTab();
    if (!tab || !offer_ || tab->id != offer_->tabID || !tab->existingWebView()) return;
    auto arguments = JsonValue::object({{"targetID", targetID}});
    if (name) arguments = JsonValue::object({{"targetID", targetID}, {name, value}});
    if (action) arguments = JsonValue::object({{"targetID", targetID}, {"action", std::string(action)}});
    tab->existingWebView()->callAsyncScript(script, arguments, ScriptWorld::credentials, nullptr);
}

// The offer the card serves: the window's, for its selected tab, while no save prompt, command
// bar or find bar shows.
void PasswordSuggestionOverlay::follow() {
    std::optional<PasswordFillOffer> offer = state_.passwords.passwordFillOffer.get();
    auto tab = state_.context.selectedTab();
    if (offer && (!tab || tab->id != offer->tabID || state_.passwords.passwordOffer.get() ||
                  state_.omnibar.visible.get() || state_.find.visible.get()))
        offer.reset();
    // Two offers are the same by id; otherwise only none and none are. Going from an offer to
    // none, or back, therefore counts as a change.
    const bool same = offer_ && offer ? offer_->id == offer->id : !offer_ && !offer;
    if (!same) {
        // The old target is told before offer_ is replaced, since hook() sends only to the tab of
        // the offer stored at that moment.
        if (offer_ && offer_->targetID) {
            setVisibility(false);
            hook(suggestionActionHook, *offer_->targetID, nullptr, false, "deactivate");
        }
        offer_ = offer;
        tabConnection_.disconnect();
        if (offer_ && tab) {
            // Changes in the tab's suggestions schedule a render instead of running one, so
            // several in a row end in a single pass that reads the settled values.
            if (auto* tabPasswords = TabPasswords::of(*tab))
                tabConnection_ = tabPasswords->suggestions.objectWillChange.connect([this] { scheduleRender(); });
            if (offer_->targetID) hook(suggestionActionHook, *offer_->targetID, nullptr, false, "activate");
        }
    }
    render();
}

void PasswordSuggestionOverlay::scheduleRender() {
    // One waiting render is enough for any number of requests, because it reads the state only
    // when it runs.
    if (pending_.connected()) return;
    // Above redraw: the card moves in the frame that shows the page's change.
    pending_ = Glib::signal_idle().connect(
        [this] {
            render();
            return false;
        },
        Glib::PRIORITY_HIGH_IDLE);
}

// Changes nothing, so render() and the allocation handler can both ask it. No value means the card
// may not show: the tab is not the offer's, the field has no anchor, the page is not mapped, the
// tab has left the offer's origin or navigation, or an element fills the screen.
std::optional<PasswordSuggestionPlacement> PasswordSuggestionOverlay::place() const {
    auto tab = state_.context.selectedTab();
    const TabPasswords* tabPasswords = tab ? TabPasswords::of(*tab) : nullptr;
    if (!offer_ || !tabPasswords || tab->id != offer_->tabID) return std::nullopt;
    const auto& anchor = tabPasswords->suggestions.anchor.get();
    auto* page = dynamic_cast<WebKitPage*>(tab->existingWebView().get());
    if (!anchor || !page || !page->widget() || !gtk_widget_get_mapped(page->widget())) return std::nullopt;
    if (!state_.isContextCurrent(*tab, offer_->origin, offer_->navigationID) || page->isInElementFullscreen())
        return std::nullopt;
    // The field's anchor belongs to the page, while the card is placed in the overlay's
    // coordinates. The page's bounds within the area link the two.
    graphene_rect_t bounds;
    if (!gtk_widget_compute_bounds(page->widget(), GTK_WIDGET(area_.gobj()), &bounds)) return std::nullopt;
    const SuggestionRect view{bounds.origin.x, bounds.origin.y, bounds.size.width, bounds.size.height};
    const SuggestionRect own{0, 0, static_cast<double>(area_.get_width()),
                             static_cast<double>(area_.get_height())};
    const auto users = matchingUsernames(offer_->usernames, tabPasswords->suggestions.query.get());
    const int rows = static_cast<int>(users.size()) + (offer_->systemField ? 1 : 0);
    return PasswordSuggestionPlacement::make(rows, suggestionFieldRect(*anchor, view),
                                             suggestionVisibleArea(own, view, topInset_));
}

// keyboardTarget_ holds the field last told that the card is visible. Repeated renders therefore
// send one message per field, and hiding goes to the field that was told, not to whichever is
// offered now.
void PasswordSuggestionOverlay::setVisibility(bool visible) {
    if (visible) {
        if (offer_ && offer_->targetID && keyboardTarget_ != offer_->targetID) {
            keyboardTarget_ = offer_->targetID;
            hook(suggestionVisibilityHook, *keyboardTarget_, "visible", true);
        }
    } else if (keyboardTarget_) {
        hook(suggestionVisibilityHook, *keyboardTarget_, "visible", false);
        keyboardTarget_.reset();
    }
}

void PasswordSuggestionOverlay::hideCard() {
    // shownPlacement_ is left alone on purpose, as the fading card keeps its place from it.
    placement_.reset();
    setVisibility(false);
    if (!showing_) return;
    // Cleared before the fade starts, so allocations during the fade take the last shown place.
    showing_ = false;
    card_.disappear();
}

void PasswordSuggestionOverlay::render() {
    // This run does what a waiting one would do, so the waiting one is dropped.
    pending_.disconnect();
    placement_ = place();
    auto tab = state_.context.selectedTab();
    const TabPasswords* tabPasswords = tab ? TabPasswords::of(*tab) : nullptr;
    if (!placement_ || !tabPasswords) return hideCard();
    const auto& suggestions = tabPasswords->suggestions;
    const auto users = matchingUsernames(offer_->usernames, suggestions.query.get());
    // A placement exists only with an offer, so the offer can be read here without a check.
    card_.show(*offer_, users, suggestions.selection.get(), placement_->above);
    shownPlacement_ = placement_;
    // Only the step from hidden to showing starts the motion. Later renders update rows and place
    // without playing it again.
    if (!showing_) {
        showing_ = true;
        card_.appear(placement_->above);
    }
    setVisibility(true);
    // A new placement does not move the card by itself. The allocation asks the child-position
    // handler for the rectangle again.
    area_.queue_allocate();
}

}  // namespace mirl
