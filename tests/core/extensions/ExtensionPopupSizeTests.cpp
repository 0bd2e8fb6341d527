#include <gtest/gtest.h>

#include <limits>

#include "core/extensions/ExtensionPopupSize.h"

namespace mirl {
namespace {

TEST(ExtensionPopupSize, FitsTheRequestOnTheMonitor) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double infinity = std::numeric_limits<double>::infinity();
    struct Case {
        PopupSize requested;
        PopupSize workArea;
        PopupSize fitted;
    };
    const Case cases[] = {
        {{1000, 1000}, {1280, 800}, {800, 736}},
        {{30, 20}, {1280, 800}, {64, 40}},
        {{0, 0}, {1280, 800}, {360, 420}},
        {{nan, infinity}, {1280, 800}, {360, 420}},
        {{-5, 300}, {1280, 800}, {360, 300}},
        {{500, 600}, {1920, 1080}, {500, 600}},
        {{500, 1000}, {1920, 1080}, {500, 900}},
        // A tiny monitor: the room wins over the least size.
        {{30, 20}, {80, 90}, {48, 26}},
        {{0, 0}, {300, 300}, {268, 236}},
    };
    for (const auto& c : cases) {
        auto fitted = fittedContentSize(c.requested, c.workArea);
        EXPECT_EQ(fitted, c.fitted) << c.requested.width << "×" << c.requested.height << " on "
                                    << c.workArea.width << "×" << c.workArea.height << ": " << fitted.width
                                    << "×" << fitted.height;
    }
    EXPECT_FALSE(isPopupResizeRequest({0, 0}));
    EXPECT_FALSE(isPopupResizeRequest({100, 0}));
    EXPECT_TRUE(isPopupResizeRequest({1000, 1000}));
}

}  // namespace
}  // namespace mirl

namespace mirl {
namespace {

// A pop-up page's report is two numbers in a list; anything else asks for nothing.
TEST(ExtensionPopupSize, ReadsThePagesReport) {
    struct Case {
        const char* json;
        std::optional<PopupSize> size;
    };
    const Case cases[] = {
        {"[200,100]", PopupSize{200, 100}},
        {"[200.5, 0]", PopupSize{200.5, 0}},
        {"[200]", std::nullopt},
        {"[200, 100, 3]", std::nullopt},
        {"[\"200\", 100]", std::nullopt},
        {"{\"width\": 200, \"height\": 100}", std::nullopt},
        {"[200, 100", std::nullopt},
        {"null", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(reportedPopupSize(c.json), c.size) << c.json;
}

}  // namespace
}  // namespace mirl
