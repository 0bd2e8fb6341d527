#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/base/Uuid.h"
#include "core/import/ImportApplying.h"

namespace mirl {

class ApplicationState;
class BrowserTab;
class BrowserWindowState;
class TabStrip;
class Url;
class WindowContext;

// The application and one window as an import changes them. The window may close while
// cookies are written: its tabs and profile switch are then left out.
class WindowImportTarget final : public ImportTarget {
public:
    // What the import asks of the window's tab operations; called only while the window lives.
    struct Hooks {
        // The profile's history changed under the address bar.
        std::function<void(const Uuid& profileID)> historyDidChange;
        // The workspaces were put back: the sidebar's layout and the window's views follow.
        std::function<void()> workspacesReplaced;
        // A tab of the profile that loads in the background, at `url` or the new-tab page.
        std::function<std::shared_ptr<BrowserTab>(std::optional<Url> url, const Uuid& profileID)>
            openBackgroundTab;
        std::function<void(BrowserTab&)> togglePinned;
        std::function<void(const Uuid& profileID)> selectProfile;
    };

    // `tabStrip` is the window's, read only while the window lives.
    WindowImportTarget(WindowContext& window, TabStrip& tabStrip, Hooks hooks);

    const std::vector<Profile>& profiles() const override;
    const std::set<Uuid>& busyProfileIDs() const override;
    void setBusyProfileIDs(std::set<Uuid> ids) override;
    bool importInProgress() const override;
    void setImportInProgress(bool running) override;
    void appendProfiles(const std::vector<Profile>& added) override;
    void replaceLibrary(const Profile& merged) override;
    std::function<void()> remember() override;
    void saveSessionNow() override;
    WebsiteDataStore* cookieStore(const Uuid& profileID) override;
    void openTab(const Url& url, const Uuid& profileID, const std::string& title,
                 const std::optional<std::string>& pinnedTitle) override;
    void selectProfile(const Uuid& profileID) override;
    void saveAll() override;

private:
    // The window while it lives, else null.
    WindowContext* window() const;

    ApplicationState& application_;
    std::weak_ptr<BrowserWindowState*> window_;
    TabStrip& tabStrip_;
    Hooks hooks_;
};

}  // namespace mirl
