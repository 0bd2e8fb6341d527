/*
 * Builds the contents of the menus that change while the program runs: bookmarks, history groups,
 * profiles and user-agent choices. Page items pass through one path, which picks a title, cuts it
 * to the menu's width with the given text measure and keeps the full text for the tooltip. The
 * remembering measure can stand in for a plain one, and newRound() has to be called between
 * rebuilds for old titles to be dropped.
 */
#include "core/app/DynamicMenus.h"

#include <glib.h>

#include <algorithm>
#include <functional>
#include <map>
#include <set>

#include "core/addresses/AddressRules.h"
#include "core/app/MenuCommands.h"
#include "core/base/UrlValue.h"

namespace mirl {

namespace {

// Counts characters, not bytes, so a cut never splits a UTF-8 sequence. The count must not exceed
// the text's length.
std::string prefixOfCharacters(const std::string& text, std::size_t count) {
    const char* end = g_utf8_offset_to_pointer(text.c_str(), static_cast<glong>(count));
    return std::string(text.c_str(), end);
}

}  // namespace

double RememberedTextMeasure::operator()(const std::string& text) {
    if (auto found = current_.find(text); found != current_.end()) return found->second;
    double width;
    // A width from the last round is copied into the current one, so a title in steady use
    // survives each newRound(). measured_ counts real measurements only.
    if (auto kept = previous_.find(text); kept != previous_.end()) {
        width = kept->second;
    } else {
        width = measure_(text);
        ++measured_;
    }
    current_.emplace(text, width);
    return width;
}

void RememberedTextMeasure::newRound() {
    previous_ = std::move(current_);
    current_.clear();
}

std::string shortenedMenuTitle(const std::string& title, const TextMeasure& measure, double width) {
    if (measure(title) <= width) return title;
    long lower = 0, upper = g_utf8_strlen(title.c_str(), -1);
    while (lower < upper) {
        // Rounds up so that the range shrinks when lower and upper are neighbours; rounding down
        // would loop forever. With 10 characters of which 6 fit, the range goes 0–10, 5–10, 5–7,
        // 6–7, 6–6.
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
    // An untitled page shows its address without the query; the tooltip still has the whole
    // address.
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
        // With no selected profile the comparison is false for each item, so none is checked.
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
