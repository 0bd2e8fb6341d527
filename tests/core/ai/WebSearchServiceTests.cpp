/*
 * Checks the text and list steps around a web search, each called directly with values and without
 * a network. A question becomes a query and an engine's address, rows read from the results page
 * become results, and these are thinned out by host and number. On the answering side, a page is
 * cut down to an excerpt and the [n] markers of an answer are turned back into citations of the
 * numbered sources.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "core/ai/ChatProviders.h"
#include "core/ai/WebSearchService.h"

namespace mirl {
namespace {

TEST(WebSearchServiceTest, FollowUpsCarryTheLastQuestionsEnd) {
    struct Case {
        const char* question;
        std::vector<std::string> previous;
        std::string query;
    };
    // 500 characters of which the last 300 are y, so the expected query shows both how much of an
    // earlier question is kept and that it is the end that is kept.
    const std::string longQuestion = std::string(200, 'x') + std::string(300, 'y');
    const Case cases[] = {
        {"  what does it cost?\n",
         {"tell me about the new tablet"},
         "tell me about the new tablet what does it cost?"},
        {"what does it cost?", {}, "what does it cost?"},
        {"how tall is everest", {"earlier"}, "how tall is everest"},
        {"is it fast?", {longQuestion}, std::string(300, 'y') + " is it fast?"},
    };
    // A question that leans on "it" gets the previous one put in front. One that stands by itself,
    // such as the one about everest, ignores "earlier". Outer spaces and line breaks are trimmed,
    // and without a previous question the text goes out alone.
    for (const auto& c : cases) EXPECT_EQ(searchQuery(c.question, c.previous), c.query) << c.question;
    // A question about the browser gets fixed words in front and a site filter behind, even with
    // no earlier question.
    std::string aboutQuery = searchQuery("who made mirl?", {});
    EXPECT_TRUE(
        aboutQuery.starts_with("mirl macOS browser quorvel who made mirl? (site:mirl.quorvel.app OR site:"))
        << aboutQuery;
    EXPECT_NE(aboutQuery.find("OR site:github.com/quorvel/mirl)"), std::string::npos) << aboutQuery;
}

TEST(WebSearchServiceTest, OnlyTheBrowsersNameMakesAQuestionAboutIt) {
    struct Case {
        const char* question;
        bool about;
    };
    // The name alone, or with words that ask about the browser, counts. The same word in another
    // sense, as in "mirl pattern", does not.
    const Case cases[] = {
        {"does mirl run on a mac?", true},
        {"what does mirl mean in scots?", false},
        {"mirl?", true},
        {"Tell me about mirl!", true},
        {"who designed mirl", true},
        {"squirl away", false},
        {"mirl", true},
        {"mirl pattern", false},
        {"see mirl.quorvel.app", true},
        {"how does quorvel work", true},
        {"what is rust", false},
    };
    for (const auto& c : cases) EXPECT_EQ(isAboutMirl(c.question), c.about) << c.question;
}

TEST(WebSearchServiceTest, AnExcerptKeepsTheOpeningLinesThenTheBestMatches) {
    // "one" and two line breaks use up the limit of 5 exactly. The opening lines come first, so
    // the matching "two" finds no room left.
    EXPECT_EQ(excerpt("one\n\ntwo\nthree", "two", 5), "one\n\n");
    std::string text;
    // Ten filler lines of 157 characters that share no word with the question. The matching lines
    // stand last, so they can get in only by their score.
    for (int i = 0; i < 10; ++i) text += "line " + std::to_string(i) + " " + std::string(150, 'z') + "\n";
    text += "talks about passkeys and phones\n";
    text += "talks about passkeys\n";
    text += "talks about phones\n";
    std::string cut = excerpt(text, "passkeys on phones", 600);
    auto lines = std::vector<std::string>();
    for (std::size_t start = 0; start < cut.size();) {
        auto end = cut.find('\n', start);
        if (end == std::string::npos) end = cut.size();
        lines.push_back(cut.substr(start, end - start));
        start = end + 1;
    }
    ASSERT_GE(lines.size(), 6u);
    // The first line is shortened from 157 to 100 characters. Three opening lines come before the
    // matches: the line with both words first, then the two with one word each, in page order.
    EXPECT_EQ(lines[0].size(), 100u);
    EXPECT_EQ(lines[3], "talks about passkeys and phones");
    EXPECT_EQ(lines[4], "talks about passkeys");
    EXPECT_EQ(lines[5], "talks about phones");
    EXPECT_LE(cut.size(), 600u);
    // With a limit larger than the whole text nothing has to be cut, so the first line keeps its
    // full length.
    EXPECT_EQ(excerpt(text, "passkeys", 9000).substr(0, 200), text.substr(0, 200));
    // A question of stop words: the lines in order.
    std::string plain = excerpt("a\nb\nc\nd\ne", "what is it", 600);
    EXPECT_EQ(plain, "a\nb\nc\nd\ne");
}

TEST(WebSearchServiceTest, MarkersCiteTheirSourcesInScalars) {
    std::vector<WebSearchResult> sources = {{"https://a.example/", "A", "", false},
                                            {"https://b.example/", "B", "", false},
                                            {"https://c.example/", "C", "", false}};
    // Markers count from one, so [2] is the second source and [7] has none among three and is
    // dropped. "[2]" covers positions 4 to 6, and the end is the position after it, 7.
    auto citations = webCitations("see [2] and [7]", sources);
    ASSERT_EQ(citations.size(), 1u);
    EXPECT_EQ(citations[0].url, "https://b.example/");
    EXPECT_EQ(citations[0].start, 4);
    EXPECT_EQ(citations[0].end, 7);
    // Zero lies below the first source and the long number is too large for a 64-bit integer. Both
    // give no citation instead of an error.
    EXPECT_TRUE(webCitations("[0] [99999999999999999999999]", sources).empty());
    // "é" takes two bytes in UTF-8, so a byte offset would be 3. Positions count characters, which
    // gives 2.
    auto accented = webCitations("é [1]", sources);
    ASSERT_EQ(accented.size(), 1u);
    EXPECT_EQ(accented[0].start, 2);
}

}  // namespace
}  // namespace mirl

namespace mirl {
namespace {

TEST(WebSearchServiceTest, DuckDuckGoReadsItsHTMLPageWithAnEncodedQuery) {
    auto address = webSearchResultsAddress(SearchEngine::duckduckgo, "c++ tutorial");
    ASSERT_TRUE(address);
    // A bare plus sign in a query is commonly read as a space, so each must be sent as %2B for
    // "c++" to arrive whole.
    EXPECT_EQ(address->absoluteString(), "https://html.duckduckgo.com/html/?q=c%2B%2B%20tutorial");
    auto google = webSearchResultsAddress(SearchEngine::google, "c++ tutorial");
    ASSERT_TRUE(google);
    EXPECT_EQ(google->host(), "www.google.com");
    for (SearchEngine engine : {SearchEngine::google, SearchEngine::bing, SearchEngine::duckduckgo}) {
        auto host = webSearchResultsAddress(engine, "x")->host().value_or("");
        // The host of each engine's address has to be in this list, so changing an address means
        // changing the list with it.
        const auto& allowed = webSearchResultHosts();
        EXPECT_NE(std::find(allowed.begin(), allowed.end(), host), allowed.end()) << host;
    }
}

TEST(WebSearchServiceTest, RowsBecomeResultsOncePerAddress) {
    std::vector<WebSearchRow> rows = {
        {"https://a.example/1", "A", "first"},
        {"https://a.example/1", "A again", "repeated"},
        {"javascript:alert(1)", "bad", "bad"},
        {"https://user:pw@b.example/", "creds", "creds"},
        {"https://c.example/", "", "no title"},
        {"http://d.example/", "plain", "http survives here"},
        {"https://e.example/", std::string(200, 't'), std::string(1300, 'e')},
    };
    // Three of seven rows survive. The first row for an address wins, and a script address, one
    // with credentials and an empty title are dropped. Plain http stays at this step, though
    // usableSearchResults refuses it later. Titles are cut to 160 characters and excerpts to 1200.
    auto results = webSearchResults(rows);
    ASSERT_EQ(results.size(), 3u);
    EXPECT_EQ(results[0].url, "https://a.example/1");
    EXPECT_EQ(results[1].url, "http://d.example/");
    EXPECT_EQ(results[2].title.size(), 160u);
    EXPECT_EQ(results[2].excerpt.size(), 1200u);
    EXPECT_FALSE(results[0].contentFetched);
}

TEST(WebSearchServiceTest, TheSearchKeepsTwoPerHostAndSixInAll) {
    auto result = [](std::string url) { return WebSearchResult{url, "t", "snippet", false}; };
    auto urls = [](const std::vector<WebSearchResult>& results) {
        std::vector<std::string> out;
        for (const auto& r : results) out.push_back(r.url);
        return out;
    };
    // Hosts are compared without regard to case, so "One.example" is the third result of one host
    // and is dropped. The others keep their order.
    EXPECT_EQ(
        urls(usableSearchResults({result("https://one.example/a"), result("https://one.example/b"),
                                  result("https://One.example/c"), result("https://two.example/")})),
        (std::vector<std::string>{"https://one.example/a", "https://one.example/b", "https://two.example/"}));
    std::vector<WebSearchResult> eight;
    // Eight different hosts, so the limit per host never applies and the total of six alone does
    // the cutting.
    for (int i = 0; i < 8; ++i) eight.push_back(result("https://host" + std::to_string(i) + ".example/"));
    EXPECT_EQ(usableSearchResults(eight).size(), 6u);
    // Caught by hand so that the message can be compared as well as the type.
    try {
        usableSearchResults({result("http://plain.example/")});
        ADD_FAILURE() << "an http result alone is no usable snippet";
    } catch (const ChatGPTFailure& failure) {
        EXPECT_STREQ(failure.what(), webSearchNoSnippets);
    }
}

}  // namespace
}  // namespace mirl
