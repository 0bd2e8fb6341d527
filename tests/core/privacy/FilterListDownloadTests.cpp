/*
 * Runs the blocker's list update against a real loopback HTTPS server, with fakes for the rule
 * store, the defaults and the main queue. The blocker takes its host from the defaults, downloads
 * on a worker and reports through the queue, which the test must run for an answer to arrive. One
 * test changes the server's answer from update to update and checks that a refused list leaves the
 * earlier one in force. The other destroys the blocker while its request is held at the server.
 */
#include <gtest/gtest.h>

#include <atomic>

#include "core/base/UrlValue.h"
#include "core/privacy/ContentBlocker.h"
#include "support/FakeContentRuleStore.h"
#include "support/HeldAnswers.h"
#include "support/HttpsLoopbackServer.h"
#include "support/MemoryUserDefaults.h"
#include "support/TempDir.h"
#include "support/WaitingMainQueue.h"

using namespace mirl;

namespace {

// A filter list of `count` block rules, padded with a comment to exactly `size` bytes when given.
std::string filterList(std::size_t count, std::size_t size = 0) {
    std::string text = "! Title: AdGuard DNS filter\n";
    for (std::size_t i = 0; i < count; ++i) text += "||ads" + std::to_string(i) + ".example.com^\n";
    // The comment adds its '!', the padding and a line feed, hence the 2 taken off. A size too
    // small to hold at least one padding character is ignored, and the list keeps its natural
    // length.
    if (size > text.size() + 2) text += "!" + std::string(size - text.size() - 2, 'x') + "\n";
    return text;
}

}  // namespace

// The update over real HTTPS on loopback, through the program's size-limited transfer.
TEST(FilterListDownload, TheUpdateChecksTheAnswerBeforeUsingIt) {
    test::HttpsLoopbackServer server;
    std::string body;
    int status = 200;
    std::atomic<int> requests{0};
    std::string path;
    // The handler runs on the server's side and reads status and body by reference; the test sets
    // both before it starts an update, then waits for the answer.
    server.server.Get(R"(/.*)", [&](const httplib::Request& request, httplib::Response& response) {
        ++requests;
        path = request.path;
        response.status = status;
        response.set_content(body, "text/plain");
    });
    server.start();

    test::WaitingMainQueue queue;
    test::FakeContentRuleStore store;
    test::MemoryUserDefaults defaults;
    test::TempDir folder;
    defaults.setString("mirl.blocker.filterHost", server.host());
    ContentBlocker::Services services;
    // The services are passed by address, so they are declared before the blocker and outlive it.
    services.mainQueue = &queue;
    services.store = &store;
    services.defaults = &defaults;
    services.builtInList = [] { return std::optional<std::string>("shipped.example.com\n"); };
    services.savedListFile = folder / "mirl.blocker.domains.v2.json";
    ContentBlocker blocker(std::move(services));

    const std::string prefix = "Couldn’t update filters. The previous list is still active. ";
    struct Case {
        int status;
        std::string body;
        std::optional<std::string> error;
        std::size_t count;
    };
    // The rows build on each other: the count is that of the last accepted list, 1001 at first and
    // 1003 from the sixth row on. Each refused list has a different size from the one in force, so
    // using it by mistake would show. The limits are met from both sides: 1001 domains pass and
    // 1000 do not, 11,999,999 bytes pass and 12,000,000 do not. Bytes that are not UTF-8 spoil a
    // whole list, even inside a comment.
    const Case cases[] = {
        {200, filterList(1001), std::nullopt, 1001},
        {304, filterList(1002), prefix + "bad server response", 1001},
        {206, filterList(1002), prefix + "bad server response", 1001},
        {500, filterList(1002), prefix + "bad server response", 1001},
        {200, filterList(1003, 12'000'000), prefix + "bad server response", 1001},
        {200, filterList(1003, 11'999'999), std::nullopt, 1003},
        {200, filterList(1004) + "! \xff\xfe\n", prefix + "bad server response", 1003},
        {200, filterList(1000), prefix + "cannot parse response", 1003},
    };
    for (const auto& c : cases) {
        status = c.status;
        body = c.body;
        bool done = false;
        blocker.update([&] { done = true; });
        ASSERT_TRUE(queue.runUntil([&] { return done; })) << c.status << " " << c.body.size();
        EXPECT_EQ(blocker.error.get(), c.error) << c.status << " " << c.body.size();
        EXPECT_EQ(blocker.domainCount.get(), c.count) << c.status << " " << c.body.size();
        EXPECT_FALSE(blocker.updating.get());
    }
    // One request for each update means that a refused answer is not asked for again.
    EXPECT_EQ(requests.load(), static_cast<int>(std::size(cases)));
    EXPECT_EQ(path, "/AdGuardSDNSFilter/Filters/filter.txt");
    // The file also keeps the last accepted list, untouched by the two refused ones after it.
    EXPECT_EQ(readSavedBlockerDomains(folder / "mirl.blocker.domains.v2.json")->size(), 1003u);

    // Nothing listens: the transport's own error.
    defaults.setString("mirl.blocker.filterHost", "127.0.0.1:1");
    bool done = false;
    blocker.update([&] { done = true; });
    ASSERT_TRUE(queue.runUntil([&] { return done; }));
    EXPECT_EQ(blocker.error.get(), std::optional<std::string>(prefix + "Could not connect to the server."));
    EXPECT_EQ(blocker.domainCount.get(), 1003u);
}

// A blocker that goes while its list is at the server takes the answer with it: nothing is posted
// to its queue afterwards.
TEST(FilterListDownload, AListAnsweredAfterTheBlockerWentIsNeverHeard) {
    test::HttpsLoopbackServer server;
    test::HeldAnswers held;
    // The handler stops in hold() until the test releases it, which keeps the answer open for as
    // long as the test needs.
    server.server.Get(R"(/.*)", [hold = held.holder()](const httplib::Request&, httplib::Response& response) {
        hold();
        response.set_content(filterList(1001), "text/plain");
    });
    server.start();
    auto queue = std::make_unique<test::WaitingMainQueue>();
    test::FakeContentRuleStore store;
    test::MemoryUserDefaults defaults;
    test::TempDir folder;
    defaults.setString("mirl.blocker.filterHost", server.host());
    ContentBlocker::Services services;
    services.mainQueue = queue.get();
    services.store = &store;
    services.defaults = &defaults;
    services.builtInList = [] { return std::optional<std::string>("shipped.example.com\n"); };
    services.savedListFile = folder / "mirl.blocker.domains.v2.json";
    auto blocker = std::make_unique<ContentBlocker>(std::move(services));
    bool done = false;
    blocker->update([&] { done = true; });
    // Without this wait the blocker could be gone before its request had reached the server, and
    // no late answer would be tested.
    held.waitFor(1);
    blocker.reset();
    EXPECT_EQ(queue->pending(), 0u);
    held.release();
    // The worker carries on with other downloads.
    test::WaitingMainQueue other;
    bool answered = false;
    // This download has its own queue, so its answer cannot be mistaken for something posted to
    // the blocker's. It meets the same handler, whose hold is released by now.
    data(*Url::parse(server.url("/again")), 100'000, 8, false, other, [&](AssetResult) { answered = true; });
    EXPECT_TRUE(other.runUntil([&] { return answered; }));
    EXPECT_FALSE(done);
    // The late answer, which came before the other one, was never posted.
    EXPECT_EQ(queue->pending(), 0u);
}
