/*
 * Puts the sidebar beside a scrolling page that holds a heading and, below it, either one
 * section's pane or the search results. `SettingsRoot` holds the state: its change signal brings
 * the earlier state to `follow`, which compares the two, swaps the content if needed and then
 * updates sidebar, heading and focus. Scrolling to a setting is spread over frames, as a new pane
 * has no layout yet: `pendingScroll_` names the target, a tick callback retries, and
 * `scrollToPending` clears it once done.
 */
#include "gui/settings/SettingsView.h"

#include <gdk/gdkkeysyms.h>
#include <gtkmm/eventcontrollerkey.h>

#include <cmath>

#include "core/app/BrowserApplication.h"
#include "core/monitor/ResourceMonitor.h"
#include "core/windows/WindowContext.h"
#include "gui/settings/SettingsPane.h"
#include "gui/sites/TarnveldIcon.h"
#include "gui/ui/WidthClamp.h"
#include "gui/windows/AuxiliaryWindows.h"

namespace mirl {

namespace {

// The cast is made once, but the monitor is asked at each call, so the answer is current. Without
// a `BrowserApplication` it is false.
std::function<bool()> batteryOf(WindowContext& window) {
    auto* application = dynamic_cast<BrowserApplication*>(&window.application);
    return
        [application] { return application && application->makeResourceMonitor().hasInternalBattery.get(); };
}

// Searches depth first, a parent before its children, and returns the first match, so a name used
// twice finds only the earlier widget. GTK reports the type name for a widget without a name of
// its own, so an anchor must not read like "GtkBox".
Gtk::Widget* findNamed(Gtk::Widget& from, const std::string& name) {
    if (std::string(from.get_name()) == name) return &from;
    for (auto* child = from.get_first_child(); child; child = child->get_next_sibling())
        if (auto* found = findNamed(*child, name)) return found;
    return nullptr;
}

}  // namespace

// `sidebar_` is built from the members `root_` and `actions_`, not from the parameter `actions`,
// which has been moved from. Both members must be declared before it.
SettingsView::SettingsView(WindowContext& window, WindowActions actions, const std::string& section)
    : Gtk::Box(Gtk::Orientation::HORIZONTAL, 0),
      window_(window),
      actions_(std::move(actions)),
      root_(window, section, batteryOf(window)),
      sidebar_(window, root_, actions_) {
    set_name("settings-view");
    add_css_class("mirl-settings");
    installStyleSheet("css/settings.css");
    // The sidebar is 208 points wide whatever the pane beside it asks for.
    auto* column = Gtk::make_managed<WidthClamp>(sidebar_, 208, 0);
    column->set_hexpand(false);
    column->set_size_request(208, -1);
    append(*column);
    append(divider_);
    divider_.add_css_class("mirl-settings-divider");

    title_.add_css_class("mirl-settings-title");
    title_.set_xalign(0);
    title_.set_hexpand(true);
    badge_.set_text("all profiles");
    badge_.add_css_class("mirl-settings-badge");
    badge_.set_valign(Gtk::Align::BASELINE);
    title_.set_valign(Gtk::Align::BASELINE);
    titleRow_.append(title_);
    titleRow_.append(badge_);
    subtitle_.add_css_class("mirl-settings-subtitle");
    subtitle_.set_xalign(0);
    heading_.add_css_class("mirl-settings-heading");
    heading_.append(titleRow_);
    heading_.append(subtitle_);
    page_.add_css_class("mirl-settings-page");
    page_.set_halign(Gtk::Align::FILL);
    page_.append(heading_);
    results_.add_css_class("mirl-settings-results");
    scroller_.set_policy(Gtk::PolicyType::NEVER, Gtk::PolicyType::AUTOMATIC);
    scroller_.set_hexpand(true);
    scroller_.set_vexpand(true);
    // The form is at most 780 points wide, centred, with 8 points of margin.
    scroller_.set_child(*Gtk::make_managed<WidthClamp>(page_, 780, 8));
    scroller_.add_css_class("mirl-settings-detail");
    append(scroller_);

    auto adjustment = scroller_.get_vadjustment();
    // Scrolling changes only the value, and a new layout changes the range; the heading may pass
    // out of view through either, so both signals call `trackHeading`.
    scrollChange_ = adjustment->signal_value_changed().connect([this] { trackHeading(); });
    // The page's layout sets the adjustment's range: a row to centre can be found only then. The
    // scroll itself waits for the next frame: a value set during the layout would move the
    // adjustment but not the page, which the viewport placed already.
    adjustmentChange_ = adjustment->signal_changed().connect([this] {
        trackHeading();
        if (pendingScroll_) schedulePendingScroll();
    });
    rootChange_ = root_.changed().connect([this](const SettingsRootState& before) { follow(before); });
    // The root's signal reports changes only, so the first heading and content are set by hand.
    followHeading();
    if (isSettingsSearchActive(root_.state()))
        showResults();
    else
        showPane();
    // Down in the search field goes on to the first result.
    auto searchKeys = Gtk::EventControllerKey::create();
    searchKeys->signal_key_pressed().connect(
        [this](guint key, guint, Gdk::ModifierType) {
            if ((key != GDK_KEY_Down && key != GDK_KEY_KP_Down) || !isSettingsSearchActive(root_.state()))
                return false;
            auto* first = results_.get_first_child();
            // The "no settings found" label is not focusable, so Down stays with the field when
            // there are no results.
            if (!first || !first->get_focusable() || !first->grab_focus()) return false;
            // Clears the flags, because `followFocus` acts only when one turns from false to true:
            // the search field can then be asked for again.
            root_.setFocus(false, false, false);
            return true;
        },
        false);
    // Before the field's text, which would keep the key.
    searchKeys->set_propagation_phase(Gtk::PropagationPhase::CAPTURE);
    sidebar_.searchField().add_controller(searchKeys);
    // Opening settings puts the focus in the search field.
    signal_map().connect([this] {
        if (root_.state().searchFocused) sidebar_.searchField().grab_focus_without_selecting();
    });
}

// Order matters: the tick callback and the signals go first, so that taking the page apart cannot
// call back into a half-destroyed view.
SettingsView::~SettingsView() {
    if (scrollTick_) scroller_.remove_tick_callback(scrollTick_);
    rootChange_.disconnect();
    adjustmentChange_.disconnect();
    scrollChange_.disconnect();
    // `pane_` is owned here and not by the page, so it has to leave its parent before it is
    // destroyed.
    if (pane_) page_.remove(*pane_);
    // The clamps let go of the page and the sidebar before they go.
    scroller_.unset_child();
    // The first child is the clamp around the sidebar, appended first in the constructor.
    if (auto* column = get_first_child()) remove(*column);
}

// Looks below the page only: the sidebar's names, such as "section-general", are not found.
Gtk::Widget* SettingsView::findAnchor(const std::string& anchor) { return findNamed(page_, anchor); }

// At most one branch runs, so the content is rebuilt at most once per change. Leaving a search
// rebuilds the pane even for the same section, because `showResults` destroyed it. The last branch
// serves a setting in the pane already shown; otherwise `showPane` picks the setting up itself.
void SettingsView::follow(const SettingsRootState& before) {
    const auto& state = root_.state();
    const bool searching = isSettingsSearchActive(state), wasSearching = isSettingsSearchActive(before);
    if (searching) {
        if (!wasSearching || state.query != before.query) showResults();
    } else if (wasSearching || state.section != before.section) {
        showPane();
    } else if (state.selectedSetting && state.selectedSetting != before.selectedSetting) {
        pendingScroll_ = state.selectedSetting;
        schedulePendingScroll();
    }
    sidebar_.follow(state);
    followHeading();
    // Last, because it looks up the website search field in a pane that may have been built just
    // now.
    followFocus(before);
}

void SettingsView::showPane() {
    // The old pane leaves the page before the assignment below destroys it.
    if (pane_) page_.remove(*pane_);
    if (results_.get_parent()) page_.remove(results_);
    pane_ = makeSettingsPane(root_.state().section, window_, root_, actions_);
    pane_->add_css_class("mirl-settings-form");
    page_.append(*pane_);
    scroller_.get_vadjustment()->set_value(0);
    // Also overwrites an older target with nothing when no setting is selected, so the new pane
    // stays at its top.
    pendingScroll_ = root_.state().selectedSetting;
    if (pendingScroll_) schedulePendingScroll();
}

void SettingsView::showResults() {
    if (pane_) {
        page_.remove(*pane_);
        pane_.reset();
    }
    // The row it named went with the pane.
    pendingScroll_.reset();
    while (auto* child = results_.get_first_child()) results_.remove(*child);
    const auto results = root_.searchResults();
    if (results.empty()) {
        auto* none = Gtk::make_managed<Gtk::Label>("no settings found");
        none->add_css_class("dim-label");
        none->set_xalign(0);
        none->set_margin(16);
        none->set_name("no-settings-found");
        results_.append(*none);
    }
    for (const auto& result : results) {
        auto* row = Gtk::make_managed<Gtk::Button>();
        row->add_css_class("flat");
        row->add_css_class("mirl-settings-result");
        row->set_name("result-" + result.id);
        setHelpText(*row, result.title);
        auto* line = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 12);
        auto* icon = Gtk::make_managed<TarnveldIcon>(settingsSectionIcon(result.section), 20);
        icon->add_css_class("dim-label");
        auto* text = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, 4);
        auto* title = Gtk::make_managed<Gtk::Label>(result.title);
        title->set_xalign(0);
        auto* section = Gtk::make_managed<Gtk::Label>(result.section);
        section->set_xalign(0);
        section->add_css_class("mirl-settings-caption");
        text->append(*title);
        text->append(*section);
        text->set_hexpand(true);
        auto* forward = Gtk::make_managed<TarnveldIcon>(MirlIcon::forward, 12);
        forward->add_css_class("dim-label");
        line->append(*icon);
        line->append(*text);
        line->append(*forward);
        row->set_child(*line);
        // Captures a copy, since `results` ends with this method and the row lives on.
        row->signal_clicked().connect([this, result] { root_.openResult(result); });
        results_.append(*row);
    }
    // From one query to the next the box stays in the page; a widget that has a parent must not be
    // appended again.
    if (!results_.get_parent()) page_.append(results_);
    scroller_.get_vadjustment()->set_value(0);
}

void SettingsView::followHeading() {
    const auto& state = root_.state();
    title_.set_text(settingsHeadingTitle(state));
    subtitle_.set_text(settingsHeadingSubtitle(state));
    badge_.set_visible(settingsHeadingShowsAllProfiles(state));
}

void SettingsView::followFocus(const SettingsRootState& before) {
    // Outside a window nothing can take the focus. For the search field the map handler in the
    // constructor makes up for it.
    if (!get_root()) return;
    const auto& state = root_.state();
    if (state.searchFocused && !before.searchFocused) sidebar_.searchField().grab_focus_without_selecting();
    if (state.sidebarFocused && !before.sidebarFocused) sidebar_.sectionList().grab_focus();
    // With another section's pane in place the lookup gives null, the cast passes it on and the
    // focus stays where it is.
    if (state.websiteSearchFocused && !before.websiteSearchFocused)
        if (auto* field = dynamic_cast<Gtk::Entry*>(findAnchor("website-search")))
            field->grab_focus_without_selecting();
}

void SettingsView::trackHeading() {
    graphene_rect_t bounds;
    // Before the page is mapped its bounds say nothing useful, so the root keeps its last answer.
    if (!get_mapped() ||
        !gtk_widget_compute_bounds(GTK_WIDGET(heading_.gobj()), GTK_WIDGET(page_.gobj()), &bounds))
        return;
    // Measured within the page, so scrolling does not alter it: a heading at 10 that is 50 high
    // ends at 60 at any scroll position. That is why the scroll value is passed along with it.
    const double bottom = bounds.origin.y + bounds.size.height;
    root_.setHeadingPassed(settingsHeadingPassed(bottom, scroller_.get_vadjustment()->get_value()));
}

void SettingsView::schedulePendingScroll() {
    // A call while the callback runs adds no second one; it only gives the target a fresh 60
    // frames.
    scrollFrames_ = 0;
    if (scrollTick_) return;
    scrollTick_ = scroller_.add_tick_callback([this](const Glib::RefPtr<Gdk::FrameClock>&) {
        scrollToPending();
        // A row that never gets a place (a hidden one) stops the tries after about a second.
        if (pendingScroll_ && ++scrollFrames_ < 60) return true;
        // Returning false removes the callback. The id is zeroed so that the destructor does not
        // remove it again and a later call can add a new one.
        scrollTick_ = 0;
        return false;
    });
}

void SettingsView::scrollToPending() {
    if (!pendingScroll_) return;
    auto* row = findAnchor(*pendingScroll_);
    if (!row) {
        // An anchor this page does not have ends the request at once, without using up the frames.
        pendingScroll_.reset();
        return;
    }
    graphene_rect_t bounds;
    const bool placed = gtk_widget_compute_bounds(row->gobj(), GTK_WIDGET(page_.gobj()), &bounds);
    auto adjustment = scroller_.get_vadjustment();
    // Not laid out yet: the adjustment's next change or the next frame comes back here. A fresh
    // pane's row can tell of a place before the pane itself has one, and the scroller knows the
    // pane's height only after its own layout.
    if (!placed || bounds.size.height <= 0 || adjustment->get_upper() < bounds.origin.y + bounds.size.height)
        return;
    // The row must lie within the pane and the pane within the scroll range, with half a point
    // allowed for rounding. With a pane from 90 to 690, a row from 650 to 694 passes 690.5 and
    // waits for the next try; so does any row while the range ends at 680, as 690 is beyond 680.5.
    if (pane_ && gtk_widget_is_ancestor(row->gobj(), GTK_WIDGET(pane_->gobj()))) {
        graphene_rect_t pane;
        if (!gtk_widget_compute_bounds(GTK_WIDGET(pane_->gobj()), GTK_WIDGET(page_.gobj()), &pane) ||
            pane.size.height <= 0 || bounds.origin.y < pane.origin.y ||
            bounds.origin.y + bounds.size.height > pane.origin.y + pane.size.height + 0.5 ||
            pane.origin.y + pane.size.height > adjustment->get_upper() + 0.5)
            return;
    }
    adjustment->set_value(settingsScrollOffset(bounds.origin.y, bounds.size.height,
                                               adjustment->get_page_size(), adjustment->get_lower(),
                                               adjustment->get_upper()));
    // Ends the retries, and keeps later layouts from pulling the user back to this row.
    pendingScroll_.reset();
}

}  // namespace mirl
