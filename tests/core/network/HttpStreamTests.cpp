#include <gtest/gtest.h>

#include <condition_variable>
#include <future>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "core/network/AssetTransfer.h"
#include "core/network/HttpStream.h"
#include "support/ChildProcesses.h"
#include "support/LoopbackServer.h"
#include "support/WaitingMainQueue.h"

namespace mirl {
namespace {

// What a stream told, in order: "head 200 text/event-stream", "body …", "end" or "end: text".
struct Heard {
    std::vector<std::string> events;
    std::string body;
    bool ended = false;

    HttpStream::Events events_() {
        return {[this](const HttpStreamHead& head) {
                    events.push_back("head " + std::to_string(head.status) + " " + head.contentType());
                },
                [this](std::string_view bytes) {
                    if (events.empty() || events.back() != "body") events.push_back("body");
                    body.append(bytes);
                },
                [this](std::exception_ptr error) {
                    std::string text = "end";
                    try {
                        if (error) std::rethrow_exception(error);
                    } catch (const std::exception& e) {
                        text += std::string(": ") + e.what();
                    }
                    events.push_back(text);
                    ended = true;
                }};
    }
};

// Where and when the last copy of a caller's events went: a witness captured only by them
// records it in its destructor.
struct Release {
    std::mutex lock;
    std::condition_variable released;
    std::optional<std::thread::id> thread;
    bool inEvent = false;
    bool duringEvent = false;

    void setInEvent(bool value) {
        std::lock_guard guard(lock);
        inEvent = value;
    }
    bool waitForRelease() {
        std::unique_lock guard(lock);
        return released.wait_for(guard, std::chrono::seconds(30), [&] { return thread.has_value(); });
    }
};

struct Witness {
    explicit Witness(std::shared_ptr<Release> release) : release(std::move(release)) {}
    ~Witness() {
        std::lock_guard guard(release->lock);
        release->thread = std::this_thread::get_id();
        release->duringEvent = release->inEvent;
        release->released.notify_all();
    }
    std::shared_ptr<Release> release;
};

class HttpStreamTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The head goes out before the first byte of the body, which waits for the test.
        server.server.Post("/events", [this](const httplib::Request& request, httplib::Response& response) {
            received = request.body;
            authorization = request.get_header_value("Authorization");
            response.set_chunked_content_provider("text/event-stream",
                                                  [this](std::size_t, httplib::DataSink& sink) {
                                                      bodyAllowed.wait();
                                                      sink.write("data: one\n\n", 11);
                                                      sink.write("data: two\n\n", 11);
                                                      sink.done();
                                                      return true;
                                                  });
        });
        server.server.Get("/moved", [](const httplib::Request&, httplib::Response& response) {
            response.set_redirect("/elsewhere");
        });
        server.start();
    }
    void TearDown() override {
        if (!allowed) allowBody.set_value();
    }

    void letBodyCome() {
        allowed = true;
        allowBody.set_value();
    }

    test::WaitingMainQueue queue;
    std::promise<void> allowBody;
    std::shared_future<void> bodyAllowed = allowBody.get_future().share();
    bool allowed = false;
    std::string received, authorization;
    // Last, so it stops, and its handler's thread ends, before the promise the handler waits on
    // and the fields it fills go.
    test::LoopbackServer server;
};

TEST_F(HttpStreamTest, TheHeadComesBeforeTheBodyAndTheEndLast) {
    Heard heard;
    HttpStreamRequest request;
    request.url = *Url::parse(server.url("/events"));
    request.method = "POST";
    request.headers = {"Authorization: Bearer token", "Content-Type: application/json"};
    request.body = R"({"question":"why"})";
    auto stream = HttpStream::start(queue, request, heard.events_());
    // The head is told while the server still holds the body back.
    ASSERT_TRUE(queue.runUntil([&] { return !heard.events.empty(); }));
    EXPECT_EQ(heard.events, std::vector<std::string>{"head 200 text/event-stream"});
    letBodyCome();
    ASSERT_TRUE(queue.runUntil([&] { return heard.ended; }));
    EXPECT_EQ(heard.events, (std::vector<std::string>{"head 200 text/event-stream", "body", "end"}));
    EXPECT_EQ(heard.body, "data: one\n\ndata: two\n\n");
    EXPECT_EQ(received, request.body);
    EXPECT_EQ(authorization, "Bearer token");
}

TEST_F(HttpStreamTest, AProcessStartedDuringAStreamHoldsNoneOfTheProgramsSockets) {
    Heard heard;
    HttpStreamRequest request;
    request.url = *Url::parse(server.url("/events"));
    request.method = "POST";
    auto stream = HttpStream::start(queue, request, heard.events_());
    ASSERT_TRUE(queue.runUntil([&] { return !heard.events.empty(); }));
    // The connection is open and the worker waits on it: a child started now (as the engine
    // starts its web processes) inherits whatever isn't closed on exec.
    test::InheritingChild child;
    ASSERT_GT(child.pid(), 0);
    EXPECT_EQ(test::sharedSockets(child.pid(), {server.port()}), std::set<std::string>{});
    letBodyCome();
    ASSERT_TRUE(queue.runUntil([&] { return heard.ended; }));
}

TEST_F(HttpStreamTest, ARedirectIsTheAnswerAndNotFollowed) {
    Heard heard;
    HttpStreamRequest request;
    request.url = *Url::parse(server.url("/moved"));
    auto stream = HttpStream::start(queue, request, heard.events_());
    ASSERT_TRUE(queue.runUntil([&] { return heard.ended; }));
    ASSERT_FALSE(heard.events.empty());
    EXPECT_EQ(heard.events.front().substr(0, 8), "head 302");
    EXPECT_EQ(heard.events.back(), "end");
}

// Schemes are case-insensitive: an address written "HTTP://" is streamed as any http address.
TEST_F(HttpStreamTest, ASchemeInAnyLetterCaseStreams) {
    letBodyCome();
    for (const char* scheme : {"HTTP", "Http", "hTtP"}) {
        Heard heard;
        HttpStreamRequest request;
        const auto address = server.url("/events");
        request.url = *Url::parse(scheme + address.substr(4));
        request.method = "POST";
        auto stream = HttpStream::start(queue, request, heard.events_());
        ASSERT_TRUE(queue.runUntil([&] { return heard.ended; })) << scheme;
        EXPECT_EQ(heard.events, (std::vector<std::string>{"head 200 text/event-stream", "body", "end"}))
            << scheme;
        EXPECT_EQ(heard.body, "data: one\n\ndata: two\n\n") << scheme;
    }
}

TEST_F(HttpStreamTest, AnAddressOtherThanHttpEndsAsUnsupportedWithoutAHead) {
    for (const char* address : {"ftp://127.0.0.1/file", "file:///etc/passwd"}) {
        Heard heard;
        HttpStreamRequest request;
        request.url = *Url::parse(address);
        auto stream = HttpStream::start(queue, request, heard.events_());
        ASSERT_TRUE(queue.runUntil([&] { return heard.ended; })) << address;
        EXPECT_EQ(heard.events, std::vector<std::string>{"end: unsupported URL"}) << address;
    }
}

TEST_F(HttpStreamTest, NothingIsHeardAfterCancelling) {
    Heard heard;
    HttpStreamRequest request;
    request.url = *Url::parse(server.url("/events"));
    request.method = "POST";
    auto stream = HttpStream::start(queue, request, heard.events_());
    ASSERT_TRUE(queue.runUntil([&] { return !heard.events.empty(); }));
    stream->cancel();
    letBodyCome();
    // Whatever was already on its way runs and says nothing.
    while (queue.pending()) queue.runNext();
    EXPECT_EQ(heard.events, std::vector<std::string>{"head 200 text/event-stream"});
    EXPECT_FALSE(heard.ended);
}

// The curl worker holds a running transfer too, and may be the last to let it go; the caller's
// events (and what they hold) must not go with it on the worker's thread.
TEST_F(HttpStreamTest, CancellingLetsGoOfTheEventsOnTheMainThread) {
    auto release = std::make_shared<Release>();
    bool headHeard = false;
    HttpStream::Events events;
    events.head = [&headHeard, witness = std::make_shared<Witness>(release)](const HttpStreamHead&) {
        headHeard = true;
    };
    HttpStreamRequest request;
    request.url = *Url::parse(server.url("/events"));
    request.method = "POST";
    auto stream = HttpStream::start(queue, request, std::move(events));
    ASSERT_TRUE(queue.runUntil([&] { return headHeard; }));
    // The body is held back, so the worker still has the transfer: the caller's handle is not
    // the last, as when its owner goes while the reply is on its way.
    HttpStream* running = stream.get();
    stream.reset();
    running->cancel();
    letBodyCome();
    ASSERT_TRUE(release->waitForRelease());
    EXPECT_EQ(*release->thread, std::this_thread::get_id());
}

TEST_F(HttpStreamTest, AnEventThatCancelsKeepsWhatItHoldsUntilItReturns) {
    auto release = std::make_shared<Release>();
    std::shared_ptr<HttpStream> stream;
    bool cancelled = false;
    HttpStream::Events events;
    events.body = [&stream, &cancelled, witness = std::make_shared<Witness>(release)](std::string_view) {
        if (cancelled) return;
        witness->release->setInEvent(true);
        stream->cancel();
        cancelled = true;
        witness->release->setInEvent(false);
    };
    HttpStreamRequest request;
    request.url = *Url::parse(server.url("/events"));
    request.method = "POST";
    stream = HttpStream::start(queue, request, std::move(events));
    letBodyCome();
    ASSERT_TRUE(queue.runUntil([&] { return cancelled; }));
    ASSERT_TRUE(release->waitForRelease());
    EXPECT_FALSE(release->duringEvent);
    EXPECT_EQ(*release->thread, std::this_thread::get_id());
}

// A stream of small pieces reaches the main thread in few hand-offs: body bytes that come
// within the hand-off interval of the last that went wait for it to pass, or for the end.
class HttpStreamHandOffTest : public ::testing::Test {
protected:
    void SetUp() override {
        server.server.Get("/pieces", [this](const httplib::Request&, httplib::Response& response) {
            response.set_chunked_content_provider(
                "text/event-stream", [this](std::size_t, httplib::DataSink& sink) {
                    sink.write("data: one\n\n", 11);
                    firstHeard.wait();
                    for (int i = 0; i < 20; ++i) {
                        const std::string piece = "data: " + std::to_string(i) + "\n\n";
                        sink.write(piece.data(), piece.size());
                    }
                    lastHeard.wait();
                    sink.done();
                    return true;
                });
        });
        server.start();
    }
    void TearDown() override {
        for (auto* promise : {&hearFirst, &hearLast})
            if (!promise->second) promise->first.set_value();
    }
    static void let(std::pair<std::promise<void>, bool>& step) {
        step.second = true;
        step.first.set_value();
    }

    HttpStreamRequest request(std::chrono::milliseconds interval) {
        HttpStreamRequest made;
        made.url = *Url::parse(server.url("/pieces"));
        made.handOffInterval = interval;
        return made;
    }
    HttpStream::Events events() {
        return {{},
                [this](std::string_view bytes) { bodies.emplace_back(bytes); },
                [this](std::exception_ptr) { ended = true; }};
    }
    std::string rest() const {
        std::string text;
        for (int i = 0; i < 20; ++i) text += "data: " + std::to_string(i) + "\n\n";
        return text;
    }

    test::WaitingMainQueue queue;
    std::pair<std::promise<void>, bool> hearFirst, hearLast;
    std::shared_future<void> firstHeard = hearFirst.first.get_future().share();
    std::shared_future<void> lastHeard = hearLast.first.get_future().share();
    std::vector<std::string> bodies;
    bool ended = false;
    // Last, so its handler's thread ends before the promises the handler waits on go.
    test::LoopbackServer server;
};

TEST_F(HttpStreamHandOffTest, TheFirstBytesGoAtOnceAndThoseSoonAfterWaitForTheEnd) {
    auto stream = HttpStream::start(queue, request(std::chrono::hours(1)), events());
    ASSERT_TRUE(queue.runUntil([&] { return !bodies.empty(); }));
    EXPECT_EQ(bodies, std::vector<std::string>{"data: one\n\n"});
    let(hearFirst);
    let(hearLast);
    ASSERT_TRUE(queue.runUntil([&] { return ended; }));
    EXPECT_EQ(bodies, (std::vector<std::string>{"data: one\n\n", rest()}));
}

TEST_F(HttpStreamHandOffTest, HeldBytesGoOnceTheIntervalHasPassedWithoutTheEnd) {
    auto stream = HttpStream::start(queue, request(std::chrono::milliseconds(30)), events());
    ASSERT_TRUE(queue.runUntil([&] { return !bodies.empty(); }));
    let(hearFirst);
    std::string heard;
    ASSERT_TRUE(queue.runUntil([&] {
        heard.clear();
        for (const auto& body : bodies) heard += body;
        return heard.size() == std::string("data: one\n\n").size() + rest().size();
    }));
    EXPECT_FALSE(ended);
    EXPECT_EQ(heard, "data: one\n\n" + rest());
    let(hearLast);
    ASSERT_TRUE(queue.runUntil([&] { return ended; }));
}

}  // namespace
}  // namespace mirl
