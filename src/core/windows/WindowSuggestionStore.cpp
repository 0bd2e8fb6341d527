#include "core/windows/WindowSuggestionStore.h"

#include "core/profiles/ProfileRuntime.h"
#include "core/tabs/BrowserTab.h"
#include "core/windows/ApplicationState.h"
#include "core/windows/BrowserWindowState.h"
#include "core/windows/WindowPalette.h"

namespace mirl {

Uuid WindowSuggestionStore::windowID() const { return window_.id; }

Uuid WindowSuggestionStore::selectedProfileID() const { return window_.selectedProfileID.get(); }

const Profile* WindowSuggestionStore::profile(const Uuid& id) const { return window_.application.profile(id); }

const BrowserPreferences& WindowSuggestionStore::preferences() const { return window_.application.preferences(); }

std::vector<SuggestionOpenTab> WindowSuggestionStore::openTabs(const Uuid& profileID) const {
    std::vector<SuggestionOpenTab> out;
    auto* runtime = window_.application.runtime(profileID);
    if (!runtime) return out;
    // This window first, then the others in the application's order; each in workspace order.
    std::vector<const BrowserWindowState*> order{&window_};
    for (const auto& other : window_.application.windows.get())
        if (other.get() != &window_) order.push_back(other.get());
    for (const auto* window : order) {
        auto workspace = window->tabStrip.workspaces.find(profileID);
        if (workspace == window->tabStrip.workspaces.end()) continue;
        for (const auto& saved : workspace->second.tabs) {
            auto tab = runtime->tab(saved.id);
            if (!tab || tab->isDisposed.get() || tab->windowID != window->id) continue;
            out.push_back({tab->id, window->id, tab->displayTitle(), tab->url.get(), tab->page.get()});
        }
    }
    return out;
}

std::vector<SuggestionClosedTab> WindowSuggestionStore::recentlyClosedTabs() const {
    std::vector<SuggestionClosedTab> out;
    for (const auto& closed : window_.recentlyClosedTabs()) out.push_back({closed.id, closed.saved});
    return out;
}

std::optional<Url> WindowSuggestionStore::omnibarOriginalURL() const { return window_.omnibar.originalURL(); }

std::vector<Suggestion> WindowSuggestionStore::paletteCommands() const { return paletteCommandRows(window_); }

const std::vector<PopularSite>& WindowSuggestionStore::popularSites() const {
    return window_.application.popularSites();
}

}  // namespace mirl
