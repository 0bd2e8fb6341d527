#include "gui/privacy/SiteSettingsPanel.h"

#include <gdkmm/display.h>
#include <gdkmm/rectangle.h>
#include <gtk/gtk.h>

#include "core/privacy/window/SiteSettingsSession.h"
#include "core/sidebar/SidebarPresentation.h"
#include "core/tabs/TabStrip.h"
#include "core/windows/ApplicationState.h"
#include "core/windows/WindowContext.h"
#include "gui/privacy/SiteSettingsView.h"
#include "gui/sites/TarnveldIcon.h"

namespace mirl {

SiteSettingsPanel::SiteSettingsPanel(WindowContext& window, SiteSettingsPanelController& controller,
                                     SidebarPresentation& sidebar, TabStrip& tabStrip,
                                     SiteSettingsSession::Hooks commands, Gtk::Widget& host,
                                     std::function<Gtk::Widget*(SiteSettingsSource)> anchor)
    : window_(window),
      controller_(controller),
      tabStrip_(tabStrip),
      commands_(std::move(commands)),
      host_(host),
      anchorFor_(std::move(anchor)),
      update_([this] { follow(); }) {
    installStyleSheet("css/privacy.css");
    popover_.set_parent(host_);
    popover_.set_has_arrow(false);
    popover_.set_position(Gtk::PositionType::BOTTOM);
    popover_.set_autohide(true);
    popover_.add_css_class("mirl-site-panel");
    setAccessibleLabel(popover_, "website settings");
    // Without a compositor the see-through rim around the rounded card shows black: the card
    // is square and casts no shadow there, and follows the desktop when a compositor comes or goes.
    auto display = popover_.get_display();
    auto solid = [this, display] {
        if (display->is_composited())
            popover_.remove_css_class("mirl-solid");
        else
            popover_.add_css_class("mirl-solid");
    };
    solid();
    connections_.push_back(display->property_composited().signal_changed().connect(solid));
    // Escape and a click outside end the panel as its close button does.
    popover_.signal_closed().connect([this] {
        if (!closing_) controller_.close();
    });
    // The panel follows its flag and the site button in charge, which the sidebar's presentation
    // and width (a preference) place; while open, whether its session is still current.
    auto schedule = [this] { update_.schedule(); };
    for (auto* published : {&controller_.visible.changed(), &sidebar.sidebarVisible.changed(),
                            &sidebar.sidebarPresented.changed(), &sidebar.hoveredSidebar.changed(),
                            &window_.application.preferencesChanged()})
        connections_.push_back(published->connect(schedule));
}

SiteSettingsPanel::~SiteSettingsPanel() {
    for (auto& connection : connections_) connection.disconnect();
    for (auto& connection : sessionChanges_) connection.disconnect();
    closing_ = true;
    if (session_) session_->invalidated = true;
    popover_.unset_child();
    popover_.unparent();
}

void SiteSettingsPanel::follow() {
    auto& controller = controller_;
    if (view_) {
        if (!controller.visible.get() || !session_ || !session_->isCurrent()) {
            dismiss();
            if (controller.visible.get()) controller.close();
            return;
        }
        reposition();
        return;
    }
    if (!controller.visible.get()) return;
    Gtk::Widget* anchor = anchorFor_ ? anchorFor_(controller.effectiveSource()) : nullptr;
    if (!anchor || !anchor->get_mapped()) return;
    open(*anchor);
}

void SiteSettingsPanel::open(Gtk::Widget& anchor) {
    anchor_ = &anchor;
    // The session runs them only while the window lives.
    session_ = std::make_shared<SiteSettingsSession>(window_, commands_);
    sessionChanges_ = connectSiteSessionChanges(window_, tabStrip_, window_.selectedTab().get(),
                                                [this] { update_.schedule(); });
    view_ = std::make_unique<SiteSettingsView>(window_, tabStrip_, session_, [this] { controller_.close(); });
    popover_.set_child(*view_);
    reposition();
    popover_.popup();
}

void SiteSettingsPanel::reposition() {
    if (!anchor_ || !anchor_->get_mapped()) return;
    graphene_rect_t bounds;
    if (!gtk_widget_compute_bounds(anchor_->gobj(), host_.gobj(), &bounds)) return;
    const PanelRect anchor{bounds.origin.x, bounds.origin.y, bounds.size.width, bounds.size.height};
    const PanelRect visible{0, 0, static_cast<double>(host_.get_width()),
                            static_cast<double>(host_.get_height())};
    const double height = session_ && session_->origin ? SiteSettingsPanelController::siteHeight
                                                       : SiteSettingsPanelController::noSiteHeight;
    frame_ = SiteSettingsPanelController::panelFrame(anchor, visible, height);
    view_->set_size_request(static_cast<int>(frame_.width), static_cast<int>(frame_.height));
    // The popover centres itself under the rectangle it points to: a line as wide as the panel
    // along its top edge puts it at the frame.
    Gdk::Rectangle line(static_cast<int>(frame_.x), static_cast<int>(frame_.y) - 1,
                        static_cast<int>(frame_.width), 1);
    popover_.set_pointing_to(line);
}

void SiteSettingsPanel::dismiss() {
    closing_ = true;
    if (session_) session_->invalidated = true;
    popover_.popdown();
    popover_.unset_child();
    // The view may be running one of its own buttons' handlers: it goes on a later turn.
    if (view_) {
        auto* gone = view_.release();
        beforeNextFrame([gone] { delete gone; });
    }
    for (auto& connection : sessionChanges_) connection.disconnect();
    sessionChanges_.clear();
    session_.reset();
    anchor_ = nullptr;
    closing_ = false;
}

}  // namespace mirl
