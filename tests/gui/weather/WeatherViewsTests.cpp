/*
 * Shows the weather chip, the weather card, the timer, the clock and a task row in a real window
 * and checks their text, layout and state. The fixture starts the application on fake weather that
 * answers only when a test tells it to, and on a main queue whose time the tests advance by hand.
 * GTK's own loop is separate, so tests first cause a change and then run that loop until the view
 * shows it. Pictures are saved on the side when an environment variable names a folder.
 */
#include <gtest/gtest.h>
#include <gtkmm.h>
#include <gtkmm/init.h>
#include <unicode/timezone.h>

#include <cstdlib>
#include <functional>

#include "core/app/BrowserApplication.h"
#include "core/base/AtomicFile.h"
#include "core/model/Personalization.h"
#include "core/start/StartTimerService.h"
#include "core/weather/WeatherService.h"
#include "core/windows/BrowserWindowState.h"
#include "gui/sidebar/WeatherChip.h"
#include "gui/start/StartClockViews.h"
#include "gui/start/StartTimingWidget.h"
#include "gui/start/StartWeatherWidget.h"
#include "support/FakeWeather.h"
#include "support/FakeWindowCoordinator.h"
#include "support/MainLoop.h"
#include "support/TestEnvironment.h"
#include "support/ViewChanges.h"
#include "support/WindowPicture.h"

using namespace mirl;

namespace {

// Collects the labels under a widget depth first, the widget itself included, whether they are
// visible or not.
std::vector<Gtk::Label*> labelsIn(Gtk::Widget& root) {
    std::vector<Gtk::Label*> found;
    if (auto* label = dynamic_cast<Gtk::Label*>(&root)) found.push_back(label);
    for (auto* child = root.get_first_child(); child; child = child->get_next_sibling()) {
        auto more = labelsIn(*child);
        found.insert(found.end(), more.begin(), more.end());
    }
    return found;
}

// Counts a label only if it is mapped and its whole text is equal: a label on a hidden page, or
// one that merely contains the text, gives false.
bool shows(Gtk::Widget& root, const std::string& text) {
    for (auto* label : labelsIn(root))
        if (label->get_mapped() && std::string(label->get_text()) == text) return true;
    return false;
}

// The application's weather fed by hand, its window and a toplevel to show views in.
class WeatherViews : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        ASSERT_TRUE(gtk_init_check()) << "no display";
        Gtk::init_gtkmm_internals();
    }

    WeatherViews() { launch(); }
    // The application on the fake weather, with its window: as the program starts.
    void launch() {
        BrowserApplication::Options options;
        options.weatherProviders = fake.owned();
        // The options are moved in, so the fake providers must be set before this. The coordinator
        // is made from the application next, and only then is a window opened.
        app = std::make_unique<BrowserApplication>(env.environment(), std::move(options));
        coordinator = std::make_unique<test::FakeWindowCoordinator>(*app);
        app->onboardingVisible = false;
        window = app->openWindow(std::nullopt, std::nullopt, false);
    }
    ~WeatherViews() override {
        // The views are locals of the test body and already gone here. A test may also have shown
        // nothing, or reset the window itself, hence the check.
        if (toplevel) toplevel->destroy();
    }

    void setCity(const std::string& city) {
        // Edits a copy and hands back the whole set, so the other preferences keep their values.
        auto preferences = app->preferences();
        preferences.weatherCity = city;
        app->setPreferences(preferences);
    }
    // Lisbon at 21.4 °C with 24 coming hours.
    void answerLisbon() {
        std::vector<WeatherSnapshot::Hour> hours;
        // Temperatures cycle from 17 to 23 degrees: hour 6 gives 20 + 6 - 3 = 23 and hour 7 gives
        // 20 + 0 - 3 = 17. Every third hour carries 0.35, the others no value, so both forms are
        // drawn.
        for (int i = 1; i <= 24; ++i)
            hours.push_back({env.clock.now().addingSeconds(3600.0 * i), 20.0 + (i % 7) - 3,
                             rawValue(MirlIcon::rain),
                             i % 3 == 0 ? std::optional<double>(0.35) : std::nullopt});
        // Answers a request already made, so callers first wait until fake.geocodes isn't empty.
        // The place comes before the forecast.
        fake.answerGeocode({"Lisbon", 38.72, -9.14});
        auto snapshot = test::snapshotAt(21.4, hours);
        snapshot.condition = "partly cloudy";
        snapshot.icon = rawValue(MirlIcon::partlyCloudy);
        fake.answerOpen(snapshot);
    }
    void show(Gtk::Widget& widget, int width, int height, bool dark = false) {
        toplevel = std::make_unique<Gtk::Window>();
        toplevel->set_default_size(width, height);
        if (dark) toplevel->add_css_class("dark");
        toplevel->set_child(widget);
        toplevel->present();
        // A width above 0 means the widget has been given its size, which layout checks and
        // pictures depend on. The limit ends the wait if that never happens.
        ASSERT_TRUE(test::runMainLoopUntil([&] { return widget.get_width() > 0; }, 60));
    }
    // With MIRL_WEATHER_PICTURES set, a PNG of the widget to look at.
    void picture(Gtk::Widget& widget, const std::string& name) {
        const char* folder = std::getenv("MIRL_WEATHER_PICTURES");
        if (!folder) return;
        test::waitForFrames(widget.gobj());
        if (GdkTexture* texture = test::renderWidget(widget.gobj())) {
            gdk_texture_save_to_png(texture, (std::string(folder) + "/" + name + ".png").c_str());
            // The rendered texture belongs to the caller and is released once the file is written.
            g_object_unref(texture);
        }
    }

    // Members are destroyed from the bottom up: the windows and the application go before the fake
    // weather and the environment they were built on. Keep these two first.
    test::TestEnvironment env;
    test::FakeWeather fake;
    std::unique_ptr<BrowserApplication> app;
    std::unique_ptr<test::FakeWindowCoordinator> coordinator;
    std::shared_ptr<BrowserWindowState> window;
    std::unique_ptr<Gtk::Window> toplevel;
};

TEST_F(WeatherViews, TheChipShowsTheCityAndTemperatureAndRefreshesOnScreen) {
    setCity("Lisbon");
    WeatherChip chip(*window, *app);
    show(chip, 220, 60);
    // Coming on screen asks for the weather of the chosen city.
    ASSERT_TRUE(test::runMainLoopUntil([&] { return !fake.geocodes.empty(); }, 60));
    EXPECT_EQ(fake.geocodes.front().name, "Lisbon");
    ASSERT_TRUE(test::runMainLoopUntil([&] { return shows(chip, "loading weather…"); }, 60));
    answerLisbon();
    // The 21.4 °C of the answer is 70.52 °F, shown rounded.
    ASSERT_TRUE(test::runMainLoopUntil([&] { return shows(chip, "71°"); }, 60));
    EXPECT_TRUE(shows(chip, "Lisbon"));
    EXPECT_TRUE(shows(chip, "partly cloudy"));
    picture(chip, "chip-full");

    g_signal_emit_by_name(chip.gobj(), "clicked");
    ASSERT_EQ(coordinator->settings.size(), 1u);
    EXPECT_EQ(coordinator->settings.front().second, "sidebar");

    window->updateProfile(window->selectedProfileID.get(), [](Profile& profile) {
        // The personalization is optional and must exist before a field is set. The later update,
        // which hides the chip, relies on it having been made here.
        profile.personalization.emplace();
        profile.personalization->compactSidebarWeather = true;
    });
    // The profile's look reaches the chip with its next update.
    ASSERT_TRUE(test::runMainLoopUntil(
        [&] {
            // The environment's queue doesn't run by itself, so the condition drains it on each
            // pass while GTK's loop turns around it. Without this the profile's change would never
            // arrive and the wait would time out.
            env.mainQueue.runUntilIdle();
            return chip.look().compact;
        },
        60));
    EXPECT_FALSE(chip.subtitle().get_visible());
    picture(chip, "chip-compact");

    window->updateProfile(window->selectedProfileID.get(),
                          [](Profile& profile) { profile.personalization->sidebarWeather = false; });
    ASSERT_TRUE(test::runMainLoopUntil(
        [&] {
            env.mainQueue.runUntilIdle();
            return !chip.get_visible();
        },
        60));
}

TEST_F(WeatherViews, TheWidgetFollowsItsSize) {
    setCity("Lisbon");
    StartWeatherWidget widget(*window, app->weather(), false);
    show(widget, 300, 300);
    ASSERT_TRUE(test::runMainLoopUntil([&] { return !fake.geocodes.empty(); }, 60));
    answerLisbon();
    ASSERT_TRUE(test::runMainLoopUntil([&] { return shows(widget, "71°"); }, 60));
    EXPECT_TRUE(widget.layout().showsTrend);
    EXPECT_TRUE(shows(widget, "Lisbon"));
    EXPECT_TRUE(shows(widget, "next 24 hours"));
    EXPECT_TRUE(shows(widget, "Open-Meteo"));
    picture(widget, "widget-large");

    struct Size {
        int width, height;
        const char* name;
    };
    for (auto size :
         {Size{360, 150, "widget-wide"}, Size{170, 170, "widget-small"}, Size{200, 400, "widget-tall"}}) {
        toplevel->set_default_size(size.width, size.height);
        ASSERT_TRUE(test::runMainLoopUntil(
            [&] {
                // Both the exact size and upToDate() are needed: after a resize the widget can
                // already have its new size while its content is still laid out for the old one.
                return widget.get_width() == size.width && widget.get_height() == size.height &&
                       widget.upToDate();
            },
            60));
        // The temperature must remain in each of the sizes, whatever else the layout drops.
        ASSERT_TRUE(test::runMainLoopUntil([&] { return shows(widget, "71°"); }, 60));
        picture(widget, size.name);
        if (size.height == 400) {
            EXPECT_EQ(widget.layout().hours, WeatherHoursForm::list);
        }
    }
    // The dark variant serves only the pictures, so it is skipped without a folder for them. The
    // theme setting is shared by the whole process and is therefore put back afterwards.
    if (std::getenv("MIRL_WEATHER_PICTURES")) {
        auto settings = Gtk::Settings::get_default();
        settings->property_gtk_application_prefer_dark_theme() = true;
        toplevel->set_default_size(300, 300);
        ASSERT_TRUE(
            test::runMainLoopUntil([&] { return widget.get_height() == 300 && widget.upToDate(); }, 60));
        picture(widget, "widget-large-dark");
        settings->property_gtk_application_prefer_dark_theme() = false;
    }
}

// The card shows the weather and the preferences' place: those changes update it, and
// the window's other parts, the profiles and other services' news don't.
TEST_F(WeatherViews, TheWidgetUpdatesForTheWeatherAndThePreferencesAndForNothingElse) {
    setCity("Lisbon");
    StartWeatherWidget widget(*window, app->weather(), false);
    show(widget, 300, 300);
    ASSERT_TRUE(test::runMainLoopUntil([&] { return !fake.geocodes.empty(); }, 60));
    answerLisbon();
    ASSERT_TRUE(test::runMainLoopUntil([&] { return shows(widget, "71°") && widget.upToDate(); }, 60));
    auto& weather = app->weather();
    // Each entry has a name, a change, and whether the card must go out of date because of it. The
    // order matters, since entries build on each other: loading can end only after it began, and
    // the error can go only after it was set.
    const std::vector<test::ViewChange> changes = {
        {"the weather's place", [&] { weather.city = "Lisboa"; }, true},
        {"the weather's condition", [&] { weather.condition = "clear"; }, true},
        {"the weather's temperature", [&] { weather.temperature = std::int64_t{64}; }, true},
        {"a refresh begun", [&] { weather.loading = true; }, true},
        {"the refresh's end", [&] { weather.loading = false; }, true},
        {"the weather's error", [&] { weather.error = std::string("offline"); }, true},
        {"the error gone", [&] { weather.error = std::nullopt; }, true},
        {"when it was fetched", [&] { weather.updated = Date::fromUnixSeconds(1.7e9); }, false},
        {"the source's mark", [&] { weather.attributionMarkLight = Bytes{"mark"}; }, false},
        {"preferences", [&] {
             auto preferences = app->preferences();
             preferences.sidebarWidth += 1;
             app->setPreferences(preferences);
         }, true},
        {"profiles", [&] { app->updateProfile(app->profiles->front().id, [](Profile& p) { p.name = "renamed"; }); },
         false},
        {"window error", [&] { window->error = std::string("gone"); }, false},
        {"sidebar", [&] { window->sidebar.extensionsVisible = !window->sidebar.extensionsVisible.get(); }, false},
        {"window's change", [&] { window->objectWillChange.emit(); }, false},
        {"a service's news", [&] { app->objectWillChange.emit(); }, false},
    };
    // A card that isn't up to date has taken notice of the change, which is what each entry's flag
    // is compared with.
    test::expectUpdatesFor(changes, [&] { return !widget.upToDate(); });
    // What it heard shows.
    EXPECT_TRUE(shows(widget, "Lisboa"));
}

TEST_F(WeatherViews, AnEmptyWidgetOffersToChooseALocation) {
    // No city is set in this test, so the card has nothing to ask the weather for and shows its
    // invitation instead.
    StartWeatherWidget widget(*window, app->weather(), false);
    show(widget, 200, 200);
    ASSERT_TRUE(test::runMainLoopUntil([&] { return shows(widget, "your local forecast"); }, 60));
    EXPECT_TRUE(shows(widget, "choose location…"));
    picture(widget, "widget-empty");
}

// Follows a countdown from the button to its end. The queue's time is advanced by hand, so 25
// minutes pass without waiting for them.
TEST_F(WeatherViews, ACountdownStartedOnTheCardRunsOutWithTheChime) {
    auto profile = window->selectedProfileID.get();
    int chimes = 0;
    auto chime = app->startTimerFinished.connect([&](const Uuid& id) {
        EXPECT_EQ(id, profile);
        ++chimes;
    });
    StartTimingWidget timer(app->startTimers(), profile, false, false, false, true);
    show(timer, 300, 200);
    EXPECT_EQ(std::string(timer.clock().text()), "25:00");
    EXPECT_FALSE(timer.resetButton().get_sensitive());
    g_signal_emit_by_name(timer.primary().gobj(), "clicked");
    ASSERT_TRUE(test::runMainLoopUntil([&] { return timer.look().running; }, 60));
    EXPECT_TRUE(app->startTimers().tickerRunning());
    // 25:00 is 1500 seconds; after 61 of them 1439 are left, which is 23:59.
    env.mainQueue.advance(std::chrono::seconds(61));
    ASSERT_TRUE(test::runMainLoopUntil([&] { return std::string(timer.clock().text()) == "23:59"; }, 60));
    EXPECT_EQ(timer.look().status, "running");
    picture(timer, "timer-running");
    // 61 + 1440 = 1501 seconds in all, one more than the countdown's 1500, so it is past its end.
    env.mainQueue.advance(std::chrono::seconds(1440));
    ASSERT_TRUE(test::runMainLoopUntil([&] { return timer.look().finished; }, 60));
    env.settle();  // the chime comes once the finished countdown is written
    EXPECT_EQ(chimes, 1);
    EXPECT_EQ(timer.look().status, "time’s up");
    EXPECT_EQ(timer.look().primaryTitle, "again");
    picture(timer, "timer-done");
    // The slot refers to this function's locals, while the application lives on until the fixture
    // is destroyed.
    chime.disconnect();
}

// A countdown started with the card's own button is kept on disk and runs on, to the same end,
// in the next run of the program.
TEST_F(WeatherViews, ACountdownStartedOnTheCardRunsOnAfterARestart) {
    auto profile = window->selectedProfileID.get();
    std::optional<Date> deadline;
    {
        StartTimingWidget timer(app->startTimers(), profile, false, false, false, true);
        show(timer, 300, 200);
        g_signal_emit_by_name(timer.primary().gobj(), "clicked");
        ASSERT_TRUE(test::runMainLoopUntil([&] { return timer.look().running; }, 60));
        env.mainQueue.advance(std::chrono::seconds(61));
        ASSERT_TRUE(test::runMainLoopUntil([&] { return std::string(timer.clock().text()) == "23:59"; }, 60));
        env.settle();  // the write of the started countdown
        auto saved = decodeStartTimers(readFile(env.dataDirectory() / "start-timers.json"));
        ASSERT_TRUE(saved.count(profile));
        // Taken from the file and not from the service, so the comparison after the restart is
        // with what was really written.
        deadline = saved.at(profile).countdown.deadline;
        ASSERT_TRUE(deadline) << "the running countdown was not saved";
        // The window outlives this block, so the timer is taken out of it before being destroyed.
        toplevel->unset_child();
    }
    toplevel->destroy();
    toplevel.reset();
    // Ends the first run in order: the view's window has gone, the session is saved while the
    // browser window is still open, and then that window closes. The test's hold on it and the
    // coordinator are dropped before the application they depend on.
    app->saveSessionNow();
    window->windowWillClose();
    window.reset();
    coordinator.reset();
    app.reset();

    // The next run, a minute later.
    env.mainQueue.advance(std::chrono::seconds(60));
    launch();
    EXPECT_EQ(app->startTimers().record(profile).countdown.deadline, deadline);
    StartTimingWidget timer(app->startTimers(), profile, false, false, false, true);
    show(timer, 300, 200);
    EXPECT_TRUE(timer.look().running);
    // 61 seconds before the restart and 60 between the runs leave 1500 - 121 = 1379, or 22:59. A
    // countdown that paused while the program was closed would still show 23:59.
    ASSERT_TRUE(test::runMainLoopUntil([&] { return std::string(timer.clock().text()) == "22:59"; }, 60));
    EXPECT_TRUE(app->startTimers().tickerRunning());
    toplevel->unset_child();
}

TEST_F(WeatherViews, TheClockShowsTheMonthOrTheWeekByItsRoom) {
    // ICU takes ownership of the zone and uses it for the whole process, so the expected hours
    // don't depend on the machine's own zone.
    icu::TimeZone::adoptDefault(icu::TimeZone::createTimeZone("UTC"));
    // 2026-10-10 15:07 UTC, a Saturday.
    Date shown = Date::fromUnixSeconds(1791644820);
    StartClockWidget clock(StartWidgetOptions{}, shown);
    show(clock, 300, 300);
    // Waits for the height as well as the month, so that the month is judged at the full 300 and
    // not at a passing smaller size.
    ASSERT_TRUE(test::runMainLoopUntil([&] { return clock.get_height() == 300 && clock.layout().monthShown; }, 60));
    EXPECT_EQ(clock.time().time, "3:07");
    EXPECT_EQ(clock.time().marker, "pm");
    picture(clock, "clock-month");
    // At a height of 130 the week must take the place of the month.
    toplevel->set_default_size(320, 130);
    ASSERT_TRUE(test::runMainLoopUntil([&] { return clock.layout().weekShown; }, 60));
    picture(clock, "clock-week");

    StartWidgetOptions options;
    options.clock24Hour = true;
    // Never put in a window: the time text is ready as soon as the widget is constructed.
    StartClockWidget twentyFour(options, shown);
    EXPECT_EQ(twentyFour.time().time, "15:07");
    EXPECT_FALSE(twentyFour.time().marker);

    // 9 × 3600 + 45 × 60 = 35,100 seconds after the epoch, which is 9:45 in the zone passed beside
    // it.
    StartClockDial dial(Date::fromUnixSeconds(9 * 3600 + 45 * 60), "UTC");
    Gtk::Window dialWindow;
    dialWindow.set_child(dial);
    dialWindow.present();
    ASSERT_TRUE(test::runMainLoopUntil([&] { return dial.get_width() > 0; }, 60));
    picture(dial, "dial");
    dialWindow.destroy();
}

TEST_F(WeatherViews, ATaskRowSwipesOpenAndAFarSwipeDeletes) {
    int toggles = 0, removals = 0;
    Gtk::CheckButton content("water the plants");
    WidgetTaskRow row(false, [&] { ++toggles; }, [&] { ++removals; }, content);
    show(row, 260, 40);
    row.scrollBegan(true);
    // A movement of 3 is too small to be taken as a swipe, yet it isn't lost: the next 27 bring
    // the row to -(3 + 27) = -30.
    EXPECT_FALSE(row.scrolled(3, 1));
    EXPECT_TRUE(row.scrolled(27, 0));
    EXPECT_EQ(row.translation(), -30);
    row.scrollEnded(false);
    // Released at -30, the row doesn't spring back but moves on to its open position at -44.
    EXPECT_EQ(row.translation(), -44);
    picture(row, "row-open");
    row.scrollBegan(true);
    row.scrolled(250, 0);
    // The second swipe starts from the open position: -44 - 250 would be -294, but the row stops
    // at -100.
    EXPECT_EQ(row.translation(), -100);
    row.scrollEnded(false);
    // Letting go at that limit removes the task once and returns the row to 0. The swipes must
    // never count as a toggle.
    EXPECT_EQ(removals, 1);
    EXPECT_EQ(toggles, 0);
    EXPECT_EQ(row.translation(), 0);
}

}  // namespace
