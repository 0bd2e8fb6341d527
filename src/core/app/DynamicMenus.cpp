#include "core/app/DynamicMenus.h"

#include <glib.h>

#include <algorithm>
#include <functional>
#include <map>
#include <set>

#include "core/app/MenuCommands.h"
#include "core/base/Url.h"
#include "core/omnibar/AddressRules.h"

namespace mirl {

namespace {

std::string prefixOfCharacters(const std::string& text, std::size_t count) {
    const char* end = g_utf8_offset_to_pointer(text.c_str(), static_cast<glong>(count));
    return std::string(text.c_str(), end);
}

// The visit's local calendar day, as days since an epoch, and the local time text.
GDateTime* localTime(Date date) { return g_date_time_new_from_unix_local(static_cast<gint64>(date.unixSeconds())); }

long dayNumber(Date date) {
    GDateTime* time = localTime(date);
    if (!time) return 0;
    GDateTime* midnight =
        g_date_time_new_local(g_date_time_get_year(time), g_date_time_get_month(time), g_date_time_get_day_of_month(time), 0, 0, 0);
    // Day numbers from the local midnight, so that daylight-saving days still count as one.
    long day = static_cast<long>((g_date_time_to_unix(midnight) + g_date_time_get_utc_offset(midnight) / G_TIME_SPAN_SECOND) / 86400);
    g_date_time_unref(midnight);
    g_date_time_unref(time);
    return day;
}

std::string formatted(Date date, const char* format) {
    GDateTime* time = localTime(date);
    if (!time) return {};
    gchar* text = g_date_time_format(time, format);
    std::string out = text ? text : "";
    g_free(text);
    g_date_time_unref(time);
    return out;
}

}  // namespace

std::string shortenedMenuTitle(const std::string& title, const TextMeasure& measure, double width) {
    if (measure(title) <= width) return title;
    long lower = 0, upper = g_utf8_strlen(title.c_str(), -1);
    while (lower < upper) {
        long middle = (lower + upper + 1) / 2;
        if (measure(prefixOfCharacters(title, middle) + "…") <= width)
            lower = middle;
        else
            upper = middle - 1;
    }
    return prefixOfCharacters(title, lower) + "…";
}

PageMenuItem pageMenuItem(const std::string& title, const std::string& address, const std::string& target,
                          const TextMeasure& measure) {
    std::string shown = title;
    if (shown.empty()) shown = displayAddressWithoutQuery(Url::parse(address));
    return {shortenedMenuTitle(shown, measure), shown + "\n" + address, target, address};
}

std::vector<PageMenuItem> bookmarkMenuItems(const std::vector<Favorite>& favorites, const Uuid& profileID,
                                            const TextMeasure& measure) {
    std::vector<PageMenuItem> items;
    for (const auto& favorite : favorites) {
        if (items.size() == bookmarksMenuLimit) break;
        BookmarkTarget target{profileID, favorite.id, favorite.address};
        items.push_back(pageMenuItem(favorite.title, favorite.address, target.encode(), measure));
    }
    return items;
}

HistoryMenuSections historyMenuSections(const std::vector<Visit>& history, const std::optional<Uuid>& sessionID,
                                        Date now) {
    // Sorted by reference: the history may hold 50,000 visits.
    std::vector<std::reference_wrapper<const Visit>> visits(history.begin(), history.end());
    std::stable_sort(visits.begin(), visits.end(), [](const Visit& a, const Visit& b) {
        return a.date.secondsSinceReferenceDate > b.date.secondsSinceReferenceDate;
    });
    HistoryMenuSections sections;
    std::set<std::string> seen;
    for (const Visit& visit : visits) {
        if (sections.recent.size() == recentPagesLimit) break;
        if (seen.insert(visit.address).second) sections.recent.push_back(visit);
    }
    const long today = dayNumber(now);
    std::map<long, std::size_t> dayGroups, weekGroups;
    for (const Visit& visit : visits) {
        long day = dayNumber(visit.date);
        if (day == today) {
            if (visit.sessionID && visit.sessionID == sessionID) continue;
            // Runs of one browsing session, newest first.
            if (sections.sessions.empty() || sections.sessions.back().visits.back().sessionID != visit.sessionID)
                sections.sessions.push_back({formatted(visit.date, "%H:%M"), {}});
            sections.sessions.back().visits.push_back(visit);
        } else if (day < today && today - day <= 7) {
            auto [it, added] = dayGroups.try_emplace(day, sections.days.size());
            if (added) sections.days.push_back({formatted(visit.date, "%A"), {}});
            sections.days[it->second].visits.push_back(visit);
        } else if (day < today) {
            long week = (today - day - 1) / 7;
            auto [it, added] = weekGroups.try_emplace(week, sections.weeks.size());
            if (added) sections.weeks.push_back({formatted(visit.date, "week of %e %B"), {}});
            sections.weeks[it->second].visits.push_back(visit);
        }
    }
    return sections;
}

std::vector<Visit> historyGroupPages(const std::vector<Visit>& visits) {
    std::vector<Visit> pages;
    std::set<std::string> seen;
    for (const auto& visit : visits) {
        if (pages.size() == historyGroupLimit) break;
        if (seen.insert(visit.address).second) pages.push_back(visit);
    }
    return pages;
}

std::vector<ProfileMenuItem> profileMenuItems(const std::vector<Profile>& profiles,
                                              const std::optional<Uuid>& selectedProfileID) {
    std::vector<ProfileMenuItem> items;
    for (std::size_t n = 0; n < profiles.size(); ++n) {
        const auto& profile = profiles[n];
        std::optional<std::string> accel;
        if (n < profileKeyLimit) accel = "<Control><Alt>" + std::to_string(n + 1);
        items.push_back({profile.id, profile.name, accel, selectedProfileID == profile.id,
                         "new window · " + profile.name});
    }
    return items;
}

std::vector<UserAgentMenuItem> userAgentMenuItems(const std::optional<UserAgentMode>& siteMode) {
    std::vector<UserAgentMenuItem> items;
    for (auto mode : allUserAgentModes()) items.push_back({mode, title(mode), siteMode == mode});
    return items;
}

}  // namespace mirl
