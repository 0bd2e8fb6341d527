#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "core/base/Uuid.h"
#include "core/icons/MirlIcon.h"
#include "core/model/BrowserPage.h"
#include "core/search/WonderbarInput.h"

namespace mirl {

class TopLevelDomains;
class Url;

// What an address-bar row is; the order is the index of the per-kind limits.
enum class SuggestionKind { tab, history, favorite, site, search, page, command, closed };

const char* toString(SuggestionKind kind);

// One row of the address bar. Rows are identified by `id`: a fixed prefix naming the source
// ("input", "search-input", "tab-", "pin-", "favorite-", "frequent-site-", "site-", "history-",
// "closed-", "command-", "search-", "remote-site-", "wikipedia-", "page-") plus the identity of
// what the row stands for, so a row keeps its id across recomputations.
struct Suggestion {
    std::string id;
    std::string title;
    std::string detail;
    MirlIcon icon = MirlIcon::globe;
    std::string destination;
    std::optional<Uuid> tabID;
    std::optional<Uuid> pinnedShortcutID;
    SuggestionKind kind = SuggestionKind::site;
    std::optional<WonderbarCommand> command;
    std::optional<Uuid> closedTabID;
    std::optional<Uuid> savedSplitID;

    bool operator==(const Suggestion&) const = default;
};

// The row's address: none for search, page and command rows; otherwise the destination
// resolved as typed input with the default engine.
std::optional<Url> suggestionURL(const Suggestion& row, const TopLevelDomains& domains);
// The search words of a row that leads to a Google results page; none for closed-tab rows and
// saved splits.
std::optional<std::string> suggestionSearchQuery(const Suggestion& row, const TopLevelDomains& domains);
// The row's label: its search words, else its title, else its address without query.
std::string suggestionDisplayTitle(const Suggestion& row, const TopLevelDomains& domains);
// The text a keyboard-selected row puts into the field.
std::string suggestionFieldText(const Suggestion& row, const TopLevelDomains& domains);

}  // namespace mirl
