#include <gtest/gtest.h>

#include "core/web/PagePictures.h"

using namespace mirl;
using namespace mirl::PagePictures;

namespace {

const ShownPage pageA{1, "https://a.example/", false};
const ShownPage pageB{2, "https://b.example/", false};

}  // namespace

TEST(PagePictures, KeptPictureHoldsWhileTheAreaShowsTheSame) {
    const KeptPicture kept{800, 600, {pageA.address, pageB.address}};
    ShownPage loading = pageB;
    loading.loading = true;
    ShownPage moved = pageB;
    moved.address = "https://b.example/next";
    struct Case {
        const char* name;
        int width, height;
        std::vector<ShownPage> shown;
        std::vector<std::uintptr_t> observed;
        bool valid;
    };
    const Case cases[] = {
        {"same", 800, 600, {pageA, pageB}, {1, 2}, true},
        {"resized", 801, 600, {pageA, pageB}, {1, 2}, false},
        {"other order", 800, 600, {pageB, pageA}, {2, 1}, false},
        {"other views watched", 800, 600, {pageA, pageB}, {1, 3}, false},
        {"one loads", 800, 600, {pageA, loading}, {1, 2}, false},
        {"address changed", 800, 600, {pageA, moved}, {1, 2}, false},
        {"a view less", 800, 600, {pageA}, {1}, false},
    };
    for (const auto& c : cases) EXPECT_EQ(keptPictureValid(kept, c.width, c.height, c.shown, c.observed), c.valid) << c.name;
    EXPECT_TRUE(keptPictureValid(KeptPicture{300, 200, {}}, 300, 200, {}, {})) << "a built-in page";
}

TEST(PagePictures, PictureIsTakenOnlyWhenStillAndNeeded) {
    ScheduleInput base;
    base.windowVisible = true;
    base.width = 800;
    base.height = 600;
    base.shown = {pageA};
    EXPECT_TRUE(schedulesPicture(base));
    struct Case {
        const char* name;
        void (*change)(ScheduleInput&);
    };
    const Case refusals[] = {
        {"moving", [](ScheduleInput& i) { i.moving = true; }},
        {"transition capture", [](ScheduleInput& i) { i.transitionCapture = true; }},
        {"being taken", [](ScheduleInput& i) { i.waitingForPicture = true; }},
        {"transition off", [](ScheduleInput& i) { i.resizeTransition = false; }},
        {"reduce motion", [](ScheduleInput& i) { i.reduceMotion = true; }},
        {"window hidden", [](ScheduleInput& i) { i.windowVisible = false; }},
        {"good picture kept", [](ScheduleInput& i) { i.kept = KeptPicture{800, 600, {pageA.address}}; }},
    };
    for (const auto& c : refusals) {
        ScheduleInput input = base;
        c.change(input);
        EXPECT_FALSE(schedulesPicture(input)) << c.name;
    }
    ScheduleInput stale = base;
    stale.kept = KeptPicture{700, 600, {pageA.address}};
    EXPECT_TRUE(schedulesPicture(stale)) << "a picture of another size";
}

TEST(PagePictures, CaptureStepsAndCompletion) {
    ShownPage loading = pageA;
    loading.loading = true;
    EXPECT_EQ(captureStep(false, true, false, {pageA}), CaptureStep::stop);
    EXPECT_EQ(captureStep(true, true, false, {pageA}), CaptureStep::withPages);
    EXPECT_EQ(captureStep(false, false, true, {pageA}), CaptureStep::stop);
    EXPECT_EQ(captureStep(false, false, false, {}), CaptureStep::background);
    EXPECT_EQ(captureStep(true, true, false, {pageA, loading}), CaptureStep::waitForLoad);

    EXPECT_TRUE(piecesMakePicture(false, false, true, 2, 2, true));
    EXPECT_TRUE(piecesMakePicture(true, true, true, 1, 1, true));
    EXPECT_FALSE(piecesMakePicture(false, true, true, 1, 1, true)) << "a motion began meanwhile";
    EXPECT_FALSE(piecesMakePicture(false, false, true, 1, 2, true)) << "one of two views gave no snapshot";
    EXPECT_FALSE(piecesMakePicture(false, false, false, 1, 1, true)) << "the area was resized";
    EXPECT_FALSE(piecesMakePicture(false, false, true, 1, 1, false)) << "a page navigated";
}

TEST(PagePictures, TransitionPictureAdoption) {
    EXPECT_EQ(adoption(false, 0.1, false), Adoption::ignore);
    EXPECT_EQ(adoption(true, 0.1, false), Adoption::show);
    EXPECT_EQ(adoption(true, 0.1, true), Adoption::retry);
    EXPECT_EQ(adoption(true, 0.3, false), Adoption::tooLate);
    EXPECT_EQ(adoption(true, 0.35, true), Adoption::tooLate);
    EXPECT_DOUBLE_EQ(contentLayoutDelayAfterAdoption(0.04), 0.2);
    EXPECT_DOUBLE_EQ(contentLayoutDelayAfterAdoption(0.2), 0.06);
    EXPECT_EQ(composedWidth(1200), 1200);
    EXPECT_EQ(composedWidth(3200), 1600);
}

TEST(PagePictures, FadeFollowsTheMotion) {
    EXPECT_EQ(fadeTiming(0), (Fade{0.38, 0.3}));
    EXPECT_EQ(fadeTiming(-0.1), (Fade{0.38, 0.3}));
    EXPECT_EQ(fadeTiming(0.35), (Fade{0.08, 0}));
    Fade later = fadeTiming(0.1);
    EXPECT_NEAR(later.duration, 0.28, 1e-12);
    EXPECT_NEAR(later.hold, 0.2, 1e-12);

    const Fade fresh = fadeTiming(0);
    struct Case {
        double t, from, opacity;
    };
    const Case cases[] = {{0, 0.5, 0.5}, {0.04, 0.5, 1}, {0.2, 0.5, 1}, {0.3, 1, 1}, {0.38, 1, 0}, {0.5, 1, 0}};
    for (const auto& c : cases) EXPECT_NEAR(fadeOpacity(fresh, c.from, c.t), c.opacity, 1e-9) << c.t;
    double middle = fadeOpacity(fresh, 1, 0.34);
    EXPECT_GT(middle, 0);
    EXPECT_LT(middle, 1);
    EXPECT_NEAR(fadeOpacity(Fade{0.08, 0}, 0.2, 0.001), 1, 0.01) << "no hold: opaque at once, then fades";
}

TEST(PagePictures, InputThatDropsThePicture) {
    struct Case {
        const char* name;
        InputEvent event;
        bool drops;
    };
    const Case cases[] = {
        {"typing into the page", {true, false, true, false}, true},
        {"a Control shortcut", {true, true, true, false}, false},
        {"typing elsewhere", {true, false, false, true}, false},
        {"a click on the page", {false, false, false, true}, true},
        {"a click on the sidebar", {false, false, true, false}, false},
    };
    for (const auto& c : cases) EXPECT_EQ(inputInvalidates(c.event), c.drops) << c.name;
}
