/*
 * Runs the application on faked power daemons and checks that two start page cards show what its
 * resource monitor reads. The fixture builds the fakes before the application, so the power source
 * passed in the options has something to talk to. The test waits for the battery reading, builds a
 * window whose new tab has no address, and turns the main loop until each card has laid itself out
 * before it looks for label texts. Teardown takes the window apart in the reverse direction.
 */
#include <gtest/gtest.h>
#include <gtkmm.h>
#include <gtkmm/init.h>

#include <string>
#include <vector>

#include "core/monitor/ResourceMonitor.h"
#include "core/windows/BrowserWindowState.h"
#include "gui/page/PageArea.h"
#include "gui/start/MonitorWidgets.h"
#include "gui/start/StartPage.h"
#include "gui/start/StartWidgetCard.h"
#include "gui/start/StartWidgetGrid.h"
#include "gui/windows/WindowRootView.h"
#include "platform/UPowerSource.h"
#include "support/FakePowerDaemons.h"
#include "support/MainLoop.h"
#include "support/WebApplication.h"
#include "support/WindowPicture.h"

using namespace mirl;

namespace {

template <class W>
W* findWidget(Gtk::Widget& root) {
    if (auto* found = dynamic_cast<W*>(&root)) return found;
    for (auto* child = root.get_first_child(); child; child = child->get_next_sibling())
        if (auto* found = findWidget<W>(*child)) return found;
    return nullptr;
}

// Searches depth first for a label whose whole text equals `text`, so "55%" does not match "55%
// left". is_drawable() asks for a label that is visible and mapped, which leaves out text held in
// a hidden part of the card.
bool shows(Gtk::Widget& root, const std::string& text) {
    if (auto* label = dynamic_cast<Gtk::Label*>(&root);
        label && label->is_drawable() && label->get_text().raw() == text)
        return true;
    for (auto* child = root.get_first_child(); child; child = child->get_next_sibling())
        if (shows(*child, text)) return true;
    return false;
}

// The machine's power as UPower and power-profiles-daemon tell it, faked on a bus of the test's own:
// a battery at 55 % on battery power.
struct FakeBattery {
    test::FakeDaemon upower{"upower", "org.freedesktop.UPower", R"({"OnBattery": true})"};
    test::FakeDaemon profiles{"power_profiles_daemon", "net.hadess.PowerProfiles", "{}"};
    // The comma expression makes a call into a member initialiser. Members are built in order, so
    // the device has its values after the daemon exists and before `power` is built. The fake
    // reports 55.7 and the test expects 55: the fraction is dropped, not rounded.
    bool deviceSet = (test::setDisplayDevice(2, 55.7, 50, true), true);
    UPowerSource power;
};

BrowserApplication::Options withPower(PowerSource& source) {
    BrowserApplication::Options options;
    options.powerSource = &source;
    return options;
}

// The application's own battery reading, from the fake daemons, behind the start page's cards.
class StartMonitorCardsTest : protected FakeBattery, public test::WebApplicationTest<> {
protected:
    // FakeBattery is the first base, so `power` is complete when its address goes into the
    // options, and it is destroyed after the application base that holds that pointer.
    StartMonitorCardsTest() : test::WebApplicationTest<>(withPower(power)) {}

    static void SetUpTestSuite() {
        // Before anything of GLib reaches for the system bus.
        test::FakeSystemBus::shared();
        ASSERT_TRUE(gtk_init_check()) << "no display";
        Gtk::init_gtkmm_internals();
    }
    // Both pointers may still be empty when an early assertion ended the test. The view leaves the
    // window before it is destroyed, and it goes before the state it was built on is told that the
    // window closes.
    void TearDown() override {
        if (window) {
            window->unset_child();
            root.reset();
            window->destroy();
        }
        if (state) state->windowWillClose();
    }

    std::shared_ptr<BrowserWindowState> state;
    std::unique_ptr<WindowRootView> root;
    std::unique_ptr<Gtk::Window> window;
};

TEST_F(StartMonitorCardsTest, TheStartPagesBatteryCardShowsTheBatteryLevel) {
    ASSERT_TRUE(
        test::runMainLoopUntil([&] { return power.ready() && power.state().batteryPercent == 55; }, 60))
        << power.state().batteryPercent.value_or(-1);
    state = app.openWindow(profileID, std::nullopt, false);
    state->restoreProfileTabs(profileID);
    state->updateProfile(profileID, [](Profile& profile) {
        Personalization p;
        p.widgets = {"battery", "browsingTime"};
        profile.personalization = p;
    });
    root = std::make_unique<WindowRootView>(*state);
    root->pageArea().setStartPageShown(true);
    window = std::make_unique<Gtk::Window>();
    window->set_default_size(1000, 960);
    root->installInto(*window);
    window->present();
    state->openTab(std::nullopt, profileID, false, nullptr, true);
    BatteryWidget* battery = nullptr;
    // Page, card and widget are looked up again after each update, so `battery` holds what the
    // last turn found. A width above zero means that the card has been allocated its room.
    ASSERT_TRUE(test::runMainLoopUntil([&] {
        root->update();
        auto* page = root->pageArea().startPage();
        auto* card = page ? page->grid().card("battery") : nullptr;
        battery = card ? findWidget<BatteryWidget>(*card) : nullptr;
        return battery && battery->width() > 0 && battery->upToDate();
    }));
    ASSERT_TRUE(app.resourceMonitor());
    EXPECT_EQ(app.resourceMonitor()->batteryPercent.get(), 55);
    EXPECT_TRUE(shows(*battery, "55%"));
    EXPECT_TRUE(shows(*battery, "on battery"));
    auto* browsing =
        findWidget<BrowsingTimeWidget>(*root->pageArea().startPage()->grid().card("browsingTime"));
    ASSERT_TRUE(browsing);
    // Both cards fill their room: the browsing-time card lays itself out for it too.
    ASSERT_TRUE(test::runMainLoopUntil([&] { return browsing->height() > 0 && browsing->upToDate(); }));
    EXPECT_TRUE(shows(*browsing, "enable local time tracking"));
    ASSERT_TRUE(test::waitForFrames(GTK_WIDGET(window->gobj()), 60));
    test::saveWindowPicture(GTK_WIDGET(window->gobj()), "start-monitor-cards");
}

}  // namespace
