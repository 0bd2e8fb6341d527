#include <gtest/gtest.h>
#include <gtkmm/init.h>

#include <functional>
#include <set>
#include <vector>

#include "core/monitor/ResourceMonitor.h"
#include "gui/windows/PerformanceIndicator.h"
#include "support/MainLoop.h"
#include "support/ViewChanges.h"
#include "support/WindowFixture.h"

namespace mirl::test {
namespace {

class PerformanceIndicatorTest : public WindowTest {
protected:
    static void SetUpTestSuite() {
        ASSERT_TRUE(gtk_init_check()) << "no display";
        Gtk::init_gtkmm_internals();
    }
};

// The indicator shows the preferences' modes, the monitor's power state and whether the window's
// profile is private: those changes update it, and the browsing time's records, the window's
// other parts and the application's other news don't.
TEST_F(PerformanceIndicatorTest, ItUpdatesForTheModesAndThePowerStateAndForNothingElse) {
    auto& monitor = app.makeResourceMonitor();
    monitor.hasInternalBattery = true;
    PerformanceIndicator indicator(*window, monitor);
    ASSERT_TRUE(runMainLoopUntil([&] { return !indicator.updatePending(); }, 10));
    const std::vector<ViewChange> changes = {
        {"preferences", [&] {
             auto preferences = app.preferences();
             preferences.powerSaver = true;
             app.setPreferences(preferences);
         }, true},
        {"profiles", [&] { app.updateProfile(first, [](Profile& profile) { profile.name = "renamed"; }); }, true},
        {"window's profile", [&] { window->selectedProfileID = second; }, true},
        {"saver", [&] { monitor.saverEnabled = true; }, true},
        {"battery", [&] { monitor.batteryPercent = 15; }, true},
        {"charging", [&] { monitor.charging = !monitor.charging.get(); }, true},
        {"low power", [&] { monitor.systemLowPower = !monitor.systemLowPower.get(); }, true},
        {"browsing time", [&] { monitor.records = std::vector<BrowsingTimeRecord>{}; }, false},
        {"monitor's news", [&] { monitor.objectWillChange.emit(); }, false},
        {"window error", [&] { window->error = std::string("gone"); }, false},
        {"window's change", [&] { window->objectWillChange.emit(); }, false},
        {"busy profiles", [&] { app.busyProfileIDs = std::set<Uuid>{first}; }, false},
        {"a service's news", [&] { app.objectWillChange.emit(); }, false},
    };
    expectUpdatesFor(changes, [&] { return indicator.updatePending(); });
    // The saver it heard of shows.
    EXPECT_TRUE(indicator.powerSaverSwitch().get_active());
}

}  // namespace
}  // namespace mirl::test
