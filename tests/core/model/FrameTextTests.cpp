#include <gtest/gtest.h>

#include "core/model/FrameText.h"

using namespace mirl;

TEST(FrameText, WritesTheRectangleForm) {
    EXPECT_EQ(frameText({120, 96, 1280, 800}), "{{120, 96}, {1280, 800}}");
    EXPECT_EQ(frameText({-1440.5, 0.25, 800, 600}), "{{-1440.5, 0.25}, {800, 600}}");
    EXPECT_EQ(frameText({0.1, 1e20, 0, 0}), "{{0.1, 1e+20}, {0, 0}}");
}

TEST(FrameText, ReadsWhateverNumbersItFinds) {
    struct Case {
        const char* text;
        FrameRect rect;
    };
    const Case cases[] = {
        {"{{120, 96}, {1280, 800}}", {120, 96, 1280, 800}},
        {"{{-1440.5, 0.25}, {800, 600}}", {-1440.5, 0.25, 800, 600}},
        {"{{1, 2}}", {1, 2, 0, 0}},
        {"nonsense", {0, 0, 0, 0}},
        {"", {0, 0, 0, 0}},
        {"{{1,2},{3,4},{5,6}}", {1, 2, 3, 4}},
        {"{{+7, .5}, {-.5, 1e3}}", {7, 0.5, -0.5, 1000}},
    };
    for (const auto& c : cases) EXPECT_EQ(frameRectFromText(c.text), c.rect) << c.text;
    FrameRect r{12.75, -3, 1024, 768.5};
    EXPECT_EQ(frameRectFromText(frameText(r)), r);
}
