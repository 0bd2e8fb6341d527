#include "core/base/Date.h"
#include "core/extensions/ExtensionManager.h"
#include "core/import/ImportApplying.h"
#include "core/profiles/ProfileRuntime.h"
#include "core/tabs/BrowserTab.h"
#include "core/windows/ApplicationState.h"
#include "core/windows/BrowserWindowState.h"

namespace mirl {

namespace {

// The application and one window as an import changes them. The window may close while
// cookies are written: its tabs and profile switch are then left out.
class WindowImportTarget final : public ImportTarget {
public:
    WindowImportTarget(BrowserWindowState& window)
        : application_(window.application), window_(window.weakHandle()) {}

    const std::vector<Profile>& profiles() const override { return application_.profiles.get(); }
    const std::set<Uuid>& busyProfileIDs() const override { return application_.busyProfileIDs.get(); }
    void setBusyProfileIDs(std::set<Uuid> ids) override { application_.busyProfileIDs = std::move(ids); }
    bool importInProgress() const override { return application_.profileImportInProgress; }
    void setImportInProgress(bool running) override { application_.profileImportInProgress = running; }

    void appendProfiles(const std::vector<Profile>& added) override {
        application_.profiles.modify([&](auto& all) { all.insert(all.end(), added.begin(), added.end()); });
    }
    void replaceLibrary(const Profile& merged) override {
        auto* window = Lifetime<BrowserWindowState>::get(window_);
        auto change = [&](Profile& profile) {
            profile.history = merged.history;
            profile.favorites = merged.favorites;
            profile.bookmarkFolders = merged.bookmarkFolders;
        };
        // The profile's extensions hear the imported bookmarks arrive between the import's
        // beginning and its end.
        ExtensionManager* extensions = nullptr;
        for (const auto& profile : application_.profiles.get())
            if (profile.id == merged.id &&
                (profile.favorites != merged.favorites || profile.bookmarkFolders != merged.bookmarkFolders))
                if (auto* runtime = application_.runtime(merged.id)) extensions = &runtime->extensions();
        if (extensions) extensions->bookmarkImport(true);
        if (window) {
            window->updateProfile(merged.id, change);
            window->historyDidChange(merged.id);
        } else {
            application_.updateProfile(merged.id, change);
        }
        if (extensions) extensions->bookmarkImport(false);
    }
    std::function<void()> remember() override {
        auto* window = Lifetime<BrowserWindowState>::get(window_);
        auto workspaces = window ? window->tabStrip.workspaces : std::map<Uuid, WindowWorkspace>{};
        return [this, profiles = application_.profiles.get(), workspaces = std::move(workspaces)] {
            application_.profiles = profiles;
            if (auto* window = Lifetime<BrowserWindowState>::get(window_)) {
                window->tabStrip.workspaces = workspaces;
                window->sidebarEntryCache.reset();
                for (const auto& [profileID, workspace] : window->tabStrip.workspaces)
                    window->tabStrip.arrangementChanged.emit(profileID);
                window->scheduleChangeNotification();
            }
        };
    }
    void saveSessionNow() override { application_.saveSessionNow(); }
    WebsiteDataStore* cookieStore(const Uuid& profileID) override {
        auto* runtime = application_.runtime(profileID);
        return runtime ? runtime->dataStore().get() : nullptr;
    }
    void openTab(const Url& url, const Uuid& profileID, const std::string& title,
                 const std::optional<std::string>& pinnedTitle) override {
        auto* window = Lifetime<BrowserWindowState>::get(window_);
        if (!window) return;
        auto tab = window->openTab(url, profileID, false, nullptr, false);
        if (!tab) return;
        tab->customTitle = title;
        if (pinnedTitle) {
            tab->pinnedTitle = *pinnedTitle;
            window->togglePinned(*tab);
        }
        window->updateSavedTab(*tab);
    }
    // A new profile opens on its start page: the tabs it brought stay in the background, and a
    // pinned one is never what the window shows first.
    void selectProfile(const Uuid& profileID) override {
        auto* window = Lifetime<BrowserWindowState>::get(window_);
        if (!window) return;
        const auto& workspace = window->tabStrip.workspaces[profileID];
        if (!workspace.tabs.empty()) {
            if (auto start = window->openTab(std::nullopt, profileID, false, nullptr, false))
                window->updateProfile(profileID, [&](Profile& profile) { profile.selectedTab = start->id; });
        }
        window->selectProfile(profileID, false);
    }
    void saveAll() override { application_.saveAllInBackground(); }

private:
    ApplicationState& application_;
    std::weak_ptr<BrowserWindowState*> window_;
};

}  // namespace

void BrowserWindowState::importPreviews(const ImportRequest& request,
                                        std::function<void(std::vector<Uuid>, std::exception_ptr)> done) {
    mirl::importPreviews(request, std::make_shared<WindowImportTarget>(*this),
                         application.environment().clock.now().unixSeconds(), std::move(done));
}

}  // namespace mirl
