/*
 * Pins the exact values behind icon drawing: glyph texts, style preference, weights, cache keys,
 * canvas sizes, outline filling, and the look and pace of the browser's controls. Most checks call
 * a function with fixed input and compare the result with a literal, so changing a constant in the
 * code means changing it here as well. The preference and cache tests are the exceptions: each
 * builds one object and changes it step by step, so the order of their lines matters.
 */
#include <gtest/gtest.h>

#include <set>

#include "core/icons/MirlIcon.h"
#include "core/sites/ChromeControls.h"
#include "core/sites/IconGlyphs.h"
#include "support/MemoryUserDefaults.h"

namespace mirl {
namespace {

TEST(IconSet, GlyphTextsAreAStoredFormat) {
    // The same number is expected of the set of texts below. A set merges equal entries, so two
    // icons sharing one text would make it smaller, and the lookup from text back to icon would be
    // ambiguous.
    EXPECT_EQ(allMirlIcons().size(), 78u);
    std::set<std::string> texts;
    for (MirlIcon icon : allMirlIcons()) {
        texts.insert(rawValue(icon));
        EXPECT_EQ(mirlIconFromRawValue(rawValue(icon)), icon);
        EXPECT_TRUE(symbolicIconName(icon).ends_with("-symbolic"));
    }
    EXPECT_EQ(texts.size(), 78u);
    EXPECT_EQ(rawValue(MirlIcon::back), "\u2190");
    EXPECT_EQ(rawValue(MirlIcon::list), "\uE700");
    EXPECT_EQ(rawValue(MirlIcon::plus), "+");
    EXPECT_EQ(mirlIconFromRawValue("\u2605"), MirlIcon::favoriteFilled);
    // The lookup wants the exact text: the same star followed by a variation selector finds no
    // icon.
    EXPECT_EQ(mirlIconFromRawValue("\u2605\uFE0F"), std::nullopt);
    EXPECT_EQ(systemSymbolName(MirlIcon::disclosureDown), "chevron.down");
    EXPECT_EQ(pageIcon(BrowserPage::extensions), MirlIcon::extensionPuzzle);
    EXPECT_EQ(pageIcon(BrowserPage::about), MirlIcon::info);
}

TEST(IconSet, TheIconStyleIsSystemOnlyWhenItSaysSo) {
    test::MemoryUserDefaults defaults;
    EXPECT_FALSE(prefersSystemSymbols(defaults));
    // Each write replaces the value under the same key. Only the lowercase text "system" turns the
    // preference on; a missing value, other capitals and a boolean true all leave it off.
    defaults.setString("mirl.iconStyle", "system");
    EXPECT_TRUE(prefersSystemSymbols(defaults));
    defaults.setString("mirl.iconStyle", "System");
    EXPECT_FALSE(prefersSystemSymbols(defaults));
    defaults.setBool("mirl.iconStyle", true);
    EXPECT_FALSE(prefersSystemSymbols(defaults));
}

TEST(IconGlyphs, WeightsCanvasesAndKeys) {
    EXPECT_EQ(automaticGlyphWeight(12), 100);
    EXPECT_EQ(automaticGlyphWeight(16), 100);
    // The weight is 100 at both 12 and 16 points and grows for larger glyphs, reaching 164 at 20
    // and 300 at 30.
    EXPECT_EQ(automaticGlyphWeight(20), 164);
    EXPECT_EQ(automaticGlyphWeight(30), 300);
    // The key holds the resolved weight, so an automatic 100 and an explicit 100 share one cached
    // image. For symbols, leaving the weight out gives the same key as 220.
    EXPECT_EQ(glyphImageKey("x", 16, automaticGlyphWeight(16), false, true),
              glyphImageKey("x", 16, 100, false, true));
    EXPECT_EQ(symbolImageKey("x", 16, std::nullopt), symbolImageKey("x", 16, 220));
    EXPECT_NE(symbolImageKey("x", 16, 150), symbolImageKey("x", 16, 220));
    EXPECT_EQ(glyphFontKey(12.5, 220, true), "12.5-220-true");

    // Trimming depends on both icon and size: this icon is trimmed at 12 but not at 13, while the
    // tray is still trimmed at 30.
    EXPECT_TRUE(isTrimmedIcon(MirlIcon::external, 12));
    EXPECT_FALSE(isTrimmedIcon(MirlIcon::external, 13));
    EXPECT_TRUE(isTrimmedIcon(MirlIcon::tray, 30));
    EXPECT_FALSE(isTrimmedIcon(MirlIcon::globe, 10));
    GlyphBox ink{0, 0, 10, 12};
    // A trimmed canvas follows the ink with 4 added to each dimension: 10 + 4 = 14 wide and 12 + 4
    // = 16 high. Untrimmed, the width starts from the larger of glyph size and ink width: 16 + 4 =
    // 20 here, and 30 + 4 = 34 for the wide ink below.
    EXPECT_EQ(glyphCanvas(ink, 16, true).width, 14);
    EXPECT_EQ(glyphCanvas(ink, 16, true).height, 16);
    EXPECT_EQ(glyphCanvas(ink, 16, false).width, 20);
    EXPECT_EQ(glyphCanvas(GlyphBox{0, 0, 30, 2}, 16, false).width, 34);

    EXPECT_TRUE(usesArrowAlternates(rawValue(MirlIcon::reload)));
    EXPECT_FALSE(usesArrowAlternates(rawValue(MirlIcon::plus)));
    EXPECT_TRUE(isCompositeGlyph(rawValue(MirlIcon::info)));
    EXPECT_TRUE(containsPrivateUseCharacter(rawValue(MirlIcon::share)));
    EXPECT_FALSE(containsPrivateUseCharacter(rawValue(MirlIcon::globe)));
    // A drawable size is above zero and at most 512, with 512 itself included.
    for (double size : {0.0, -1.0, 512.5, std::numeric_limits<double>::infinity()})
        EXPECT_FALSE(isDrawableGlyphSize(size)) << size;
    EXPECT_TRUE(isDrawableGlyphSize(512));
}

TEST(IconGlyphs, FillingDropsTheCountersOfAnOutline) {
    using Contour = std::vector<GlyphPoint>;
    Contour outer{{0, 0}, {10, 0}, {10, 10}, {0, 10}};  // counter-clockwise, area 100
    Contour counter{{2, 2}, {2, 8}, {8, 8}, {8, 2}};    // clockwise
    Contour island{{3, 3}, {4, 3}, {4, 4}, {3, 4}};     // with the outer one
    // Contours wound like the outer one are kept, so the hole disappears and the island stays. The
    // result holds indices into the input, not the contours themselves.
    EXPECT_EQ(solidContours({outer, counter, island}), (std::vector<std::size_t>{0, 2}));
    // With the hole listed first the outer contour is still the one kept, so the reference
    // direction isn't simply that of the first contour.
    EXPECT_EQ(solidContours({counter, outer}), (std::vector<std::size_t>{1}));
    EXPECT_EQ(solidContours({outer}), (std::vector<std::size_t>{0}));
    // An empty contour encloses no area and has no direction, yet its index is kept.
    EXPECT_EQ(solidContours({Contour{}, outer}), (std::vector<std::size_t>{0, 1}));
}

TEST(IconGlyphs, ABoundedCacheEmptiesWhenFull) {
    BoundedCache<int> cache(1024);
    for (int i = 0; i < 1024; ++i) cache.store(std::to_string(i), i);
    EXPECT_EQ(cache.size(), 1024u);
    cache.store("0", 5);  // replacing keeps the others
    EXPECT_EQ(cache.size(), 1024u);
    // A new key in a full cache clears all 1,024 entries before it is stored, which leaves a size
    // of 1. Pointers or references to cached values shouldn't be held across a store.
    cache.store("new", 1);
    EXPECT_EQ(cache.size(), 1u);
    EXPECT_EQ(*cache.find("new"), 1);
    EXPECT_FALSE(cache.find("3"));
}

}  // namespace
}  // namespace mirl

namespace mirl {
namespace {

TEST(ChromeControls, PressFeedbackAndTheLoadingIndicator) {
    struct Case {
        bool pressed, enabled, reduceMotion;
        double opacity, scale;
    };
    const Case cases[] = {
        {true, true, false, 0.65, 0.96},
        {true, true, true, 0.65, 1},  // reduced motion dims but doesn't shrink
        {true, false, false, 1, 1},
        {false, true, false, 1, 1},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(pressedOpacity(c.pressed, c.enabled), c.opacity);
        EXPECT_EQ(pressedScale(c.pressed, c.enabled, c.reduceMotion), c.scale);
    }
    EXPECT_EQ(iconButtonOpacity(false), 0.25);
    EXPECT_EQ(iconButtonOpacity(true), 1);
    EXPECT_DOUBLE_EQ(loadingIndicatorAngle(Date{0}, false), -90);
    // One turn takes 0.85 seconds and starts at -90 degrees, so 0.425 seconds is half a turn: -90
    // + 180 = 90.
    EXPECT_DOUBLE_EQ(loadingIndicatorAngle(Date{0.425}, false), 90);
    // 850.2125 / 0.85 = 1000.25 turns, and the leftover quarter gives -90 + 90 = 0. The tolerance
    // absorbs rounding in the division of a large time.
    EXPECT_NEAR(loadingIndicatorAngle(Date{850.2125}, false), 0, 1e-6);  // whole turns later
    EXPECT_DOUBLE_EQ(loadingIndicatorAngle(Date{0.425}, true), -90);
}

TEST(ChromeControls,
     TheLoadingArcIsDrawnThirtyTimesASecondWhileWatchedTenOtherwiseAndNotOnAProcessorDrawnGL) {
    // Thirty pictures a second under cairo while its window has the keyboard and its page started
    // loading under two seconds ago; ten under a hardware GL, where a picture may render the whole
    // window, in a window in the background, and once the page has kept loading for two seconds;
    // none (it stands still) where every picture renders the whole window on the processor.
    using enum WindowRedraws;
    struct Case {
        WindowRedraws redraws;
        bool windowIsKey;
        double secondsTurning;
        std::int64_t rate;
    };
    // The values 1.99 and 2 pin the edge: at exactly two seconds the rate has already dropped to
    // 10.
    for (const Case& c :
         {Case{changedPart, true, 0, 30}, Case{changedPart, true, 1.99, 30}, Case{changedPart, true, 2, 10},
          Case{changedPart, true, 600, 10}, Case{changedPart, false, 0, 10}, Case{changedPart, false, 5, 10},
          Case{wholeWindow, true, 0, 10}, Case{wholeWindow, true, 5, 10}, Case{wholeWindow, false, 0, 10},
          Case{wholeWindowOnProcessor, true, 0, 0}, Case{wholeWindowOnProcessor, true, 5, 0},
          Case{wholeWindowOnProcessor, false, 0, 0}}) {
        // The rows share one assertion, so the trace tells which of them failed. The cast is
        // needed because a scoped enum doesn't convert to a printable number by itself.
        SCOPED_TRACE(testing::Message()
                     << static_cast<int>(c.redraws) << c.windowIsKey << " " << c.secondsTurning);
        EXPECT_EQ(loadingIndicatorDrawRate(c.redraws, c.windowIsKey, c.secondsTurning), c.rate);
    }
}

}  // namespace
}  // namespace mirl
