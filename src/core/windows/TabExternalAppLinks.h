#pragma once

#include <functional>
#include <memory>

#include "core/search/ExternalAppLinks.h"

namespace mirl {

class BrowserTab;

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

}  // namespace mirl
