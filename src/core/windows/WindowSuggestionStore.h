#pragma once

#include "core/omnibar/SuggestionStore.h"

namespace mirl {

class BrowserWindowState;

// A window as its address bar's suggestion engine reads it: its profiles, the open tabs of
// every window, its closed tabs and the page the address bar opened on.
class WindowSuggestionStore final : public SuggestionStore {
public:
    explicit WindowSuggestionStore(BrowserWindowState& window) : window_(window) {}

    Uuid windowID() const override;
    Uuid selectedProfileID() const override;
    const Profile* profile(const Uuid& id) const override;
    const BrowserPreferences& preferences() const override;
    std::vector<SuggestionOpenTab> openTabs(const Uuid& profileID) const override;
    std::vector<SuggestionClosedTab> recentlyClosedTabs() const override;
    std::optional<Url> omnibarOriginalURL() const override;
    std::vector<Suggestion> paletteCommands() const override;
    const std::vector<PopularSite>& popularSites() const override;

private:
    BrowserWindowState& window_;
};

}  // namespace mirl
