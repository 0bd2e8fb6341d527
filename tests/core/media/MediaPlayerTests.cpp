/*
 * Checks the calculations and state behind the media player without drawing anything: its texts,
 * the title marquee and its fades, the slider's geometry, the scrubber's preview and the
 * miniplayer's overlay. The text and geometry functions are tested through tables of input and
 * expected output. The scrubber runs on a queue with a manual clock, so its wait ends exactly when
 * a test moves the time. The miniplayer has no timer here; the test reports the end of an
 * animation itself with the number that the toggle returned.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "core/media/CapsuleSliderLook.h"
#include "core/media/MediaMiniPlayerState.h"
#include "core/media/MediaPlayerTexts.h"
#include "core/media/MediaScrubberState.h"
#include "core/media/MediaTitles.h"
#include "support/ManualMainQueue.h"

namespace mirl {
namespace {

TEST(MediaPlayerTextsTest, SubtitleNamesTheArtistTheHostOrTheTabAndMarksLiveMedia) {
    struct Case {
        const char* artist;
        double duration;
        const char* url;
        const char* text;
    };
    const double endless = std::numeric_limits<double>::infinity();
    // The artist wins over the host, and the host over the fixed text; "about:blank" has no host
    // and falls through like a missing address. Any duration that is not finite and above zero
    // counts as live: 0, -4, infinity and NaN all do.
    const Case cases[] = {
        {"Ada", 90, "https://music.example/a", "Ada"},
        {"", 90, "https://music.example/a", "music.example"},
        {"", 90, nullptr, "playing in this tab"},
        {"", 90, "about:blank", "playing in this tab"},
        {"", 0, "about:blank", "playing in this tab \u00b7 live"},
        {"Ada", endless, nullptr, "Ada \u00b7 live"},
        {"Ada", std::nan(""), nullptr, "Ada \u00b7 live"},
        {"Ada", -4, nullptr, "Ada \u00b7 live"},
    };
    for (const auto& c : cases) {
        std::optional<Url> url = c.url ? Url::parse(c.url) : std::nullopt;
        EXPECT_EQ(mediaSubtitleText(c.artist, c.duration, url), c.text) << c.artist << " " << c.duration;
    }
}

TEST(MediaPlayerTextsTest, VolumePercentagesRoundHalvesAwayFromZero) {
    // 0.125 is 12.5 percent and must give 13, where rounding halves to even would give 12.
    // Likewise 0.005 is half a percent and gives 1, while 0.004 stays at 0.
    const std::pair<double, const char*> cases[] = {{0.125, "13%"}, {1, "100%"},   {0, "0%"},
                                                    {0.004, "0%"},  {0.005, "1%"}, {0.5, "50%"}};
    for (const auto& [volume, text] : cases) EXPECT_EQ(mediaVolumePercentText(volume), text) << volume;
}

TEST(MediaPlayerTextsTest, RemainingTimeUsesTheMinusSignAndNeverGoesBelowZero) {
    EXPECT_EQ(mediaRemainingText(30, 90), "\u22121:00");
    EXPECT_EQ(mediaRemainingText(45, 90), "\u22120:45");
    // A position 5 seconds past the end counts as nothing left, and the sign stays in front of the
    // zero so the text keeps its form.
    EXPECT_EQ(mediaRemainingText(95, 90), "\u22120:00");
    EXPECT_EQ(mediaPositionValueText(45, 90), "0:45 of 1:30");
}

TEST(MediaTitlesTest, TheMarqueeHoldsMovesAndComesBack) {
    // One round takes 10 seconds: still at the start, half way at 4, at the far end from 5 to 8,
    // half way back at 9 and home at 10. Then it repeats, so 14 gives the same 18 as 4. A negative
    // time counts as the start.
    const std::pair<double, double> cases[] = {{0, 0},  {2.9, 0}, {4, 18}, {5, 36},  {6.5, 36},
                                               {8, 36}, {9, 18},  {10, 0}, {14, 18}, {-3, 0}};
    for (const auto& [elapsed, offset] : cases)
        EXPECT_NEAR(marqueeOffset(elapsed, 36), offset, 1e-9) << elapsed;
    // A time or distance that is not a usable number gives no offset, so it cannot reach the
    // layout.
    EXPECT_EQ(marqueeOffset(std::nan(""), 36), 0);
    EXPECT_EQ(marqueeOffset(4, -0.0), 0);
    EXPECT_EQ(marqueeOffset(4, std::numeric_limits<double>::infinity()), 0);
    EXPECT_EQ(marqueeOffset(4, 0), 0) << "a title that fits stays";
}

TEST(MediaTitlesTest, ViewportFadesOnlyTheEdgesWhereTextIsCutOff) {
    struct Case {
        double textWidth, width, offset, fadeWidth, inset;
        double fade;
        bool leading, trailing;
    };
    // Up to half a point of overflow is ignored on either side: 100.5 in 100 shows no fade and
    // 100.6 does, and the same goes for offsets 0.5 and 0.6. The fade is at most a third of the
    // width, so 24 allows 8 of the 12 asked for. With an inset of 26 only 74 of the 100 are free,
    // which cuts a text of 90. Negative widths count as zero.
    const Case cases[] = {
        {100, 100, 0, 12, 0, 12, false, false},    // fits
        {100.5, 100, 0, 12, 0, 12, false, false},  // half a point over
        {100.6, 100, 0, 12, 0, 12, false, true},
        {200, 24, 0, 12, 0, 8, false, true},  // a third of the width
        {200, 100, 0.5, 12, 0, 12, false, true},
        {200, 100, 0.6, 12, 0, 12, true, true},
        {200, 100, 100, 12, 0, 12, true, false},  // scrolled to its end
        {90, 100, 0, 12, 26, 12, false, true},    // the hidden strip cuts it
        {200, -5, 0, 12, 0, 0, false, true},
        {50, 100, 0, -3, 0, 0, false, false},
    };
    for (const auto& c : cases) {
        auto look = titleViewportLook(c.textWidth, c.width, 18, c.offset, c.fadeWidth, c.inset);
        EXPECT_DOUBLE_EQ(look.fade, c.fade) << c.textWidth << " in " << c.width;
        EXPECT_EQ(look.leadingFade, c.leading) << c.textWidth << " in " << c.width << " at " << c.offset;
        EXPECT_EQ(look.trailingFade, c.trailing) << c.textWidth << " in " << c.width << " at " << c.offset;
        EXPECT_GE(look.width, 0);
    }
    // The strip keeps its full inset even when the text is far too short to reach it; a negative
    // inset gives none.
    EXPECT_EQ(titleViewportLook(10, 100, 18, 0, 12, 26).hiddenStrip, 26);
    EXPECT_EQ(titleViewportLook(10, 100, 18, 0, 12, -4).hiddenStrip, 0);
}

TEST(CapsuleSliderLookTest, TrackFillAndKnob) {
    // The track is inset by 3, half the knob's width of 6, on both sides: 106 leaves 100. Track
    // and knob are centred in the height of 16: (16 − 3) / 2 is 6.5 and (16 − 14) / 2 is 1.
    auto look = capsuleSliderLook(106, 16, 0.5, true);
    EXPECT_DOUBLE_EQ(look.track.x, 3);
    EXPECT_DOUBLE_EQ(look.track.width, 100);
    EXPECT_DOUBLE_EQ(look.track.y, 6.5);
    EXPECT_DOUBLE_EQ(look.track.height, 3);
    EXPECT_DOUBLE_EQ(look.knob.width, 6);
    EXPECT_DOUBLE_EQ(look.knob.height, 14);
    EXPECT_DOUBLE_EQ(look.knob.y, 1);
    EXPECT_DOUBLE_EQ(look.filled.width, look.knob.x + 3 - look.track.x) << "filled to the knob's centre";
    EXPECT_EQ(look.filledOpacity, 0.65);
    EXPECT_EQ(look.knobOpacity, 0.8);

    // At the ends the knob stays on the track; an empty value fills nothing.
    auto low = capsuleSliderLook(106, 16, 0, true);
    auto high = capsuleSliderLook(106, 16, 1, true);
    // The whole knob stays within the track, not just its centre: its left edge is at 3 or more,
    // its right edge at 103 or less.
    EXPECT_GE(low.knob.x, low.track.x);
    EXPECT_LE(high.knob.x + high.knob.width, high.track.x + high.track.width);
    EXPECT_LE(low.filled.width, 3);
    EXPECT_LE(high.filled.width, high.track.width);

    // A bar of 6 or less has no track, and still a knob.
    auto narrow = capsuleSliderLook(5, 16, 0.7, true);
    EXPECT_EQ(narrow.track.width, 0);
    EXPECT_EQ(narrow.filled.width, 0);
    EXPECT_EQ(narrow.knob.width, 6);

    auto disabled = capsuleSliderLook(106, 16, 0.5, false);
    EXPECT_EQ(disabled.trackOpacity, 0.12);
    EXPECT_EQ(disabled.filledOpacity, 0.25);
    EXPECT_EQ(disabled.knobOpacity, 0.3);
}

TEST(CapsuleSliderLookTest, APointerPicksTheValueUnderTheKnobsCentre) {
    // Drawing and picking must undo each other: a pointer on the centre of a drawn knob gives back
    // the value it was drawn for. If only one of the two changed, the knob would jump when
    // pressed.
    for (double fraction : {0.0, 0.25, 0.5, 1.0}) {
        auto look = capsuleSliderLook(106, 16, fraction, true);
        EXPECT_NEAR(capsuleSliderValueAt(look.knob.x + 3, 106, 0, 90), fraction * 90, 1e-9) << fraction;
    }
    // Pointers beyond either end give the range's bounds, as happens when a drag leaves the bar.
    EXPECT_EQ(capsuleSliderValueAt(-50, 106, 0, 90), 0);
    EXPECT_EQ(capsuleSliderValueAt(500, 106, 0, 90), 90);
    EXPECT_EQ(capsuleSliderFraction(45, 0, 90), 0.5);
    // Dividing by a range of zero length would give no usable fraction, so the answer is 0.
    EXPECT_EQ(capsuleSliderFraction(5, 0, 0), 0) << "an empty range";
}

// The queue is built on the clock, so the clock is declared first. The callbacks write to `sent`,
// which outlives each scrubber because those are locals of the test bodies.
class MediaScrubberStateTest : public testing::Test {
protected:
    test::ManualClock clock;
    test::ManualMainQueue queue{clock};
    std::vector<double> sent;
};

TEST_F(MediaScrubberStateTest, APositionDragSendsOnceAtTheEndAndHoldsTheChosenValue) {
    // With `false` a drag sends nothing until it is released; with `true` every change during it
    // is sent as well.
    MediaScrubberState scrubber(queue, false, [this](double v) { sent.push_back(v); });
    scrubber.setRange(0, 90);
    scrubber.setValue(30);
    scrubber.editingChanged(true);
    scrubber.sliderChanged(40);
    scrubber.sliderChanged(45);
    EXPECT_TRUE(sent.empty()) << "nothing before the release";
    EXPECT_EQ(scrubber.shownValue(), 45);
    // The page's reports during the press never clear the preview.
    scrubber.setValue(45);
    EXPECT_EQ(scrubber.preview(), 45);
    // A report that lags behind the drag. The release must still send the preview of 45, and 45
    // must stay on show so the knob does not jump back to 31.
    scrubber.setValue(31);
    scrubber.editingChanged(false);
    EXPECT_EQ(sent, std::vector<double>{45});
    EXPECT_EQ(scrubber.shownValue(), 45);

    // A report 0.002 away keeps the preview until the wait ends; 0.0005 clears it at once.
    scrubber.setValue(45.002);
    EXPECT_EQ(scrubber.preview(), 45);
    // The wait starts at the release and lasts 2,000 milliseconds. The preview is still there one
    // millisecond before the end, and after it the last reported value shows.
    queue.advance(std::chrono::milliseconds(1999));
    EXPECT_EQ(scrubber.preview(), 45);
    queue.advance(std::chrono::milliseconds(1));
    EXPECT_FALSE(scrubber.preview());
    EXPECT_EQ(scrubber.shownValue(), 45.002);

    scrubber.sliderChanged(60);  // a key press: no press around it
    // With no press to wait for, the change is sent at once even in the mode that otherwise sends
    // at the release.
    EXPECT_EQ(sent.back(), 60);
    scrubber.setValue(60.0005);
    EXPECT_FALSE(scrubber.preview());
    EXPECT_FALSE(scrubber.settling()) << "the wait ended with the match";
    // The match also has to take the wait off the queue; left there, it could cut short the
    // preview of a later change.
    EXPECT_EQ(queue.pendingCount(), 0u);
}

TEST_F(MediaScrubberStateTest, AClickWithoutADragCommitsOnceAndValuesOutsideTheRangeAreBounded) {
    MediaScrubberState scrubber(queue, false, [this](double v) { sent.push_back(v); });
    scrubber.setRange(0, 90);
    scrubber.editingChanged(true);
    scrubber.editingChanged(false);
    EXPECT_EQ(sent, std::vector<double>{0}) << "the reported value, once";
    // The value is bounded before it is both sent and previewed: −5 becomes 0 and 120 becomes 90.
    scrubber.sliderChanged(-5);
    EXPECT_EQ(sent.back(), 0);
    EXPECT_EQ(scrubber.preview(), 0);
    scrubber.sliderChanged(120);
    EXPECT_EQ(sent.back(), 90);
}

TEST_F(MediaScrubberStateTest, AVolumeDragSendsEveryChangeAndOneMoreAtTheEnd) {
    MediaScrubberState scrubber(queue, true, [this](double v) { sent.push_back(v); });
    scrubber.setRange(0, 1);
    scrubber.setValue(0.5);
    scrubber.editingChanged(true);
    scrubber.sliderChanged(0.6);
    scrubber.sliderChanged(0.7);
    // A wait that ends while the press goes on leaves the preview.
    queue.advance(std::chrono::seconds(3));
    EXPECT_EQ(scrubber.preview(), 0.7);
    scrubber.editingChanged(false);
    // The second 0.7 comes from the release, which sends the final value even if it has already
    // gone out.
    EXPECT_EQ(sent, (std::vector<double>{0.6, 0.7, 0.7}));
}

TEST_F(MediaScrubberStateTest, APressCancelsTheWaitAndLeavingClearsThePreview) {
    MediaScrubberState scrubber(queue, false, [this](double v) { sent.push_back(v); });
    scrubber.setRange(0, 90);
    scrubber.sliderChanged(20);
    EXPECT_TRUE(scrubber.settling());
    scrubber.editingChanged(true);
    EXPECT_FALSE(scrubber.settling());
    EXPECT_EQ(scrubber.preview(), 20) << "a press keeps the preview";
    // Leaving ends everything at once, even with the press still on.
    scrubber.disappear();
    EXPECT_FALSE(scrubber.preview());
    EXPECT_EQ(queue.pendingCount(), 0u);
    {
        // Built without a callback, so the change has to go through with nothing to send to. Its
        // wait must go with it, as the queue lives on and would otherwise run a task for a
        // destroyed object.
        MediaScrubberState gone(queue, false, nullptr);
        gone.sliderChanged(0.5);
    }
    EXPECT_EQ(queue.pendingCount(), 0u) << "a scrubber that goes leaves no wait behind";
}

TEST(MediaMiniPlayerStateTest, ACollapseFinishesBeforeTheOverlayFadesAndStaysSuppressedUnderThePointer) {
    MediaMiniPlayerState player(true);
    // The pointer stays over the player through the whole collapse. That alone would show the
    // overlay, so what follows depends on the collapse and not on hovering.
    player.setHovered(true);
    player.toggleVolume();
    auto collapse = player.toggleExpanded(false);
    EXPECT_FALSE(player.expanded());
    EXPECT_FALSE(player.volumeOpen());
    EXPECT_TRUE(player.finishingCollapse());
    EXPECT_TRUE(player.overlayVisible()) << "the button stays while the collapse settles";
    // Visible but deaf to the pointer while settling; the title keeps its inset of 26 for as long
    // as the overlay shows.
    EXPECT_FALSE(player.overlayTakesPointer());
    EXPECT_EQ(player.titleTrailingInset(), 26);
    EXPECT_TRUE(player.toggleSettled(collapse));
    EXPECT_FALSE(player.overlayVisible()) << "suppressed under a pointer that has not left";
    EXPECT_EQ(player.titleTrailingInset(), 0);
    // The suppression ends only when the pointer leaves, so hovering shows the overlay again after
    // a leave and a new entry.
    player.setHovered(false);
    player.setHovered(true);
    EXPECT_TRUE(player.overlayVisible());
    EXPECT_TRUE(player.overlayTakesPointer());
}

TEST(MediaMiniPlayerStateTest, ANewerToggleOvertakesAnOlderSettlingAndReducedMotionNeverFinishes) {
    MediaMiniPlayerState player(true);
    auto collapse = player.toggleExpanded(false);
    auto expand = player.toggleExpanded(false);
    EXPECT_TRUE(player.expanded());
    EXPECT_FALSE(player.finishingCollapse()) << "the second toggle already ended it";
    // Each toggle returns its own number, and settling counts only for the latest one and only if
    // it was a collapse. The first number is out of date here, and the second belongs to an
    // expansion, which has nothing to finish.
    EXPECT_FALSE(player.toggleSettled(collapse));
    EXPECT_FALSE(player.toggleSettled(expand));
    EXPECT_EQ(player.expansionGeneration(), 2);

    auto quick = player.toggleExpanded(false);
    EXPECT_TRUE(player.toggleSettled(quick)) << "its own completion clears it";

    MediaMiniPlayerState still(true);
    still.setHovered(true);
    // `true` asks for reduced motion: no animation will report its end, so the collapse must not
    // wait for one.
    still.toggleExpanded(true);
    EXPECT_FALSE(still.finishingCollapse());
    EXPECT_FALSE(still.overlayVisible()) << "hidden at once";
}

TEST(MediaMiniPlayerStateTest, LabelsAndTheContextMenu) {
    MediaMiniPlayerState player;
    EXPECT_EQ(player.expandLabel(), "expand player");
    EXPECT_EQ(player.artworkLabel("tone"), "open tone");
    EXPECT_FALSE(player.artworkDismisses());
    // Hovering turns the artwork from a way to open the tab into a way to close the player, and
    // the label and the action have to change together.
    player.setHovered(true);
    EXPECT_EQ(player.artworkLabel("tone"), "close miniplayer");
    EXPECT_TRUE(player.artworkDismisses());
    EXPECT_EQ(player.volumeLabel(), "show volume");
    player.toggleVolume();
    EXPECT_EQ(player.volumeLabel(), "hide volume");
    // The labels name what a press will do, not the present state, so the `true` cases read "play"
    // and "unmute".
    EXPECT_EQ(mediaPlayPauseLabel(true), "play");
    EXPECT_EQ(mediaMuteLabel(true), "unmute");

    // Comparing the list of labels checks the order of the items and that none is missing or
    // extra, as with the airplay entry, which appears only in the second menu.
    auto labels = [](const std::vector<MediaMiniPlayerState::MenuItem>& items) {
        std::vector<std::string> out;
        for (const auto& item : items) out.push_back(item.label);
        return out;
    };
    EXPECT_EQ(labels(player.menu(false, false)),
              (std::vector<std::string>{"expanded player", "mute", "hide miniplayer"}));
    player.toggleExpanded(false);
    EXPECT_EQ(labels(player.menu(true, true)),
              (std::vector<std::string>{"compact player", "unmute", "airplay\u2026", "hide miniplayer"}));
}

}  // namespace
}  // namespace mirl
