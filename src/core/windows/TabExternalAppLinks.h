#pragma once

#include <functional>
#include <map>
#include <memory>
#include <string>

#include "core/base/Uuid.h"
#include "core/search/ExternalAppLinks.h"

namespace mirl {

class ApplicationState;
class BrowserTab;
class WindowContext;
struct NavigationAction;

// A window's remembered applications for links, as the window's profile (or the one named)
// sees them. Setting stores in a private profile, else app-wide; removing, for the window's
// current profile, forgets a private profile's own choice, or the app-wide one and every regular
// profile's own. Both schedule a save.
std::optional<ExternalAppLinkPreference> externalAppLinkPreference(const WindowContext& window,
                                                                   const std::string& appKey, const Uuid& profileID);
void setExternalAppLinkPreference(WindowContext& window, const ExternalAppLinkPreference& preference,
                                  const std::string& appKey, const Uuid& profileID);
void removeExternalAppLinkPreference(WindowContext& window, const std::string& appKey);
ExternalAppLinkPreferences externalAppLinkPreferences(const WindowContext& window);

// A tab's window as its links to other applications see it: the tab's state in the window,
// the profile's choices and the question shown on the window.
class TabExternalAppLinkWindow final : public ExternalAppLinkWindow {
public:
    // Shows the question modally on the tab's window; see ExternalAppLinkWindow::presentAlert.
    using Present = std::function<void(BrowserTab& tab, const ExternalAppLinkAlert& alert,
                                       std::function<bool()> stillCurrent,
                                       std::function<void(bool open, bool remember)> answer)>;

    TabExternalAppLinkWindow(std::weak_ptr<BrowserTab> tab, Present present)
        : tab_(std::move(tab)), present_(std::move(present)) {}

    ExternalLinkTabFacts facts() const override;
    ExternalAppLinkPolicy effectivePolicy(const std::optional<std::string>& appKey,
                                          const std::optional<std::string>& siteKey) const override;
    std::optional<ExternalAppLinkPreference> preference(const std::string& appKey) const override;
    void setPreference(const ExternalAppLinkPreference& preference, const std::string& appKey) override;
    void presentAlert(const ExternalAppLinkAlert& alert, std::function<bool()> stillCurrent,
                      std::function<void(bool open, bool remember)> answer) override;
    void setError(const std::string& text) override;

private:
    std::weak_ptr<BrowserTab> tab_;
    Present present_;
};

// The links to other applications of one window's tabs: one links object per tab, made on the
// tab's first such link, asking through the application's question on the tab's window.
class WindowExternalAppLinks {
public:
    explicit WindowExternalAppLinks(ApplicationState& application) : application_(application) {}

    // A navigation the tab cancelled because its scheme is not one the browser shows. The
    // engine does not say which frame asked: only a frame the web process named as the main
    // frame counts as the main frame.
    void open(const std::string& address, BrowserTab& tab, const NavigationAction& action);

private:
    struct Entry {
        std::weak_ptr<BrowserTab> tab;
        std::unique_ptr<TabExternalAppLinkWindow> window;
        std::unique_ptr<ExternalAppLinks> links;
    };
    ApplicationState& application_;
    // By tab id; an entry whose tab went is dropped at the next request.
    std::map<Uuid, Entry> tabs_;
};

}  // namespace mirl
