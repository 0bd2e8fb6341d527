#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <deque>
#include <mutex>

#include "SuggestionFixtures.h"
#include "support/LoopbackServer.h"

namespace mirl {
namespace {

using test::LoopbackServer;

// A main queue that the test drains by waiting for what transfer threads post; delays are
// not honoured, which only shortens the wait before a request.
class WaitingQueue final : public MainQueue {
public:
    TaskID post(std::function<void()> task) override {
        std::lock_guard guard(mutex_);
        tasks_.push_back(std::move(task));
        posted_.notify_all();
        return ++lastID_;
    }
    TaskID postAfter(std::chrono::nanoseconds, std::function<void()> task) override {
        return post(std::move(task));
    }
    void cancel(TaskID) override {}
    // Runs the next task; false when none arrives within a generous bound.
    bool runNext() {
        std::function<void()> task;
        {
            std::unique_lock guard(mutex_);
            if (!posted_.wait_for(guard, std::chrono::seconds(30), [&] { return !tasks_.empty(); }))
                return false;
            task = std::move(tasks_.front());
            tasks_.pop_front();
        }
        task();
        return true;
    }

private:
    std::mutex mutex_;
    std::condition_variable posted_;
    std::deque<std::function<void()>> tasks_;
    TaskID lastID_ = 0;
};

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
