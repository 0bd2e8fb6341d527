#include <gtest/gtest.h>

#include <cmath>

#include "core/windows/AddressNoticeMotion.h"
#include "core/windows/BrowserFeedback.h"

using namespace mirl;

TEST(AddressNoticeMotion, TheFieldGivesWayAndTheRowComesInAsTheNoticeShows) {
    struct Case {
        double shown;
        bool reduceMotion;
        AddressNoticePose field, row;
    };
    const Case cases[] = {
        {0, false, {1, 0, 0}, {0, 4, -8}},
        {1, false, {0, 4, 8}, {1, 0, 0}},
        {0.5, false, {0.5, 2, 4}, {0.5, 2, -4}},
        // Reduced motion: a plain cross-fade, no blur and no offset.
        {0.5, true, {0.5, 0, 0}, {0.5, 0, 0}},
        {1, true, {0, 0, 0}, {1, 0, 0}},
    };
    for (const auto& c : cases) {
        auto field = addressFieldPose(c.shown, c.reduceMotion);
        auto row = addressNoticeRowPose(c.shown, c.reduceMotion);
        EXPECT_DOUBLE_EQ(field.opacity, c.field.opacity) << c.shown << c.reduceMotion;
        EXPECT_DOUBLE_EQ(field.blur, c.field.blur) << c.shown << c.reduceMotion;
        EXPECT_DOUBLE_EQ(field.offsetY, c.field.offsetY) << c.shown << c.reduceMotion;
        EXPECT_DOUBLE_EQ(row.opacity, c.row.opacity) << c.shown << c.reduceMotion;
        EXPECT_DOUBLE_EQ(row.blur, c.row.blur) << c.shown << c.reduceMotion;
        EXPECT_DOUBLE_EQ(row.offsetY, c.row.offsetY) << c.shown << c.reduceMotion;
    }
    // Opacity and blur never leave their ranges, whatever a curve gives on its way.
    for (double shown : {-0.2, 1.2}) {
        for (const auto& pose : {addressFieldPose(shown, false), addressNoticeRowPose(shown, false)}) {
            EXPECT_GE(pose.opacity, 0);
            EXPECT_LE(pose.opacity, 1);
            EXPECT_GE(pose.blur, 0);
        }
    }
}

TEST(AddressNoticeMotion, TheCurveIsACriticallyDampedSpringOrAShortEaseOut) {
    auto spring = addressNoticeCurve(false);
    EXPECT_EQ(spring.kind, AnimationCurve::Kind::spring);
    EXPECT_DOUBLE_EQ(spring.response, 0.18);
    EXPECT_DOUBLE_EQ(spring.damping, 1);
    // No bounce: never past the target on its way.
    for (double t = 0; t < 1; t += 0.01) EXPECT_LE(spring.progress(t), 1.0) << t;
    EXPECT_TRUE(spring.finished(1));
    auto ease = addressNoticeCurve(true);
    EXPECT_EQ(ease.kind, AnimationCurve::Kind::easeOut);
    EXPECT_DOUBLE_EQ(ease.response, 0.1);
    EXPECT_TRUE(ease.finished(0.1));
    EXPECT_FALSE(ease.finished(0.05));
}

TEST(AddressNoticeMotion, AZoomNoticeNamesItsPercentage) {
    struct Case {
        std::string text;
        std::optional<long long> percent;
    };
    const Case cases[] = {
        {zoomNoticeText(110), 110},
        {zoomNoticeText(90), 90},
        {"zoom · 33.3%", 33},
        {"zoom", std::nullopt},
        {"1.2.3", std::nullopt},
        {".", std::nullopt},
        {"zoom · 1" + std::string(30, '0') + "%", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(zoomNoticePercent(c.text), c.percent) << c.text;
}
