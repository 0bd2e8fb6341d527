#include "gui/sidebar/SidebarView.h"

#include <glibmm/main.h>
#include <gtkmm/eventcontrollermotion.h>
#include <gtkmm/settings.h>
#include <gtkmm/snapshot.h>

#include <algorithm>
#include <cmath>

#include "core/tabs/BrowserTab.h"
#include "core/ui/WindowSurface.h"
#include "core/windows/BrowserWindowState.h"
#include "gui/sidebar/PinnedTabGrid.h"
#include "gui/sidebar/SidebarControls.h"
#include "gui/sidebar/SidebarDivider.h"
#include "gui/sidebar/SidebarHeader.h"
#include "gui/sidebar/SidebarStyles.h"
#include "gui/sidebar/TabDragSupport.h"
#include "gui/sidebar/TabGroupRow.h"
#include "gui/sidebar/TabListView.h"
#include "gui/windows/ContentStyles.h"

namespace mirl {

namespace {

bool systemDark() {
    auto settings = Gtk::Settings::get_default();
    return settings && settings->property_gtk_application_prefer_dark_theme().get_value();
}

// The slide's timing curve, a cubic Bézier through (0.22, 0.78) and (0.25, 1).
double slideEasing(double x) {
    const double x1 = 0.22, y1 = 0.78, x2 = 0.25, y2 = 1.0;
    auto bezier = [](double t, double a, double b) {
        double u = 1 - t;
        return 3 * u * u * t * a + 3 * u * t * t * b + t * t * t;
    };
    double t = x;
    for (int i = 0; i < 12; ++i) {
        double u = 1 - t;
        double derivative = 3 * u * u * x1 + 6 * u * t * (x2 - x1) + 3 * t * t * (1 - x2);
        if (std::abs(derivative) < 1e-6) break;
        t = std::clamp(t - (bezier(t, x1, x2) - x) / derivative, 0.0, 1.0);
    }
    return bezier(t, y1, y2);
}

}  // namespace

// ---- SidebarView ----

SidebarView::SidebarView(BrowserWindowState& window, UserDefaults* defaults)
    : window_(window), column_(Gtk::Orientation::VERTICAL, 0) {
    installSidebarStyles();
    installContentStyles();
    installTabGroupRows();
    set_name("mirl-sidebar");
    add_css_class("mirl-sidebar");
    header_ = std::make_unique<SidebarHeader>(window, defaults);
    pins_ = std::make_unique<PinnedTabGrid>(window);
    list_ = std::make_unique<TabListView>(window);
    controls_ = std::make_unique<SidebarControls>(window, defaults);
    divider_ = std::make_unique<SidebarDivider>(window);
    column_.append(*header_);
    column_.append(*pins_);
    column_.append(*list_);
    column_.append(*controls_);
    column_.set_parent(*this);
    divider_->set_parent(*this);

    observers_.push_back(window_.objectWillChange.connect([this] { scheduleUpdate(); }));
    observers_.push_back(window_.tabStrip.changes.connect([this](const TabListChange&) { scheduleUpdate(); }));
    if (auto settings = Gtk::Settings::get_default())
        settings->property_gtk_application_prefer_dark_theme().signal_changed().connect(
            sigc::track_obj([this] { scheduleUpdate(); }, *this));
    update();
}

SidebarView::~SidebarView() {
    idle_.disconnect();
    tabObserver_.disconnect();
    for (auto& c : observers_) c.disconnect();
    column_.unparent();
    divider_->unparent();
}

void SidebarView::setFloating(bool floating) {
    if (floating_ == floating) return;
    floating_ = floating;
    scheduleUpdate();
}

void SidebarView::scheduleUpdate() {
    if (updatePending_) return;
    updatePending_ = true;
    idle_ = Glib::signal_idle().connect([this] {
        update();
        return false;
    });
}

void SidebarView::observeSelectedTab() {
    auto tab = window_.selectedTab();
    if (tab.get() == observedTab_) return;
    tabObserver_.disconnect();
    observedTab_ = tab.get();
    if (tab) tabObserver_ = tab->objectWillChange.connect([this] { scheduleUpdate(); });
}

void SidebarView::update() {
    updatePending_ = false;
    idle_.disconnect();
    observeSelectedTab();
    bool dark = window_.selectedProfile().privateMode || systemDark();
    if (dark) add_css_class("dark");
    else remove_css_class("dark");
    header_->update(dark);
    pins_->update();
    // Pins shown as a row above the new-tab row, with no grid above them, keep off the header.
    list_->set_margin_top(!pins_->present() && !window_.rowPinnedTabs().empty() ? 10 : 0);
    controls_->update();
    // A drag that ended leaves no insertion indicator behind.
    if (!window_.draggedTabID.get() && list_->dropPosition()) list_->dragLeave();
    queue_draw();
}

Gtk::SizeRequestMode SidebarView::get_request_mode_vfunc() const { return Gtk::SizeRequestMode::CONSTANT_SIZE; }

void SidebarView::measure_vfunc(Gtk::Orientation orientation, int, int& minimum, int& natural,
                                int& minimumBaseline, int& naturalBaseline) const {
    minimumBaseline = naturalBaseline = -1;
    minimum = natural = 0;
    if (orientation == Gtk::Orientation::VERTICAL) {
        int m = 0, n = 0, b = 0;
        column_.measure(orientation, -1, m, n, b, b);
        minimum = natural = m;
    }
}

void SidebarView::size_allocate_vfunc(int width, int height, int baseline) {
    int m = 0, n = 0, b = 0;
    column_.measure(Gtk::Orientation::HORIZONTAL, -1, m, n, b, b);
    column_.size_allocate(Gtk::Allocation(0, 0, width, height), baseline);
    divider_->measure(Gtk::Orientation::HORIZONTAL, -1, m, n, b, b);
    divider_->size_allocate(Gtk::Allocation(width - 8, 0, 8, height), baseline);
}

void SidebarView::snapshot_vfunc(const Glib::RefPtr<Gtk::Snapshot>& snapshot) {
    snapshot_child(column_, snapshot);
    snapshot_child(*divider_, snapshot);
}

// ---- SidebarDock ----

SidebarDock::SidebarDock(BrowserWindowState& window, UserDefaults* defaults)
    : window_(window), view_(std::make_unique<SidebarView>(window, defaults)) {
    set_name("mirl-sidebar-dock");
    set_overflow(Gtk::Overflow::HIDDEN);
    view_->set_parent(*this);
    auto motion = Gtk::EventControllerMotion::create();
    motion->signal_enter().connect([this](double x, double y) { checkHover(x, y, true); });
    motion->signal_motion().connect([this](double x, double y) { checkHover(x, y, true); });
    motion->signal_leave().connect([this] { checkHover(-1, -1, false); });
    add_controller(motion);

    GdkContentFormatsBuilder* builder = gdk_content_formats_builder_new();
    for (const char* type : {"text/uri-list", "text/x-moz-url", "text/plain;charset=utf-8"})
        gdk_content_formats_builder_add_mime_type(builder, type);
    dropTarget_ = Gtk::DropTargetAsync::create(Glib::wrap(gdk_content_formats_builder_free_to_formats(builder)),
                                           Gdk::DragAction::COPY);
    dropTarget_->signal_accept().connect([this](const Glib::RefPtr<Gdk::Drop>& drop) {
        return shown_ && !drop->get_formats()->contain_mime_type(std::string(tabDragFormat));
    }, false);
    dropTarget_->signal_drop().connect([this](const Glib::RefPtr<Gdk::Drop>& drop, double, double) {
        readDroppedAddresses(drop, [this, drop](std::vector<Url> addresses) {
            for (const auto& address : addresses) window_.openTab(address, window_.selectedProfileID.get());
            drop->finish(addresses.empty() ? static_cast<Gdk::DragAction>(0) : Gdk::DragAction::COPY);
        });
        return true;
    }, false);
    add_controller(dropTarget_);

    observers_.push_back(window_.objectWillChange.connect(
        [this] { Glib::signal_idle().connect_once(sigc::track_obj([this] { update(); }, *this)); }));
    update();
}

SidebarDock::~SidebarDock() {
    if (tick_) remove_tick_callback(tick_);
    for (auto& c : observers_) c.disconnect();
    view_->unparent();
}

void SidebarDock::update() {
    bool presented = window_.sidebarPresented.get();
    bool hovered = window_.hoveredSidebar.get();
    bool shown = presented || hovered;
    // While it hides, the sidebar keeps its look and slides out in it.
    if (shown) view_->setFloating(!presented && hovered);
    slide(shown, hovered ? 0.22 : 0.3);
}

void SidebarDock::slide(bool shown, double duration) {
    double width = window_.preferences().sidebarWidth;
    double target = shown ? 0 : -(width + 32);
    bool change = !initialized_ || shown != shown_ || target != target_;
    shown_ = shown;
    set_can_target(shown);
    if (!change) return;
    target_ = target;
    bool animate = initialized_ && get_mapped() && std::abs(offset_ - target) > 0.01;
    initialized_ = true;
    if (tick_) {
        remove_tick_callback(tick_);
        tick_ = 0;
    }
    if (!animate) {
        offset_ = target;
        view_->set_visible(shown);
        queue_allocate();
        return;
    }
    view_->set_visible(true);
    from_ = offset_;
    duration_ = duration;
    startTime_ = 0;
    tick_ = add_tick_callback([this](const Glib::RefPtr<Gdk::FrameClock>& clock) {
        if (startTime_ == 0) startTime_ = clock->get_frame_time();
        double elapsed = static_cast<double>(clock->get_frame_time() - startTime_) / 1e6;
        double progress = std::min(elapsed / duration_, 1.0);
        offset_ = from_ + (target_ - from_) * slideEasing(progress);
        queue_allocate();
        if (progress < 1) return true;
        tick_ = 0;
        finishMotion();
        return false;
    });
}

void SidebarDock::finishMotion() {
    if (tick_) {
        remove_tick_callback(tick_);
        tick_ = 0;
    }
    offset_ = target_;
    view_->set_visible(shown_);
    queue_allocate();
}

void SidebarDock::checkHover(double x, double, bool inside) {
    if (!shown_ || !view_->floating() || window_.sidebarPresented.get() || !window_.hoveredSidebar.get()) return;
    double width = window_.preferences().sidebarWidth;
    if (inside && x >= 0 && x <= width) {
        hoverHasPointer_ = true;
        return;
    }
    if (!hoverHasPointer_) return;
    // The site settings opened from the sidebar keep it out.
    if (window_.siteSettingsVisible.get() && window_.siteSettingsTrigger == SiteSettingsSource::sidebar) return;
    hoverHasPointer_ = false;
    window_.hoveredSidebar = false;
}

Gtk::SizeRequestMode SidebarDock::get_request_mode_vfunc() const { return Gtk::SizeRequestMode::CONSTANT_SIZE; }

void SidebarDock::measure_vfunc(Gtk::Orientation, int, int& minimum, int& natural, int& minimumBaseline,
                                int& naturalBaseline) const {
    minimum = natural = 0;
    minimumBaseline = naturalBaseline = -1;
}

void SidebarDock::size_allocate_vfunc(int width, int height, int baseline) {
    int m = 0, n = 0, b = 0;
    view_->measure(Gtk::Orientation::HORIZONTAL, -1, m, n, b, b);
    view_->size_allocate(Gtk::Allocation(static_cast<int>(std::lround(offset_)), 0, width, height), baseline);
}

void SidebarDock::snapshot_vfunc(const Glib::RefPtr<Gtk::Snapshot>& snapshot) {
    if (!view_->get_visible()) return;
    if (view_->floating()) {
        // The floating sidebar carries the profile's surface of its own, rounded.
        auto profile = window_.selectedProfile();
        bool dark = profile.privateMode || systemDark();
        auto colour = toRGBA(WindowSurface::surfaceColor(profile, dark), 0.97);
        graphene_rect_t bounds = GRAPHENE_RECT_INIT(static_cast<float>(offset_), 0,
                                                    static_cast<float>(get_width()),
                                                    static_cast<float>(get_height()));
        GskRoundedRect rounded;
        gsk_rounded_rect_init_from_rect(&rounded, &bounds, 16);
        gtk_snapshot_push_rounded_clip(snapshot->gobj(), &rounded);
        gtk_snapshot_append_color(snapshot->gobj(), colour.gobj(), &bounds);
        gtk_snapshot_pop(snapshot->gobj());
    }
    snapshot_child(*view_, snapshot);
}

}  // namespace mirl
