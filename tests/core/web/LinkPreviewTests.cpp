#include <gtest/gtest.h>

#include "core/web/LinkPreview.h"

namespace mirl {
namespace {

TEST(LinkPreview, TheTextSaysHowAClickWithTheHeldKeysOpensAWebLink) {
    const std::string link = "https://example.com/a";
    struct Case {
        ModifierKeys keys;  // Ctrl, Alt, Shift, Super
        const char* text;
    };
    const Case cases[] = {
        {{}, "https://example.com/a"},
        {{true, false, false, false}, "open https://example.com/a in a new tab"},
        {{true, false, true, false}, "open https://example.com/a in a new tab and focus it"},
        {{true, true, false, false}, "open https://example.com/a in a new window"},
        {{true, true, true, false}, "open https://example.com/a in a new window"},
        {{true, false, false, true}, "https://example.com/a"},
        {{false, true, true, false}, "https://example.com/a"},
    };
    for (const auto& c : cases) EXPECT_EQ(linkPreviewText(link, c.keys), c.text) << c.text;
    EXPECT_EQ(linkPreviewText("HTTP://example.com/", {true}), "open HTTP://example.com/ in a new tab");

    // Other schemes and what doesn't parse read as they are, whatever is held.
    for (const char* other : {"mailto:a@example.com", "javascript:void(0)", "file:///etc/hosts", "not a link", ""})
        EXPECT_EQ(linkPreviewText(other, {true, true, false, false}), other) << other;
}

TEST(LinkPreview, ShowsOnlyWithTheSettingOnNoEditorNoFullScreenAndALink) {
    EXPECT_TRUE(linkPreviewShows(true, false, false, true));
    EXPECT_FALSE(linkPreviewShows(false, false, false, true));
    EXPECT_FALSE(linkPreviewShows(true, true, false, true));
    EXPECT_FALSE(linkPreviewShows(true, false, true, true));
    EXPECT_FALSE(linkPreviewShows(true, false, false, false));
}

TEST(LinkPreview, WidthsStayWithinTheSurface) {
    struct Case {
        double surface;
        double maximum;
    };
    const Case cases[] = {{1000, 420}, {500, 210.6}, {32, 0}, {20, 0}, {std::nan(""), 0}};
    for (const auto& c : cases) EXPECT_NEAR(linkPreviewMaximumWidth(c.surface), c.maximum, 1e-9) << c.surface;
    EXPECT_DOUBLE_EQ(linkPreviewWidth(100, 420), 118);
    EXPECT_DOUBLE_EQ(linkPreviewWidth(500, 420), 420);
}

TEST(LinkPreview, TheCapsuleLeavesThePlaceThePointerIsOver) {
    LinkPreviewAvoidance avoidance{120, false};
    using Point = std::optional<std::pair<double, double>>;
    // Over the leading place: to the trailing side, once.
    EXPECT_EQ(avoidance.evaluate(Point{{60, 10}}, 600, 30), true);
    EXPECT_EQ(avoidance.evaluate(Point{{80, 12}}, 600, 30), std::nullopt);
    EXPECT_TRUE(avoidance.onRight);
    // Over the trailing side, where the capsule is now: back it comes.
    EXPECT_EQ(avoidance.evaluate(Point{{550, 10}}, 600, 30), false);
    EXPECT_EQ(avoidance.evaluate(Point{{60, 10}}, 600, 30), true);
    // The pointer in another window counts as outside.
    EXPECT_EQ(avoidance.evaluate(std::nullopt, 600, 30), false);
    // Above the row is outside too.
    EXPECT_EQ(avoidance.evaluate(Point{{60, -4}}, 600, 30), std::nullopt);
    // No width, no hot place.
    LinkPreviewAvoidance empty{0, false};
    EXPECT_EQ(empty.evaluate(Point{{0, 0}}, 600, 30), std::nullopt);
    // The hot place is never wider than the row.
    LinkPreviewAvoidance wide{900, false};
    EXPECT_EQ(wide.evaluate(Point{{650, 5}}, 600, 30), std::nullopt);
}

}  // namespace
}  // namespace mirl
