#pragma once

#include <sigc++/signal.h>

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/base/MainQueue.h"
#include "core/base/Published.h"
#include "core/base/Uuid.h"
#include "core/model/BrowserPreferences.h"
#include "core/model/Profile.h"
#include "core/windows/BrowserFeedback.h"

namespace mirl {

class ApplicationState;
class BrowserTab;
class BrowserWindowState;
class NativeWindow;
class TabStrip;
class WindowDownloads;

// What a window's views read of it, apart from its tab list and areas: its identity, its
// application, the profile it shows and its selected tab, its notices and error, and its change
// announcement; and the writes of the profile it shows. Views that need no more take this, so
// that the window's tab operations can change without them. Main thread only.
class WindowContext {
public:
    WindowContext(const WindowContext&) = delete;
    WindowContext& operator=(const WindowContext&) = delete;

    // Fires before any published property of the window changes, and for the coalesced
    // announcement of changes of the application and the selected tab.
    sigc::signal<void()> objectWillChange;

    const Uuid id;
    ApplicationState& application;
    BrowserFeedback feedback;
    Published<Uuid> selectedProfileID{objectWillChange, Uuid::make()};
    Published<std::optional<std::string>> error{objectWillChange, std::nullopt};
    // The window's part in the downloads: their questions and notices, the flights to the tray.
    std::shared_ptr<WindowDownloads> downloads;

    // The application's record of a profile (the first profile when no profile has the id),
    // read in place. Its `tabs` and `selectedTab` are not this window's layout: the window's
    // workspace is.
    const Profile& profileRecord(const Uuid& profileID) const;
    const Profile& selectedProfileRecord() const { return profileRecord(selectedProfileID.get()); }
    // The profile's pins, shared by all windows, and the number of visits in its history.
    const std::vector<SavedTab>& pinShortcuts(const Uuid& profileID) const;
    std::size_t historySize(const Uuid& profileID) const;
    // The live tab selected in the profile the window shows; none when it has none.
    virtual std::shared_ptr<BrowserTab> selectedTab() const = 0;
    // The tab is one of this window's: neither detached nor another window's.
    bool showsTab(const BrowserTab& tab) const;
    // The tab is not disposed, belongs to this window and is the one registered under its id.
    bool contains(const BrowserTab& tab) const;
    // The one write path of a profile's data from a window: the tab layout goes to this
    // window's workspace, everything else to the application's record.
    virtual void updateProfile(const Uuid& profileID, const std::function<void(Profile&)>& change) = 0;
    // Copies a tab's record into this window's workspace (when it changed) and schedules a save.
    virtual void updateSavedTab(BrowserTab& tab) = 0;
    // After a content-blocker change: every live tab of the selected profile, in every window,
    // applies its content rules again.
    void reloadContentRules();
    void scheduleSave();
    BrowserPreferences preferences() const;
    void setPreferences(BrowserPreferences preferences);

    // Expires (or holds null) once the window is gone, for work that outlives a turn.
    std::weak_ptr<BrowserWindowState*> weakHandle() const { return handle_; }
    std::weak_ptr<BrowserWindowState*> aliveHandle() const { return handle_; }
    // The context of the window a handle names while it exists, else null: for work that holds a
    // window weakly and needs no more than its context.
    static WindowContext* of(const std::weak_ptr<BrowserWindowState*>& handle);
    // The context of a window held whole (the application's list holds windows so), for code
    // that reads no more of it.
    static WindowContext& of(BrowserWindowState& window);
    static const WindowContext& of(const BrowserWindowState& window);
    // Set by the window owner while a native window shows this state; held weakly.
    NativeWindow* nativeWindow() const { return nativeWindow_; }
    // The context of the window that shows a tab; none once the tab has been detached.
    static WindowContext* owning(const BrowserTab& tab);
    // The whole window, for the calls that take it (the coordinator, the sheets, the alerts).
    BrowserWindowState& state();
    const BrowserWindowState& state() const;

protected:
    // Only the window itself is made of a context.
    WindowContext(const Uuid& id, ApplicationState& application);
    virtual ~WindowContext();

    std::weak_ptr<BrowserWindowState*> handle_;
    NativeWindow* nativeWindow_ = nullptr;
};

// A window's context with its tab layout, for code that reads the tabs of every window.
struct WindowTabStrip {
    WindowContext* window = nullptr;
    const TabStrip* tabStrip = nullptr;
};

// The profile's record of a site, made for a first choice about it: the defaults, with the
// user-agent preference.
SiteSettings& siteRecord(Profile& profile, const std::string& key, const BrowserPreferences& preferences);

}  // namespace mirl
