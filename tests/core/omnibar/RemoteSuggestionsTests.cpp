#include <gtest/gtest.h>

#include "core/omnibar/RemoteSuggestions.h"
#include "core/network/TopLevelDomains.h"

namespace mirl {
namespace {

class RemoteParsing : public ::testing::Test {
protected:
    TopLevelDomains domains;

    std::vector<std::string> ids(std::string_view body, SuggestionProvider provider, bool searches = true,
                                 bool sites = true) {
        std::vector<std::string> out;
        for (const auto& row : parseRemoteSuggestions(body, provider, searches, sites, domains))
            out.push_back(row.id);
        return out;
    }
};

TEST_F(RemoteParsing, GoogleBodies) {
    using P = SuggestionProvider;
    struct Case {
        const char* body;
        bool searches;
        bool sites;
        std::vector<std::string> expected;
    };
    const Case cases[] = {
        {R"(["q",["a","b"],[],[]])", true, true, {}},     // four elements
        {R"(["q",["a","b"],[],[],[]])", true, true, {}},  // position 4 not an object
        {R"(["q",["a","b"],[],[],{}])", true, true, {"search-a", "search-b"}},
        {R"(["q",["a",1],[],[],{}])", true, true, {}},  // a mixed array is unusable
        {R"(["q",["a","example.com"],[],[],{"google:suggesttype":["QUERY","NAVIGATION"]}])",
         true,
         true,
         {"search-a", "remote-site-https://example.com"}},
        {R"(["q",["a","example.com"],[],[],{"google:suggesttype":["QUERY","NAVIGATION"]}])",
         true,
         false,
         {"search-a"}},
        {R"(["q",["a","example.com"],[],[],{"google:suggesttype":["QUERY","NAVIGATION"]}])",
         false,
         false,
         {}},
        // A navigation result that is a results page, or not an address, gives nothing.
        {R"(["q",["https://www.google.com/search?q=x","not an address"],[],[],{"google:suggesttype":["NAVIGATION","NAVIGATION"]}])",
         true,
         true,
         {}},
        {R"(["q",["a","a"],7,[],{"google:suggesttype":"x"}])", true, true, {"search-a", "search-a"}},
        {"not json", true, true, {}},
        {R"({"a":1})", true, true, {}},
        {"[\"q\",[\"\xff\"],[],[],{}]", true, true, {}},
    };
    for (const auto& c : cases) EXPECT_EQ(ids(c.body, P::google, c.searches, c.sites), c.expected) << c.body;
}

TEST_F(RemoteParsing, GoogleRowFields) {
    std::string longText(250, 'w');
    std::string body =
        R"(["q",[")" + longText +
        R"(","https://example.com/a?b=1"],["","Example site"],[],{"google:suggesttype":["QUERY","NAVIGATION"]}])";
    auto rows = parseRemoteSuggestions(body, SuggestionProvider::google, true, true, domains);
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].title, std::string(200, 'w'));
    EXPECT_EQ(rows[0].destination, longText);
    EXPECT_EQ(rows[0].id, "search-" + longText);
    EXPECT_EQ(rows[0].detail, "Google search");
    EXPECT_EQ(rows[0].kind, SuggestionKind::search);
    EXPECT_EQ(rows[1].title, "Example site");
    EXPECT_EQ(rows[1].detail, "example.com/a");
    EXPECT_EQ(rows[1].destination, "https://example.com/a?b=1");
    EXPECT_EQ(rows[1].kind, SuggestionKind::site);
    EXPECT_EQ(rows[1].icon, MirlIcon::globe);

    // An empty description leaves the suggestion's own text as the title; titles are cut at
    // user-perceived characters.
    std::string flags;
    for (int i = 0; i < 201; ++i) flags += "🇫🇷";
    auto navigation = parseRemoteSuggestions(
        R"(["q",["example.com",")" + flags + R"("],[""],[],{"google:suggesttype":["NAVIGATION"]}])",
        SuggestionProvider::google, true, true, domains);
    ASSERT_EQ(navigation.size(), 2u);
    EXPECT_EQ(navigation[0].title, "example.com");
    EXPECT_EQ(navigation[1].title.size(), flags.size() / 201 * 200);
}

TEST_F(RemoteParsing, ListBodies) {
    using P = SuggestionProvider;
    const char* wiki = R"(["q",["One","Two","Three","Four","Five","Six","Seven"],[],
        ["https://en.wikipedia.org/wiki/One","http://en.wikipedia.org/wiki/Two","https://de.wikipedia.org/wiki/Three"]])";
    EXPECT_EQ(ids(wiki, P::wikipedia),
              (std::vector<std::string>{"wikipedia-https://en.wikipedia.org/wiki/One", "search-Two",
                                        "search-Three", "search-Four", "search-Five"}));
    EXPECT_EQ(
        ids(wiki, P::wikipedia, true, false),
        (std::vector<std::string>{"search-One", "search-Two", "search-Three", "search-Four", "search-Five"}));
    EXPECT_EQ(ids(wiki, P::duckduckgo).front(), "search-One");  // no page rows from DuckDuckGo
    EXPECT_TRUE(ids(wiki, P::duckduckgo, false, false).empty());
    EXPECT_TRUE(ids(R"(["q"])", P::duckduckgo).empty());
    EXPECT_TRUE(ids(R"(["q",[1]])", P::duckduckgo).empty());
    EXPECT_EQ(ids(R"(["q",["a"],[],"x"])", P::wikipedia), (std::vector<std::string>{"search-a"}));

    auto rows = parseRemoteSuggestions(wiki, P::wikipedia, true, true, domains);
    EXPECT_EQ(rows[0].detail, "Wikipedia");
    EXPECT_EQ(rows[0].title, "One");
    EXPECT_EQ(rows[1].detail, "search");
}

}  // namespace
}  // namespace mirl
