/*
 * Turns a query into the results page of a chosen provider, and checks the templates this depends
 * on. searchURL picks the provider's template and expandTemplate trims both texts, has the
 * template taken apart by prepare and inserts the encoded query. The result of prepare is kept per
 * thread for the last template, good or bad. submissionURL adds an error for a query that yields
 * no page, and isValidCustomTemplate runs the same path with a sample word, so a template passes
 * exactly when that word would give a URL.
 */
#include "core/model/SearchRedirect.h"

#include <stdexcept>

#include "core/base/Json.h"
#include "core/base/Text.h"
#include "core/base/Url.h"
#include "core/model/SearchEngine.h"

namespace mirl {

namespace {

using Provider = SearchRedirect::Provider;
using Shortcut = SearchRedirect::Shortcut;

// The stored texts, separate from the titles in providerInfo: a title can change freely, a text
// here cannot without making saved choices unknown.
const EnumText<Provider> providerTexts[] = {
    {Provider::automatic, "automatic"},
    {Provider::perplexity, "perplexity"},
    {Provider::chatgpt, "chatgpt"},
    {Provider::claude, "claude"},
    {Provider::appleIntelligence, "appleIntelligence"},
    {Provider::duckduckgo, "duckduckgo"},
    {Provider::google, "google"},
    {Provider::googleAIOverview, "googleAIOverview"},
    {Provider::bing, "bing"},
    {Provider::ecosia, "ecosia"},
    {Provider::yahoo, "yahoo"},
    {Provider::startpage, "startpage"},
    {Provider::kagi, "kagi"},
    {Provider::wikipedia, "wikipedia"},
    {Provider::custom, "custom"},
};

// The key symbols themselves are the stored text, so altering their look also alters what fromJson
// accepts.
const EnumText<Shortcut> shortcutTexts[] = {
    {Shortcut::commandReturn, "\u2318\u21B5"},
    {Shortcut::optionReturn, "\u2325\u21B5"},
    {Shortcut::commandShiftReturn, "\u2318\u21E7\u21B5"},
};

constexpr std::string_view placeholder = "{query}";

struct ProviderInfo {
    Provider provider;
    const char* title;
};

const ProviderInfo providerInfo[] = {
    {Provider::automatic, "automatic"},
    {Provider::perplexity, "Perplexity"},
    {Provider::chatgpt, "ChatGPT"},
    {Provider::claude, "Claude"},
    {Provider::appleIntelligence, "Apple Intelligence"},
    {Provider::duckduckgo, "DuckDuckGo"},
    {Provider::google, "Google"},
    {Provider::googleAIOverview, "Google AI Overview"},
    {Provider::bing, "Bing"},
    {Provider::ecosia, "Ecosia"},
    {Provider::yahoo, "Yahoo"},
    {Provider::startpage, "Startpage"},
    {Provider::kagi, "Kagi"},
    {Provider::wikipedia, "Wikipedia"},
    {Provider::custom, "custom\u2026"},
};

// The provider's template; none for the AI providers, which answer instead of opening a page.
std::optional<std::string> providerTemplate(const SearchRedirect& redirect) {
    // Most web providers borrow the template of the matching search engine, so an address is
    // changed in one place. Perplexity and Kagi have no SearchEngine case and carry theirs here.
    switch (redirect.provider) {
        case Provider::automatic:
        case Provider::chatgpt:
        case Provider::claude:
        case Provider::appleIntelligence:
            return std::nullopt;
        case Provider::perplexity:
            return "https://www.perplexity.ai/search?s=o&q={query}";
        case Provider::kagi:
            return "https://kagi.com/search?q={query}";
        case Provider::duckduckgo:
            return queryTemplate(SearchEngine::duckduckgo, std::nullopt);
        case Provider::google:
        case Provider::googleAIOverview:
            return queryTemplate(SearchEngine::google, std::nullopt);
        case Provider::bing:
            return queryTemplate(SearchEngine::bing, std::nullopt);
        case Provider::ecosia:
            return queryTemplate(SearchEngine::ecosia, std::nullopt);
        case Provider::yahoo:
            return queryTemplate(SearchEngine::yahoo, std::nullopt);
        case Provider::startpage:
            return queryTemplate(SearchEngine::startpage, std::nullopt);
        case Provider::wikipedia:
            return queryTemplate(SearchEngine::wikipedia, std::nullopt);
        case Provider::custom:
            return redirect.customTemplate;
    }
    return std::nullopt;
}

// Goes left to right and resumes after each match, so inserted text is not searched again. `what`
// must not be empty: an empty match would never advance the position.
std::string replacingAll(std::string_view text, std::string_view what, std::string_view with) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t position = 0;;) {
        std::size_t found = text.find(what, position);
        if (found == std::string_view::npos) {
            out.append(text.substr(position));
            return out;
        }
        out.append(text.substr(position, found - position)).append(with);
        position = found + what.size();
    }
}

// A usable template taken apart once: the URL without its placeholder and where the query
// goes. Depends on the template alone, so the last one is kept: the address bar asks for the
// same engine on every keystroke.
struct PreparedTemplate {
    // The offset counts bytes in this URL's own text, which can differ from the text the user
    // typed, so the two fields belong together.
    Url withoutPlaceholder;
    std::size_t placeholderOffset;
};

std::optional<PreparedTemplate> prepare(std::string_view trimmedTemplate) {
    std::string templateText = replacingAll(trimmedTemplate, "\\.", ".");
    std::size_t first = templateText.find(placeholder);
    // Exactly one placeholder is allowed; none or a second one makes the template unusable.
    if (first == std::string::npos || templateText.find(placeholder, first + 1) != std::string::npos)
        return std::nullopt;
    // The template is tried in two forms, with a sample word in the placeholder's position and
    // with nothing there. Comparing them shows which part of the address the query would reach.
    std::string sample = templateText;
    sample.replace(first, placeholder.size(), "mirl");
    std::string removed = templateText;
    removed.erase(first, placeholder.size());
    auto sampleURL = Url::parse(sample);
    auto removedURL = Url::parse(removed);
    if (!sampleURL || !removedURL) return std::nullopt;
    if (sampleURL->scheme() != "https" || !sampleURL->host()) return std::nullopt;
    if (removedURL->host() != sampleURL->host()) return std::nullopt;
    // Checked on the sample, where a placeholder in the user part has become a visible name; the
    // hosts alone would still match.
    if (sampleURL->hasUserInfo()) return std::nullopt;
    // The address may be read in another form than it was written (a host in Unicode, characters
    // that get encoded): the query goes where the text before the placeholder ends in that form.
    std::size_t offset = first;
    if (removedURL->absoluteString() != removed) {
        auto before = Url::parse(std::string_view(removed).substr(0, first));
        if (!before || !removedURL->absoluteString().starts_with(before->absoluteString())) return std::nullopt;
        offset = before->absoluteString().size();
    }
    return PreparedTemplate{std::move(*removedURL), offset};
}

// The reference points into the kept entry and holds only until this thread asks for another
// template, so callers must finish with it first.
const std::optional<PreparedTemplate>& preparedTemplate(std::string_view trimmedTemplate) {
    struct Entry {
        std::string key;
        std::optional<PreparedTemplate> prepared;
    };
    // One entry per thread, so no lock is needed. A refused template is kept too and is not parsed
    // again on each call.
    thread_local std::optional<Entry> last;
    if (!last || last->key != trimmedTemplate)
        last = Entry{std::string(trimmedTemplate), prepare(trimmedTemplate)};
    return last->prepared;
}

}  // namespace

std::optional<Url> SearchRedirect::expandTemplate(std::string_view customTemplate, std::string_view query) {
    std::string_view trimmedQuery = trimmedWhitespaceAndNewlines(query);
    // A blank query ends here, before the template is looked at, so none does not by itself mean a
    // bad template.
    if (trimmedQuery.empty()) return std::nullopt;
    const auto& prepared = preparedTemplate(trimmedWhitespaceAndNewlines(customTemplate));
    if (!prepared) return std::nullopt;
    auto url = prepared->withoutPlaceholder.inserting(prepared->placeholderOffset,
                                                      percentEncodeUnreserved(trimmedQuery));
    // The host is compared once more on the finished URL, so a query cannot lead away from the
    // template's host.
    if (!url || url->host() != prepared->withoutPlaceholder.host()) return std::nullopt;
    return url;
}

// None has several causes: a provider without a template, a blank query or a template that cannot
// be used.
std::optional<Url> SearchRedirect::searchURL(std::string_view query) const {
    auto templateText = providerTemplate(*this);
    if (!templateText) return std::nullopt;
    return expandTemplate(*templateText, query);
}

std::optional<Url> SearchRedirect::submissionURL(std::string_view query) const {
    // Tested separately because searchURL also gives none for a blank query, which would otherwise
    // end in the exception below. A query that is not blank gives a URL or throws, and it throws
    // too for providers without a template.
    if (trimmedWhitespaceAndNewlines(query).empty()) return std::nullopt;
    if (auto url = searchURL(query)) return url;
    throw std::runtime_error(std::string(unusableTemplateError));
}

bool SearchRedirect::isValidCustomTemplate(const SearchRedirect& redirect) {
    // Without a template there is nothing to check, so the AI providers count as valid.
    if (!providerTemplate(redirect)) return true;
    return redirect.searchURL("mirl").has_value();
}

const char* title(Provider provider) {
    for (const auto& entry : providerInfo)
        if (entry.provider == provider) return entry.title;
    // A provider without a row gets the title of the first one, `automatic`.
    return providerInfo[0].title;
}

const std::vector<Provider>& searchRedirectProviderChoices() {
    static const std::vector<Provider> choices = [] {
        // Works on a copy, so googleAIOverview is missing only from the choices: a stored value of
        // it is still read and has its title.
        std::vector<Provider> all = allSearchRedirectProviders();
        std::erase(all, Provider::googleAIOverview);
        return all;
    }();
    return choices;
}

const char* toString(Provider provider) { return enumToText(providerTexts, provider); }
std::optional<Provider> searchRedirectProviderFromString(std::string_view text) {
    return enumFromText(providerTexts, text);
}
const std::vector<Provider>& allSearchRedirectProviders() {
    static const auto all = enumCases(providerTexts);
    return all;
}

const char* toString(Shortcut shortcut) { return enumToText(shortcutTexts, shortcut); }
std::optional<Shortcut> searchRedirectShortcutFromString(std::string_view text) {
    return enumFromText(shortcutTexts, text);
}
const std::vector<Shortcut>& allSearchRedirectShortcuts() {
    static const auto all = enumCases(shortcutTexts);
    return all;
}

void toJson(JsonWriter& out, Provider value) { out.string(toString(value)); }
void fromJson(const JsonIn& in, Provider& out) { fromJsonEnum(in, providerTexts, out); }
void toJson(JsonWriter& out, Shortcut value) { out.string(toString(value)); }
void fromJson(const JsonIn& in, Shortcut& out) { fromJsonEnum(in, shortcutTexts, out); }

// One list for both directions. The custom template is stored as it is, whichever provider is
// chosen; it is checked when a URL is made, not on loading.
constexpr auto searchRedirectFields = [](auto& field, auto& redirect) {
    field("enabled", redirect.enabled);
    field("provider", redirect.provider);
    field("shortcut", redirect.shortcut);
    field("customTemplate", redirect.customTemplate);
};

void toJson(JsonWriter& out, const SearchRedirect& value) { writeFields(out, value, searchRedirectFields); }
void fromJson(const JsonIn& in, SearchRedirect& out) { readFields(in, out, searchRedirectFields); }

}  // namespace mirl
