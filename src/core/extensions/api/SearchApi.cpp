/*
 * Lists the search engines to extensions and opens results pages for their searches. perform reads
 * the settings once, then either answers the list or checks the arguments, builds the results
 * address and hands it to the host. Bad arguments are refused by throwing ExtensionCallError
 * before anything opens, and reply isn't called on those paths.
 */
#include "core/extensions/api/SearchApi.h"

#include "core/base/Text.h"
#include "core/base/UrlValue.h"
#include "core/extensions/ExtensionCalls.h"

namespace mirl {

namespace {

ExtensionCallError wrong(const std::string& api) {
    return ExtensionCallError("Wrong arguments for " + api + ".");
}

// The engines offered by name: the custom one only while its template gives a results page.
std::vector<SearchEngine> offeredEngines(const SearchSettings& settings) {
    // Both the list search.get answers and the names search.search accepts come from here, so an
    // engine that isn't listed can't be picked by name.
    std::vector<SearchEngine> engines;
    for (auto engine : searchEngineChoices())
        if (engine != SearchEngine::custom || !customSearchTemplateProblem(engine, settings.customTemplate))
            engines.push_back(engine);
    return engines;
}

class SearchApi final : public ExtensionApiNamespace {
public:
    explicit SearchApi(std::shared_ptr<SearchHost> host) : host_(std::move(host)) {}

    std::string_view name() const override { return "search"; }
    std::string_view permission() const override { return "search"; }

    void perform(const ExtensionApiRequest& request, ExtensionApiReply reply) override {
        const std::string& api = request.call.api;
        // One copy serves the whole call, so the engine and the template used below belong
        // together.
        const SearchSettings settings = host_->settings();
        if (api == "search.get") {
            JsonValue engines = JsonValue::array();
            // Where the custom engine is the default but its template has a problem, it is left
            // out and no entry has isDefault true.
            for (auto engine : offeredEngines(settings))
                engines.push_back(
                    JsonValue::object({{"name", title(engine)}, {"isDefault", engine == settings.engine}}));
            return reply(ExtensionApiAnswer::resolve(std::move(engines)));
        }
        if (api != "search.query" && api != "search.search")
            return reply(ExtensionApiAnswer::reject(unsupportedCall(api)));
        const JsonValue& details = request.call.args[0];
        if (!details.isObject()) throw wrong(api);
        // Chrome's query takes "text" and shows results in the current tab; Firefox's search
        // takes "query", an engine's name, and shows them in a new tab.
        const bool query = api == "search.query";
        const JsonValue* text = details.find(query ? "text" : "query");
        // A value of another type is told apart from a missing one: 5 gives the wrong-arguments
        // text, while null, no member or "  " gives "Empty text parameter."
        if (text && !text->isNull() && !text->isString()) throw wrong(api);
        if (!text || !text->isString() || trimmedWhitespaceAndNewlines(text->asString()).empty())
            throw ExtensionCallError("Empty text parameter.");
        std::optional<std::int64_t> tab;
        // A null tabId counts as not given, so it doesn't conflict with a disposition.
        if (const JsonValue* given = details.find("tabId"); given && !given->isNull()) {
            if (!given->isInteger()) throw wrong(api);
            tab = given->asInteger();
        }
        // This default is passed to the host even when a tab is named, so open receives both.
        SearchDisposition disposition = query ? SearchDisposition::currentTab : SearchDisposition::newTab;
        if (const JsonValue* given = details.find("disposition"); given && !given->isNull()) {
            // Comes before the name is read: with a tabId, even an unknown disposition is refused
            // for the conflict.
            if (tab) throw ExtensionCallError("Cannot set both 'disposition' and 'tabId'.");
            const std::string* name = given->isString() ? &given->asString() : nullptr;
            if (name && *name == "CURRENT_TAB")
                disposition = SearchDisposition::currentTab;
            else if (name && *name == "NEW_TAB")
                disposition = SearchDisposition::newTab;
            else if (name && *name == "NEW_WINDOW")
                disposition = SearchDisposition::newWindow;
            else
                throw wrong(api);
        }
        SearchEngine engine = settings.engine;
        // search.query ignores an "engine" member and uses the default engine. For search.search
        // the name must equal an offered title exactly, including case; an unknown name is refused
        // rather than replaced by the default.
        if (const JsonValue* given = query ? nullptr : details.find("engine"); given && !given->isNull()) {
            if (!given->isString()) throw wrong(api);
            bool known = false;
            for (auto offered : offeredEngines(settings))
                if (title(offered) == given->asString()) {
                    engine = offered;
                    known = true;
                }
            if (!known) throw ExtensionCallError(given->asString() + " was not found");
        }
        // The text was trimmed above only to test for emptiness, so it is trimmed again here for
        // the address.
        auto results =
            searchURL(engine, trimmedWhitespaceAndNewlines(text->asString()), settings.customTemplate);
        // The custom engine's template no longer gives a results page.
        if (!results) throw ExtensionCallError("The default search engine gives no results page.");
        host_->open(*results, tab, disposition);
        reply(ExtensionApiAnswer::resolve(JsonValue()));
    }

private:
    // Shared ownership keeps the host alive for as long as this namespace exists.
    std::shared_ptr<SearchHost> host_;
};

}  // namespace

std::unique_ptr<ExtensionApiNamespace> makeSearchApi(std::shared_ptr<SearchHost> host) {
    return std::make_unique<SearchApi>(std::move(host));
}

}  // namespace mirl
