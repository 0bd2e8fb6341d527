/*
 * Turns stored preferences and site records into what the settings panes show: the window's place,
 * menu entries, filtered lists, summaries and captions. The functions depend only on their
 * arguments and on fixed lists, and they change nothing they are given. The cache functions share
 * a single preset test, so the title, the custom value and the custom row agree on what counts as
 * custom.
 */
#include "core/settings/SettingsPaneRules.h"

#include <algorithm>
#include <cmath>

#include "core/base/Text.h"
#include "core/base/UnicodeText.h"
#include "core/model/BrowserPreferences.h"
#include "core/settings/SettingsSearchResult.h"

namespace mirl {

namespace {

// Strips ASCII white space only (space, and tab through carriage return), whatever the locale.
// Text of nothing but white space comes back empty.
std::string trimmedText(std::string_view text) {
    const auto isSpace = [](char c) { return c == ' ' || (c >= '\t' && c <= '\r'); };
    std::size_t start = 0, end = text.size();
    while (start < end && isSpace(text[start])) ++start;
    while (end > start && isSpace(text[end - 1])) --end;
    return std::string(text.substr(start, end - start));
}

std::string dayTitle(std::int64_t days) { return std::to_string(days) + (days == 1 ? " day" : " days"); }

}  // namespace

SettingsWindowRect settingsWindowFrame(const SettingsWindowRect& workArea,
                                       const std::optional<SettingsWindowRect>& owner, int width,
                                       int height) {
    SettingsWindowRect frame;
    // Its panes are laid out for its width: only the height gives way.
    frame.width = width;
    // At least 1, so that a work area without height still gives a window with a positive size.
    frame.height = std::max(1, std::min(height, workArea.height));
    // Centring can leave the work area when the owner lies near an edge. In an area 1000 wide
    // starting at 0, a window 800 wide over an owner at 700 with width 400 is centred at 500, and
    // the limit below moves it to 200.
    const SettingsWindowRect& over = owner ? *owner : workArea;
    frame.x = over.x + (over.width - frame.width) / 2;
    frame.y = over.y + (over.height - frame.height) / 2;
    // The right and bottom edges first, so that a window wider than the area keeps its left edge
    // and title bar on the screen.
    frame.x = std::max(workArea.x, std::min(frame.x, workArea.x + workArea.width - frame.width));
    // The height was already cut to the work area, so for an area with a positive height both the
    // top and the bottom edge fit.
    frame.y = std::max(workArea.y, std::min(frame.y, workArea.y + workArea.height - frame.height));
    return frame;
}

const std::vector<std::int64_t>& tabSleepChoices() {
    static const std::vector<std::int64_t> choices = {5, 10, 15, 30, 60, 120, 240};
    return choices;
}

// From 60 minutes up the division drops any remainder, so the titles are exact for whole hours
// such as the menu's choices: 120 gives "2 hours".
std::string tabSleepTitle(std::int64_t minutes) {
    if (minutes < 60) return std::to_string(minutes) + " minutes";
    const auto hours = minutes / 60;
    return std::to_string(hours) + (minutes == 60 ? " hour" : " hours");
}

bool isDownloadCachePreset(std::int64_t days) { return days == 0 || days == 1 || days == 7 || days == 30; }

std::string downloadCacheTitle(std::int64_t days) {
    if (days == 0) return "never";
    return isDownloadCachePreset(days) ? dayTitle(days) : "custom…";
}

// An unset count is read as 7, a preset, so it gives 14, as does a stored 30; a stored 45 stays
// 45. Since 14 is no preset itself, storing it makes the custom-days row appear.
std::int64_t downloadCacheCustomChoice(const std::optional<std::int64_t>& stored) {
    const auto days = stored.value_or(7);
    return isDownloadCachePreset(days) ? 14 : days;
}

bool downloadCacheShowsCustomDays(const std::optional<std::int64_t>& stored) {
    return stored && !isDownloadCachePreset(*stored);
}

// The lower bound keeps a typed 0 from turning into the "never" preset.
std::int64_t clampedCacheDays(std::int64_t days) { return std::clamp<std::int64_t>(days, 1, 36500); }

std::vector<SearchRedirect::Provider> alternateSearchProviderChoices(
    bool onDeviceModelAvailable, const std::optional<bool>& aiFeaturesEnabled) {
    using P = SearchRedirect::Provider;
    // Used only to test membership: the menu's order comes from the full provider list below, so
    // the order here has no effect.
    static const std::vector<P> plain = {P::duckduckgo, P::google, P::bing,      P::ecosia, P::yahoo,
                                         P::startpage,  P::kagi,   P::wikipedia, P::custom};
    std::vector<P> offered;
    for (const auto provider : searchRedirectProviderChoices()) {
        if (provider == P::appleIntelligence && !onDeviceModelAvailable) continue;
        // Only an explicit false narrows the list. An unset switch compares unequal to false and
        // so counts as on.
        if (aiFeaturesEnabled == false && std::find(plain.begin(), plain.end(), provider) == plain.end())
            continue;
        offered.push_back(provider);
    }
    return offered;
}

SearchRedirect effectiveAlternateSearch(const BrowserPreferences& preferences) {
    return preferences.alternateSearch.value_or(SearchRedirect{});
}

std::vector<std::string> filteredSavedWebsites(
    const std::optional<std::map<std::string, SiteSettings>>& saved, std::string_view filter) {
    std::vector<std::string> keys;
    if (saved)
        for (const auto& entry : *saved) keys.push_back(entry.first);
    std::sort(keys.begin(), keys.end());
    const auto query = trimmedText(filter);
    if (query.empty()) return keys;
    // A key is dropped only when both its display form and its raw form miss the query, so text
    // that appears in just one of them still finds the site.
    std::erase_if(keys, [&](const std::string& key) {
        return !standardContains(siteKeyDisplayForm(key), query) && !standardContains(key, query);
    });
    return keys;
}

// Each setting adds a part only when it departs from the value treated as its default, so a record
// with nothing but defaults gives an empty string. The order of the checks is the order of the
// parts in the line.
std::string savedWebsiteSummary(const SiteSettings& settings) {
    std::vector<std::string> parts;
    if (settings.downloads == false) parts.push_back("downloads blocked");
    // Whatever is neither "ask" nor "allow" reads as blocked.
    if (settings.camera != "ask")
        parts.push_back(settings.camera == "allow" ? "camera allowed" : "camera blocked");
    if (settings.microphone != "ask")
        parts.push_back(settings.microphone == "allow" ? "microphone allowed" : "microphone blocked");
    // The quiet value differs between fields: "deny" for location, "ask" for notifications. An
    // unset field adds nothing in either case.
    if (settings.location && *settings.location != "deny") parts.push_back("location " + *settings.location);
    if (settings.notifications && *settings.notifications != "ask")
        parts.push_back("notifications " + *settings.notifications);
    if (settings.pointerLock == "deny") parts.push_back("pointer blocked");
    if (settings.externalAppLinks) {
        switch (*settings.externalAppLinks) {
            case ExternalAppLinkPolicy::ask:
                parts.push_back("app links ask");
                break;
            case ExternalAppLinkPolicy::block:
                parts.push_back("app links blocked");
                break;
            case ExternalAppLinkPolicy::allow:
                parts.push_back("app links automatic");
                break;
            // A stored "inherit" is as silent as an unset policy.
            case ExternalAppLinkPolicy::inherit:
                break;
        }
    }
    if (!settings.javascript) parts.push_back("javascript off");
    // Rounding matters because the product can fall just short of the whole number: 1.15 times 100
    // is slightly under 115 in floating point, and plain truncation would show 114%.
    if (settings.zoom != 1.0)
        parts.push_back(std::to_string(static_cast<long long>(std::round(settings.zoom * 100))) + "% zoom");
    if (settings.savePasswords == false) parts.push_back("password saving off");
    std::string summary;
    for (const auto& part : parts) summary += (summary.empty() ? "" : " · ") + part;
    return summary;
}

// Lines keep their order within each list, and missing diagnostics give two empty lists. The
// prefix must match the start of a line exactly, separator and spaces included; otherwise the line
// counts as current.
ExtensionDiagnostics splitExtensionDiagnostics(const std::optional<std::vector<std::string>>& diagnostics) {
    static constexpr std::string_view previousPrefix = "Previous runtime · ";
    ExtensionDiagnostics split;
    if (!diagnostics) return split;
    for (const auto& line : *diagnostics) {
        if (line.starts_with(previousPrefix))
            split.previousRun.push_back(line.substr(previousPrefix.size()));
        else
            split.current.push_back(line);
    }
    return split;
}

PowerSaverDisplay powerSaverDisplay(const BrowserPreferences& preferences, bool saverEnabled,
                                    bool batterySaverTriggered) {
    const bool gameMode = preferences.effectiveGameMode();
    PowerSaverDisplay display;
    // Game mode shows the switch off even while the saver is enabled, yet the stored choice is not
    // touched here.
    display.shownOn = !gameMode && saverEnabled;
    // A saver triggered by the battery locks the switch but leaves it showing the real state,
    // whereas game mode both locks it and shows it off.
    display.disabled = gameMode || batterySaverTriggered;
    display.caption = gameMode
                          ? "off while game mode is on. your power saver choice resumes afterward."
                          : "reduces background activity and sleeps eligible idle tabs after five minutes. "
                            "also follows the power saver profile.";
    return display;
}

std::string powerSaverThresholdTitle(const std::optional<std::int64_t>& threshold) {
    if (!threshold || *threshold == 0) return "never";
    return std::to_string(*threshold) + "%";
}

// A count of 0 still reads "0 personalization icons"; only a missing count means the font is
// unavailable.
std::string personalIconsCaption(const std::optional<std::size_t>& icons) {
    if (!icons) return "personalization icon font unavailable";
    return std::to_string(*icons) + " personalization icons";
}

}  // namespace mirl
