#include <gtest/gtest.h>

#include "core/monitor/MonitorWidgets.h"
#include "core/monitor/ResourceMonitor.h"
#include "support/WindowFixture.h"

namespace mirl {
namespace {

TEST(MonitorWidgetsTest, TheBatteryIconAndStatus) {
    struct Case {
        BatteryReading reading;
        MirlIcon icon;
        const char* status;
    };
    const Case cases[] = {
        {{std::nullopt, false, false}, MirlIcon::batteryFull, "no battery in this computer"},
        {{25, false, false}, MirlIcon::batteryLow, "on battery"},
        {{26, false, false}, MirlIcon::batteryHalf, "on battery"},
        {{65, false, false}, MirlIcon::batteryHalf, "on battery"},
        {{66, false, false}, MirlIcon::batteryFull, "on battery"},
        {{10, true, false}, MirlIcon::batteryCharging, "connected to power"},
        {{std::nullopt, true, false}, MirlIcon::batteryCharging, "connected to power"},
        {{80, true, true}, MirlIcon::batteryCharging, "battery saver is on"},
    };
    for (const auto& c : cases) {
        const auto what = c.reading.percent ? std::to_string(*c.reading.percent) : std::string("none");
        EXPECT_EQ(batteryIcon(c.reading), c.icon) << what;
        EXPECT_EQ(batteryStatusText(c.reading), c.status) << what;
    }
}

TEST(MonitorWidgetsTest, TheBatteryCardFollowsItsSize) {
    struct Case {
        const char* what;
        BatteryReading reading;
        double width, height;
        bool showsHeader;
        bool header, compactIcon, levelBar, status;
        double readingSize, barWidth, spacing;
    };
    const BatteryReading half{50, false, false};
    const Case cases[] = {
        {"small: no header, the icon beside the reading", half, 110, 150, true, false, true, false, true,
         32.35, 0, 8},
        {"too low for a status", half, 200, 60, true, false, true, false, false, 28, 0, 8},
        {"large in edit mode: neither header nor icon", half, 300, 300, false, false, false, true, true, 84,
         240, 14},
        {"wide and low keeps the bar, never past 240", half, 400, 150, true, true, false, true, true, 63, 240,
         8},
        {"no charge: the smaller text and no bar",
         {},
         300,
         300,
         true,
         true,
         false,
         false,
         true,
         33.33,
         0,
         14},
    };
    for (const auto& c : cases) {
        auto layout = batteryWidgetLayout(c.reading, c.width, c.height, c.showsHeader);
        EXPECT_EQ(layout.header, c.header) << c.what;
        EXPECT_EQ(layout.compactIcon, c.compactIcon) << c.what;
        EXPECT_EQ(layout.levelBar, c.levelBar) << c.what;
        EXPECT_EQ(layout.status.has_value(), c.status) << c.what;
        EXPECT_NEAR(layout.readingSize, c.readingSize, 0.01) << c.what;
        EXPECT_DOUBLE_EQ(layout.barWidth, c.barWidth) << c.what;
        EXPECT_DOUBLE_EQ(layout.bodySpacing, c.spacing) << c.what;
    }
    EXPECT_EQ(batteryWidgetLayout({85, false, false}, 300, 300, true).reading, "85%");
    EXPECT_EQ(batteryWidgetLayout({85, false, false}, 300, 300, true).barLabel, "85 percent charge");
    EXPECT_EQ(batteryWidgetLayout({}, 300, 300, true).reading, "plugged in");
    // The reading shares a small card's width with the compact icon and its gap.
    EXPECT_DOUBLE_EQ(batteryWidgetLayout({}, 110, 100, true).readingRoom, 86);
    EXPECT_DOUBLE_EQ(batteryWidgetLayout({}, 300, 300, true).readingRoom, 300);
    EXPECT_DOUBLE_EQ(batteryWidgetLayout({}, 10, 10, true).readingRoom, 0);
    struct Fill {
        std::int64_t percent;
        double width;
    };
    for (const Fill& f : {Fill{0, 0}, Fill{50, 120}, Fill{100, 240}, Fill{140, 240}})
        EXPECT_DOUBLE_EQ(batteryWidgetLayout({f.percent, false, false}, 300, 300, true).fillWidth, f.width)
            << f.percent;
}

TEST(MonitorWidgetsTest, TheBrowsingTimeCard) {
    EXPECT_EQ(browsingTimeHostText(59), "<1 min");
    EXPECT_EQ(browsingTimeHostText(60), "1 min");
    EXPECT_EQ(browsingTimeHostText(179.9), "2 min");
    BrowsingTimeReading reading{true, 42, {{"a.example", 600}, {"b.example", 59}}};
    auto tall = browsingTimeWidgetLayout(reading, 300, 260, true);
    EXPECT_EQ(tall.total, "42 min");
    EXPECT_DOUBLE_EQ(tall.totalSize, 60);
    ASSERT_EQ(tall.hostRows.size(), 2u);
    EXPECT_EQ(tall.hostRows[1], (std::pair<std::string, std::string>{"b.example", "<1 min"}));
    EXPECT_TRUE(browsingTimeWidgetLayout(reading, 300, 249, true).hostRows.empty())
        << "under 250 high, no hosts";
    EXPECT_DOUBLE_EQ(browsingTimeWidgetLayout(reading, 1000, 1000, true).totalSize, 76);
    EXPECT_FALSE(browsingTimeWidgetLayout(BrowsingTimeReading{}, 300, 300, true).tracking);
    // The title stands over the card as the battery's does: not in edit mode, not on a tiny card.
    struct Case {
        double width, height;
        bool showsHeader, header;
    };
    const Case cases[] = {{300, 300, true, true},
                          {120, 110, true, true},
                          {119, 300, true, false},
                          {300, 109, true, false},
                          {300, 300, false, false}};
    for (const auto& c : cases) {
        EXPECT_EQ(browsingTimeWidgetLayout(reading, c.width, c.height, c.showsHeader).header, c.header)
            << c.width << "×" << c.height << (c.showsHeader ? "" : ", editing");
        EXPECT_EQ(browsingTimeWidgetLayout(BrowsingTimeReading{}, c.width, c.height, c.showsHeader).header,
                  c.header)
            << "not tracking, " << c.width << "×" << c.height;
    }
}

class BrowsingTimeTrackingTest : public test::WindowTest {};

TEST_F(BrowsingTimeTrackingTest, TheButtonTurnsTrackingOnForTheNextTick) {
    ResourceMonitor monitor(env.dataDirectory() / "browsing-time.json",
                            [this]() -> const BrowserPreferences& { return app.preferences(); });
    EXPECT_FALSE(browsingTimeReading(monitor, *window).tracking) << "never set counts as off";
    enableTimeTracking(*window);
    EXPECT_EQ(app.preferences().tracksScreenTime, true);
    auto reading = browsingTimeReading(monitor, *window);
    EXPECT_TRUE(reading.tracking);
    EXPECT_EQ(reading.minutes, 0);
    EXPECT_TRUE(reading.hosts.empty());
}

}  // namespace
}  // namespace mirl
