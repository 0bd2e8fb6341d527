#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/sites/FaviconRequestQueue.h"

namespace mirl {
namespace {

// Records which callers got a slot and which were sent away, in order.
struct Callers {
    FaviconRequestQueue queue;
    std::vector<std::string> events;

    std::optional<Uuid> ask(const std::string& name) {
        return queue.acquire([this, name] { events.push_back(name + " runs"); },
                             [this, name] { events.push_back(name + " cancelled"); });
    }
};

TEST(FaviconRequestQueue, ThreeRunAtOnceAndTheRestWaitInTurn) {
    Callers c;
    EXPECT_FALSE(c.ask("a"));
    EXPECT_FALSE(c.ask("b"));
    EXPECT_FALSE(c.ask("c"));
    auto d = c.ask("d");
    auto e = c.ask("e");
    ASSERT_TRUE(d && e);
    EXPECT_EQ(c.queue.active(), 3);
    EXPECT_EQ(c.queue.waitingCount(), 2u);
    EXPECT_EQ(c.events, (std::vector<std::string>{"a runs", "b runs", "c runs"}));

    // A slot given back passes to the oldest waiter; the count of slots in use stays.
    c.queue.release();
    EXPECT_EQ(c.events.back(), "d runs");
    EXPECT_EQ(c.queue.active(), 3);
    c.queue.release();
    EXPECT_EQ(c.events.back(), "e runs");
    EXPECT_EQ(c.queue.waitingCount(), 0u);

    // With nobody waiting, a release frees a slot.
    c.queue.release();
    EXPECT_EQ(c.queue.active(), 2);
}

TEST(FaviconRequestQueue, ACancelledWaiterLeavesAndLaterOnesMoveUp) {
    Callers c;
    for (const char* name : {"a", "b", "c"}) c.ask(name);
    auto d = c.ask("d");
    auto e = c.ask("e");
    c.queue.cancelWaiter(*d);
    EXPECT_EQ(c.events.back(), "d cancelled");
    EXPECT_EQ(c.queue.waitingCount(), 1u);
    c.queue.release();
    EXPECT_EQ(c.events.back(), "e runs");
    // A waiter already served can't be cancelled any more: it holds its slot.
    c.queue.cancelWaiter(*e);
    c.queue.cancelWaiter(*d);
    EXPECT_EQ(c.events.back(), "e runs");
    EXPECT_EQ(c.queue.active(), 3);
}

}  // namespace
}  // namespace mirl
