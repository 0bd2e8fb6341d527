#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/base/JsonFwd.h"

namespace mirl {

class Url;

// The alternate search: where a modified Return sends the address-bar text.
struct SearchRedirect {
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
    std::string customTemplate = "https://www.google.com/search?q={query}";

    // The provider's results page for `query`: none for a blank query, an AI provider or an
    // unusable custom template. `enabled` and `shortcut` play no part.
    std::optional<Url> searchURL(std::string_view query) const;
    // Whether the record can produce a URL (AI providers always can: they need no template).
    static bool isValidCustomTemplate(const SearchRedirect& redirect);
    // The single template expansion of the program, shared with the search engines: the
    // template must be an https URL with a host and no user information, holding "{query}"
    // once outside the scheme, user information and host. The template is trimmed and "\."
    // read as "."; the trimmed query is percent-encoded into the placeholder.
    static std::optional<Url> expandTemplate(std::string_view customTemplate, std::string_view query);

    // The window's error for a non-blank query that a modified Return cannot turn into a URL.
    static constexpr std::string_view unusableTemplateError =
        "use an HTTPS search URL with one {query} placeholder";
    // The settings pane's hint under a custom template that isValidCustomTemplate refuses.
    static constexpr std::string_view customTemplateHint =
        "use an https url with one {query} placeholder in its path or query";

    // What the alternate search does with submitted text: nothing for blank text, else the
    // results page; throws std::runtime_error with unusableTemplateError when there is none.
    // (AI providers answer in the side chat instead; callers check the provider first.)
    std::optional<Url> submissionURL(std::string_view query) const;

    bool operator==(const SearchRedirect&) const = default;
};

// "automatic", "Perplexity", …, "custom…".
const char* title(SearchRedirect::Provider provider);
// The providers offered by the settings pane: every case but googleAIOverview.
const std::vector<SearchRedirect::Provider>& searchRedirectProviderChoices();

const char* toString(SearchRedirect::Provider provider);
std::optional<SearchRedirect::Provider> searchRedirectProviderFromString(std::string_view text);
const std::vector<SearchRedirect::Provider>& allSearchRedirectProviders();

const char* toString(SearchRedirect::Shortcut shortcut);
std::optional<SearchRedirect::Shortcut> searchRedirectShortcutFromString(std::string_view text);
const std::vector<SearchRedirect::Shortcut>& allSearchRedirectShortcuts();

void toJson(JsonWriter& out, SearchRedirect::Provider value);
void fromJson(const JsonIn& in, SearchRedirect::Provider& out);
void toJson(JsonWriter& out, SearchRedirect::Shortcut value);
void fromJson(const JsonIn& in, SearchRedirect::Shortcut& out);
void toJson(JsonWriter& out, const SearchRedirect& value);
void fromJson(const JsonIn& in, SearchRedirect& out);

}  // namespace mirl
