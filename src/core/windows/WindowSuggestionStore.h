#pragma once

#include <functional>
#include <vector>

#include "core/omnibar/SuggestionStore.h"
#include "core/windows/WindowContext.h"

namespace mirl {

class OmnibarState;

// A window as its address bar's suggestion engine reads it: its profiles, the open tabs of
// every window, its closed tabs and the page the address bar opened on.
class WindowSuggestionStore final : public SuggestionStore {
public:
    // What the store reads of the window's tab operations and of the other windows.
    struct Hooks {
        // Every window's tab layout by window id: this window's first, then the others in the
        // application's order.
        std::function<std::vector<WindowTabStrip>()> tabStrips;
        // The selected profile's closed tabs, newest first.
        std::function<std::vector<SuggestionClosedTab>()> recentlyClosedTabs;
        // The command palette's rows.
        std::function<std::vector<Suggestion>()> paletteCommands;
    };

    WindowSuggestionStore(const WindowContext& window, const OmnibarState& omnibar, Hooks hooks)
        : window_(window), omnibar_(omnibar), hooks_(std::move(hooks)) {}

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
    const WindowContext& window_;
    const OmnibarState& omnibar_;
    Hooks hooks_;
};

}  // namespace mirl
