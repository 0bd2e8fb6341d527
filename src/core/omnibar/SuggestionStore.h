#pragma once

#include <optional>
#include <string>
#include <vector>

#include "core/base/UrlValue.h"
#include "core/base/Uuid.h"
#include "core/model/BrowserPage.h"
#include "core/model/BrowserPreferences.h"
#include "core/model/Profile.h"
#include "core/model/SavedTab.h"
#include "core/omnibar/Suggestion.h"
#include "core/sites/PopularSites.h"

namespace mirl {

// An open tab as the address bar offers it.
struct SuggestionOpenTab {
    Uuid id;
    // The window showing the tab.
    Uuid windowID;
    std::string displayTitle;
    // None while the tab has no address.
    std::optional<Url> url;
    BrowserPage page = BrowserPage::web;
    bool operator==(const SuggestionOpenTab&) const = default;
};

// A tab closed in the window, kept for reopening.
struct SuggestionClosedTab {
    Uuid id;
    SavedTab saved;
    bool operator==(const SuggestionClosedTab&) const = default;
};

// What the suggestion engine reads of the window whose address bar it serves. The window
// implements it; every answer is read on the main thread when the engine needs it, so it
// always reflects the window as it is.
class SuggestionStore {
public:
    virtual ~SuggestionStore() = default;

    virtual Uuid windowID() const = 0;
    virtual Uuid selectedProfileID() const = 0;
    // The window's view of a profile (its history, pinned shortcuts, favourites and private
    // mode are read); none for an unknown profile.
    virtual const Profile* profile(const Uuid& id) const = 0;
    virtual const BrowserPreferences& preferences() const = 0;
    // The profile's live tabs that are not disposed, in every window: this window first, then
    // the others in the application's order; each window's in its workspace order.
    virtual std::vector<SuggestionOpenTab> openTabs(const Uuid& profileID) const = 0;
    // The window's recently closed tabs, most recent first.
    virtual std::vector<SuggestionClosedTab> recentlyClosedTabs() const = 0;
    // The address the field started from when the address bar opened on a page.
    virtual std::optional<Url> omnibarOriginalURL() const = 0;
    // The palette's command rows for this window (kind command, with their commands), in the
    // palette's order.
    virtual std::vector<Suggestion> paletteCommands() const = 0;
    // The popular-site catalogue in its order.
    virtual const std::vector<PopularSite>& popularSites() const = 0;
};

}  // namespace mirl
