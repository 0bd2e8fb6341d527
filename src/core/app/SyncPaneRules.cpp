/*
 * Works out what the sync settings display from plain inputs, keeping no state between calls:
 * which rows appear and respond, the lines for a tab of another computer, and the wording of a
 * past time.
 */
#include "core/app/SyncPaneRules.h"

#include <algorithm>

#include "core/addresses/AddressRules.h"
#include "core/base/Url.h"

namespace mirl {

SyncPaneRows syncPaneRows(const SyncPaneInputs& in) {
    SyncPaneRows rows;
    // Turning on is under way: the switch waits for it; turning off is always allowed.
    rows.switchSensitive = !(in.busy && !in.enabled);
    rows.passphraseShown = !in.hasRecordKey;
    // The account can't change under a running sync.
    rows.accountEditable = !in.enabled && !in.busy;
    rows.syncNowShown = in.enabled;
    rows.syncNowSensitive = in.enabled && !in.busy;
    rows.resetShown = in.needsCacheRepair;
    rows.resetSensitive = in.needsCacheRepair && !in.busy;
    rows.lastSyncShown = in.enabled && in.hasLastSync;
    rows.otherComputersShown = in.enabled;
    // Never true together with resetSensitive, which needs a cache to repair where this needs
    // none.
    rows.removeSensitive = !in.busy && !in.needsCacheRepair;
    return rows;
}

SyncedTabLines syncedTabLines(const SyncedTab& tab, const std::vector<Profile>& profiles) {
    SyncedTabLines lines;
    lines.title = tab.title.empty() ? tab.address : tab.title;
    // An unknown profile still gets a line, under the word "profile", but the tab does not open. A
    // private profile is named and does not open either.
    auto profile = std::find_if(profiles.begin(), profiles.end(),
                                [&](const Profile& p) { return p.id == tab.profileID; });
    lines.detail = (profile != profiles.end() ? profile->name : std::string("profile")) + " · " +
                   displayAddress(Url::parse(tab.address));
    lines.opens = std::any_of(profiles.begin(), profiles.end(),
                              [&](const Profile& p) { return p.id == tab.profileID && !p.privateMode; });
    return lines;
}

std::string syncRelativeTime(Date then, Date now) {
    // A time later than now counts as zero and reads "just now".
    auto seconds = std::max(0.0, now.secondsSince(then));
    auto count = [](long n, const char* one, const char* many) {
        return std::to_string(n) + " " + (n == 1 ? one : many) + " ago";
    };
    if (seconds < 60) return "just now";
    // The cast drops the fraction: 119 seconds is 1 minute, and below, 7199 is 1 hour.
    if (seconds < 3600) return count(static_cast<long>(seconds / 60), "minute", "minutes");
    if (seconds < 86400) return count(static_cast<long>(seconds / 3600), "hour", "hours");
    // Goes by elapsed time, not the calendar, so the day count below starts at 2.
    if (seconds < 2 * 86400) return "yesterday";
    return count(static_cast<long>(seconds / 86400), "day", "days");
}

}  // namespace mirl
