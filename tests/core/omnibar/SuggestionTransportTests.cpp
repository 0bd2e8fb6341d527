#include <gtest/gtest.h>

#include <atomic>

#include "SuggestionFixtures.h"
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
        server.start();
        background.runsAtOnce = true;
    }

    LoopbackServer server;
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
    try {
        std::rethrow_exception(result->error());
    } catch (const URLError& error) {
        EXPECT_EQ(error.code(), URLError::Code::unsupportedURL);
    }
    EXPECT_EQ(hits.load(), 0);
}

TEST_F(Transport, AnswerOverTheSizeLimitedTransferBecomesRows) {
    WonderbarChoices choices(temp / "WonderbarChoices.json", queue, background, clock);
    // The same transfer as the default fetch, pointed at the loopback server.
    auto fetch = [&](const Url& url, AssetTransfer::Completion completion) {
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
    while (!listed() && queue.runNext()) {
    }
    EXPECT_TRUE(listed());
    EXPECT_EQ(hits.load(), 1);
    EXPECT_FALSE(engine.remoteLoading.get());
}

}  // namespace
}  // namespace mirl
