/*
 * Answers suggestion queries by reading live state at each call and keeping no copy of its own.
 * Profiles, preferences and popular sites come from the application behind the window context, the
 * original URL from the omnibar state, and tab layouts, closed tabs and palette rows from the
 * hooks. The window and the omnibar state are held by reference, so both must outlive this object.
 */
#include "core/windows/WindowSuggestionStore.h"

#include "core/omnibar/OmnibarState.h"
#include "core/profiles/ProfileRuntime.h"
#include "core/tabs/BrowserTab.h"
#include "core/tabs/TabStrip.h"
#include "core/windows/ApplicationState.h"
#include "core/windows/WindowContext.h"

namespace mirl {

Uuid WindowSuggestionStore::windowID() const { return window_.id; }

Uuid WindowSuggestionStore::selectedProfileID() const { return window_.selectedProfileID.get(); }

const Profile* WindowSuggestionStore::profile(const Uuid& id) const { return window_.application.profile(id); }

const BrowserPreferences& WindowSuggestionStore::preferences() const { return window_.application.preferences(); }

std::vector<SuggestionOpenTab> WindowSuggestionStore::openTabs(const Uuid& profileID) const {
    std::vector<SuggestionOpenTab> out;
    auto* runtime = window_.application.runtime(profileID);
    // A profile without a runtime has no live tabs to offer, so the list is empty.
    if (!runtime) return out;
    // This window first, then the others in the application's order; each in workspace order.
    for (const auto& [window, strip] : hooks_.tabStrips()) {
        const Uuid windowID = window->id;
        auto workspace = strip->workspaces.find(profileID);
        if (workspace == strip->workspaces.end()) continue;
        for (const auto& saved : workspace->second.tabs) {
            auto tab = runtime->tab(saved.id);
            // The layout gives the order, the runtime the live tab. A saved row is dropped when
            // its tab is missing, disposed or assigned to another window.
            if (!tab || tab->isDisposed.get() || tab->windowID != windowID) continue;
            out.push_back({tab->id, windowID, tab->displayTitle(), tab->url.get(), tab->page.get()});
        }
    }
    return out;
}

std::vector<SuggestionClosedTab> WindowSuggestionStore::recentlyClosedTabs() const {
    return hooks_.recentlyClosedTabs();
}

std::optional<Url> WindowSuggestionStore::omnibarOriginalURL() const { return omnibar_.originalURL(); }

std::vector<Suggestion> WindowSuggestionStore::paletteCommands() const { return hooks_.paletteCommands(); }

const std::vector<PopularSite>& WindowSuggestionStore::popularSites() const {
    return window_.application.popularSites();
}

}  // namespace mirl
