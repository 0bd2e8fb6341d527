/*
 * Builds the top of a sidebar: a row with the window controls, an optional performance indicator
 * and the navigation buttons, over a field that shows the address. The constructor creates the
 * widgets and their handlers, which look up the selected tab when used and so need no rewiring
 * when it changes. update() carries state the other way, from the window and its tab to positions,
 * visibility, the security icon and the label's markup. The floating_ and shownCenterY_ values it
 * stores are read by the overlay's positioning handler at the next layout.
 */
#include "gui/sidebar/SidebarHeader.h"

#include <giomm/menu.h>
#include <giomm/simpleactiongroup.h>
#include <glibmm/markup.h>
#include <gtkmm/gestureclick.h>
#include <gtkmm/snapshot.h>

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "core/app/BrowserApplication.h"
#include "core/sidebar/SidebarHeaderLayout.h"
#include "core/tabs/BrowserTab.h"
#include "core/tabs/window/BackForwardMenu.h"
#include "core/windows/ApplicationState.h"
#include "core/windows/BrowserWindowState.h"
#include "core/windows/ToolbarRules.h"
#include "gui/page/SearchableMenu.h"
#include "gui/sites/IconButton.h"
#include "gui/sites/TarnveldIcon.h"
#include "gui/tabs/BackForwardMenu.h"
#include "gui/ui/SingleChildWidget.h"
#include "gui/ui/TrailingFade.h"
#include "gui/windows/AddressFeedback.h"
#include "gui/windows/PerformanceIndicator.h"
#include "gui/windows/WindowChrome.h"

namespace mirl {

// Makes one span per run with its colour written in, so the text has to be made again when the
// dark setting changes.
std::string addressLabelMarkup(const std::vector<AddressRun>& runs, bool dark) {
    std::string markup;
    for (const auto& run : runs) {
        // Scales a grey from 0 to 1 up to 0 to 255: 0.5 gives 127.5, which rounds to 128 and is
        // written as #808080.
        int grey = static_cast<int>(std::lround(addressRunGrey(run.style, dark) * 255));
        // Room for the hash, six digits and the closing null, which is enough while grey stays
        // within 0 to 255.
        char colour[8];
        std::snprintf(colour, sizeof colour, "#%02x%02x%02x", grey, grey, grey);
        std::string attributes = std::string(" foreground=\"") + colour + "\"";
        // Only dim runs keep the normal weight; a query run is therefore both semibold and italic.
        if (run.style != AddressRunStyle::dim) attributes += " weight=\"600\"";
        if (run.style == AddressRunStyle::query) attributes += " style=\"italic\"";
        // Addresses often hold an ampersand, as in a?b=1&c=2, which Pango would refuse as markup
        // unless escaped.
        markup += "<span" + attributes + ">" + Glib::Markup::escape_text(run.text).raw() + "</span>";
    }
    return markup;
}

namespace {

// Draws its child moved down by a number of points from where the row lays it out, as the
// window controls beside it stand off the row's middle.
class ShiftedRow : public SingleChildWidget {
public:
    explicit ShiftedRow(Gtk::Widget& child) : SingleChildWidget(child) {}

    void setShift(double shift) {
        if (shift == shift_) return;
        shift_ = shift;
        // Only the position changes, not the size asked for, so a new allocation is enough without
        // measuring again.
        queue_allocate();
    }

protected:
    void size_allocate_vfunc(int width, int height, int baseline) override {
        // The child keeps the full width and height and is only offset, by whole points: a shift
        // of 1.6 moves it 2. Its lower edge then lies past the row's own.
        child_.size_allocate(Gtk::Allocation(0, static_cast<int>(std::lround(shift_)), width, height), baseline);
    }

private:
    double shift_ = 0;
};

}  // namespace

SidebarHeader::SidebarHeader(BrowserWindowState& window, UserDefaults* defaults)
    : Gtk::Box(Gtk::Orientation::VERTICAL, 0),
      window_(window),
      defaults_(defaults),
      header_(Gtk::Orientation::HORIZONTAL, 0),
      navigation_(Gtk::Orientation::HORIZONTAL, 0),
      field_(Gtk::Orientation::HORIZONTAL, 0),
      fieldContent_(Gtk::Orientation::HORIZONTAL, 0) {
    dragArea_ = std::make_unique<WindowDragArea>();
    dragArea_->set_hexpand(true);
    dragArea_->set_size_request(-1, 40);
    // The drag area is the overlay's main child and gives it its size; the controls and the
    // indicator float above it and are placed by the handler below.
    dragOverlay_.set_child(*dragArea_);
    dragOverlay_.set_hexpand(true);
    header_.append(dragOverlay_);
    controls_ = std::make_unique<WindowControls>(window, false);
    dragOverlay_.add_overlay(*controls_);
    // With another kind of application there is no indicator, and indicator_ stays null.
    if (auto* application = dynamic_cast<BrowserApplication*>(&window.application)) {
        indicator_ = std::make_unique<PerformanceIndicator>(window, application->makeResourceMonitor(), defaults);
        dragOverlay_.add_overlay(*indicator_);
    }
    // Returning true makes the overlay use the rectangle in `at`; false leaves the child to the
    // default placement. The last argument, false, runs this ahead of the default handler.
    dragOverlay_.signal_get_child_position().connect([this](Gtk::Widget* child, Gdk::Rectangle& at) {
        int minimum = 0, natural = 0, ignored = -1;
        if (child == controls_.get()) {
            // Where the window keeps them: 9 points in and centred on the controls' line, which a
            // floating card, inset 3 points, reaches 3 points sooner.
            const double inset = floating_ ? 3 : 0;
            child->measure(Gtk::Orientation::HORIZONTAL, -1, minimum, natural, ignored, ignored);
            // Kept aside because the second measure call, which asks for the height at this width,
            // writes over natural.
            const int width = natural;
            child->measure(Gtk::Orientation::VERTICAL, width, minimum, natural, ignored, ignored);
            const int height = natural;
            // With the controls' line at 20 and a height of 14, the docked position is 9 across
            // and 13 down; floating, it is 6 across and 10 down.
            at = Gdk::Rectangle(
                static_cast<int>(std::lround(9 - inset)),
                static_cast<int>(std::lround(window_.chrome.controlsCenterY.get() - inset - height / 2.0)),
                width, height);
            return true;
        }
        {
            if (child != indicator_.get()) return false;
            child->measure(Gtk::Orientation::HORIZONTAL, -1, minimum, natural, ignored, ignored);
            const int width = natural;
            child->measure(Gtk::Orientation::VERTICAL, width, minimum, natural, ignored, ignored);
            const int height = natural;
            // The floating state is passed in here, so no inset is taken off afterwards. The
            // result is a centre point, from which half the size is subtracted to get the corner.
            auto center = performanceIndicatorCenter(dragArea_->get_width(),
                                                     window_.chrome.controlsCenterY.get(), floating_);
            at = Gdk::Rectangle(static_cast<int>(std::lround(center.x - width / 2.0)),
                                static_cast<int>(std::lround(center.y - height / 2.0)), width, height);
            return true;
        }
    }, false);
    // The tab is looked up at each click, so the buttons act on whichever tab is selected then.
    auto navigate = [this](bool backward) { goOneStep(window_.selectedTab().get(), backward); };
    back_ = std::make_unique<IconButton>(MirlIcon::back, "back", 16, [navigate] { navigate(true); }, defaults);
    forward_ = std::make_unique<IconButton>(MirlIcon::forward, "forward", 16, [navigate] { navigate(false); },
                                            defaults);
    // Reload and stop both stay in the row, and update() shows one or the other according to
    // whether the tab is loading.
    reload_ = std::make_unique<IconButton>(MirlIcon::reload, "reload (Ctrl+R)", 16, [this] {
        if (auto tab = window_.selectedTab()) tab->reload();
    }, defaults);
    stop_ = std::make_unique<IconButton>(MirlIcon::close, "reload (Ctrl+R)", 16, [this] {
        auto tab = window_.selectedTab();
        if (!tab) return;
        // A tab may have no web view yet, and then there is nothing to stop.
        if (auto page = tab->existingWebView()) page->stop();
    }, defaults);
    attachBackForwardMenu(*back_, window_, true);
    attachBackForwardMenu(*forward_, window_, false);
    for (auto* button : {back_.get(), forward_.get(), reload_.get(), stop_.get()}) {
        button->set_valign(Gtk::Align::CENTER);
        navigation_.append(*button);
    }
    navigationRow_ = std::make_unique<ShiftedRow>(navigation_);
    header_.append(*navigationRow_);
    header_.set_margin_end(8);
    header_.set_size_request(-1, static_cast<int>(sidebarHeaderHeight));
    append(header_);

    security_ = std::make_unique<AddressSecurityButton>(securityIcon_, [this] { openSiteSettings(true); }, defaults);
    security_->set_margin_start(4);
    // The icon inside expands; the button must not take a share of the field's spare width, or a
    // short address stands off from it.
    security_->set_hexpand(false);
    fieldContent_.append(*security_);
    label_.set_single_line_mode(true);
    label_.set_xalign(0);
    label_.add_css_class("mirl-sidebar-address-label");
    // The label keeps its full width; its last tenth always fades.
    labelFade_ = std::make_unique<TrailingFade>(label_, [](double width, double) { return width * 0.9; });
    labelFade_->set_hexpand(true);
    addressButton_.set_child(*labelFade_);
    addressButton_.add_css_class("mirl-sidebar-address-button");
    addressButton_.set_hexpand(true);
    addressButton_.set_tooltip_text("search or surf... (Ctrl+L)");
    setAccessibleLabel(addressButton_, "address bar");
    addressButton_.signal_clicked().connect([this] { window_.showOmnibar(false); });
    fieldContent_.append(addressButton_);
    // Takes in fieldContent_ and goes into the field in its place, so notices and the address
    // share the same space.
    feedback_ = std::make_unique<AddressFeedback>(window_.feedback, fieldContent_, [this] { window_.showOmnibar(false); },
                                                  8, false);
    feedback_->set_hexpand(true);
    field_.append(*feedback_);
    field_.add_css_class("mirl-sidebar-address");
    field_.set_size_request(-1, 28);
    field_.set_margin_start(8);
    field_.set_margin_end(8);
    // The label keeps its full width, so whatever reaches past the field has to be clipped here.
    field_.set_overflow(Gtk::Overflow::HIDDEN);
    append(field_);

    auto actions = Gio::SimpleActionGroup::create();
    // Through the window, so the copy is confirmed with a notice in the field like every other.
    actions->add_action("copy-url", [this] { window_.copyAddress(); });
    actions->add_action("favorite", [this] { window_.library.toggleFavorite(); });
    actions->add_action("site-settings", [this] { openSiteSettings(false); });
    // Inserted on the header, an ancestor of the field that carries the menu, so the menu's
    // "address." names resolve from there.
    insert_action_group("address", actions);
    auto model = Gio::Menu::create();
    model->append("copy url", "address.copy-url");
    model->append("add or remove favorite", "address.favorite");
    model->append("website settings…", "address.site-settings");
    menu_.set_menu_model(model);
    menu_.set_parent(field_);
    menu_.set_has_arrow(false);
    auto secondary = Gtk::GestureClick::create();
    secondary->set_button(GDK_BUTTON_SECONDARY);
    secondary->signal_pressed().connect([this](int, double x, double y) {
        // The click comes in the field's coordinates, and the field is the menu's parent, so the
        // point needs no conversion.
        Gdk::Rectangle at(static_cast<int>(x), static_cast<int>(y), 1, 1);
        menu_.set_pointing_to(at);
        // Done at each opening, so a changed preference takes effect the next time the menu is
        // shown.
        attachMenuSearch(menu_.gobj(), MenuTrigger::secondaryClick,
                         window_.application.preferences().effectiveSearchableContextMenus());
        menu_.popup();
    });
    field_.add_controller(secondary);
}

SidebarHeader::~SidebarHeader() {
    // The header owns these children through unique_ptr while the overlay and the address button
    // hold them as well. They are detached here, before the members are destroyed one after
    // another; the menu needs unparenting because it was attached with set_parent.
    if (indicator_) dragOverlay_.remove_overlay(*indicator_);
    dragOverlay_.remove_overlay(*controls_);
    dragOverlay_.unset_child();
    menu_.unparent();
    addressButton_.unset_child();
}

// The pointer is good only until the icon next changes, as replaceSecurityButton() then destroys
// this button.
Gtk::Widget* SidebarHeader::siteButton() { return security_.get(); }

void SidebarHeader::openSiteSettings(bool toggle) {
    // Set before visible, so that anything reacting to the panel being shown already finds the
    // sidebar as its source. The security button passes true and can close the panel again; the
    // menu passes false and only opens it.
    window_.sitePanelController.trigger = SiteSettingsSource::sidebar;
    window_.sitePanelController.visible = toggle ? !window_.sitePanelController.visible.get() : true;
}

void SidebarHeader::replaceSecurityButton(MirlIcon icon) {
    // update() calls this every time, so an unchanged icon must return here or the button would be
    // rebuilt on each update.
    if (icon == securityIcon_) return;
    securityIcon_ = icon;
    auto replacement = std::make_unique<AddressSecurityButton>(icon, [this] { openSiteSettings(true); }, defaults_);
    replacement->set_margin_start(4);
    replacement->set_hexpand(false);
    // The new button goes in beside the old one before that is removed, which keeps its place
    // ahead of the address. The old one is destroyed only by the assignment below, once it has
    // left the box.
    fieldContent_.insert_child_after(*replacement, *security_);
    fieldContent_.remove(*security_);
    security_ = std::move(replacement);
}

void SidebarHeader::update(bool dark, bool floating) {
    if (floating != floating_ || window_.chrome.controlsCenterY.get() != shownCenterY_) {
        floating_ = floating;
        shownCenterY_ = window_.chrome.controlsCenterY.get();
        // Makes the overlay ask for its children's positions again; without it the controls and
        // the indicator would stay where the old values put them.
        dragOverlay_.queue_allocate();
    }
    // The cast holds because the constructor puts a ShiftedRow there. Calling this at each update
    // is cheap, as an equal shift is ignored.
    static_cast<ShiftedRow&>(*navigationRow_)
        .setShift(headerNavigationShift(window_.chrome.controlsCenterY.get(), floating));
    controls_->set_visible(window_.preferences().effectiveSidebarOnlyChrome());
    controls_->update(dark);
    auto tab = window_.selectedTab();
    // Stays empty when no tab is selected, and goes to the rules below in that state.
    std::optional<ToolbarRules::TabFacts> facts;
    if (tab) facts = ToolbarRules::facts(*tab);
    back_->set_sensitive(tab && tab->canGoBack.get());
    forward_->set_sensitive(tab && tab->canGoForward.get());
    auto reload = ToolbarRules::reloadButton(facts);
    bool loading = tab && tab->loading.get();
    reload_->set_visible(!loading);
    stop_->set_visible(loading);
    // Both buttons get the same answer, so swapping one for the other as loading starts or ends
    // does not change whether it can be pressed.
    reload_->set_sensitive(reload.enabled);
    stop_->set_sensitive(reload.enabled);
    replaceSecurityButton(ToolbarRules::securityIcon(facts));

    std::optional<Url> url = tab ? tab->url.get() : std::nullopt;
    // The search prompt stands in when there is no tab or the tab is an ordinary web page; the
    // other kinds of page get their text from the rules.
    std::string fallback = !tab || tab->page.get() == BrowserPage::web ? "search or surf..."
                                                                       : ToolbarRules::addressFallback(facts);
    runs_ = addressLabelRuns(url, fallback, std::nullopt, &registrableDomainOfHost);
    label_.set_markup(addressLabelMarkup(runs_, dark));
    feedback_->update(false);
}

}  // namespace mirl
