/*
 * Checks, with times passed in by hand, how newly arrived answer text fades in word by word and
 * how the shown text trails the streamed one. The reveal tests compare an old and a new text at a
 * given second and read back the resulting ranges. The display tests share a fixture whose manual
 * queue fires a waiting step only when a test advances it.
 */
#include <gtest/gtest.h>

#include "core/ai/ChatGPTAnswerDisplay.h"
#include "core/ai/StreamingAnswerReveal.h"
#include "support/ManualClock.h"
#include "support/ManualMainQueue.h"

namespace mirl {
namespace {

using Reveal = StreamingAnswerReveal::Reveal;

std::string words(int count) {
    std::string out;
    for (int i = 0; i < count; ++i) out += "w ";
    return out;
}

TEST(StreamingAnswerRevealTest, NewWordsStartOneAfterAnother) {
    StreamingAnswerReveal reveal;
    reveal.reveal("old ", "old one two three", true, 10);
    // Each entry is start, length and start time. The first 4 code points are old text, a word
    // takes its trailing space along ("one " is 4), and each start comes 0.012 s after the one
    // before.
    const std::vector<Reveal> expected = {{4, 4, 10}, {8, 4, 10.012}, {12, 5, 10.024}};
    ASSERT_EQ(reveal.reveals().size(), 3u);
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(reveal.reveals()[i].start, expected[i].start);
        EXPECT_EQ(reveal.reveals()[i].length, expected[i].length);
        EXPECT_NEAR(reveal.reveals()[i].started, expected[i].started, 1e-9);
    }
    const Reveal& third = reveal.reveals()[2];
    EXPECT_EQ(StreamingAnswerReveal::opacity(third, 10.02), 0);
    // Halfway through a 0.34 s fade the opacity is 1 - 0.5^3 = 0.875, so it rises fast and then
    // eases out.
    EXPECT_NEAR(StreamingAnswerReveal::opacity(third, 10.024 + 0.17), 1 - 0.125, 1e-9);
    EXPECT_EQ(StreamingAnswerReveal::opacity(third, 10.364), 1);
    // The fades end at 10.34, 10.352 and 10.364, so this tick drops only the first.
    reveal.tick(10.35);
    EXPECT_EQ(reveal.reveals().size(), 2u);
    reveal.tick(10.365);
    EXPECT_FALSE(reveal.active());
}

TEST(StreamingAnswerRevealTest, ManyWordsFadeAsOne) {
    struct Case {
        int words;
        std::size_t reveals;
        double lastStart;
    };
    // The stagger stops growing at 0.12 s: 10 words end at 9 * 0.012 = 0.108, 11 reach 0.12, and
    // 24 stay there. From 25 words on, a single reveal covers them all.
    const Case cases[] = {{24, 24, 0.12}, {25, 1, 0}, {30, 1, 0}, {11, 11, 0.12}, {10, 10, 0.108}};
    for (const auto& c : cases) {
        StreamingAnswerReveal reveal;
        reveal.reveal("", words(c.words), true, 0);
        ASSERT_EQ(reveal.reveals().size(), c.reveals) << c.words;
        EXPECT_NEAR(reveal.reveals().back().started, c.lastStart, 1e-9) << c.words;
    }
}

TEST(StreamingAnswerRevealTest, ChangesDropWhatFollowsThem) {
    StreamingAnswerReveal reveal;
    reveal.reveal("", "alpha beta gamma", true, 0);
    // A change inside "beta": the reveals from there on are made anew.
    reveal.reveal("alpha beta gamma", "alpha bXta gamma", true, 1);
    ASSERT_EQ(reveal.reveals().size(), 3u);
    EXPECT_EQ(reveal.reveals()[0], (Reveal{0, 6, 0}));
    // "beta " began at 6, but the first changed code point is 7, so its old reveal goes and the
    // "b" gets none.
    EXPECT_EQ(reveal.reveals()[1].start, 7u);
    EXPECT_EQ(reveal.reveals()[1].started, 1);
    // Text taken from the end only drops the reveals past the new end.
    reveal.reveal("alpha bXta gamma", "alpha", true, 2);
    // The first reveal covers 0 to 6 with its space, past the new length of 5, so it goes too.
    EXPECT_TRUE(reveal.reveals().empty());
    reveal.reveal("", "one two", true, 3);
    reveal.reveal("one two", "one two three", false, 3);
    // Passing false adds nothing and also clears the reveals already running.
    EXPECT_FALSE(reveal.active());
    reveal.reveal("", "one", true, 3);
    reveal.reveal("one", "", true, 3);
    EXPECT_FALSE(reveal.active());
}

TEST(StreamingAnswerRevealTest, PositionsCountCodePoints) {
    StreamingAnswerReveal reveal;
    reveal.reveal("é ", "é ü", true, 0);
    ASSERT_EQ(reveal.reveals().size(), 1u);
    // In UTF-8 bytes this would be start 3 and length 2.
    EXPECT_EQ(reveal.reveals()[0], (Reveal{2, 1, 0}));
}

class ChatGPTAnswerDisplayTest : public ::testing::Test {
protected:
    test::ManualClock clock;
    test::ManualMainQueue queue{clock};
    int changes = 0;
    std::string text;
    // Declared last because it is built from the queue and its lambdas use the members above. The
    // explicit return type makes the getter hand out a reference rather than a copy.
    ChatGPTAnswerDisplay display{queue, [this]() -> const std::string& { return text; }, [this] { ++changes; }};
    void sync(std::string latest, bool complete, bool failed) {
        // The display reads the text through its getter, so it must be stored before the sync.
        text = std::move(latest);
        display.sync(complete, failed);
    }
};

TEST_F(ChatGPTAnswerDisplayTest, AStreamingTextCatchesUpEveryTenthOfASecond) {
    sync("Hello", false, false);
    EXPECT_EQ(display.displayedText(), "");
    EXPECT_TRUE(display.pending());
    queue.advance(std::chrono::milliseconds(50));
    sync("Hello **wor", false, false);
    // The second sync does not restart the wait: the step is still due 100 ms after the first.
    queue.advance(std::chrono::milliseconds(49));
    EXPECT_EQ(display.displayedText(), "");
    queue.advance(std::chrono::milliseconds(1));
    // The step shows the text as it is when it fires, less the unclosed "**wor".
    EXPECT_EQ(display.displayedText(), "Hello ");
    EXPECT_EQ(changes, 1);
    EXPECT_FALSE(display.pending());
    sync("Hello **world** and", false, false);
    // Completing while a step waits shows everything at once; the step never fires.
    sync("Hello **world** and more", true, false);
    EXPECT_EQ(display.displayedText(), "Hello **world** and more");
    EXPECT_FALSE(display.pending());
    queue.advance(std::chrono::seconds(1));
    EXPECT_EQ(changes, 2);
}

TEST_F(ChatGPTAnswerDisplayTest, AFailedTextShowsItsStablePrefixAtOnce) {
    sync("Hello **wor", false, true);
    EXPECT_EQ(display.displayedText(), "Hello ");
    // A completed text replaces what was shown even when it does not continue it.
    sync("a new version", true, false);
    EXPECT_EQ(display.displayedText(), "a new version");
}

TEST_F(ChatGPTAnswerDisplayTest, DisappearingDropsThePendingStep) {
    sync("Hello", false, false);
    display.disappear();
    queue.advance(std::chrono::seconds(1));
    EXPECT_EQ(display.displayedText(), "");
    EXPECT_EQ(changes, 0);
}

}  // namespace
}  // namespace mirl
