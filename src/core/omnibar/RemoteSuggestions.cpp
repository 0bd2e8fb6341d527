/*
 * Converts a suggestion service's JSON answer into address-bar rows. Google's answer lists its
 * entries in the second element and their types in an object in the fifth; the other providers
 * give entries in the second and addresses in the fourth. Both paths parse the body, check the
 * outer shape, then walk the entries by index and read the parallel arrays as far as they reach. A
 * broken required part ends in no rows, a broken optional part counts as an empty array.
 */
#include "core/omnibar/RemoteSuggestions.h"

#include <optional>

#include "core/addresses/AddressRules.h"
#include "core/base/JsonValue.h"
#include "core/base/UnicodeText.h"
#include "core/base/UrlValue.h"

namespace mirl {

namespace {

// Turns a JsonError into none, so a body that is not JSON takes the same early return as one of
// the wrong shape.
std::optional<JsonValue> parseBody(std::string_view body) {
    try {
        return parseJson(body);
    } catch (const JsonError&) {
        return std::nullopt;
    }
}

// The strings of an array whose every element is a string; none otherwise.
std::optional<std::vector<std::string>> strings(const JsonValue& value) {
    if (!value.isArray()) return std::nullopt;
    std::vector<std::string> out;
    out.reserve(value.size());
    for (const auto& element : value.asArray()) {
        // One element of another type rejects the whole array: leaving it out would shift the
        // later entries against the arrays read at the same index.
        if (!element.isString()) return std::nullopt;
        out.push_back(element.asString());
    }
    return out;
}

Suggestion searchRow(const std::string& text, std::string detail) {
    Suggestion row;
    row.id = "search-" + text;
    // Only the title is cut. The id and destination keep the full text, so two long suggestions
    // with the same first 200 characters stay separate rows and search for their own words.
    row.title = characterPrefix(text, RemoteSuggestions::titleLimit);
    row.detail = std::move(detail);
    row.icon = MirlIcon::search;
    row.destination = text;
    row.kind = SuggestionKind::search;
    return row;
}

}  // namespace

std::vector<Suggestion> parseSuggestList(std::string_view body, bool searches, bool sites,
                                         const TopLevelDomains& domains) {
    auto document = parseBody(body);
    if (!document || !document->isArray() || document->size() < 5) return {};
    auto suggestions = strings((*document)[1]);
    const JsonValue& options = (*document)[4];
    if (!suggestions || !options.isObject()) return {};
    std::vector<std::string> descriptions = strings((*document)[2]).value_or(std::vector<std::string>{});
    std::vector<std::string> types;
    // Without usable types no entry counts as navigation, and all of them are treated as searches.
    if (const JsonValue* found = options.find("google:suggesttype")) {
        types = strings(*found).value_or(std::vector<std::string>{});
    }

    std::vector<Suggestion> rows;
    for (std::size_t i = 0; i < suggestions->size(); ++i) {
        const std::string& text = (*suggestions)[i];
        bool navigation = i < types.size() && types[i] == "NAVIGATION";
        if (!navigation) {
            if (searches) rows.push_back(searchRow(text, "Google search"));
            continue;
        }
        if (!sites) continue;
        auto url = resolveAddressInput(text, SearchEngine::google, std::nullopt, domains);
        // A navigation entry becomes a site row when it resolves to a valid web address that is
        // not itself a Google search.
        if (!url || !isValidWebAddress(*url, domains) || googleSearchQuery(url)) continue;
        Suggestion row;
        row.id = "remote-site-" + url->absoluteString();
        row.title = i < descriptions.size() && !descriptions[i].empty() ? descriptions[i] : text;
        row.detail = displayAddressWithoutQuery(url);
        row.icon = MirlIcon::globe;
        row.destination = url->absoluteString();
        row.kind = SuggestionKind::site;
        rows.push_back(std::move(row));
    }
    return rows;
}

std::vector<Suggestion> parseRemoteSuggestions(std::string_view body, SuggestionProvider provider,
                                               bool searches, bool sites, const TopLevelDomains& domains) {
    if (provider == SuggestionProvider::google) return parseSuggestList(body, searches, sites, domains);
    auto document = parseBody(body);
    if (!document || !document->isArray() || document->size() < 2) return {};
    auto entries = strings((*document)[1]);
    if (!entries) return {};
    std::vector<std::string> urls;
    if (document->size() >= 4) urls = strings((*document)[3]).value_or(std::vector<std::string>{});
    bool articles = provider == SuggestionProvider::wikipedia && sites;

    std::vector<Suggestion> rows;
    std::size_t count = std::min(RemoteSuggestions::listEntryLimit, entries->size());
    for (std::size_t i = 0; i < count; ++i) {
        const std::string& entry = (*entries)[i];
        if (articles && i < urls.size()) {
            auto url = Url::parse(urls[i]);
            if (url && url->scheme() == "https" && url->host() == RemoteSuggestions::wikipediaHost) {
                Suggestion row;
                row.id = std::string(RemoteSuggestions::wikipediaRowPrefix) + url->absoluteString();
                row.title = characterPrefix(entry, RemoteSuggestions::titleLimit);
                row.detail = "Wikipedia";
                row.icon = MirlIcon::globe;
                row.destination = url->absoluteString();
                row.kind = SuggestionKind::site;
                rows.push_back(std::move(row));
                continue;
            }
        }
        if (searches) rows.push_back(searchRow(entry, "search"));
    }
    return rows;
}

}  // namespace mirl
