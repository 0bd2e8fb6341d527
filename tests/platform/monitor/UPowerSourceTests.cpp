#include <gtest/gtest.h>

#include "core/model/BrowserPreferences.h"
#include "core/monitor/ResourceMonitor.h"
#include "platform/UPowerSource.h"
#include "support/FakePowerDaemons.h"
#include "support/MainLoop.h"
#include "support/TempDir.h"

namespace mirl {
namespace {

using test::FakeDaemon;
using test::FakeSystemBus;
using test::setDisplayDevice;

class UPowerSourceTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { FakeSystemBus::shared(); }

    // A source that has heard from both daemons and reached `expected`.
    static bool reaches(UPowerSource& source, const PowerState& expected) {
        return test::runMainLoopUntil([&] { return source.ready() && source.state() == expected; }, 60);
    }
};

TEST_F(UPowerSourceTest, ABatteryAt55PercentOnBattery) {
    FakeDaemon upower("upower", "org.freedesktop.UPower", R"({"OnBattery": true})");
    FakeDaemon profiles("power_profiles_daemon", "net.hadess.PowerProfiles", "{}");
    setDisplayDevice(2, 55.7, 50, true);
    UPowerSource source;
    EXPECT_TRUE(reaches(source, PowerState{true, 55, false, false}))
        << source.state().batteryPercent.value_or(-1);

    // The monitor takes it and its power-saver threshold applies.
    test::TempDir folder;
    BrowserPreferences preferences;
    preferences.powerSaverThreshold = 60;
    ResourceMonitor monitor(
        folder / "browsing-time.json", [&]() -> const BrowserPreferences& { return preferences; }, &source);
    EXPECT_TRUE(monitor.hasInternalBattery.get());
    EXPECT_EQ(monitor.batteryPercent.get(), 55);
    EXPECT_TRUE(monitor.saverEnabled.get());
}

TEST_F(UPowerSourceTest, OnPowerTheBatteryCharges) {
    FakeDaemon upower("upower", "org.freedesktop.UPower", R"({"OnBattery": false})");
    FakeDaemon profiles("power_profiles_daemon", "net.hadess.PowerProfiles", "{}");
    setDisplayDevice(2, 80, 50, true);
    UPowerSource source;
    EXPECT_TRUE(reaches(source, PowerState{true, 80, true, false}));
}

TEST_F(UPowerSourceTest, NoBatteryWithoutABatteryDeviceOrWithoutTheDaemon) {
    {
        FakeDaemon upower("upower", "org.freedesktop.UPower", R"({"OnBattery": false})");
        UPowerSource source;
        EXPECT_TRUE(reaches(source, PowerState{}));
    }
    UPowerSource alone;
    EXPECT_TRUE(reaches(alone, PowerState{}));
}

TEST_F(UPowerSourceTest, ThePowerSaverProfileIsTheSystemsLowPowerMode) {
    FakeDaemon upower("upower", "org.freedesktop.UPower", R"({"OnBattery": true})");
    setDisplayDevice(2, 90, 50, true);
    FakeDaemon profiles("power_profiles_daemon", "net.hadess.PowerProfiles",
                        R"({"ActiveProfile": "power-saver"})");
    UPowerSource source;
    EXPECT_TRUE(reaches(source, PowerState{true, 90, false, true})) << source.state().systemLowPower;
}

}  // namespace
}  // namespace mirl
