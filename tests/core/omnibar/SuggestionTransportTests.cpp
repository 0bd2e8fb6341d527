/*
 * Runs suggestion fetches against real loopback servers while the test thread pumps the main queue
 * by hand. One test gives the default fetch a plain HTTP address, one feeds a real transfer into
 * the engine, and one drops the fetch while its request is held at the server. Handlers run on
 * httplib's threads, so a test sees an answer only after running a task from the queue it gave to
 * the fetch.
 */
#include <gtest/gtest.h>

#include <atomic>

#include "SuggestionFixtures.h"
#include "support/HeldAnswers.h"
#include "support/HttpsLoopbackServer.h"
#include "support/LoopbackServer.h"
#include "support/WaitingMainQueue.h"

namespace mirl {
namespace {

using test::LoopbackServer;

using WaitingQueue = test::WaitingMainQueue;

struct Transport : ::testing::Test {
    void SetUp() override {
        server.server.Get("/complete/search", [&](const httplib::Request&, httplib::Response& res) {
            ++hits;
            res.set_content(R"(["wea",["weather"],[],[],{}])", "application/json");
        });
        // The route is registered before the server starts, so the first request already finds its
        // handler.
        server.start();
        background.runsAtOnce = true;
    }

    LoopbackServer server;
    // Raised on a server thread and read on the test thread, hence atomic.
    std::atomic<int> hits{0};
    test::TempDir temp;
    test::ManualClock clock;
    WaitingQueue queue;
    test::ManualBackgroundQueue background;
    TopLevelDomains domains;
    test::FakeSuggestionStore store;
};

TEST_F(Transport, DefaultFetchRefusesPlainHttp) {
    auto fetch = SuggestionEngine::defaultFetch(queue);
    std::optional<AssetResult> result;
    fetch(*Url::parse(server.url("/complete/search?q=wea")), [&](AssetResult r) { result = std::move(r); });
    ASSERT_TRUE(queue.runNext());
    ASSERT_TRUE(result);
    ASSERT_FALSE(result->succeeded());
    // rethrow_exception never returns normally, so the check can't be skipped unnoticed; an error
    // of another type escapes the catch and fails the test.
    try {
        std::rethrow_exception(result->error());
    } catch (const URLError& error) {
        EXPECT_EQ(error.code(), URLError::Code::unsupportedURL);
    }
    // No hit means the refusal came before a request reached the handler.
    EXPECT_EQ(hits.load(), 0);
}

TEST_F(Transport, AnswerOverTheSizeLimitedTransferBecomesRows) {
    WonderbarChoices choices(temp / "WonderbarChoices.json", queue, background, clock);
    // The same transfer as the default fetch, pointed at the loopback server.
    auto fetch = [&](const Url& url, AssetTransfer::Completion completion) {
        // Keeps only the path and query the engine asked for and puts them on the loopback
        // server's address.
        auto local = Url::parse(server.url(url.path() + "?" + url.query().value_or("")));
        data(*local, SuggestionEngine::fetchLimit, SuggestionEngine::fetchTimeout, true, queue,
             std::move(completion));
    };
    SuggestionEngine engine(queue, background, clock, domains, choices, fetch);
    engine.update("wea", store);
    auto listed = [&] {
        for (const auto& row : engine.suggestions.get()) {
            if (row.id == "search-weather") return true;
        }
        return false;
    };
    // Stops once the row is listed or runNext returns false, so a missing row ends in a failed
    // expectation, not an endless loop.
    while (!listed() && queue.runNext()) {
    }
    EXPECT_TRUE(listed());
    EXPECT_EQ(hits.load(), 1);
    EXPECT_FALSE(engine.remoteLoading.get());
}

// The engine's fetch that goes while a request is at the server takes the answer with it: nothing
// is posted to its queue afterwards.
TEST(SuggestionTransportAbandon, AnAnswerAfterTheFetchWentIsNeverHeard) {
    test::HttpsLoopbackServer server;
    test::HeldAnswers held;
    server.server.Get("/complete/search",
                      [hold = held.holder()](const httplib::Request&, httplib::Response& res) {
                          hold();
                          res.set_content(R"(["wea",["weather"],[],[],{}])", "application/json");
                      });
    server.start();
    auto queue = std::make_unique<WaitingQueue>();
    auto fetch = SuggestionEngine::defaultFetch(*queue);
    int answers = 0;
    fetch(*Url::parse(server.url("/complete/search?q=wea")), [&](AssetResult) { ++answers; });
    held.waitFor(1);
    // The request must already be in the handler here; dropping the fetch any earlier could cancel
    // it before it was sent and prove less.
    fetch = nullptr;
    EXPECT_EQ(queue->pending(), 0u);
    held.release();
    // The worker carries on with other requests.
    WaitingQueue other;
    std::optional<AssetResult> after;
    auto again = SuggestionEngine::defaultFetch(other);
    again(*Url::parse(server.url("/complete/search?q=wea")), [&](AssetResult r) { after = std::move(r); });
    EXPECT_TRUE(other.runNext());
    EXPECT_TRUE(after && after->succeeded());
    EXPECT_EQ(answers, 0);
    // The late answer, which came before the other one, was never posted.
    EXPECT_EQ(queue->pending(), 0u);
}

}  // namespace
}  // namespace mirl
