/*
 * Exercises asset downloads end to end against a loopback HTTP server, and the rules behind them
 * directly on transfer objects without a request. A download started through data() posts its
 * result to a waiting queue, and the completion runs when the test takes that task with runNext(),
 * so the test decides when an answer is heard. Handlers of the slow route share one gate, which
 * lets a test cancel, drop or count transfers while their requests are held at the server. The
 * remaining tests check that worker tasks share one thread, and step through redirect, size and
 * status decisions by calling the transfer's methods in order.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <deque>
#include <future>
#include <map>
#include <mutex>
#include <numeric>
#include <set>
#include <thread>
#include <vector>

#include "core/base/UrlValue.h"
#include "core/network/AssetTransfer.h"
#include "core/network/CurlWorker.h"
#include "support/LoopbackServer.h"
#include "support/WaitingMainQueue.h"

namespace mirl {
namespace {

using test::LoopbackServer;

using WaitingQueue = test::WaitingMainQueue;

// Fixture with the routes and the gate used by the transfer tests. A test that opens the gate
// itself must set `released` first, because TearDown opens it otherwise and a promise can be
// fulfilled only once.
class AssetTransferTest : public ::testing::Test {
protected:
    void SetUp() override {
        server.server.Get("/body", [](const httplib::Request&, httplib::Response& res) {
            res.set_content("hello", "text/plain");
        });
        server.server.Get("/empty", [](const httplib::Request&, httplib::Response& res) {
            res.set_content("", "text/plain");
        });
        server.server.Get(R"(/status/(\d+))", [](const httplib::Request& req, httplib::Response& res) {
            res.status = std::stoi(req.matches[1]);
            // A 204 answer carries no body by definition, so content is set for the other statuses
            // only.
            if (res.status != 204) res.set_content("no", "text/plain");
        });
        // Ten bytes without a declared length.
        server.server.Get("/chunked", [](const httplib::Request&, httplib::Response& res) {
            // With no length declared, a limit can only be enforced as bytes arrive: under a limit
            // of 9 the first write (5 bytes) fits and the second (10 in total) goes over.
            res.set_chunked_content_provider("text/plain", [](std::size_t, httplib::DataSink& sink) {
                sink.write("01234", 5);
                sink.write("56789", 5);
                sink.done();
                return true;
            });
        });
        // /hop/N redirects N more times, then answers.
        server.server.Get(R"(/hop/(\d+))", [](const httplib::Request& req, httplib::Response& res) {
            int left = std::stoi(req.matches[1]);
            // /hop/5 answers with five redirects (to 4, 3, 2, 1 and 0) before the body, so the
            // number in the path is the number of redirects a client must follow.
            if (left == 0) return res.set_content("arrived", "text/plain");
            res.set_redirect("/hop/" + std::to_string(left - 1));
        });
        server.server.Get("/slow", [this](const httplib::Request&, httplib::Response& res) {
            // Counted before the wait, so a test that sees the count rise knows the request has
            // reached the server and is being held there.
            ++slowRequests;
            release.wait();
            res.set_content("late", "text/plain");
        });
        // Started after the routes are registered, so no request can arrive before its handler
        // exists.
        server.start();
    }
    void TearDown() override {
        // Opens the gate for tests that never did. A handler still blocked in `release.wait()`
        // would otherwise keep the server from joining its threads when the fixture is destroyed.
        if (!released) releaser.set_value();
    }

    // Downloads through data() and waits for its one completion.
    AssetResult fetch(const std::string& url, std::int64_t limit = 1000, bool allowHTTP = true) {
        std::optional<AssetResult> result;
        auto parsed = Url::parse(url);
        EXPECT_TRUE(parsed) << url;
        // The completion writes to a local by reference, which works because runNext() runs it
        // here, before fetch returns.
        data(*parsed, limit, 8, allowHTTP, queue, [&](AssetResult r) { result = std::move(r); });
        EXPECT_TRUE(queue.runNext());
        EXPECT_TRUE(result);
        return result.value_or(AssetResult::success("no completion"));
    }

    // Returns the error held by a result if it is of type Error, and null if the result is a
    // success or holds another kind of error. The pointer refers to a copy kept per thread and per
    // Error type, so it stays valid after a temporary result is gone, but the next matching call
    // with the same type overwrites it.
    template <class Error>
    static const Error* errorOf(const AssetResult& result) {
        try {
            result.value();
        } catch (const Error& error) {
            static thread_local std::optional<Error> kept;
            kept.emplace(error);
            return &*kept;
        } catch (...) {
        }
        return nullptr;
    }

    WaitingQueue queue;
    std::promise<void> releaser;
    // Shared, so that several handlers can wait on the one promise. It must be declared after
    // `releaser`, since members are initialised in declaration order and this one takes its future
    // from it.
    std::shared_future<void> release = releaser.get_future().share();
    bool released = false;
    // Atomic because the server's handler threads increment it while the test thread polls it.
    std::atomic<int> slowRequests{0};
    // Last, so it goes first: its handlers may still be leaving `release.wait()` when the test
    // ends, and the server joins them before the promise goes.
    LoopbackServer server;
};

TEST_F(AssetTransferTest, DeliversTheBodyOfA200Answer) {
    EXPECT_EQ(fetch(server.url("/body")).value(), "hello");
    EXPECT_EQ(fetch(server.url("/empty")).value(), "");
    EXPECT_EQ(fetch(server.url("/chunked")).value(), "0123456789");
}

TEST_F(AssetTransferTest, EnforcesTheByteLimitDeclaredOrReceived) {
    EXPECT_EQ(fetch(server.url("/body"), 5).value(), "hello");  // declared, exactly the limit
    EXPECT_TRUE(errorOf<FileReadTooLargeError>(fetch(server.url("/body"), 4)));
    EXPECT_EQ(fetch(server.url("/chunked"), 10).value(), "0123456789");  // undeclared, exactly the limit
    EXPECT_TRUE(errorOf<FileReadTooLargeError>(fetch(server.url("/chunked"), 9)));
    // A limit of zero is a real limit, not "unlimited": the first byte already exceeds it.
    EXPECT_TRUE(errorOf<FileReadTooLargeError>(fetch(server.url("/chunked"), 0)));
}

TEST_F(AssetTransferTest, FailsEveryStatusButExactly200) {
    struct Case {
        int status;
        std::string message;
    };
    // Only a package download speaks of a compatible package; icons, lists and forecasts don't.
    const Case cases[] = {
        {204, "127.0.0.1 returned HTTP 204. Try again after checking your connection."},
        {206, "127.0.0.1 returned HTTP 206. Try again after checking your connection."},
        {404, "127.0.0.1 returned HTTP 404. Try again after checking your connection."},
        {500, "127.0.0.1 returned HTTP 500. Try again after checking your connection."},
    };
    // 204 and 206 are in the list to show that other 2xx answers fail too, even though HTTP counts
    // them as successes.
    for (const auto& c : cases) {
        auto result = fetch(server.url("/status/" + std::to_string(c.status)));
        auto* error = errorOf<AssetHTTPError>(result);
        ASSERT_TRUE(error) << c.status;
        EXPECT_EQ(error->status(), c.status);
        EXPECT_EQ(error->host(), "127.0.0.1");
        EXPECT_STREQ(error->what(), c.message.c_str());
    }
}

TEST_F(AssetTransferTest, OnlyAPackageDownloadMissesACompatiblePackage) {
    struct Case {
        int status;
        const char* message;
    };
    const Case cases[] = {
        {204, "127.0.0.1 did not provide a compatible package (HTTP 204)."},
        {404, "127.0.0.1 did not provide a compatible package (HTTP 404)."},
        {500, "127.0.0.1 returned HTTP 500. Try again after checking your connection."},
    };
    for (const auto& c : cases) {
        std::optional<AssetResult> result;
        // Calls data() directly because fetch() leaves the purpose at its default. With the
        // package purpose 204 and 404 get the special wording, while 500 keeps the general one.
        data(
            Url::parse(server.url("/status/" + std::to_string(c.status))).value(), 1000, 8, true, queue,
            [&](AssetResult r) { result = std::move(r); }, AssetPurpose::package);
        ASSERT_TRUE(queue.runNext());
        auto* error = errorOf<AssetHTTPError>(*result);
        ASSERT_TRUE(error) << c.status;
        EXPECT_STREQ(error->what(), c.message);
    }
}

TEST_F(AssetTransferTest, RunsManyTransfersAtOnceOnOneWorker) {
    // Three requests held at the server at the same time: none waits for another to end.
    std::vector<std::shared_ptr<AssetTransfer>> transfers;
    std::vector<std::string> bodies;
    // The returned handles are kept in `transfers` until the test ends, so the transfers stay
    // owned while the server holds them.
    for (int i = 0; i < 3; ++i)
        transfers.push_back(data(Url::parse(server.url("/slow")).value(), 1000, 8, true, queue,
                                 [&](AssetResult r) { bodies.push_back(r.value()); }));
    while (slowRequests < 3) std::this_thread::yield();
    // Set before the gate opens, so that TearDown doesn't fulfil the promise a second time, which
    // would throw std::future_error.
    released = true;
    releaser.set_value();
    for (int i = 0; i < 3; ++i) ASSERT_TRUE(queue.runNext());
    // All three bodies are the same, so the order in which the transfers finish doesn't matter.
    EXPECT_EQ(bodies, std::vector<std::string>(3, "late"));
}

TEST_F(AssetTransferTest, FollowsFiveRedirectsWithinTheOriginAndNoMore) {
    EXPECT_EQ(fetch(server.url("/hop/5")).value(), "arrived");
    // The sixth redirect is not followed, and its own 302 answer becomes the error the caller
    // sees.
    auto* error = errorOf<AssetHTTPError>(fetch(server.url("/hop/6")));
    ASSERT_TRUE(error);
    EXPECT_EQ(error->status(), 302);

    // A plain-http transfer is not redirected to another port of the same host.
    LoopbackServer other;
    // Both servers are on the loopback host and differ only in port, so the refusal comes from the
    // port alone. The target would have answered 200 if it had been followed.
    other.server.Get(
        "/", [&](const httplib::Request&, httplib::Response& res) { res.set_redirect(server.url("/body")); });
    other.start();
    error = errorOf<AssetHTTPError>(fetch(other.url("/")));
    ASSERT_TRUE(error);
    EXPECT_EQ(error->status(), 302);
}

TEST_F(AssetTransferTest, RefusesAddressesAndLimitsWithoutARequest) {
    struct Case {
        std::string url;
        std::int64_t limit;
        bool allowHTTP;
    };
    const Case cases[] = {
        {server.url("/body"), 1000, false},   // http not allowed
        {"http://example.com/", 1000, true},  // http, but not a local host
        {"ftp://127.0.0.1/", 1000, true},       {"https://user@127.0.0.1/", 1000, true},
        {"https://:pw@127.0.0.1/", 1000, true}, {"https:/no-host", 1000, true},
        {"HTTPS://127.0.0.1/", 1000, true},  // the scheme must match exactly
        {server.url("/body"), -1, true},        {server.url("/body"), 256'000'001, true},
    };
    // A refusal is delivered through the queue like any other result, which is why fetch() can be
    // used for these cases too.
    for (const auto& c : cases) {
        auto* error = errorOf<URLError>(fetch(c.url, c.limit, c.allowHTTP));
        ASSERT_TRUE(error) << c.url;
        EXPECT_EQ(error->code(), URLError::Code::unsupportedURL) << c.url;
    }
    // 256'000'000 is the largest limit accepted, one below the value refused above. Zero is the
    // smallest, and an empty body fits within it.
    EXPECT_EQ(fetch(server.url("/body"), 256'000'000).value(), "hello");
    EXPECT_EQ(fetch(server.url("/empty"), 0).value(), "");
}

TEST_F(AssetTransferTest, CancellingCompletesAtOnceAndOnlyOnce) {
    int completions = 0;
    std::optional<AssetResult> result;
    auto transfer = data(Url::parse(server.url("/slow")).value(), 1000, 8, true, queue, [&](AssetResult r) {
        ++completions;
        result = std::move(r);
    });
    while (slowRequests == 0) std::this_thread::yield();  // the request is at the server
    transfer->cancel();
    // The gate is still closed here, so this completion can only come from the cancellation and
    // not from the server's answer.
    ASSERT_TRUE(queue.runNext());
    auto* error = errorOf<URLError>(*result);
    ASSERT_TRUE(error);
    EXPECT_EQ(error->code(), URLError::Code::cancelled);

    released = true;
    releaser.set_value();
    // Cancelling a transfer that has already completed does nothing: no second task is queued and
    // the completion count stays at one.
    transfer->cancel();
    EXPECT_EQ(queue.pending(), 0u);
    EXPECT_EQ(completions, 1);
}

// An owner that goes takes its answers with it: nothing is delivered, and its queue may go at
// once while the worker carries on with the other transfers.
TEST_F(AssetTransferTest, AGroupThatGoesAbandonsItsTransfersUnheard) {
    int completions = 0;
    // A queue of its own, so that the test can destroy it while the request is still held at the
    // server.
    auto ownQueue = std::make_unique<WaitingQueue>();
    {
        AssetTransferGroup group;
        group.add(data(Url::parse(server.url("/slow")).value(), 1000, 8, true, *ownQueue,
                       [&](AssetResult) { ++completions; }));
        while (slowRequests == 0) std::this_thread::yield();  // the request is at the server
    }
    EXPECT_EQ(ownQueue->pending(), 0u);
    // Must come after the group's scope has closed. From then on, an attempt to deliver the late
    // answer would reach a destroyed queue.
    ownQueue.reset();
    released = true;
    releaser.set_value();
    // Uses the fixture's queue to show that the worker still serves new transfers after one was
    // abandoned.
    EXPECT_EQ(fetch(server.url("/body")).value(), "hello");
    EXPECT_EQ(completions, 0);
}

// An answer that reached the queue before its owner went is not heard either.
TEST_F(AssetTransferTest, AGroupThatGoesDropsAnAnswerAlreadyWaitingOnTheQueue) {
    int completions = 0;
    {
        AssetTransferGroup group;
        group.add(data(Url::parse(server.url("/body")).value(), 1000, 8, true, queue,
                       [&](AssetResult) { ++completions; }));
        // The unsupported scheme is refused without a request, so both a server's answer and an
        // immediate refusal are waiting when the group goes.
        group.add(data(Url::parse("ftp://127.0.0.1/").value(), 1000, 8, true, queue,
                       [&](AssetResult) { ++completions; }));
        while (queue.pending() < 2) std::this_thread::yield();
    }
    // The two tasks are still on the queue and still run, but neither calls its completion. They
    // must be taken off before the fetch below, which would otherwise run one of them instead of
    // its own.
    EXPECT_TRUE(queue.runNext());
    EXPECT_TRUE(queue.runNext());
    EXPECT_EQ(completions, 0);
    EXPECT_EQ(fetch(server.url("/body")).value(), "hello");
}

TEST_F(AssetTransferTest, CancelledBeforeStartNeverSendsARequest) {
    auto transfer = std::make_shared<AssetTransfer>(queue, 1000, true, Url::parse(server.url("/slow")), true);
    transfer->cancel();
    std::optional<AssetResult> result;
    // start() returns false because no request is begun, yet the completion still arrives through
    // the queue with the cancellation error.
    EXPECT_FALSE(transfer->start(8, [&](AssetResult r) { result = std::move(r); }));
    ASSERT_TRUE(queue.runNext());
    auto* error = errorOf<URLError>(*result);
    ASSERT_TRUE(error);
    EXPECT_EQ(error->code(), URLError::Code::cancelled);
    EXPECT_EQ(slowRequests, 0);
}

// The first request of a run loads curl on the worker, not on the thread that asks: tasks from
// several threads run there, one at a time, each thread's in the order it asked.
TEST(CurlWorkerTasks, RunOnTheWorkerThreadInTheOrderAsked) {
    constexpr int perThread = 50;
    std::mutex lock;
    std::set<std::thread::id> ranOn;
    std::map<int, std::vector<int>> order;
    std::atomic<int> done{0};
    std::promise<void> all;
    // Run by three threads at once, the test's own included. `asker` and `i` are captured by value
    // because they change or go before the task runs; the rest is shared by reference.
    auto ask = [&](int asker) {
        for (int i = 0; i < perThread; ++i)
            CurlWorker::runOnWorker([&, asker, i] {
                {
                    std::lock_guard guard(lock);
                    ranOn.insert(std::this_thread::get_id());
                    order[asker].push_back(i);
                }
                // The increment is atomic, so exactly one task sees the total of 150 and fulfils
                // the promise. It comes after the guarded block, so by then each task has recorded
                // its entry.
                if (++done == 3 * perThread) all.set_value();
            });
    };
    std::thread first(ask, 1), second(ask, 2);
    ask(0);
    first.join();
    second.join();
    ASSERT_EQ(all.get_future().wait_for(std::chrono::seconds(20)), std::future_status::ready);
    std::lock_guard guard(lock);
    ASSERT_EQ(ranOn.size(), 1u);
    // Differs from the test's thread, which also asked for tasks: asking never ran them in place.
    EXPECT_NE(*ranOn.begin(), std::this_thread::get_id());
    std::vector<int> expected(perThread);
    std::iota(expected.begin(), expected.end(), 0);
    // Compares each asker's sequence with 0 to 49 separately. How the three sequences interleave
    // is left open.
    for (int asker = 0; asker < 3; ++asker) EXPECT_EQ(order[asker], expected) << asker;
}

TEST(AssetTransferRules, RedirectRule) {
    WaitingQueue queue;
    struct Case {
        const char* original;
        bool allowHTTP;
        bool allowsRedirects;
        std::optional<std::string> target;
        bool follows;
    };
    const Case cases[] = {
        {"https://a.example/", false, true, "https://b.example/x", true},
        {"https://a.example/", true, true, "http://a.example/x", false},  // never down to http
        {"https://a.example/", false, true, "https://u@b.example/", false},
        {"https://a.example/", false, true, "https://:p@b.example/", false},
        {"https://a.example/", false, true, "https:/path", false},
        {"https://a.example/", false, true, std::nullopt, false},
        {"https://a.example/", false, false, "https://a.example/x", false},
        {"http://localhost:8080/", true, true, "http://LOCALHOST:8080/y", true},
        {"http://localhost:8080/", true, true, "http://localhost:8081/", false},
        {"http://localhost/", true, true, "http://localhost:80/y", true},
        {"http://localhost/", true, true, "https://localhost/", false},
        {"http://localhost/", false, true, "http://localhost/y", false},
        {"http://192.168.0.2/", true, true, "http://192.168.0.3/", false},
    };
    for (const auto& c : cases) {
        // A fresh transfer for each case, because the redirect count builds up over a transfer's
        // life and would affect later cases.
        AssetTransfer transfer(queue, 10, c.allowHTTP, Url::parse(c.original), c.allowsRedirects);
        // An empty optional stands for a redirect without a usable target, which is refused.
        auto target = c.target ? Url::parse(*c.target) : std::nullopt;
        EXPECT_EQ(transfer.redirectRequest(target), c.follows)
            << c.original << " → " << c.target.value_or("none");
        // The count goes up for refused redirects as well as followed ones.
        EXPECT_EQ(transfer.redirects(), 1);
    }

    AssetTransfer transfer(queue, 10, false, Url::parse("https://a.example/"), true);
    // The target is the original address itself, so when the sixth call is refused, the count is
    // the only possible reason.
    for (int i = 1; i <= 5; ++i) EXPECT_TRUE(transfer.redirectRequest(Url::parse("https://a.example/")));
    EXPECT_FALSE(transfer.redirectRequest(Url::parse("https://a.example/")));
}

TEST(AssetTransferRules, ReservesAtMostOneMegabyteWhateverTheDeclaredLength) {
    WaitingQueue queue;
    AssetTransfer transfer(queue, 256'000'000, false, Url::parse("https://a.example/"), true);
    AssetTransfer::Response response;
    response.status = 200;
    // Within the transfer's limit, so it is accepted, but far above what may be reserved up front:
    // a declared length alone doesn't commit that much memory.
    response.declaredLength = 200'000'000;
    EXPECT_TRUE(transfer.accept(response));
    // The 64 extra bytes allow for a container that rounds its capacity up a little.
    EXPECT_LE(transfer.reservedCapacity(), AssetTransfer::largestReservation + 64);
    std::string run(600'000, 'x');
    transfer.append(run);
    transfer.append(run);  // grows past the reservation as the bytes arrive
    EXPECT_FALSE(transfer.isFinished());
    EXPECT_EQ(transfer.takeBody().size(), 1'200'000u);
}

TEST(AssetTransferRules, ResponseCheckNamesTheServerWhenThereIsNoHost) {
    WaitingQueue queue;
    auto transfer = std::make_shared<AssetTransfer>(queue, 10, false, Url::parse("https://a.example/"), true);
    std::optional<AssetResult> result;
    // Attach a completion without a request: a finished transfer answers at once.
    AssetTransfer::Response response;
    response.status = 503;
    // The refused response finishes the transfer with an error, which is kept until start()
    // supplies a completion to give it to. The response has no host set, so the message says
    // "server".
    EXPECT_FALSE(transfer->accept(response));
    EXPECT_FALSE(transfer->start(8, [&](AssetResult r) { result = std::move(r); }));
    ASSERT_TRUE(queue.runNext());
    try {
        result->value();
        FAIL();
    } catch (const AssetHTTPError& error) {
        EXPECT_STREQ(error.what(), "server returned HTTP 503. Try again after checking your connection.");
    }

    AssetTransfer sized(queue, 10, false, Url::parse("https://a.example/"), true);
    response.status = 200;
    response.declaredLength = 11;
    // One byte over the limit of 10 by declaration alone, so the transfer finishes before any body
    // is appended.
    EXPECT_FALSE(sized.accept(response));
    EXPECT_TRUE(sized.isFinished());
    AssetTransfer exact(queue, 10, false, Url::parse("https://a.example/"), true);
    // The status is still 200 from above; only the length changes, to exactly the limit.
    response.declaredLength = 10;
    EXPECT_TRUE(exact.accept(response));
    EXPECT_GE(exact.reservedCapacity(), 10u);
    exact.append("0123456789");
    EXPECT_FALSE(exact.isFinished());
    // The declared length doesn't replace counting: the eleventh byte exceeds the limit and
    // finishes the transfer, although the response had been accepted.
    exact.append("x");
    EXPECT_TRUE(exact.isFinished());
}

}  // namespace
}  // namespace mirl
