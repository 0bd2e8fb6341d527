/*
 * Checks the flight from a click to the downloads button: when it starts, when it counts as an
 * arrival, what drops it, and the shape of its path. A launch is queued first, then handed to the
 * surface, and the landing callback finally adds the arrival. The tests drive each stage
 * themselves through a manual clock and queue and a surface that keeps the callbacks. The path
 * tests need none of this and call the geometry functions directly.
 */
#include <gtest/gtest.h>

#include "core/downloads/DownloadFeedback.h"
#include "support/FakeDownloads.h"
#include "support/ManualClock.h"
#include "support/ManualMainQueue.h"

using namespace mirl;
using namespace mirl::test;

namespace {

// Keeps each landing callback instead of calling it, so a test decides when, or whether, a flight
// lands.
struct RecordingSurface final : DownloadFlightSurface {
    bool canReachTray() const override { return reachable; }
    void fly(const DownloadFlight& flight, std::function<void()> landed) override {
        flights.push_back(flight);
        landings.push_back(std::move(landed));
    }
    void endFlights() override {
        // The list is moved out before the callbacks run, so one that starts a new flight cannot
        // change the vector being walked.
        auto all = std::move(landings);
        for (auto& landed : all) landed();
    }
    bool reachable = true;
    std::vector<DownloadFlight> flights;
    std::vector<std::function<void()>> landings;
};

struct DownloadFeedbackTest : ::testing::Test {
    // The order of these members matters: the queue is built on the clock, the window on the queue
    // and profile, and feedback refers into the window.
    ManualClock clock;
    ManualMainQueue queue{clock};
    Uuid profile = Uuid::make();
    FakeDownloadWindow window{queue, profile};
    RecordingSurface surface;
    DownloadFeedback& feedback = window.feedback;
    DownloadClickOrigin click{120, 300, std::chrono::seconds(1)};
    void SetUp() override { feedback.setSurface(&surface); }
};

}  // namespace

TEST_F(DownloadFeedbackTest, AFlightLandsOnTheTrayAndCountsAnArrival) {
    feedback.launch(click, "a.pdf", profile);
    // The flight is known as soon as launch returns, before the queue has run and the surface has
    // seen it.
    EXPECT_TRUE(feedback.hasFlightFor(profile));
    queue.runUntilIdle();
    ASSERT_EQ(surface.flights.size(), 1u);
    EXPECT_EQ(surface.flights[0].name, "a.pdf");
    EXPECT_EQ(surface.flights[0].x, 120);
    EXPECT_EQ(feedback.arrivals(), 0);
    surface.landings[0]();
    EXPECT_EQ(feedback.arrivals(), 1);
    EXPECT_FALSE(feedback.hasFlightFor(profile));
}

TEST_F(DownloadFeedbackTest, WithoutAClickOrATrayTheButtonBouncesAnyway) {
    // With no starting point there is nothing to draw, so the arrival is counted without a flight.
    // An unreachable tray has the same result.
    feedback.launch(std::nullopt, "a.pdf", profile);
    queue.runUntilIdle();
    EXPECT_EQ(feedback.arrivals(), 1);
    surface.reachable = false;
    feedback.launch(click, "b.pdf", profile);
    queue.runUntilIdle();
    EXPECT_EQ(feedback.arrivals(), 2);
    EXPECT_TRUE(surface.flights.empty());
}

TEST_F(DownloadFeedbackTest, AHiddenSidebarSlidesOutForTheFlightAndHidesAfterTheLast) {
    window.sidebarShown = false;
    feedback.launch(click, "a", profile);
    EXPECT_TRUE(window.hovered);
    EXPECT_TRUE(feedback.temporarilyRevealed());
    // The flight waits 280 ms for the sidebar to slide out: nothing at 279 ms, one flight a
    // millisecond later.
    queue.advance(std::chrono::milliseconds(279));
    EXPECT_TRUE(surface.flights.empty());
    queue.advance(std::chrono::milliseconds(1));
    EXPECT_EQ(surface.flights.size(), 1u);
    queue.advance(std::chrono::milliseconds(720));
    feedback.launch(click, "b", profile);  // 1 s after the first
    queue.advance(std::chrono::milliseconds(1000));
    feedback.launch(click, "c", profile);  // 2 s after the first
    // Each launch renews the reveal. The last one came at 2000 ms, so the sidebar is still out at
    // 3799 ms and hides at 3800 ms, 1800 ms after it.
    queue.advance(std::chrono::milliseconds(1799));
    EXPECT_TRUE(window.hovered);
    queue.advance(std::chrono::milliseconds(1));
    EXPECT_FALSE(window.hovered);

    // The pointer resting over the sidebar keeps it out after the reveal.
    window.keeps = true;
    feedback.launch(click, "d", profile);
    // Two seconds outlast the 1800 ms reveal, so the temporary state ends although the sidebar
    // stays out.
    queue.advance(std::chrono::seconds(2));
    EXPECT_TRUE(window.hovered);
    EXPECT_FALSE(feedback.temporarilyRevealed());
}

TEST_F(DownloadFeedbackTest, SwitchingProfilesOrClosingDropsFlightsWithoutArrivals) {
    feedback.launch(click, "a", profile);
    // The switch comes after the launch but before the queue runs, so the profile must be checked
    // again when the flight is due.
    window.profile = Uuid::make();
    queue.runUntilIdle();
    EXPECT_TRUE(surface.flights.empty());
    EXPECT_EQ(feedback.arrivals(), 0);
    EXPECT_TRUE(feedback.pendingFlights().empty());

    window.profile = profile;
    feedback.launch(click, "b", profile);
    queue.runUntilIdle();
    window.profile = Uuid::make();
    surface.landings.at(0)();  // lands while another profile shows
    EXPECT_EQ(feedback.arrivals(), 0);

    window.profile = profile;
    feedback.launch(click, "c", profile);
    queue.runUntilIdle();
    // The flight is already with the surface and has not landed; closing must clear it without
    // counting an arrival.
    feedback.tearDown();
    EXPECT_EQ(feedback.arrivals(), 0);
    EXPECT_TRUE(feedback.pendingFlights().empty());
}

TEST_F(DownloadFeedbackTest, AtMostEightLaunchesWait) {
    // The queue is not run, so all launches are still waiting when the ninth comes, and it is
    // turned away.
    for (int i = 0; i < 9; ++i) feedback.launch(click, "f", profile);
    EXPECT_EQ(feedback.waitingLaunches(), 8u);
    EXPECT_EQ(feedback.pendingFlights().size(), 8u);
    window.onScreen = false;
    feedback.launch(click, "g", profile);
    EXPECT_EQ(feedback.pendingFlights().size(), 8u);
}

TEST(DownloadFlightPath, TheArcRisesAboveBothEndsAndStaysClearOfTheTop) {
    const FlightBounds bounds{0, 0, 1200, 800};
    struct Case {
        double startX, targetX;
        double lift;
    };
    // Horizontal spans of 100, 500 and 1000 give lifts of 64, 120 and 180, so the lift grows more
    // slowly than the span. It is taken from the higher end, where y is smaller: 500 - 120 = 380
    // for the middle case.
    for (const auto& c : {Case{500, 600, 64}, Case{100, 600, 120}, Case{100, 1100, 180}}) {
        auto control = flightControlPoint({c.startX, 500}, {c.targetX, 700}, bounds);
        EXPECT_DOUBLE_EQ(control.y, 500 - c.lift) << c.targetX - c.startX;
        EXPECT_DOUBLE_EQ(control.x, (c.startX + c.targetX) / 2);
    }
    // Even a lift of 64 from y = 40 would end at -24, above the window, so the control point is
    // held at 24.
    EXPECT_DOUBLE_EQ(flightControlPoint({100, 40}, {300, 700}, bounds).y, 24);
    // Starts are kept 18 from the edges: x moves from 5 to 18 and y from 790 to 800 - 18 = 782.
    EXPECT_EQ(flightStart({5, 790}, bounds), (FlightPoint{18, 782}));
    EXPECT_EQ(flightStart({600, 400}, bounds), (FlightPoint{600, 400}));
}

TEST(DownloadFlightPath, TheTravellerFadesInSwellsAndShrinksIntoTheButton) {
    FlightPoint start{100, 500}, control{300, 200}, target{500, 700};
    auto first = flightFrame(start, control, target, 0);
    EXPECT_EQ(first.position, start);
    EXPECT_DOUBLE_EQ(first.scale, 0.7);
    EXPECT_DOUBLE_EQ(first.rotation, -0.18);
    EXPECT_DOUBLE_EQ(first.opacity, 0);
    // At 18% of the duration the traveller is at its largest and fully opaque; from there it
    // shrinks to 0.2 and fades out.
    auto swell = flightFrame(start, control, target, 0.18 * flightDuration);
    EXPECT_NEAR(swell.scale, 1.12, 1e-9);
    EXPECT_DOUBLE_EQ(swell.opacity, 1);
    auto last = flightFrame(start, control, target, flightDuration);
    EXPECT_NEAR(last.position.x, target.x, 1e-6);
    EXPECT_NEAR(last.position.y, target.y, 1e-6);
    EXPECT_DOUBLE_EQ(last.scale, 0.2);
    EXPECT_DOUBLE_EQ(last.opacity, 0);
    EXPECT_DOUBLE_EQ(last.rotation, 0);
}
