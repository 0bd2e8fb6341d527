/*
 * Ties each preference to its JSON key through a single field list. Writing, reading and the list
 * of known keys all run that same list, so the three cannot drift apart. The fallbacks for unset
 * fields are not applied here; they belong to the effective... accessors of the record. The one
 * value adjusted on its way through is the sidebar width.
 */
#include "core/model/BrowserPreferences.h"

#include <algorithm>

#include "core/base/FiniteNumber.h"
#include "core/base/Json.h"

namespace mirl {

namespace {

// Equal to the member's initial value in the header; change both together, or a replaced width
// will differ from that of a fresh record.
constexpr double defaultSidebarWidth = 220.0;

}  // namespace

// Both parameters are generic so that one list can serve a const record for writing and a mutable
// one for reading. A new member needs a line here: without it the value is neither saved nor
// loaded and its name is not a coding key, although operator== still compares it. The key strings
// are the stored format, so renaming one loses the value that existing files hold under the old
// name. The order of the lines is the order of codingKeys().
constexpr auto browserPreferencesFields = [](auto& field, auto& preferences) {
    field("systemPasswordPicker", preferences.systemPasswordPicker);
    field("googleSuggestions", preferences.googleSuggestions);
    field("savePasswords", preferences.savePasswords);
    field("haptics", preferences.haptics);
    field("showLinkPreview", preferences.showLinkPreview);
    field("autofillPasswords", preferences.autofillPasswords);
    field("allowsPointerCapture", preferences.allowsPointerCapture);
    field("weatherCity", preferences.weatherCity);
    field("fahrenheit", preferences.fahrenheit);
    field("weatherUsesCurrentLocation", preferences.weatherUsesCurrentLocation);
    // JSON has no form for NaN or infinity, so such a width is replaced by the default: 300 is
    // kept, while NaN becomes 220.
    field("sidebarWidth", preferences.sidebarWidth, finiteOr(defaultSidebarWidth));
    field("remoteSites", preferences.remoteSites);
    field("alternateSearch", preferences.alternateSearch);
    field("developerMenu", preferences.developerMenu);
    field("capitalizeMenus", preferences.capitalizeMenus);
    field("searchableContextMenus", preferences.searchableContextMenus);
    field("newTabsAtTop", preferences.newTabsAtTop);
    field("downloadCacheDays", preferences.downloadCacheDays);
    field("inspectorMode", preferences.inspectorMode);
    field("userAgentMode", preferences.userAgentMode);
    field("customUserAgent", preferences.customUserAgent);
    field("weatherProvider", preferences.weatherProvider);
    field("restoreSession", preferences.restoreSession);
    field("warnBeforeQuitting", preferences.warnBeforeQuitting);
    field("warnBeforeClosingOtherProfiles", preferences.warnBeforeClosingOtherProfiles);
    field("sleepIdleTabs", preferences.sleepIdleTabs);
    field("sidebarOnlyChrome", preferences.sidebarOnlyChrome);
    field("insetCollapsedPage", preferences.insetCollapsedPage);
    field("downloadFolder", preferences.downloadFolder);
    field("asksBeforeDownloading", preferences.asksBeforeDownloading);
    field("pinnedLayout", preferences.pinnedLayout);
    field("resizeTransition", preferences.resizeTransition);
    field("tintWonderbar", preferences.tintWonderbar);
    field("tabSleepMinutes", preferences.tabSleepMinutes);
    field("customNewTabURL", preferences.customNewTabURL);
    field("searchEngine", preferences.searchEngine);
    field("customSearchTemplate", preferences.customSearchTemplate);
    field("suggestionProvider", preferences.suggestionProvider);
    field("defaultAIProvider", preferences.defaultAIProvider);
    field("defaultAIModelID", preferences.defaultAIModelID);
    field("defaultAIReasoningEffort", preferences.defaultAIReasoningEffort);
    field("quickSearchReasoningEffort", preferences.quickSearchReasoningEffort);
    field("sideChatReasoningEffort", preferences.sideChatReasoningEffort);
    field("quickSearchProvider", preferences.quickSearchProvider);
    field("quickSearchModelID", preferences.quickSearchModelID);
    field("sideChatModelID", preferences.sideChatModelID);
    field("quickSearchAccountID", preferences.quickSearchAccountID);
    field("sideChatAccountID", preferences.sideChatAccountID);
    field("summaryAccountID", preferences.summaryAccountID);
    field("aiSearchEngine", preferences.aiSearchEngine);
    field("aiProvider", preferences.aiProvider);
    field("summaryProvider", preferences.summaryProvider);
    field("summaryModelID", preferences.summaryModelID);
    field("aiFeaturesEnabled", preferences.aiFeaturesEnabled);
    field("syncSideChats", preferences.syncSideChats);
    field("requireSideChatPassword", preferences.requireSideChatPassword);
    field("powerSaver", preferences.powerSaver);
    field("powerSaverThreshold", preferences.powerSaverThreshold);
    field("gameMode", preferences.gameMode);
    field("performanceIndicatorVisibility", preferences.performanceIndicatorVisibility);
    field("externalAppLinks", preferences.externalAppLinks);
    field("tracksScreenTime", preferences.tracksScreenTime);
    field("linkTabGroups", preferences.linkTabGroups);
    field("webNotifications", preferences.webNotifications);
    field("onboardingCompleted", preferences.onboardingCompleted);
    field("allowsScriptJavaScript", preferences.allowsScriptJavaScript);
};

void toJson(JsonWriter& out, const BrowserPreferences& value) {
    writeFields(out, value, browserPreferencesFields);
}
void fromJson(const JsonIn& in, BrowserPreferences& out) { readFields(in, out, browserPreferencesFields); }

// The list is built on the first call and kept for the rest of the run, so callers may hold on to
// the reference. It comes from the field list above and needs no upkeep of its own.
const std::vector<std::string_view>& BrowserPreferences::codingKeys() {
    static const std::vector<std::string_view> keys = fieldKeys<BrowserPreferences>(browserPreferencesFields);
    return keys;
}

// The comparison is exact and case-sensitive: "haptics" is a key, "Haptics" and the empty text are
// not. The search is linear over the 66 names.
bool BrowserPreferences::isCodingKey(std::string_view text) {
    const auto& keys = codingKeys();
    return std::find(keys.begin(), keys.end(), text) != keys.end();
}

}  // namespace mirl
