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
