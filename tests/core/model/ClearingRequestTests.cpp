#include <gtest/gtest.h>

#include "core/model/ClearingRequest.h"

using namespace mirl;

TEST(ClearingTimeframe, StartDatesCountBackFromNow) {
    const Date secondDay = Date::fromUnixSeconds(86400);         // 2 January 1970
    const Date march31Noon = Date::fromUnixSeconds(1711886400);  // 31 March 2024 12:00 UTC
    struct Case {
        ClearingTimeframe timeframe;
        Date now;
        double expectedUnix;
    };
    const Case cases[] = {
        {ClearingTimeframe::hour, march31Noon, 1711886400 - 3600.0},
        {ClearingTimeframe::day, secondDay, 0},
        {ClearingTimeframe::all, secondDay, 0},
        {ClearingTimeframe::week, march31Noon, 1711886400 - 604800.0},
        {ClearingTimeframe::month, march31Noon, 1709467200},  // 3 March 12:00 UTC
        {ClearingTimeframe::all, march31Noon, 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(startDate(c.timeframe, c.now).unixSeconds(), c.expectedUnix) << toString(c.timeframe);
}

TEST(ClearingTimeframe, RawValuesAreTheSheetLabels) {
    std::vector<std::string> labels;
    for (auto timeframe : allClearingTimeframes()) labels.push_back(toString(timeframe));
    EXPECT_EQ(labels, (std::vector<std::string>{"last hour", "last 24 hours", "last seven days",
                                                "last four weeks", "all time"}));
    EXPECT_EQ(clearingTimeframeFromString("last hour"), ClearingTimeframe::hour);
    EXPECT_FALSE(clearingTimeframeFromString("Last hour"));
    EXPECT_EQ(ClearingRequest{}, (ClearingRequest{ClearingTimeframe::hour, true, false, false, false}));
}
