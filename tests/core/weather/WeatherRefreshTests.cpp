/*
 * Checks when a weather view asks for new data: on appearing, on a 900 s cycle, on activation of
 * the application and on a changed id. The queue runs on a manual clock and the refresh callback
 * only counts, so each test moves time or emits a signal and reads the counter.
 */
#include <gtest/gtest.h>

#include "core/base/Desktop.h"
#include "core/model/BrowserPreferences.h"
#include "core/weather/WeatherRefresh.h"
#include "support/ManualMainQueue.h"

namespace mirl {
namespace {

TEST(WeatherRefreshTaskID, JoinsTheFourWeatherPreferences) {
    BrowserPreferences p;
    p.weatherCity = "Lisbon";
    p.fahrenheit = false;
    EXPECT_EQ(weatherRefreshTaskID(p), "false:Lisbon:false:automatic");
    p.weatherUsesCurrentLocation = true;
    // The parts are joined as they are, so a colon in the city stays and an empty city leaves two
    // colons side by side.
    p.weatherCity = "a:b";
    p.fahrenheit = true;
    p.weatherProvider = "open-meteo";
    EXPECT_EQ(weatherRefreshTaskID(p), "true:a:b:true:open-meteo");
    p.weatherUsesCurrentLocation = false;
    p.weatherCity = "";
    EXPECT_EQ(weatherRefreshTaskID(p), "false::true:open-meteo");
}

class WeatherRefreshTest : public ::testing::Test {
protected:
    test::ManualClock clock;
    test::ManualMainQueue queue{clock};
    Desktop desktop;
    std::string id = "false:Lisbon:false:automatic";
    int refreshes = 0;
    // The id is read through the callback, so a test changes the string and then calls update() to
    // have it noticed.
    WeatherRefresh refresh{queue, desktop, [this] { return id; }, [this] { ++refreshes; }};
};

TEST_F(WeatherRefreshTest, RefreshesOnAppearingAndEveryFifteenMinutes) {
    refresh.appear();
    EXPECT_EQ(refreshes, 1);
    queue.advance(std::chrono::seconds(899));
    EXPECT_EQ(refreshes, 1);
    queue.advance(std::chrono::seconds(1));
    EXPECT_EQ(refreshes, 2);
    queue.advance(std::chrono::seconds(900));
    EXPECT_EQ(refreshes, 3);
}

TEST_F(WeatherRefreshTest, NoneWhileInactiveAndOneOnActivation) {
    refresh.appear();
    desktop.applicationActive = false;
    // Two cycle ends pass here without a refresh, and activation makes up for them with a single
    // one.
    queue.advance(std::chrono::seconds(1800));
    EXPECT_EQ(refreshes, 1);
    desktop.applicationActive = true;
    desktop.applicationDidBecomeActive.emit();
    EXPECT_EQ(refreshes, 2);
    // The cycle goes on from where it was.
    queue.advance(std::chrono::seconds(900));
    EXPECT_EQ(refreshes, 3);
}

TEST_F(WeatherRefreshTest, ANewIdRestartsAndOtherChangesDoNot) {
    refresh.appear();
    queue.advance(std::chrono::seconds(600));
    refresh.update();
    EXPECT_EQ(refreshes, 1);
    id = "false:Lisbon:true:automatic";
    refresh.update();
    EXPECT_EQ(refreshes, 2);
    // 900 s after appearing the old cycle would have ended; the new id began another at 600 s,
    // which ends at 1500 s.
    queue.advance(std::chrono::seconds(300));
    EXPECT_EQ(refreshes, 2);
    queue.advance(std::chrono::seconds(600));
    EXPECT_EQ(refreshes, 3);
}

TEST_F(WeatherRefreshTest, NothingAfterDisappearing) {
    refresh.appear();
    refresh.disappear();
    queue.advance(std::chrono::seconds(3600));
    desktop.applicationDidBecomeActive.emit();
    refresh.update();
    EXPECT_EQ(refreshes, 1);
    // Disappearing also takes the timer off the queue instead of leaving it to fire without
    // effect.
    EXPECT_EQ(queue.pendingCount(), 0u);
}

}  // namespace
}  // namespace mirl
