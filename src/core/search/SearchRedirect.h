/*
 * Holds the settings of the alternate search as a plain value with usable defaults, and declares
 * the text and JSON conversions for it and its two nested enums. A default-constructed value is
 * enabled, with a provider and shortcut already chosen.
 */
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/model/Json.h"

namespace mirl {

// The alternate search: where a modified Return sends the address-bar text.
struct SearchRedirect {
    // A new case also needs a row in the table that the conversions in the .cpp share.
    enum class Provider {
        automatic,
        perplexity,
        chatgpt,
        claude,
        appleIntelligence,
        duckduckgo,
        google,
        googleAIOverview,
        bing,
        ecosia,
        yahoo,
        startpage,
        kagi,
        wikipedia,
        custom,
    };

    // Raw values are the key glyphs, also shown as labels.
    enum class Shortcut { commandReturn, optionReturn, commandShiftReturn };

    bool enabled = true;
    Provider provider = Provider::perplexity;
    Shortcut shortcut = Shortcut::commandReturn;
    // Independent of `provider`: the struct neither checks this text nor clears it when the
    // provider is not `custom`.
    std::string customTemplate = "https://www.google.com/search?q={query}";

    // Compares the template too, so two values that differ only in an unused template are unequal.
    bool operator==(const SearchRedirect&) const = default;
};

const char* toString(SearchRedirect::Provider provider);
std::optional<SearchRedirect::Provider> searchRedirectProviderFromString(std::string_view text);
const std::vector<SearchRedirect::Provider>& allSearchRedirectProviders();

const char* toString(SearchRedirect::Shortcut shortcut);
std::optional<SearchRedirect::Shortcut> searchRedirectShortcutFromString(std::string_view text);
const std::vector<SearchRedirect::Shortcut>& allSearchRedirectShortcuts();

Json toJson(SearchRedirect::Provider value);
void fromJson(const JsonIn& in, SearchRedirect::Provider& out);
Json toJson(SearchRedirect::Shortcut value);
void fromJson(const JsonIn& in, SearchRedirect::Shortcut& out);
Json toJson(const SearchRedirect& value);
void fromJson(const JsonIn& in, SearchRedirect& out);

}  // namespace mirl
