#include <gtest/gtest.h>

#include "core/base/UrlValue.h"
#include "core/extensions/ExtensionCalls.h"
#include "core/extensions/api/SearchApi.h"
#include "core/model/InstalledExtension.h"

namespace mirl {
namespace {

// The browser's side as the tests set it: the engine, and where each results page went.
class FakeSearch final : public SearchHost {
public:
    SearchSettings settings() override { return current; }
    void open(const Url& results, std::optional<std::int64_t> tab, SearchDisposition disposition) override {
        if (tab && *tab != 3) throw ExtensionCallError("No tab with id: " + std::to_string(*tab) + ".");
        const char* where = disposition == SearchDisposition::currentTab ? "current"
                            : disposition == SearchDisposition::newTab   ? "tab"
                                                                         : "window";
        opened.push_back(results.absoluteString() + " " + (tab ? "tab " + std::to_string(*tab) : where));
    }

    SearchSettings current{SearchEngine::duckduckgo, std::nullopt};
    std::vector<std::string> opened;
};

class SearchApiTest : public ::testing::Test {
protected:
    SearchApiTest() {
        table.add(makeSearchApi(host));
        caller.permissions = {"search"};
    }

    // Where the call's results went, or the text it was refused with.
    std::string outcome(const std::string& api, const std::string& args) {
        ExtensionCall call{api, parseJson(args)};
        ExtensionCallSource source;
        std::optional<ExtensionApiAnswer> answer;
        host->opened.clear();
        table.dispatch({caller.id, caller, call, source}, [&](ExtensionApiAnswer given) { answer = given; });
        if (!answer) return "no answer";
        if (!answer->ok) return "refused: " + answer->error;
        if (!answer->value.isNull()) return writeJson(answer->value);
        return host->opened.empty() ? "nothing opened" : host->opened.front();
    }

    std::shared_ptr<FakeSearch> host = std::make_shared<FakeSearch>();
    ExtensionApiTable table;
    InstalledExtension caller;
};

// The text becomes the default engine's results page, trimmed as the address bar trims it, shown
// where the disposition or the tab says; the current tab by default.
TEST_F(SearchApiTest, QueryOpensTheDefaultEnginesResultsWhereAsked) {
    struct Case {
        const char* args;
        const char* expected;
    };
    for (const auto& [args, expected] : std::vector<Case>{
             {R"([{"text": "red fox"}])", "https://duckduckgo.com/?q=red%20fox current"},
             {R"([{"text": "  red  "}])", "https://duckduckgo.com/?q=red current"},
             {R"([{"text": "example.com"}])", "https://duckduckgo.com/?q=example.com current"},
             {R"([{"text": "red", "disposition": "CURRENT_TAB"}])", "https://duckduckgo.com/?q=red current"},
             {R"([{"text": "red", "disposition": "NEW_TAB"}])", "https://duckduckgo.com/?q=red tab"},
             {R"([{"text": "red", "disposition": "NEW_WINDOW"}])", "https://duckduckgo.com/?q=red window"},
             {R"([{"text": "red", "tabId": 3}])", "https://duckduckgo.com/?q=red tab 3"},
             {R"([{"text": ""}])", "refused: Empty text parameter."},
             {R"([{"text": " \n "}])", "refused: Empty text parameter."},
             {R"([{}])", "refused: Empty text parameter."},
             {R"([{"text": 5}])", "refused: Wrong arguments for search.query."},
             {R"([null])", "refused: Wrong arguments for search.query."},
             {R"([{"text": "red", "disposition": "NEW_TAB", "tabId": 3}])",
              "refused: Cannot set both 'disposition' and 'tabId'."},
             {R"([{"text": "red", "disposition": "SIDEWAYS"}])",
              "refused: Wrong arguments for search.query."},
             {R"([{"text": "red", "tabId": 9}])", "refused: No tab with id: 9."},
         })
        EXPECT_EQ(outcome("search.query", args), expected) << args;
    // A custom template the settings accept is used as it stands; one they don't gives nothing.
    host->current = {SearchEngine::custom, "https://find.example/?s={query}"};
    EXPECT_EQ(outcome("search.query", R"([{"text": "red"}])"), "https://find.example/?s=red current");
    host->current = {SearchEngine::custom, "ftp://find.example/{query}"};
    EXPECT_EQ(outcome("search.query", R"([{"text": "red"}])"),
              "refused: The default search engine gives no results page.");
    caller.permissions = {};
    EXPECT_EQ(outcome("search.query", R"([{"text": "red"}])"),
              "refused: The extension has no “search” permission.");
}

// The engines the user may pick, by name, and a search with one of them, in a new tab by
// default.
TEST_F(SearchApiTest, EnginesByNameAndSearchWithOne) {
    auto engines = parseJson(outcome("search.get", "[]"));
    ASSERT_TRUE(engines.isArray());
    std::vector<std::string> names, defaults;
    for (const auto& engine : engines.asArray()) {
        names.push_back(engine["name"].asString());
        if (engine["isDefault"].asBool()) defaults.push_back(engine["name"].asString());
    }
    EXPECT_EQ(defaults, std::vector<std::string>{"DuckDuckGo"});
    EXPECT_NE(std::find(names.begin(), names.end(), "Bing"), names.end());
    // The custom engine is offered only while its template gives a results page.
    EXPECT_EQ(std::find(names.begin(), names.end(), title(SearchEngine::custom)), names.end());

    EXPECT_EQ(outcome("search.search", R"([{"query": "red"}])"), "https://duckduckgo.com/?q=red tab");
    EXPECT_EQ(outcome("search.search", R"([{"query": "red", "engine": "Bing"}])"),
              "https://www.bing.com/search?q=red tab");
    EXPECT_EQ(outcome("search.search", R"([{"query": "red", "engine": "Nowhere"}])"),
              "refused: Nowhere was not found");
    EXPECT_EQ(outcome("search.search", R"([{"query": "red", "disposition": "CURRENT_TAB"}])"),
              "https://duckduckgo.com/?q=red current");
}

}  // namespace
}  // namespace mirl
