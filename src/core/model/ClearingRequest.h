#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/base/Date.h"

namespace mirl {

// The span of recent time whose browsing data is cleared. Raw values are the sheet's labels.
enum class ClearingTimeframe { hour, day, week, month, all };

const char* toString(ClearingTimeframe timeframe);  // "last hour", "last 24 hours"...
// Exact and case-sensitive; none for any other text.
std::optional<ClearingTimeframe> clearingTimeframeFromString(std::string_view text);
const std::vector<ClearingTimeframe>& allClearingTimeframes();

// The earliest moment whose data is removed: `now` less the span (a month is 28 days), or
// 1 January 1970 00:00:00 UTC for all time.
Date startDate(ClearingTimeframe timeframe, Date now);

// An order to clear browsing data; not stored. The sheet starts with the last hour's history.
struct ClearingRequest {
    ClearingTimeframe timeframe = ClearingTimeframe::hour;
    bool history = true;
    bool cookies = false;
    bool cache = false;
    bool downloads = false;

    bool operator==(const ClearingRequest&) const = default;
};

// A removal an extension asks for: the kinds of data changed since a moment, over the same
// stores the user's own clearing empties. `sites` limits the cookies and website data to the
// sites of those hosts; `exceptSites` keeps theirs. History and downloads are never limited.
struct DataRemoval {
    Date since;
    bool history = false;
    bool cookies = false;
    bool storage = false;  // local storage, IndexedDB, service workers, cache storage...
    bool cache = false;
    bool downloads = false;
    std::optional<std::vector<std::string>> sites;
    std::vector<std::string> exceptSites;

    bool operator==(const DataRemoval&) const = default;
};

}  // namespace mirl
