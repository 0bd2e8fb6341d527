#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <tuple>
#include <vector>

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

TEST(AddressNoticeMotion, AChangedTextCrossFadesWhereItStandsAndANumberRolls) {
    struct Case {
        double progress;
        bool grows;
        AddressNoticePose leaving, coming;  // of the number; the text only fades
    };
    const double line = 16;
    const Case cases[] = {
        {0, true, {1, 0, 0}, {0, 0, 16}},
        {0.5, true, {0.5, 0, -8}, {0.5, 0, 8}},
        {1, true, {0, 0, -16}, {1, 0, 0}},
        // A smaller number comes from above and the old one leaves downwards.
        {0.5, false, {0.5, 0, 8}, {0.5, 0, -8}},
        // Past the end on the spring's way: the roll follows, the opacity stays within 0…1.
        {1.1, true, {0, 0, -17.6}, {1, 0, -1.6}},
    };
    for (const auto& c : cases) {
        auto number = zoomNumberChangePose(c.progress, c.grows, line);
        EXPECT_DOUBLE_EQ(number.leaving.opacity, c.leaving.opacity) << c.progress << c.grows;
        EXPECT_NEAR(number.leaving.offsetY, c.leaving.offsetY, 1e-9) << c.progress << c.grows;
        EXPECT_DOUBLE_EQ(number.coming.opacity, c.coming.opacity) << c.progress << c.grows;
        EXPECT_NEAR(number.coming.offsetY, c.coming.offsetY, 1e-9) << c.progress << c.grows;
        auto text = addressTextChangePose(c.progress);
        EXPECT_DOUBLE_EQ(text.leaving.opacity, c.leaving.opacity) << c.progress;
        EXPECT_DOUBLE_EQ(text.coming.opacity, c.coming.opacity) << c.progress;
        EXPECT_EQ(text.leaving.offsetY, 0);
        EXPECT_EQ(text.coming.offsetY, 0);
    }
    // A line height that is no number never moves the number off its place.
    auto odd = zoomNumberChangePose(0.5, true, std::nan(""));
    EXPECT_EQ(odd.coming.offsetY, 0);
    EXPECT_EQ(odd.leaving.offsetY, 0);
}

TEST(AddressNoticeMotion, TheTextEasesOverAFifthOfASecondAndTheNumberOnABouncingSpring) {
    auto text = addressTextCurve(false);
    EXPECT_EQ(text.kind, AnimationCurve::Kind::easeInOut);
    EXPECT_DOUBLE_EQ(text.response, 0.18);
    EXPECT_FALSE(text.finished(0.17));
    EXPECT_TRUE(text.finished(0.18));
    auto number = zoomNumberCurve(false);
    EXPECT_EQ(number.kind, AnimationCurve::Kind::spring);
    EXPECT_DOUBLE_EQ(number.response, 0.22);
    EXPECT_DOUBLE_EQ(number.damping, 0.85);
    double highest = 0;
    for (double t = 0; t < 1; t += 0.005) highest = std::max(highest, number.progress(t));
    EXPECT_GT(highest, 1.0);  // a little past the end before it settles
    EXPECT_LT(highest, 1.05);
    // Reduced motion: both jump.
    EXPECT_EQ(addressTextCurve(true).kind, AnimationCurve::Kind::none);
    EXPECT_EQ(zoomNumberCurve(true).kind, AnimationCurve::Kind::none);
}

TEST(AddressNoticeMotion, AChangedNumberRollsOnlyThePlacesWhoseDigitsDiffer) {
    struct Case {
        const char* leaving;
        const char* coming;
        // Per place, left to right: what leaves, what comes, whether it rolls.
        std::vector<std::tuple<std::string, std::string, bool>> places;
    };
    const Case cases[] = {
        {"110%", "120%", {{"1", "1", false}, {"1", "2", true}, {"0", "0", false}, {"%", "%", false}}},
        {"125%", "150%", {{"1", "1", false}, {"2", "5", true}, {"5", "0", true}, {"%", "%", false}}},
        // A number that gains a digit: the places stand over each other from the right, and the
        // new leading place only comes.
        {"90%", "100%", {{"", "1", true}, {"9", "0", true}, {"0", "0", false}, {"%", "%", false}}},
        {"100%", "90%", {{"1", "", true}, {"0", "9", true}, {"0", "0", false}, {"%", "%", false}}},
        {"", "80%", {{"", "8", true}, {"", "0", true}, {"", "%", true}}},
        {"80%", "80%", {{"8", "8", false}, {"0", "0", false}, {"%", "%", false}}},
        // A character of several bytes is one place, never cut in two.
        {"1·5", "2·5", {{"1", "2", true}, {"·", "·", false}, {"5", "5", false}}},
    };
    for (const auto& c : cases) {
        auto places = numberPlaces(c.leaving, c.coming);
        ASSERT_EQ(places.size(), c.places.size()) << c.leaving << " → " << c.coming;
        for (std::size_t i = 0; i < places.size(); ++i) {
            const auto& [leaving, coming, rolls] = c.places[i];
            EXPECT_EQ(places[i].leaving, leaving) << c.leaving << " → " << c.coming << " place " << i;
            EXPECT_EQ(places[i].coming, coming) << c.leaving << " → " << c.coming << " place " << i;
            EXPECT_EQ(places[i].rolls(), rolls) << c.leaving << " → " << c.coming << " place " << i;
            // The offsets find the characters in their texts.
            if (!leaving.empty()) {
                EXPECT_EQ(std::string(c.leaving).substr(places[i].leavingOffset, leaving.size()), leaving);
            }
            if (!coming.empty()) {
                EXPECT_EQ(std::string(c.coming).substr(places[i].comingOffset, coming.size()), coming);
            }
        }
    }
}

TEST(AddressNoticeMotion, TheNumbersRightEdgeSlidesFromTheOldWidthToTheNew) {
    struct Case {
        double progress, leavingWidth, comingWidth, edge;
    };
    const Case cases[] = {
        {0, 21, 28, 21},
        {0.5, 21, 28, 24.5},
        {1, 21, 28, 28},
        {0.5, 28, 21, 24.5},
        // The spring passing its end moves the edge no further than the new width.
        {1.1, 21, 28, 28},
        {-0.1, 21, 28, 21},
        // What is no number never reaches drawing.
        {std::nan(""), 21, 28, 28},
        {0.5, std::nan(""), 28, 14},
        {0.5, 21, std::numeric_limits<double>::infinity(), 10.5},
    };
    for (const auto& c : cases)
        EXPECT_DOUBLE_EQ(numberRightEdge(c.progress, c.leavingWidth, c.comingWidth), c.edge)
            << c.progress << " " << c.leavingWidth << " " << c.comingWidth;
}
