/*
 * Feeds key-downs and key-ups, each tagged with a page, to a keyboard tracker and checks which
 * key-ups it makes up itself when a page loses keys still held down. The tracker hands those
 * key-ups to a callback, which records page and keycodes in `sent`. A false result from handle()
 * means the event goes on to the page, a true one that it is swallowed.
 */
#include <gtest/gtest.h>

#include <vector>

#include "core/tabs/CapturedPageKeyboard.h"

using namespace mirl;

namespace {

struct Sent {
    const void* page;
    std::vector<unsigned> keys;
};

PageKeyEvent down(unsigned keycode, bool command = false) {
    return {PageKeyEvent::Type::down, keycode, "k", "K", command, false};
}
PageKeyEvent up(unsigned keycode) { return {PageKeyEvent::Type::up, keycode, "k", "K", false, false}; }

class CapturedPageKeyboardTest : public ::testing::Test {
protected:
    // Declared before the keyboard, whose callback writes to it, so it is built first and
    // destroyed last.
    std::vector<Sent> sent;
    CapturedPageKeyboard keyboard{[this](const void* page, const std::vector<PageKeyEvent>& keyUps) {
        Sent s{page, {}};
        for (const auto& e : keyUps) {
            EXPECT_EQ(e.type, PageKeyEvent::Type::up);
            s.keys.push_back(e.keycode);
        }
        sent.push_back(s);
    }};
    int pageA = 0, pageB = 0;
};

}  // namespace

TEST_F(CapturedPageKeyboardTest, LosingTheWindowReleasesHeldKeysInOrderAndSwallowsTheLateKeyUp) {
    EXPECT_FALSE(keyboard.handle(down(40), &pageA));
    EXPECT_FALSE(keyboard.handle(down(30), &pageA));
    keyboard.releaseAll();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].page, &pageA);
    // Release order is not press order: 40 went down first, yet 30 comes first here.
    EXPECT_EQ(sent[0].keys, (std::vector<unsigned>{30, 40}));
    EXPECT_TRUE(keyboard.handle(up(30), &pageA));
    EXPECT_TRUE(keyboard.handle(up(40), &pageA));
    // The next key-up of the same key is a real one again.
    EXPECT_FALSE(keyboard.handle(up(40), &pageA));
}

TEST_F(CapturedPageKeyboardTest, AnOrdinaryKeyUpPassesAndReleasesNothing) {
    keyboard.handle(down(40), &pageA);
    EXPECT_FALSE(keyboard.handle(up(40), &pageA));
    EXPECT_FALSE(keyboard.holds(40));
    keyboard.releaseAll();
    EXPECT_TRUE(sent.empty());
}

TEST_F(CapturedPageKeyboardTest, ShortcutsAndEscapeAreNeverHeldAndAShortcutReleasesTheRest) {
    keyboard.handle(down(38), &pageA);
    PageKeyEvent escape = down(9);
    escape.escape = true;
    EXPECT_FALSE(keyboard.handle(escape, &pageA));
    EXPECT_FALSE(keyboard.holds(9));
    // The shortcut passes through and is not held, but 38, still down, is released at that moment.
    EXPECT_FALSE(keyboard.handle(down(39, true), &pageA));
    EXPECT_FALSE(keyboard.holds(39));
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].keys, std::vector<unsigned>{38});
}

TEST_F(CapturedPageKeyboardTest, FocusMovingAwayReleasesKeysToThePageThatHadThem) {
    keyboard.handle(down(111), &pageA);
    keyboard.attach(&pageB);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].page, &pageA);
    // The other page never saw the key: its late key-up is not swallowed there.
    EXPECT_FALSE(keyboard.handle(up(111), &pageB));
    keyboard.handle(down(112), &pageB);
    // A key-down without a page also takes the focus from pageB, so 112 is released there.
    EXPECT_FALSE(keyboard.handle(down(5), nullptr));
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[1].page, &pageB);
    EXPECT_EQ(keyboard.page(), nullptr);
}
