/*
 * Applies an import's results to the application and, while it lives, to the window the import
 * began in. The application is held by reference, the window only through a weak handle that is
 * resolved again at each use. The tab strip and the hooks belong to that window, so methods that
 * touch them first check that window() is not null. Profile data is still written once the window
 * is gone, while tabs and the profile switch are skipped.
 */
#include "core/windows/WindowImportTarget.h"

#include "core/base/Date.h"
#include "core/extensions/ExtensionManager.h"
#include "core/profiles/ProfileRuntime.h"
#include "core/tabs/BrowserTab.h"
#include "core/tabs/TabStrip.h"
#include "core/windows/ApplicationState.h"
#include "core/windows/WindowContext.h"

namespace mirl {

WindowImportTarget::WindowImportTarget(WindowContext& window, TabStrip& tabStrip, Hooks hooks)
    : application_(window.application),
      window_(window.weakHandle()),
      tabStrip_(tabStrip),
      hooks_(std::move(hooks)) {}

WindowContext* WindowImportTarget::window() const { return WindowContext::of(window_); }

const std::vector<Profile>& WindowImportTarget::profiles() const { return application_.profiles.get(); }

const std::set<Uuid>& WindowImportTarget::busyProfileIDs() const { return application_.busyProfileIDs.get(); }

void WindowImportTarget::setBusyProfileIDs(std::set<Uuid> ids) {
    application_.busyProfileIDs = std::move(ids);
}

bool WindowImportTarget::importInProgress() const { return application_.profileImportInProgress; }

void WindowImportTarget::setImportInProgress(bool running) { application_.profileImportInProgress = running; }

void WindowImportTarget::appendProfiles(const std::vector<Profile>& added) {
    // `added` must not be the application's own list: a vector can't insert a range of itself.
    application_.profiles.modify([&](auto& all) { all.insert(all.end(), added.begin(), added.end()); });
}

void WindowImportTarget::replaceLibrary(const Profile& merged) {
    auto change = [&](Profile& profile) {
        profile.history = merged.history;
        profile.favorites = merged.favorites;
        profile.bookmarkFolders = merged.bookmarkFolders;
    };
    // The profile's extensions hear the imported bookmarks arrive between the import's
    // beginning and its end.
    ExtensionManager* extensions = nullptr;
    // The comparison has to come before the write, since afterwards both sides would be equal. An
    // import that brings only history leaves `extensions` null, and no bookmark import is
    // announced.
    for (const auto& profile : application_.profiles.get())
        if (profile.id == merged.id &&
            (profile.favorites != merged.favorites || profile.bookmarkFolders != merged.bookmarkFolders))
            if (auto* runtime = application_.runtime(merged.id)) extensions = &runtime->extensions();
    if (extensions) extensions->bookmarkImport(true);
    // With the window gone the same three fields go straight to the application's record, and
    // there is no address bar to tell.
    if (auto* window = this->window()) {
        window->updateProfile(merged.id, change);
        hooks_.historyDidChange(merged.id);
    } else {
        application_.updateProfile(merged.id, change);
    }
    if (extensions) extensions->bookmarkImport(false);
}

// Takes copies of the profiles and the window's workspaces and returns the step that puts them
// back. That step captures `this`, so this object must outlive it. If the window is already gone
// here, the empty map is never written back, because an expired handle stays expired.
std::function<void()> WindowImportTarget::remember() {
    auto workspaces = window() ? tabStrip_.workspaces : std::map<Uuid, WindowWorkspace>{};
    return [this, profiles = application_.profiles.get(), workspaces = std::move(workspaces)] {
        application_.profiles = profiles;
        if (!window()) return;
        tabStrip_.workspaces = workspaces;
        // The hook runs once all workspaces are back in place, and only then is each profile's
        // arrangement announced.
        hooks_.workspacesReplaced();
        for (const auto& [profileID, workspace] : tabStrip_.workspaces)
            tabStrip_.arrangementChanged.emit(profileID);
    };
}

void WindowImportTarget::saveSessionNow() { application_.saveSessionNow(); }

WebsiteDataStore* WindowImportTarget::cookieStore(const Uuid& profileID) {
    auto* runtime = application_.runtime(profileID);
    return runtime ? runtime->dataStore().get() : nullptr;
}

void WindowImportTarget::openTab(const Url& url, const Uuid& profileID, const std::string& title,
                                 const std::optional<std::string>& pinnedTitle) {
    auto* window = this->window();
    if (!window) return;
    auto tab = hooks_.openBackgroundTab(url, profileID);
    if (!tab) return;
    tab->customTitle = title;
    // A present but empty title still pins the tab. The title is set before the pin is toggled,
    // and the saved record is updated last so that it takes in both.
    if (pinnedTitle) {
        tab->pinnedTitle = *pinnedTitle;
        hooks_.togglePinned(*tab);
    }
    window->updateSavedTab(*tab);
}

// A new profile opens on its start page: the tabs it brought stay in the background, and a
// pinned one is never what the window shows first.
void WindowImportTarget::selectProfile(const Uuid& profileID) {
    auto* window = this->window();
    if (!window) return;
    // operator[] adds an empty workspace for a profile that has none, which then counts as having
    // no tabs.
    const auto& workspace = tabStrip_.workspaces[profileID];
    if (!workspace.tabs.empty()) {
        // The start tab is written as the selected one before the switch below, so the switch
        // already finds it.
        if (auto start = hooks_.openBackgroundTab(std::nullopt, profileID))
            window->updateProfile(profileID, [&](Profile& profile) { profile.selectedTab = start->id; });
    }
    hooks_.selectProfile(profileID);
}

void WindowImportTarget::saveAll() { application_.saveAllInBackground(); }

}  // namespace mirl
