#pragma once

#include <sigc++/signal.h>

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/model/Profile.h"
#include "core/model/Published.h"
#include "core/model/SavedWindow.h"
#include "core/model/Uuid.h"

namespace mirl {

class BrowserApplication;
class NativeWindow;
class ProfileRuntime;

// The observable model of one browser window: a workspace (tabs, groups, selection) per profile
// it has shown, and every tab operation of the window. Lives on the main thread.
class BrowserWindowState : public std::enable_shared_from_this<BrowserWindowState> {
public:
    // Builds the state from a saved window or fresh; the shown profile is `profileID`, else the
    // saved window's, else the application's first, and falls back to the first profile when
    // the chosen one does not exist.
    BrowserWindowState(BrowserApplication& application, std::optional<SavedWindow> savedWindow,
                       std::optional<Uuid> profileID);
    ~BrowserWindowState();

    BrowserWindowState(const BrowserWindowState&) = delete;
    BrowserWindowState& operator=(const BrowserWindowState&) = delete;

    // Fires before any published property of the window changes, and for the coalesced
    // announcement of changes of the application and the selected tab.
    sigc::signal<void()> objectWillChange;

    const Uuid id;
    BrowserApplication& application;

    std::map<Uuid, WindowWorkspace> workspaces;
    std::optional<std::string> savedFrame;
    bool isPopupWindow = false;

    Published<Uuid> selectedProfileID{objectWillChange, Uuid::make()};
    Published<bool> sidebarVisible{objectWillChange, true};
    Published<bool> sidebarPresented{objectWillChange, true};
    Published<std::optional<std::string>> error{objectWillChange, std::nullopt};

    // Set by the window owner while a native window shows this state; held weakly.
    NativeWindow* nativeWindow() const { return nativeWindow_; }
    void setNativeWindow(NativeWindow* window);

    // ---- profile view and updates ----

    // The profile as this window sees it: the application's record (the first profile when no
    // profile has the id) with the tabs and selection of this window's workspace for the id.
    Profile profile(const Uuid& profileID) const;
    std::vector<Profile> profiles() const;
    // The one write path of a profile's data from a window: the tab layout goes to this
    // window's workspace, everything else to the application's record.
    void updateProfile(const Uuid& profileID, const std::function<void(Profile&)>& change);

    // One change announcement per main-queue turn, whatever the number of changes.
    void scheduleChangeNotification();
    void updateWindowTitle();
    // The record written for this window; none when there is no regular profile.
    std::optional<SavedWindow> savedWindow() const;
    void scheduleSave();

    ProfileRuntime* currentRuntime();

private:
    NativeWindow* nativeWindow_ = nullptr;
    bool notificationPending_ = false;
    std::vector<sigc::connection> connections_;
    std::shared_ptr<BrowserWindowState*> alive_ = std::make_shared<BrowserWindowState*>(this);
};

// The window title for a tab title: the trimmed title and " — mirl", or "mirl" alone.
std::string windowTitle(const std::string& tabTitle);

}  // namespace mirl
