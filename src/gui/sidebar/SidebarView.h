#pragma once

#include <gtkmm/box.h>
#include <gtkmm/droptargetasync.h>
#include <gtkmm/eventcontroller.h>
#include <gtkmm/eventcontrollermotion.h>
#include <gtkmm/widget.h>
#include <sigc++/connection.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "core/base/Uuid.h"
#include "core/sidebar/TrayContent.h"
#include "core/sidebar/TraySettle.h"
#include "core/base/AnimatedValue.h"
#include "gui/ui/ViewUpdate.h"

namespace mirl {

class BrowserWindowState;
class Clock;
class PinnedTabGrid;
class ProfileSwitchMotion;
class ProfileSidebarPreviewView;
class ScrollPhaseTracker;
class SelectedTabChanges;
class SidebarGestures;
class SidebarControls;
class ExtensionStripView;
class SidebarDivider;
class SidebarHeader;
class SidebarMediaPlayers;
class TabListView;
class TrayScrollDriverView;
class TrayView;
class SoftwareUpdateReminder;
class WeatherChip;
class UserDefaults;

// One browser window's sidebar, top to bottom: the header and the address field, the pinned
// tabs over the tab list, and the controls row; the divider lies over its trailing edge. It
// keeps no model data: it follows the members of the window state it shows, re-read once per
// main-loop turn.
class SidebarView : public Gtk::Widget {
public:
    explicit SidebarView(BrowserWindowState& window, UserDefaults* defaults = nullptr);
    ~SidebarView() override;

    // Re-reads the window now; a change it shows waits for the next frame's update.
    void update();
    bool updatePending() const { return update_.pending(); }
    void setFloating(bool floating);
    bool floating() const { return floating_; }

    SidebarHeader& header() { return *header_; }
    PinnedTabGrid& pinGrid() { return *pins_; }
    TabListView& tabList() { return *list_; }
    SidebarControls& controls() { return *controls_; }
    ExtensionStripView& extensionStrip() { return *strip_; }
    SidebarDivider& divider() { return *divider_; }
    SidebarGestures& gestures() { return *gestures_; }
    TrayView& tray() { return *tray_; }
    SidebarMediaPlayers& mediaPlayers() { return *mediaPlayers_; }
    // None when the window's application has no weather.
    WeatherChip* weatherChip() { return weatherChip_.get(); }
    // The card of an offered update; none without the program's update manager.
    SoftwareUpdateReminder* updateReminder() { return updateReminder_.get(); }
    // The scrolls that pull the tray open and closed, over the bottom panel.
    TrayScrollDriverView& trayPull() { return *trayPull_; }
    Gtk::Widget& bottomPanel() { return panel_; }

    // The tray at the bottom: how far it is open (0 closed, 1 open) and the section it shows,
    // none until one is chosen.
    double trayProgress() const { return trayProgress_; }
    std::optional<TraySection> traySection() const { return traySection_; }
    // Opens the tray on `section`, or closes it without one, with a starting speed in points
    // per second.
    void settleTray(std::optional<TraySection> section, double velocity);
    // The downloads button: closes a mostly open tray, else opens it on the downloads.
    void toggleTray();
    // Ends a running settle at its target at once.
    void finishTraySettle();
    // How far the list area stands off its place, following a profile swipe or the slide of a
    // profile switch; and where it is drawn now.
    double listOffset() const;
    double shownListOffset() const;
    ProfileSwitchMotion& profileMotion() { return *motion_; }
    // The pictures of other profiles' sidebars shown beside the list now.
    std::vector<ProfileSidebarPreviewView*> profilePreviews() const;

protected:
    Gtk::SizeRequestMode get_request_mode_vfunc() const override;
    void measure_vfunc(Gtk::Orientation orientation, int forSize, int& minimum, int& natural,
                       int& minimumBaseline, int& naturalBaseline) const override;
    void size_allocate_vfunc(int width, int height, int baseline) override;
    void snapshot_vfunc(const Glib::RefPtr<Gtk::Snapshot>& snapshot) override;

private:
    void scheduleUpdate();
    void showPreviews();
    // The swipes and the click that closes the address bar are heard on the sidebar before its
    // rows; Escape on the whole window, while the sidebar is in it.
    void watchWindow();
    void unwatchWindow();
    void scrollEnded();
    void setTrayProgress(double progress);
    // A pull of the tray by scrolling: follows it at once, or eased for a wheel's notch.
    void followTrayPull(double progress, bool eased);
    void cancelTraySettle();
    void showTraySection(TraySection section);
    // Seconds on the application's monotonic clock.
    double now() const;

    BrowserWindowState& window_;
    bool floating_ = false;
    Gtk::Box column_;
    Gtk::Box panel_;
    std::unique_ptr<SidebarHeader> header_;
    std::unique_ptr<PinnedTabGrid> pins_;
    std::unique_ptr<TabListView> list_;
    std::unique_ptr<SidebarControls> controls_;
    std::unique_ptr<ExtensionStripView> strip_;
    std::unique_ptr<SidebarDivider> divider_;
    std::unique_ptr<Gtk::Widget> listArea_;
    std::unique_ptr<TrayView> tray_;
    std::unique_ptr<SoftwareUpdateReminder> updateReminder_;
    std::unique_ptr<SidebarMediaPlayers> mediaPlayers_;
    std::unique_ptr<WeatherChip> weatherChip_;
    std::unique_ptr<Gtk::Widget> traySlot_;
    std::optional<TraySection> traySection_;
    double trayProgress_ = 0;
    bool panelLabelled_ = false;
    TraySettle settle_;
    AnimatedValue trayEase_;
    std::unique_ptr<TrayScrollDriverView> trayPull_;
    guint settleTick_ = 0;
    gint64 settleStart_ = 0;
    std::optional<Uuid> shownTrayToggle_;
    std::optional<Uuid> shownProfile_;
    std::optional<Uuid> shownTransition_;
    const Clock* clock_ = nullptr;
    std::unique_ptr<ProfileSwitchMotion> motion_;
    std::unique_ptr<SidebarGestures> gestures_;
    std::unique_ptr<ScrollPhaseTracker> phases_;
    Gtk::Widget* watched_ = nullptr;
    std::vector<Glib::RefPtr<Gtk::EventController>> controllers_;
    std::vector<Glib::RefPtr<Gtk::EventController>> own_;
    std::pair<double, double> pointer_{0, 0};
    ViewUpdate update_{[this] { update(); }};
    std::unique_ptr<SelectedTabChanges> selection_;
    std::vector<sigc::connection> observers_;
};

// The frame of the sidebar at the window's leading edge: docked beside the page while the
// sidebar is presented, floating over it while the pointer reveals it, sliding in and out in
// between. Web addresses dropped on it open tabs.
class SidebarDock : public Gtk::Widget {
public:
    // The floating look: a card inset on every edge, its corners rounded, in an area (the card
    // and the ring its shadow shows in) clipped to corners concentric with the card's.
    static constexpr int floatingInset = 3;
    static constexpr float floatingCornerRadius = 13;
    static constexpr float floatingAreaCornerRadius = 16;

    explicit SidebarDock(BrowserWindowState& window, UserDefaults* defaults = nullptr);
    ~SidebarDock() override;

    SidebarView& sidebar() { return *view_; }
    // Follows the window's presentation; called when it changes.
    void update();
    // A change of the presentation waits to be followed.
    bool updatePending() const { return update_.pending(); }
    bool shown() const { return shown_; }
    bool moving() const { return tick_ != 0; }
    // A sidebar revealed by the pointer and then presented keeps its floating look this long
    // before it docks, so it does not jump under the pointer.
    static constexpr double dockingDelay = 0.3;
    bool docking() const { return dockTask_.has_value(); }
    // Where the sidebar stands now: 0 when in, -(width + 32) when out.
    double offset() const { return offset_; }

    // Ends a running slide at its target at once.
    void finishMotion();

protected:
    Gtk::SizeRequestMode get_request_mode_vfunc() const override;
    void measure_vfunc(Gtk::Orientation orientation, int forSize, int& minimum, int& natural,
                       int& minimumBaseline, int& naturalBaseline) const override;
    void size_allocate_vfunc(int width, int height, int baseline) override;
    void snapshot_vfunc(const Glib::RefPtr<Gtk::Snapshot>& snapshot) override;

private:
    void slide(bool shown, double duration, bool animated);
    void checkHover(double x, double y, bool inside);
    // Where the pointer is now, in the dock's coordinates; none outside a window.
    std::optional<std::pair<double, double>> pointerPlace();
    void watchPointer();
    void unwatchPointer();
    // Takes the wanted look: at once, or after the docking delay.
    void updateFloating(bool floating, bool shown, bool reduceMotion);
    void cancelDocking();

    BrowserWindowState& window_;
    std::unique_ptr<SidebarView> view_;
    bool shown_ = true;
    bool initialized_ = false;
    bool hoverHasPointer_ = false;
    double offset_ = 0;
    double from_ = 0, target_ = 0;
    std::int64_t startTime_ = 0;
    double duration_ = 0.3;
    guint tick_ = 0;
    bool targetFloating_ = false;
    std::optional<std::uint64_t> dockTask_;
    Glib::RefPtr<Gtk::DropTargetAsync> dropTarget_;
    Gtk::Widget* pointerWatched_ = nullptr;
    Glib::RefPtr<Gtk::EventControllerMotion> pointerMotion_;
    ViewUpdate update_{[this] { update(); }};
    std::vector<sigc::connection> observers_;
};

}  // namespace mirl
