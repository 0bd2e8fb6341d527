#include <gtest/gtest.h>

#include "core/base/RgbaColor.h"

using namespace mirl;

TEST(RgbaColorTest, TheSRGBTransferAndItsInverse) {
    struct Case {
        double encoded, linear;
    };
    const Case cases[] = {
        {0, 0}, {0.04045, 0.0031308}, {0.2, 0.0331048}, {0.5, 0.2140411}, {0.86, 0.7105665}, {1, 1},
    };
    for (const auto& c : cases) {
        EXPECT_NEAR(linearFromSRGB(c.encoded), c.linear, 1e-6) << c.encoded;
        EXPECT_NEAR(sRGBFromLinear(c.linear), c.encoded, 1e-6) << c.encoded;
    }
}

TEST(RgbaColorTest, RelativeLuminanceWeighsTheLinearComponents) {
    EXPECT_NEAR(relativeLuminance({1, 1, 1, 1}), 1, 1e-12);
    EXPECT_NEAR(relativeLuminance({0, 1, 0, 0.2}), 0.7152, 1e-12);
    EXPECT_NEAR(relativeLuminance({0.5, 0.5, 0.5, 1}), 0.2140411, 1e-6);
}

TEST(RgbaColorTest, ContrastRatioOfTwoColours) {
    EXPECT_NEAR(contrastRatio({0, 0, 0, 1}, {1, 1, 1, 1}), 21, 1e-9);
    EXPECT_NEAR(contrastRatio({1, 1, 1, 1}, {0, 0, 0, 1}), 21, 1e-9);
    EXPECT_NEAR(contrastRatio({0.5, 0.5, 0.5, 1}, {0.5, 0.5, 0.5, 1}), 1, 1e-9);
}

TEST(RgbaColorTest, LegibleTextKeepsAColourThatHasContrastAndDarkensOrLightensOneThatHasNot) {
    const RgbaColor light{0.98, 0.98, 0.98, 1}, dark{0.14, 0.14, 0.14, 1};
    struct Case {
        RgbaColor color, background;
        bool changes;
    };
    const Case cases[] = {
        {{0.0, 0.2, 0.6, 1}, light, false},   // a dark blue on light is legible as it is
        {{0.4, 0.8, 0.5, 1}, light, true},    // a light green on light is darkened
        {{1.0, 0.8, 0.2, 0.5}, light, true},  // a translucent yellow too
        {{0.1, 0.2, 0.3, 1}, dark, true},     // a dark blue on dark is lightened
        {{0.9, 0.9, 0.5, 1}, dark, false},
    };
    for (const auto& c : cases) {
        auto text = legibleOn(c.color, c.background);
        EXPECT_GE(contrastRatio(text, c.background), 4.5);
        EXPECT_EQ(text.alpha, 1);
        if (c.changes) {
            // Only as far as needed: the contrast lands just above the bound.
            EXPECT_LT(contrastRatio(text, c.background), 4.6);
        } else {
            EXPECT_EQ(text, (RgbaColor{c.color.red, c.color.green, c.color.blue, 1}));
        }
    }
}
