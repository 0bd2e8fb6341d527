/*
 * Derives a row's address, search words, label and field text from its kind and destination.
 * suggestionURL resolves the address, suggestionSearchQuery reads Google search words out of it,
 * and the label and the field text try those words first, so a visited results page reads as its
 * search. Nothing is cached: repeated calls resolve the destination again.
 */
#include "core/omnibar/Suggestion.h"

#include "core/addresses/AddressRules.h"
#include "core/base/UrlValue.h"

namespace mirl {

const char* toString(SuggestionKind kind) {
    switch (kind) {
        case SuggestionKind::tab:
            return "tab";
        case SuggestionKind::history:
            return "history";
        case SuggestionKind::favorite:
            return "favorite";
        case SuggestionKind::site:
            return "site";
        case SuggestionKind::search:
            return "search";
        case SuggestionKind::page:
            return "page";
        case SuggestionKind::command:
            return "command";
        case SuggestionKind::closed:
            return "closed";
    }
    // Reached only by a value outside the enum. The switch has no default label, so a compiler can
    // warn when a kind is added without a name.
    return "site";
}

std::optional<Url> suggestionURL(const Suggestion& row, const TopLevelDomains& domains) {
    switch (row.kind) {
        case SuggestionKind::search:
        case SuggestionKind::page:
        case SuggestionKind::command:
            return std::nullopt;
        default:
            return resolveAddressInput(row.destination, SearchEngine::google, std::nullopt, domains);
    }
}

std::optional<std::string> suggestionSearchQuery(const Suggestion& row, const TopLevelDomains& domains) {
    // These rows keep their title as label even when the destination is a results page.
    if (row.kind == SuggestionKind::closed || row.savedSplitID) return std::nullopt;
    auto url = suggestionURL(row, domains);
    if (!url) return std::nullopt;
    return googleSearchQuery(url);
}

std::string suggestionDisplayTitle(const Suggestion& row, const TopLevelDomains& domains) {
    if (auto query = suggestionSearchQuery(row, domains)) return *query;
    if (!row.title.empty()) return row.title;
    return displayAddressWithoutQuery(suggestionURL(row, domains));
}

std::string suggestionFieldText(const Suggestion& row, const TopLevelDomains& domains) {
    // Tested before the search words and the kind, so a saved split shows its title whatever its
    // destination holds.
    if (row.savedSplitID) return row.title;
    if (auto query = suggestionSearchQuery(row, domains)) return *query;
    switch (row.kind) {
        case SuggestionKind::command:
            return displayAddress(std::nullopt);
        case SuggestionKind::page:
            return row.destination;
        case SuggestionKind::search:
            return row.title;
        default:
            return displayAddress(
                resolveAddressInput(row.destination, SearchEngine::google, std::nullopt, domains));
    }
}

}  // namespace mirl
