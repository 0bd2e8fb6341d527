/*
 * Turns a list of tabs seen at one tick into seconds per day, profile and host, and answers
 * questions about those records. Data enters through addBrowsingTime, which asks
 * countsBrowsingTime about each tab and returns a new list; minutesOn and hostsOn then sum the
 * records whose day text matches exactly. Writer and readers must therefore build their day with
 * browsingDayKey. No state is held here.
 */
#include "core/monitor/BrowsingTime.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <map>
#include <set>

namespace mirl {

std::string browsingDayKey(const Date& date) {
    // Rounding down keeps a moment before 1970 in its own second: -0.5 becomes -1, where a plain
    // cast would give 0.
    auto seconds = static_cast<std::time_t>(std::floor(date.unixSeconds()));
    std::tm local{};
    char text[32] = {};
    if (!localtime_r(&seconds, &local)) return "0000-00-00";
    std::snprintf(text, sizeof text, "%04d-%02d-%02d", local.tm_year + 1900, local.tm_mon + 1, local.tm_mday);
    return text;
}

bool countsBrowsingTime(const BrowsingTimeTab& tab) {
    // These conditions come first, so a private or disposed tab counts nothing even in front or
    // while playing.
    if (!tab.showsWebPage || tab.disposed || !tab.profileFound || tab.privateProfile) return false;
    if (tab.inFront) return true;
    return std::any_of(tab.media.begin(), tab.media.end(), [](const MediaSource& source) {
        // A picture-in-picture video counts even when muted; other media must be playing and
        // audible.
        return !source.paused && (source.pictureInPicture || (!source.muted && source.volume > 0));
    });
}

std::optional<std::vector<BrowsingTimeRecord>> addBrowsingTime(const std::vector<BrowsingTimeRecord>& records,
                                                               const std::vector<BrowsingTimeTab>& tabs,
                                                               const std::string& day, double interval) {
    std::set<std::string> counted;
    std::vector<BrowsingTimeRecord> working;
    bool copied = false;
    for (const auto& tab : tabs) {
        if (!countsBrowsingTime(tab) || !tab.url || !tab.url->host()) continue;
        const std::string& host = *tab.url->host();
        // Two tabs on one host in the same profile add the interval once, not twice.
        if (!counted.insert(tab.profileID.toString() + host).second) continue;
        // The records are copied only when a first tab counts, so a tick without one costs no
        // copy.
        if (!copied) {
            working = records;
            copied = true;
        }
        auto found = std::find_if(working.begin(), working.end(), [&](const BrowsingTimeRecord& record) {
            return record.day == day && record.profileID == tab.profileID && record.host == host;
        });
        if (found != working.end())
            found->seconds += interval;
        else
            working.push_back(BrowsingTimeRecord{day, tab.profileID, host, interval});
    }
    if (counted.empty()) return std::nullopt;
    // Records are trimmed from the front: with 5,001, the first one goes, even if its seconds grew
    // recently, since an update doesn't move it.
    if (working.size() > browsingTimeRecordLimit)
        working.erase(working.begin(), working.end() - static_cast<std::ptrdiff_t>(browsingTimeRecordLimit));
    return working;
}

std::int64_t minutesOn(const std::vector<BrowsingTimeRecord>& records, const Uuid& profileID,
                       const std::string& day) {
    double seconds = 0;
    for (const auto& record : records)
        if (record.day == day && record.profileID == profileID) seconds += record.seconds;
    // Seconds are summed before dividing, so 90 and 45 make 2 minutes, not 1.
    return static_cast<std::int64_t>(seconds / 60);
}

std::vector<std::pair<std::string, double>> hostsOn(const std::vector<BrowsingTimeRecord>& records,
                                                    const Uuid& profileID, const std::string& day,
                                                    int limit) {
    std::map<std::string, double> byHost;
    for (const auto& record : records)
        if (record.day == day && record.profileID == profileID) byHost[record.host] += record.seconds;
    std::vector<std::pair<std::string, double>> out(byHost.begin(), byHost.end());
    // The map yields hosts in alphabetical order and the stable sort keeps that order between
    // equal times.
    std::stable_sort(out.begin(), out.end(),
                     [](const auto& a, const auto& b) { return a.second > b.second; });
    // Clamping before the cast turns a negative limit into 0 instead of a huge size.
    out.resize(std::min<std::size_t>(out.size(), static_cast<std::size_t>(std::clamp(limit, 0, 8))));
    return out;
}

}  // namespace mirl
