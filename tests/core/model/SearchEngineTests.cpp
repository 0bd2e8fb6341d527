#include <gtest/gtest.h>

#include "core/model/SearchEngine.h"
#include "UrlText.h"

namespace mirl {
namespace {

using test::urlText;

TEST(SearchEngine, BuildsEachEnginesResultsPage) {
    struct Case {
        SearchEngine engine;
        const char* title;
        const char* url;
    };
    const Case cases[] = {
        {SearchEngine::google, "Google", "https://www.google.com/search?q=a%20b%26c"},
        {SearchEngine::googleAIOverview, "Google AI Overview", "https://www.google.com/search?q=a%20b%26c"},
        {SearchEngine::bing, "Bing", "https://www.bing.com/search?q=a%20b%26c"},
        {SearchEngine::duckduckgo, "DuckDuckGo", "https://duckduckgo.com/?q=a%20b%26c"},
        {SearchEngine::ecosia, "Ecosia", "https://www.ecosia.org/search?q=a%20b%26c"},
        {SearchEngine::yahoo, "Yahoo", "https://search.yahoo.com/search?p=a%20b%26c"},
        {SearchEngine::wikipedia, "Wikipedia", "https://en.wikipedia.org/w/index.php?search=a%20b%26c"},
        {SearchEngine::startpage, "Startpage", "https://www.startpage.com/sp/search?query=a%20b%26c"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(toString(c.engine));
        EXPECT_STREQ(title(c.engine), c.title);
        // The custom template is read only by the custom engine.
        EXPECT_EQ(urlText(searchURL(c.engine, "  a b&c\n", "https://other.example/?q={query}")), c.url);
        for (const char* blank : {"", "   ", " \n\t "})
            EXPECT_FALSE(searchURL(c.engine, blank, std::nullopt));
    }
    EXPECT_STREQ(title(SearchEngine::custom), "Custom\u2026");
}

TEST(SearchEngine, EncodesQueriesAsUtf8WithUnreservedCharactersKept) {
    struct Case {
        const char* query;
        const char* value;
    };
    const Case cases[] = {
        {"é", "%C3%A9"},
        {"a+b", "a%2Bb"},
        {"100% true", "100%25%20true"},
        {"x=1&y=2#z", "x%3D1%26y%3D2%23z"},
        {"-._~", "-._~"},
        {"日本", "%E6%97%A5%E6%9C%AC"},
        {"\xFF", "%EF%BF%BD"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(urlText(searchURL(SearchEngine::google, c.query, std::nullopt)),
                  std::string("https://www.google.com/search?q=") + c.value)
            << c.query;
}

TEST(SearchEngine, CustomEngineUsesTheUsersTemplate) {
    EXPECT_EQ(queryTemplate(SearchEngine::custom, std::nullopt), "");
    EXPECT_EQ(queryTemplate(SearchEngine::custom, "https://x.example/?q={query}"),
              "https://x.example/?q={query}");
    EXPECT_EQ(queryTemplate(SearchEngine::bing, "ignored"), "https://www.bing.com/search?q={query}");

    EXPECT_EQ(urlText(searchURL(SearchEngine::custom, "cats", "https://find.example/s?q={query}&lang=en")),
              "https://find.example/s?q=cats&lang=en");
    EXPECT_FALSE(searchURL(SearchEngine::custom, "cats", std::nullopt));
    EXPECT_FALSE(searchURL(SearchEngine::custom, "cats", ""));
    EXPECT_FALSE(searchURL(SearchEngine::custom, "cats", "http://find.example/?q={query}"));
}

TEST(SearchEngine, SettingsHintAppearsOnlyForAnUnusableCustomTemplate) {
    const std::string_view hint = "include one {query} placeholder in the path or query of an HTTPS URL";
    EXPECT_EQ(customSearchTemplateProblem(SearchEngine::custom, std::nullopt), hint);
    EXPECT_EQ(customSearchTemplateProblem(SearchEngine::custom, "https://x.example/"), hint);
    EXPECT_EQ(customSearchTemplateProblem(SearchEngine::custom, "https://x.example/?q={query}"),
              std::nullopt);
    EXPECT_EQ(customSearchTemplateProblem(SearchEngine::bing, std::nullopt), std::nullopt);
    EXPECT_EQ(customSearchTemplatePlaceholder, "HTTPS search URL with {query}");
}

TEST(SearchEngine, OffersEveryEngineButGoogleAIOverview) {
    const std::vector<SearchEngine> expected = {
        SearchEngine::google, SearchEngine::bing,      SearchEngine::duckduckgo, SearchEngine::ecosia,
        SearchEngine::yahoo,  SearchEngine::wikipedia, SearchEngine::startpage,  SearchEngine::custom};
    EXPECT_EQ(searchEngineChoices(), expected);
}

TEST(SuggestionProvider, BuildsRequestsWithItemsInOrder) {
    struct Case {
        SuggestionProvider provider;
        const char* url;
    };
    const Case cases[] = {
        {SuggestionProvider::google,
         "https://www.google.com/complete/search?client=chrome&q=c%2B%2B%20%26%20r%3Dx"},
        {SuggestionProvider::duckduckgo, "https://duckduckgo.com/ac/?q=c%2B%2B%20%26%20r%3Dx&type=list"},
        {SuggestionProvider::wikipedia,
         "https://en.wikipedia.org/w/"
         "api.php?action=opensearch&search=c%2B%2B%20%26%20r%3Dx&limit=5&format=json"},
    };
    for (const auto& c : cases) EXPECT_EQ(suggestionURL(c.provider, "c++ & r=x").absoluteString(), c.url);
    EXPECT_EQ(suggestionURL(SuggestionProvider::google, "café/?").absoluteString(),
              "https://www.google.com/complete/search?client=chrome&q=caf%C3%A9/?");
}

}  // namespace
}  // namespace mirl
