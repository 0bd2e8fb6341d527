/*
 * Drives the search tools by hand: the counter that decides how long a results page is polled, the
 * reading of its rows from JSON, and the search and read calls with their completions. The fake
 * page answers inside the call, so a search has its reply as soon as it returns. Reads go through
 * the real fetch on manual queues, where posted work moves only when a test runs it.
 */
#include <gtest/gtest.h>

#include "core/ai/WebSearchTools.h"
#include "core/network/OfflinePageReader.h"
#include "core/network/PublicPageFetch.h"
#include "support/ManualBackgroundQueue.h"
#include "support/ManualClock.h"
#include "support/ManualMainQueue.h"

namespace mirl {
namespace {

using Next = WebSearchPolling::Next;

TEST(WebSearchPollingTest, APageIsGivenUpAtTheSixtiethPollOrAtOnceWhenItsBodyIsEmpty) {
    WebSearchPolling loading;
    // Polls 1 to 59 wait, and the call after the loop is the sixtieth.
    for (int i = 1; i < 60; ++i) ASSERT_EQ(loading.loading(), Next::wait) << i;
    EXPECT_EQ(loading.loading(), Next::giveUp);

    // Loaded without results: twenty polls before the body is looked at.
    WebSearchPolling empty;
    for (int i = 0; i < 20; ++i) ASSERT_EQ(empty.noResults(), Next::wait) << i;
    // The first twenty polls without results wait, so the look at the body comes on the
    // twenty-first. The caller reports back through bodyChecked, where true, an empty body, ends
    // the polling at once.
    EXPECT_EQ(empty.noResults(), Next::checkBody);
    EXPECT_EQ(empty.bodyChecked(true), Next::giveUp);

    // A body with text is polled on until the sixtieth poll.
    WebSearchPolling texty;
    // Both kinds of poll share one count: these five leave 55 more before the page is given up.
    for (int i = 0; i < 5; ++i) ASSERT_EQ(texty.loading(), Next::wait);
    int polls = 5;
    for (;;) {
        Next step = texty.noResults();
        if (step == Next::checkBody) step = texty.bodyChecked(false);
        if (step == Next::giveUp) break;
        ASSERT_EQ(step, Next::wait);
        // Bounds the loop, so a counter that never gives up fails the test instead of hanging it.
        ASSERT_LT(++polls, 61);
    }
    EXPECT_EQ(texty.count(), 60);
}

TEST(WebSearchRowsTest, OnlyAListOfTextObjectsGivesRows) {
    struct Case {
        const char* json;
        std::size_t rows;
    };
    // The list is taken whole or not at all: a number as title or a bare string beside a good row
    // voids that row too. Missing fields are allowed, so {"url":"x"} counts, and the address
    // itself is not judged here. Broken JSON gives no rows rather than an error.
    const Case cases[] = {
        {R"([{"url":"https://a.example/","title":"A","excerpt":"about a"},{"url":"x"}])", 2},
        {R"([])", 0},
        {R"({"url":"https://a.example/"})", 0},
        {R"([{"url":"https://a.example/","title":5}])", 0},
        {R"([{"url":"https://a.example/"}, "text"])", 0},
        {R"([{"url":"https://a.example/"})", 0},
        {"", 0},
        {"null", 0},
    };
    for (const auto& c : cases) EXPECT_EQ(webSearchRowsFromJSON(c.json).size(), c.rows) << c.json;
    // The unknown key "x" is passed over and does not void the row.
    auto rows =
        webSearchRowsFromJSON(R"([{"url":"https://a.example/","title":"A","excerpt":"about a","x":"y"}])");
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].url, "https://a.example/");
    EXPECT_EQ(rows[0].title, "A");
    EXPECT_EQ(rows[0].excerpt, "about a");
}

// A results page that answers what the test gives it.
struct FakeResultsPage : WebSearchResultsPage {
    std::vector<std::pair<std::string, SearchEngine>> asked;
    std::optional<ChatReply<std::vector<WebSearchResult>>> answer;
    ChatCancel loadResults(const std::string& query, SearchEngine engine,
                           ChatCompletion<std::vector<WebSearchResult>> done) override {
        asked.emplace_back(query, engine);
        // Called before loadResults returns, so a test must set the answer before it searches. The
        // cancel handed back is empty, since nothing is left to stop.
        done(*answer);
        return {};
    }
};

// Fills the place of the reader that the fetch is built with. It starts nothing and never calls
// back.
struct NoReader : OfflinePageReader {
    std::shared_ptr<Reading> readHTML(const std::string&, std::function<void(AssetResult)>) override {
        return nullptr;
    }
};

class WebSearchToolsTest : public ::testing::Test {
protected:
    // Gives the text of the failure, an empty string on success, and "no answer" if the completion
    // was not called, so a lost reply can't pass for a success.
    std::string searchError(const std::vector<WebSearchResult>& found) {
        page.answer = ChatReply<std::vector<WebSearchResult>>::success(found);
        std::optional<ChatReply<std::vector<WebSearchResult>>> reply;
        // Writes to a local by reference, which holds only because the fake page answers before
        // search returns.
        tools.search("q", true, [&](ChatReply<std::vector<WebSearchResult>> r) { reply = std::move(r); });
        if (!reply) return "no answer";
        if (reply->succeeded()) return "";
        try {
            std::rethrow_exception(reply->error());
        } catch (const std::exception& error) {
            return error.what();
        }
    }
    std::vector<WebSearchResult> search(const std::vector<WebSearchResult>& found) {
        page.answer = ChatReply<std::vector<WebSearchResult>>::success(found);
        std::vector<WebSearchResult> out;
        tools.search("q", true, [&](ChatReply<std::vector<WebSearchResult>> r) {
            if (r.succeeded()) out = r.value();
        });
        return out;
    }
    static WebSearchResult result(const std::string& url) { return {url, "title", "snippet", false}; }

    // The order of these members matters: the queue is built on the clock, the fetch on the two
    // queues and the reader, and the tools on the page and the fetch. Members are built from top
    // to bottom and destroyed in reverse, so each outlives whatever refers to it.
    test::ManualClock clock;
    test::ManualMainQueue queue{clock};
    test::ManualBackgroundQueue background;
    NoReader reader;
    PublicPageFetch fetch{queue, background, reader};
    FakeResultsPage page;
    SearchEngine engine = SearchEngine::bing;
    WebSearchTools tools{page, fetch, [this] { return engine; }};
};

TEST_F(WebSearchToolsTest, TheSearchKeepsSixPublicResultsAtMostTwoAHost) {
    std::vector<WebSearchResult> eight;
    for (int i = 0; i < 8; ++i) eight.push_back(result("https://site" + std::to_string(i) + ".example/"));
    auto six = search(eight);
    ASSERT_EQ(six.size(), 6u);
    EXPECT_EQ(six[5].url, "https://site5.example/");
    // Eight results are cut to six out of a single answer, without asking the page again.
    ASSERT_EQ(page.asked.size(), 1u);
    EXPECT_EQ(page.asked[0].second, SearchEngine::bing) << "the engine is read at each search";

    auto two = search({result("https://one.example/a"), result("https://one.example/b"),
                       result("https://one.example/c"), result("https://two.example/")});
    ASSERT_EQ(two.size(), 3u);
    EXPECT_EQ(two[2].url, "https://two.example/");

    EXPECT_EQ(searchError({result("http://plain.example/")}), webSearchNoSnippets);
    // The failure travels as an exception pointer, and value() throws it again inside the
    // completion below.
    page.answer = ChatReply<std::vector<WebSearchResult>>::failure(
        std::make_exception_ptr(ChatGPTFailure::message(webSearchLoadFailure)));
    std::string error;
    tools.search("q", true, [&](ChatReply<std::vector<WebSearchResult>> r) {
        try {
            r.value();
        } catch (const std::exception& e) {
            error = e.what();
        }
    });
    EXPECT_EQ(error, webSearchLoadFailure) << "the page's failure passes through";
}

TEST_F(WebSearchToolsTest, AReadThatIsCancelledEndsAsCancelled) {
    std::optional<ChatReply<std::string>> reply;
    ChatCancel cancel = tools.readPage("https://news.example.com/story",
                                       [&](ChatReply<std::string> r) { reply = std::move(r); });
    ASSERT_TRUE(cancel);
    // The queue is not run before the check, so the cancelled reply has to come without its help.
    cancel();
    ASSERT_TRUE(reply);
    EXPECT_THROW(reply->value(), ChatCancelled);

    reply.reset();
    // An address that can't be parsed also ends in the completion and is not thrown at the caller.
    // The queue is run first because that reply may be posted.
    tools.readPage("not an address", [&](ChatReply<std::string> r) { reply = std::move(r); });
    queue.runUntilIdle();
    ASSERT_TRUE(reply);
    EXPECT_THROW(reply->value(), URLError);
}

}  // namespace
}  // namespace mirl
