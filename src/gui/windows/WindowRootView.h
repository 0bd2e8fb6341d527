#pragma once

#include <gtkmm/box.h>
#include <gtkmm/widget.h>
#include <sigc++/connection.h>

#include <memory>
#include <optional>
#include <vector>

#include "core/app/Appearance.h"
#include "core/base/Uuid.h"
#include "gui/sidebar/TabClosingAnimation.h"
#include "gui/ui/ViewUpdate.h"

namespace mirl {

class SideChatAccessPanel;
class SideChatResizeHandle;
class DownloadFlightOverlay;
class BrowserNotificationToast;
class BrowserWindowState;
class PageArea;
class PasswordPromptLayer;
class SoftwareUpdateReminder;
class PageViewport;
class SelectedTabChanges;
class ProfileWindowSurface;
class UserDefaults;
class HoverCardPresenter;
class TabSwitcherOverlay;
class WindowControls;

// The whole content of a browser window, back to front: the profile's surface, the page
// viewport with the page area, the sidebar, the notice toast, the strip at the leading edge
// that reveals a hidden sidebar, the window's own controls and the address bar's overlay. It
// keeps no state: everything comes from the window state, re-read once per main-loop turn
// after what it shows of it changes.
class WindowRootView : public Gtk::Widget, public TabClosingHost {
public:
    explicit WindowRootView(BrowserWindowState& state, UserDefaults* defaults = nullptr);
    ~WindowRootView() override;

    // The sidebar, placed along the leading edge over the page's gap.
    void setSidebar(Gtk::Widget& sidebar);
    // The address bar's panel, over everything else while it shows.
    void setOmnibarOverlay(Gtk::Widget& overlay);
    // The first-run onboarding over the whole content, or none.
    void setOnboarding(Gtk::Widget* onboarding);
    // Gives a window our own title bar (none of the desktop's) and this view as its content.
    void installInto(Gtk::Window& window);

    // Re-reads the model now instead of on the next turn.
    void update();
    // A change of what it shows waits to be read.
    bool updatePending() const { return update_.pending(); }

    PageViewport& viewport() { return *viewport_; }
    PageArea& pageArea() { return *pageArea_; }
    BrowserNotificationToast& toast() { return *toast_; }
    WindowControls& controls() { return *controls_; }
    WindowControls& fullscreenControls() { return *fullscreenControls_; }
    TabSwitcherOverlay& switcherOverlay() { return *switcher_; }
    // Shows the hover cards of the sidebar's rows.
    HoverCardPresenter& hoverCards() { return *hoverCards_; }
    ProfileWindowSurface& surface() { return *surface_; }
    // The pictures of closing tab rows, over everything else.
    TabClosingGhosts& closingGhosts() override { return *ghosts_; }
    DownloadFlightOverlay& flights() { return *flights_; }
    SoftwareUpdateReminder* cornerReminder() const { return cornerReminder_.get(); }
    // The side chat beside the page while the selected tab shows it.
    SideChatAccessPanel* sideChat() const { return sideChat_.get(); }

protected:
    Gtk::SizeRequestMode get_request_mode_vfunc() const override;
    void measure_vfunc(Gtk::Orientation orientation, int forSize, int& minimum, int& natural,
                       int& minimumBaseline, int& naturalBaseline) const override;
    void size_allocate_vfunc(int width, int height, int baseline) override;
    void snapshot_vfunc(const Glib::RefPtr<Gtk::Snapshot>& snapshot) override;

private:
    void markSurfaceOpacity();
    void scheduleUpdate();
    void updateSideChat();
    bool reduceTransparency() const;
    std::vector<Gtk::Widget*> layers() const;

    BrowserWindowState& state_;
    std::unique_ptr<ProfileWindowSurface> surface_;
    std::unique_ptr<PageArea> pageArea_;
    std::unique_ptr<PageViewport> viewport_;
    std::unique_ptr<SideChatResizeHandle> sideChatHandle_;
    std::unique_ptr<SideChatAccessPanel> sideChat_;
    Gtk::Widget* sidebar_ = nullptr;
    std::unique_ptr<BrowserNotificationToast> toast_;
    std::unique_ptr<PasswordPromptLayer> passwordPrompt_;
    // An offered update's card in the page's bottom-trailing corner while the sidebar is away.
    std::unique_ptr<SoftwareUpdateReminder> cornerReminder_;
    Gtk::Box hoverStrip_;
    std::unique_ptr<WindowControls> controls_;
    // In full screen with the window's own chrome, coloured controls where the desktop's were.
    std::unique_ptr<WindowControls> fullscreenControls_;
    std::unique_ptr<TabSwitcherOverlay> switcher_;
    std::unique_ptr<HoverCardPresenter> hoverCards_;
    Gtk::Widget* omnibar_ = nullptr;
    Gtk::Widget* onboarding_ = nullptr;
    std::unique_ptr<TabClosingGhosts> ghosts_;
    std::unique_ptr<DownloadFlightOverlay> flights_;
    // Where the pointer is over the window, for a flight's reveal of the sidebar to stay.
    std::optional<double> pointerX_;
    int width_ = 0, height_ = 0;
    ViewUpdate update_{[this] { update(); }};
    std::vector<sigc::connection> observers_;
    std::unique_ptr<SelectedTabChanges> selection_;
    std::optional<Uuid> shownProfile_;
};

}  // namespace mirl
