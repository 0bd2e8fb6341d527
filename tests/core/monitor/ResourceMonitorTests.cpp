#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <ctime>

#include "core/base/AtomicFile.h"
#include "core/model/BrowserPreferences.h"
#include "core/monitor/PowerRules.h"
#include "core/monitor/ResourceMonitor.h"
#include "core/monitor/BrowsingTime.h"
#include "support/ManualClock.h"
#include "support/ManualMainQueue.h"
#include "support/TempDir.h"

namespace mirl {
namespace {

TEST(PowerStateTest, ReadsTheDisplayDeviceOfThePowerDaemon) {
    struct Case {
        const char* name;
        std::optional<PowerDevice> device;
        bool battery;
        std::optional<std::int64_t> percent;
        bool charging;
    };
    const Case cases[] = {
        {"55 % on battery", PowerDevice{2, true, 55.9, 50, true}, true, 55, false},
        {"on power", PowerDevice{2, true, 80, 50, false}, true, 80, true},
        {"above full", PowerDevice{2, true, 104, 50, true}, true, 100, false},
        {"no capacities", PowerDevice{2, true, 0, 0, true}, true, std::nullopt, false},
        {"absent battery", PowerDevice{2, false, 55, 50, true}, false, std::nullopt, false},
        {"a line power device", PowerDevice{1, true, 0, 0, false}, false, std::nullopt, false},
        {"no daemon", std::nullopt, false, std::nullopt, false},
    };
    for (const auto& c : cases) {
        auto state = powerStateOf(c.device, false);
        EXPECT_EQ(state.hasInternalBattery, c.battery) << c.name;
        EXPECT_EQ(state.batteryPercent, c.percent) << c.name;
        EXPECT_EQ(state.charging, c.charging) << c.name;
    }
    EXPECT_TRUE(powerStateOf(std::nullopt, true).systemLowPower);
}

TEST(PowerStateTest, TheSaverRule) {
    struct Case {
        const char* name;
        PowerState power;
        std::optional<std::int64_t> threshold;
        bool switchOn, gameMode;
        bool saver;
    };
    const Case cases[] = {
        {"20 % at a 20 % threshold", {true, 20, false, false}, 20, false, false, true},
        {"21 % at a 20 % threshold", {true, 21, false, false}, 20, false, false, false},
        {"5 % on power", {true, 5, true, false}, 20, false, false, false},
        {"5 % on power with the switch", {true, 5, true, false}, 20, true, false, true},
        {"no threshold", {true, 1, false, false}, std::nullopt, false, false, false},
        {"power-saver mode", {true, 90, true, true}, std::nullopt, false, false, true},
        {"no battery, switch and power-saver mode",
         {false, std::nullopt, false, true},
         20,
         true,
         false,
         false},
        {"game mode holds it off", {true, 5, false, true}, 20, true, true, false},
    };
    for (const auto& c : cases) {
        BrowserPreferences preferences;
        preferences.powerSaverThreshold = c.threshold;
        preferences.powerSaver = c.switchOn;
        preferences.gameMode = c.gameMode;
        EXPECT_EQ(saverRule(c.power, preferences), c.saver) << c.name;
    }
    // By itself: the power-saver mode counts in game mode too; no battery, never.
    EXPECT_TRUE(batterySaverTriggered({true, 90, true, true}, 0));
    EXPECT_FALSE(batterySaverTriggered({false, std::nullopt, false, true}, 20));
}

class FakePower final : public PowerSource {
public:
    PowerState state() const override { return current; }
    void set(PowerState next) {
        current = next;
        changed.emit();
    }
    PowerState current;
};

MediaSource playing(bool muted, double volume, bool pictureInPicture = false, bool paused = false) {
    MediaSource source;
    source.paused = paused;
    source.muted = muted;
    source.volume = volume;
    source.pictureInPicture = pictureInPicture;
    return source;
}

BrowsingTimeTab tabOn(const Uuid& profile, const std::string& address, bool inFront) {
    BrowsingTimeTab tab;
    tab.profileID = profile;
    tab.url = Url::parse(address);
    tab.showsWebPage = true;
    tab.profileFound = true;
    tab.inFront = inFront;
    return tab;
}

TEST(BrowsingTimeTest, CountsThePageInFrontAndAudibleOrPictureInPictureMedia) {
    const Uuid profile = Uuid::make();
    struct Case {
        const char* name;
        std::function<void(BrowsingTimeTab&)> change;
        bool counts;
    };
    const Case cases[] = {
        {"in front", [](BrowsingTimeTab&) {}, true},
        {"behind", [](BrowsingTimeTab& t) { t.inFront = false; }, false},
        {"behind, playing sound",
         [](BrowsingTimeTab& t) {
             t.inFront = false;
             t.media = {playing(false, 0.5)};
         },
         true},
        {"behind, muted",
         [](BrowsingTimeTab& t) {
             t.inFront = false;
             t.media = {playing(true, 0.5)};
         },
         false},
        {"behind, silent",
         [](BrowsingTimeTab& t) {
             t.inFront = false;
             t.media = {playing(false, 0)};
         },
         false},
        {"behind, paused",
         [](BrowsingTimeTab& t) {
             t.inFront = false;
             t.media = {playing(false, 1, false, true)};
         },
         false},
        {"behind, muted picture in picture",
         [](BrowsingTimeTab& t) {
             t.inFront = false;
             t.media = {playing(true, 0, true)};
         },
         true},
        {"private",
         [](BrowsingTimeTab& t) {
             t.privateProfile = true;
             t.media = {playing(false, 1)};
         },
         false},
        {"unknown profile", [](BrowsingTimeTab& t) { t.profileFound = false; }, false},
        {"a built-in page", [](BrowsingTimeTab& t) { t.showsWebPage = false; }, false},
        {"disposed", [](BrowsingTimeTab& t) { t.disposed = true; }, false},
    };
    for (const auto& c : cases) {
        auto tab = tabOn(profile, "https://a.example/", true);
        c.change(tab);
        EXPECT_EQ(countsBrowsingTime(tab), c.counts) << c.name;
    }
}

TEST(BrowsingTimeTest, AddsOncePerProfileAndHostAndKeepsTheLast5000) {
    const Uuid first = Uuid::make(), second = Uuid::make();
    auto behindPlaying = tabOn(first, "https://a.example/other", false);
    behindPlaying.media = {playing(false, 1)};
    std::vector<BrowsingTimeTab> tabs = {tabOn(first, "https://a.example/", true), behindPlaying,
                                         tabOn(second, "https://a.example/", true),
                                         tabOn(first, "about:blank", true)};
    auto records = addBrowsingTime({}, tabs, "2026-03-07", 5);
    ASSERT_TRUE(records);
    ASSERT_EQ(records->size(), 2u);
    EXPECT_EQ((*records)[0], (BrowsingTimeRecord{"2026-03-07", first, "a.example", 5}));
    EXPECT_EQ((*records)[1], (BrowsingTimeRecord{"2026-03-07", second, "a.example", 5}));
    records = addBrowsingTime(*records, tabs, "2026-03-08", 4);
    EXPECT_EQ(records->size(), 4u);
    EXPECT_EQ((*records)[0].seconds, 5);  // yesterday's record is left alone
    EXPECT_FALSE(addBrowsingTime(*records, {tabOn(first, "https://a.example/", false)}, "2026-03-08", 5));

    std::vector<BrowsingTimeRecord> full;
    for (int i = 0; i < 5000; ++i) full.push_back({"2026-03-07", first, "h" + std::to_string(i), 1});
    auto grown = addBrowsingTime(full, {tabOn(first, "https://new.example/", true)}, "2026-03-07", 5);
    ASSERT_EQ(grown->size(), 5000u);
    EXPECT_EQ(grown->front().host, "h1");
    EXPECT_EQ(grown->back().host, "new.example");
}

TEST(BrowsingTimeTest, MinutesAndHostsOfADay) {
    const Uuid profile = Uuid::make(), other = Uuid::make();
    std::vector<BrowsingTimeRecord> records = {
        {"2026-03-07", profile, "a", 30}, {"2026-03-07", profile, "b", 50},  {"2026-03-07", profile, "c", 30},
        {"2026-03-07", profile, "d", 9},  {"2026-03-06", profile, "b", 500}, {"2026-03-07", other, "z", 900},
    };
    EXPECT_EQ(minutesOn(records, profile, "2026-03-07"), 1);  // 119 seconds
    EXPECT_EQ(minutesOn({}, profile, "2026-03-07"), 0);
    auto top = hostsOn(records, profile, "2026-03-07", 3);
    ASSERT_EQ(top.size(), 3u);
    EXPECT_EQ(top[0].first, "b");
    EXPECT_EQ(top[1].first, "a");
    EXPECT_EQ(top[2].first, "c");
    EXPECT_TRUE(hostsOn(records, profile, "2026-03-07", 0).empty());
    EXPECT_TRUE(hostsOn(records, profile, "2026-03-07", -2).empty());
    std::vector<BrowsingTimeRecord> many;
    for (int i = 0; i < 20; ++i) many.push_back({"d", profile, "h" + std::to_string(i), 1.0 + i});
    EXPECT_EQ(hostsOn(many, profile, "d", 20).size(), 8u);
}

// The time zone in force, for one test.
class FixedTimeZone {
public:
    explicit FixedTimeZone(const char* zone) {
        if (const char* old = std::getenv("TZ")) previous_ = old;
        setenv("TZ", zone, 1);
        tzset();
    }
    ~FixedTimeZone() {
        if (previous_)
            setenv("TZ", previous_->c_str(), 1);
        else
            unsetenv("TZ");
        tzset();
    }

private:
    std::optional<std::string> previous_;
};

TEST(BrowsingTimeTest, TheDayKeyIsTheLocalDate) {
    FixedTimeZone zone("Europe/Berlin");
    // 2026-03-07 22:59:59 and 23:00:00 UTC: the last second of the 7th and the first of the 8th in Berlin.
    EXPECT_EQ(browsingDayKey(Date::fromUnixSeconds(1772924399)), "2026-03-07");
    EXPECT_EQ(browsingDayKey(Date::fromUnixSeconds(1772924400)), "2026-03-08");
}

class ResourceMonitorTest : public ::testing::Test {
protected:
    ResourceMonitorTest() : queue(clock) { preferences.tracksScreenTime = true; }

    std::unique_ptr<ResourceMonitor> makeMonitor() {
        auto monitor = std::make_unique<ResourceMonitor>(
            folder / "browsing-time.json", [this]() -> const BrowserPreferences& { return preferences; },
            &power);
        monitor->startTicking(
            queue, clock, [this] { return tabs; }, [this] { ++saves; });
        return monitor;
    }

    test::TempDir folder;
    test::ManualClock clock;
    test::ManualMainQueue queue;
    FakePower power;
    BrowserPreferences preferences;
    std::vector<BrowsingTimeTab> tabs;
    int saves = 0;
    Uuid profile = Uuid::make();
};

TEST_F(ResourceMonitorTest, FollowsThePowerSourceAndWritesOnlyWhatChanged) {
    power.current = {true, 55, false, false};
    auto monitor = makeMonitor();
    EXPECT_TRUE(monitor->hasInternalBattery.get());
    EXPECT_EQ(monitor->batteryPercent.get(), 55);
    int changes = 0;
    monitor->objectWillChange.connect([&] { ++changes; });
    monitor->refreshPowerState();
    monitor->refreshPowerState();
    EXPECT_EQ(changes, 0);
    preferences.powerSaverThreshold = 60;
    power.set({true, 55, false, false});
    EXPECT_TRUE(monitor->saverEnabled.get());
    power.set({true, 55, true, true});
    EXPECT_TRUE(monitor->systemLowPower.get());
    EXPECT_TRUE(monitor->charging.get());
}

// The power state's own change fires for each power field and for none of the records, which a
// tick while recording changes.
TEST_F(ResourceMonitorTest, ThePowerChangeFiresForThePowerFieldsAndNotForTheRecords) {
    power.current = {true, 55, false, false};
    tabs = {tabOn(profile, "https://a.example/", true)};
    auto monitor = makeMonitor();
    int changes = 0;
    monitor->powerChanged.connect([&] { ++changes; });
    struct Change {
        const char* name;
        std::function<void()> make;
        bool power;
    };
    const Change table[] = {
        {"battery", [&] { power.set({true, 40, false, false}); }, true},
        {"charging", [&] { power.set({true, 40, true, false}); }, true},
        {"low power", [&] { power.set({true, 40, true, true}); }, true},
        {"power read again unchanged", [&] { monitor->refreshPowerState(); }, false},
        {"no battery", [&] { monitor->hasInternalBattery = false; }, true},
        {"saver", [&] { monitor->saverEnabled = !monitor->saverEnabled.get(); }, true},
        {"a tick's records", [&] { queue.advance(std::chrono::seconds(5)); }, false},
    };
    for (const auto& change : table) {
        const int before = changes;
        change.make();
        EXPECT_EQ(changes > before, change.power) << change.name;
    }
    EXPECT_EQ(monitor->records.get().size(), 1u) << "the tick recorded";
}

// The focus moving reads the power again on the next turn, for a change the source never told of;
// a monitor that went meanwhile reads nothing.
TEST_F(ResourceMonitorTest, AFocusChangeReadsThePowerOnTheNextTurn) {
    power.current = {true, 55, false, false};
    auto monitor = makeMonitor();
    power.current = {true, 40, true, false};
    monitor->refreshSoon();
    EXPECT_EQ(monitor->batteryPercent.get(), 55) << "not before the turn";
    queue.runUntilIdle();
    EXPECT_EQ(monitor->batteryPercent.get(), 40);
    EXPECT_TRUE(monitor->charging.get());
    monitor->refreshSoon();
    monitor.reset();
    queue.runUntilIdle();
}

TEST_F(ResourceMonitorTest, TicksEveryFiveSecondsAndDropsAHeldUpInterval) {
    tabs = {tabOn(profile, "https://a.example/", true)};
    auto monitor = makeMonitor();
    queue.advance(std::chrono::seconds(5));
    ASSERT_EQ(monitor->records.get().size(), 1u);
    EXPECT_DOUBLE_EQ(monitor->records.get()[0].seconds, 5);

    // An interval of 10 seconds counts, 10.5 doesn't.
    clock.advance(std::chrono::seconds(10));
    monitor->tick();
    EXPECT_DOUBLE_EQ(monitor->records.get()[0].seconds, 15);
    clock.advance(std::chrono::milliseconds(10'500));
    monitor->tick();
    EXPECT_DOUBLE_EQ(monitor->records.get()[0].seconds, 15);

    // Recording off: nothing changes, nothing is written.
    preferences.tracksScreenTime = false;
    for (int i = 0; i < 6; ++i) {
        clock.advance(std::chrono::seconds(5));
        monitor->tick();
    }
    EXPECT_DOUBLE_EQ(monitor->records.get()[0].seconds, 15);
    EXPECT_EQ(saves, 0);
}

TEST_F(ResourceMonitorTest, SavesEverySixthTickWhileRecording) {
    tabs = {tabOn(profile, "https://a.example/", true)};
    auto monitor = makeMonitor();
    for (int i = 0; i < 12; ++i) queue.advance(std::chrono::seconds(5));
    EXPECT_EQ(monitor->ticks(), 12);
    EXPECT_EQ(saves, 2);
    EXPECT_DOUBLE_EQ(monitor->records.get()[0].seconds, 60);
    EXPECT_EQ(monitor->minutesToday(profile), 1);
}

TEST_F(ResourceMonitorTest, AnUnreadableFileIsSetAsideAndNotOverwritten) {
    writeFileAtomically(folder / "browsing-time.json", R"([{"day":"2026-03-07","host":"a"}])", 0600);
    auto monitor = makeMonitor();
    EXPECT_TRUE(monitor->records.get().empty());
    ASSERT_TRUE(monitor->loadProblem());
    bool keptAside = false;
    for (const auto& entry : std::filesystem::directory_iterator(folder.path()))
        if (entry.path().filename().string().starts_with("browsing-time-unreadable-")) keptAside = true;
    EXPECT_TRUE(keptAside);
}

}  // namespace
}  // namespace mirl
