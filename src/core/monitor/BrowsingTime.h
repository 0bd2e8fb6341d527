#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/base/Date.h"
#include "core/base/UrlValue.h"
#include "core/base/Uuid.h"
#include "core/monitor/BrowsingTimeRecord.h"
#include "core/tabs/MediaSources.h"

namespace mirl {

// The longest interval between two ticks that still counts: a tick held up longer (a menu
// open, the machine asleep) counts nothing.
inline constexpr double longestBrowsingTimeInterval = 10;

// "2026-03-07": the local calendar day of `date` in the time zone in force.
std::string browsingDayKey(const Date& date);

// What decides whether a tab's time counts in a tick.
struct BrowsingTimeTab {
    Uuid profileID;
    std::optional<Url> url;
    bool showsWebPage = false;
    bool disposed = false;
    // Its profile exists, and whether it is private.
    bool profileFound = false;
    bool privateProfile = false;
    // The program is active and the tab is the focused window's selected tab.
    bool inFront = false;
    std::vector<MediaSource> media;
};

// A web page of a regular profile that the user looks at, or that plays sound or a
// picture-in-picture video.
bool countsBrowsingTime(const BrowsingTimeTab& tab);

// Adds `interval` seconds to today's record of each counted tab's profile and host, once per
// profile and host; new records go at the end and the list keeps its last 5,000. None when no
// tab counted.
std::optional<std::vector<BrowsingTimeRecord>> addBrowsingTime(const std::vector<BrowsingTimeRecord>& records,
                                                               const std::vector<BrowsingTimeTab>& tabs,
                                                               const std::string& day, double interval);

// The profile's whole minutes on `day`.
std::int64_t minutesOn(const std::vector<BrowsingTimeRecord>& records, const Uuid& profileID, const std::string& day);
// The profile's hosts on `day` by seconds (most first, then by host), at most min(limit, 8).
std::vector<std::pair<std::string, double>> hostsOn(const std::vector<BrowsingTimeRecord>& records,
                                                    const Uuid& profileID, const std::string& day, int limit);

}  // namespace mirl
