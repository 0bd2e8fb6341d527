/*
 * Translates clearing timeframes to and from their labels through one table, and turns a timeframe
 * into the earliest date it covers.
 */
#include "core/model/ClearingRequest.h"

#include "core/base/EnumText.h"

namespace mirl {

namespace {

// Both directions of the conversion read this table, so changing a label also changes the text
// that is accepted back.
const EnumText<ClearingTimeframe> timeframeTexts[] = {
    {ClearingTimeframe::hour, "last hour"},       {ClearingTimeframe::day, "last 24 hours"},
    {ClearingTimeframe::week, "last seven days"}, {ClearingTimeframe::month, "last four weeks"},
    {ClearingTimeframe::all, "all time"},
};

}  // namespace

const char* toString(ClearingTimeframe timeframe) { return enumToText(timeframeTexts, timeframe); }
std::optional<ClearingTimeframe> clearingTimeframeFromString(std::string_view text) {
    return enumFromText(timeframeTexts, text);
}
const std::vector<ClearingTimeframe>& allClearingTimeframes() {
    // Built on the first call and kept until the program ends, so the returned reference stays
    // valid.
    static const auto all = enumCases(timeframeTexts);
    return all;
}

Date startDate(ClearingTimeframe timeframe, Date now) {
    switch (timeframe) {
        case ClearingTimeframe::hour:
            return now.addingSeconds(-3600);
        case ClearingTimeframe::day:
            return now.addingSeconds(-86400);
        case ClearingTimeframe::week:
            return now.addingSeconds(-604800);
        case ClearingTimeframe::month:
            // 28 days of 86400 seconds, which matches the label "last four weeks" rather than a
            // calendar month.
            return now.addingSeconds(-2419200);
        case ClearingTimeframe::all:
            break;
    }
    // Reached for `all`, where `now` plays no part.
    return Date::fromUnixSeconds(0);
}

}  // namespace mirl
