#pragma once

#include <gtkmm/applicationwindow.h>
#include <gtkmm/box.h>
#include <sigc++/connection.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/base/Uuid.h"
#include "core/windows/NativeWindow.h"
#include "gui/ui/DisposeAction.h"
#include "gui/ui/ViewUpdate.h"

namespace mirl {

class BookmarkEditorPresenter;
class BrowserWindowState;
class SidebarDock;
class OmnibarOverlay;
class OnboardingPresenter;
class WindowErrorAlert;
class ProfileEditorPresenter;
class WindowContext;
class WindowRootView;
class SiteSettingsPanel;
class SelectedTabChanges;

// A browser window on screen for one window state: it shows the page of the selected tab and
// answers what the model asks of its native window. The sidebar, the address bar and the
// toolbar fill it in later; the page already comes from the tab's own web view, on its
// profile's data store.
class MirlBrowserWindow final : public Gtk::ApplicationWindow, public NativeWindow {
public:
    explicit MirlBrowserWindow(BrowserWindowState& state);
    ~MirlBrowserWindow() override;

    BrowserWindowState& state() { return state_; }
    // The part of the state that views read, for the code around the page that needs no more.
    WindowContext& context();
    // Keeps the text the page asked to translate as the window's translation text.
    void setTranslationText(std::string text);
    WindowRootView& rootView() { return *rootView_; }
    SidebarDock& sidebarDock() { return *sidebar_; }
    // What shows the window's error text, while the window shows its state.
    WindowErrorAlert& errorAlert() { return *errorAlert_; }
    ProfileEditorPresenter& profileEditor() { return *profileEditor_; }
    // Lays the first-run onboarding over the window while it shows; none once the window left its state.
    OnboardingPresenter* onboarding() { return onboarding_.get(); }
    OmnibarOverlay& omnibar() { return *omnibar_; }
    // Shows the bookmark editor while the state holds a draft; none once the window left its state.
    BookmarkEditorPresenter* bookmarkEditor() { return bookmarkEditor_.get(); }
    // The site settings panel; none once the window left its state.
    SiteSettingsPanel* sitePanel() { return sitePanel_.get(); }

    // Shows the selected tab's page, making its web view when the tab has none yet.
    void showSelectedPage();
    // A change of the selected tab's page waits for the window to show it.
    bool pageFollowPending() const { return followPage_.pending(); }

    // A modal dialog of this window that does not wait in its sheet queue is on screen (counted,
    // as one may replace another).
    void sheetDidBegin() { ++sheets_; }
    void sheetDidEnd() {
        if (sheets_ > 0) --sheets_;
    }
    // Fixes the window at the onboarding size, not resizable and out of full screen, or frees it.
    void setOnboardingLock(bool locked);
    // The window is minimised.
    bool isMinimized() const;
    // The next close request was already confirmed by the user.
    bool closeConfirmed = false;

    // ---- NativeWindow ----
    std::string title() const override;
    void setTitle(const std::string& title) override;
    std::string frameText() const override;
    void performClose() override;
    bool isKeyWindow() const override;
    bool hasAttachedSheet() const override;
    std::optional<Size> contentSize() const override;
    bool showsPage(const WebPage& page) const override;
    bool isVisible() const override;
    bool isMiniaturized() const override;
    bool pageHasFocus(const WebPage& page) const override;
    void focusPage(WebPage& page) override;
    std::optional<Size> minimumSize() const override;
    void setMinimumSize(Size size) override;
    std::optional<double> frameWidth() const override;
    void setFrameWidth(double width) override;
    std::optional<Size> frameSize() const override;
    void setFrameSize(Size size) override;
    void orderFront() override;
    DisplayState displayState() const override;
    void setDisplayState(DisplayState state) override;
    void orderOut() override;

private:
    // The selected tab last seen, kept apart from the window so a check queued for a later
    // turn can tell whether the window is still there.
    struct SelectionWatch {
        MirlBrowserWindow* window;
        std::optional<Uuid> shownTab;
        bool checkPending = false;
    };
    void watchSelection();
    void checkSelection();
    // Stops showing the state: no more updates, and the state no longer has this window.
    void leaveState();

    BrowserWindowState& state_;
    std::shared_ptr<SelectionWatch> selectionWatch_;
    Gtk::Box pageArea_;
    // The page shown, and the web view widget that shows it (owned by the page).
    int sheets_ = 0;
    const WebPage* shownPage_ = nullptr;
    GtkWidget* shownWidget_ = nullptr;
    // The widget of `page` while it shows in this window; none otherwise.
    GtkWidget* widgetShowing(const WebPage& page) const;
    std::vector<sigc::connection> observers_;
    // The selected tab, which the window shows the page of.
    std::unique_ptr<SelectedTabChanges> selection_;
    ViewUpdate followPage_{[this] {
        showSelectedPage();
        watchSelection();
    }};
    // Asks again for a size the window manager's answers undid.
    std::vector<sigc::connection> sizeFollowers_;
    // The address bar's panel over the content; the root view holds it as a layer, so it goes
    // after the root view.
    std::unique_ptr<OmnibarOverlay> omnibar_;
    // The window's content; the page's web view lives in its hosts.
    std::unique_ptr<WindowRootView> rootView_;
    // The sidebar, laid into the root view.
    std::unique_ptr<SidebarDock> sidebar_;
    // The window's error text, shown as an alert over it.
    std::unique_ptr<WindowErrorAlert> errorAlert_;
    std::unique_ptr<BookmarkEditorPresenter> bookmarkEditor_;
    std::unique_ptr<SiteSettingsPanel> sitePanel_;
    std::unique_ptr<ProfileEditorPresenter> profileEditor_;
    std::unique_ptr<OnboardingPresenter> onboarding_;
    // A window the toolkit destroyed leaves its state at once, though the C++ object stays.
    DisposeAction leave_{*this, [this] { leaveState(); }};
};

}  // namespace mirl
