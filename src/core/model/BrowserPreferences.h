#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/base/JsonFwd.h"
#include "core/model/PerformanceIndicatorVisibility.h"
#include "core/model/ExternalAppLinkPreference.h"
#include "core/model/SearchEngine.h"
#include "core/model/SearchRedirect.h"
#include "core/model/UserAgentMode.h"

namespace mirl {

// The application-wide settings, one record for the whole program, stored as the session's
// `preferences`. Five fields always hold a value; every other field may be unset, a state of
// its own. The record fills in nothing: a feature that reads an unset field applies its own
// fallback (noted per field), so only an explicit value changes what the feature does.
struct BrowserPreferences {
    // Passwords are filled through the system's own password autofill.
    std::optional<bool> systemPasswordPicker;
    // Remote search suggestions are requested while typing.
    bool googleSuggestions = false;
    // The browser offers to save passwords.
    bool savePasswords = true;
    // Haptic feedback; unset reads as true.
    std::optional<bool> haptics;
    // A link's destination is shown on hover; unset reads as true.
    std::optional<bool> showLinkPreview;
    // Saved passwords are filled into sign-in forms; unset reads as true.
    std::optional<bool> autofillPasswords;
    // Websites may capture (lock) the pointer.
    std::optional<bool> allowsPointerCapture;
    // City for the weather; empty when none was entered.
    std::string weatherCity = "";
    // Temperatures in Fahrenheit; false means Celsius.
    bool fahrenheit = true;
    // Weather follows the current location; unset reads as false.
    std::optional<bool> weatherUsesCurrentLocation;
    // Sidebar width in points.
    // Written as 220 when it is not finite, so one bad width cannot stop every save.
    double sidebarWidth = 220.0;
    // Suggestions from a catalogue of popular websites; unset reads as false.
    std::optional<bool> remoteSites;
    // The alternate-search shortcut of the address bar.
    std::optional<SearchRedirect> alternateSearch;
    // The developer menu and page inspection; unset reads as false.
    std::optional<bool> developerMenu;
    // Menu labels capitalised; unset reads as true.
    std::optional<bool> capitalizeMenus;
    // Context menus carry a search field; unset reads as true.
    std::optional<bool> searchableContextMenus;
    // New tabs go to the top of the tab list; unset reads as true.
    std::optional<bool> newTabsAtTop;
    // Days to keep cached, unfinished transfers; unset reads as 7.
    std::optional<std::int64_t> downloadCacheDays;
    // Web inspector placement; unset reads as inline.
    std::optional<InspectorMode> inspectorMode;
    // Default browser identity; unset reads as automatic.
    std::optional<UserAgentMode> userAgentMode;
    // User-agent text of the custom mode; unset reads as empty.
    std::optional<std::string> customUserAgent;
    // Name of the weather source; unset reads as "automatic".
    std::optional<std::string> weatherProvider;
    // Windows and tabs are restored at launch; unset reads as true.
    std::optional<bool> restoreSession;
    // Quitting asks for confirmation; unset reads as false.
    std::optional<bool> warnBeforeQuitting;
    // Closing tabs of other profiles asks first; unset reads as true.
    std::optional<bool> warnBeforeClosingOtherProfiles;
    // Idle background tabs are unloaded; unset reads as false.
    std::optional<bool> sleepIdleTabs;
    // Window controls drawn in the sidebar; unset reads as true.
    std::optional<bool> sidebarOnlyChrome;
    // Page margins stay while the sidebar is hidden; unset reads as true.
    std::optional<bool> insetCollapsedPage;
    // Folder that receives downloads.
    std::optional<std::string> downloadFolder;
    // Ask before the first download from a site; unset reads as true.
    std::optional<bool> asksBeforeDownloading;
    // "list" gives the list layout of pins; anything else the grid.
    std::optional<std::string> pinnedLayout;
    // The page is stretched and blurred while it redraws; unset reads as true.
    std::optional<bool> resizeTransition;
    // The address bar is tinted with the profile colour; unset reads as false.
    std::optional<bool> tintWonderbar;
    // Idle minutes before a background tab sleeps; unset reads as 30.
    std::optional<std::int64_t> tabSleepMinutes;
    // Address a new tab opens instead of the start page.
    std::optional<std::string> customNewTabURL;
    // Default search engine; unset reads as google.
    std::optional<SearchEngine> searchEngine;
    // Search template with one "{query}", used with engine custom.
    std::optional<std::string> customSearchTemplate;
    // Provider of remote suggestions; unset reads as google.
    std::optional<SuggestionProvider> suggestionProvider;
    // Default answer provider.
    std::optional<AIProvider> defaultAIProvider;
    // Default model identifier.
    std::optional<std::string> defaultAIModelID;
    // Default thinking effort.
    std::optional<std::string> defaultAIReasoningEffort;
    // Thinking effort of quick search.
    std::optional<std::string> quickSearchReasoningEffort;
    // Thinking effort of the side chat.
    std::optional<std::string> sideChatReasoningEffort;
    // Provider of quick search.
    std::optional<AIProvider> quickSearchProvider;
    // Model of quick search.
    std::optional<std::string> quickSearchModelID;
    // Model of the side chat.
    std::optional<std::string> sideChatModelID;
    // Account used for quick search.
    std::optional<std::string> quickSearchAccountID;
    // Account used for the side chat.
    std::optional<std::string> sideChatAccountID;
    // Account used for page summaries.
    std::optional<std::string> summaryAccountID;
    // Engine whose results serve as sources of answers.
    std::optional<SearchEngine> aiSearchEngine;
    // Answer provider of the intelligence features.
    std::optional<AIProvider> aiProvider;
    // Provider of page summaries.
    std::optional<AIProvider> summaryProvider;
    // Model of page summaries.
    std::optional<std::string> summaryModelID;
    // The intelligence features are on; unset reads as true.
    std::optional<bool> aiFeaturesEnabled;
    // Chat transcripts are synchronised.
    std::optional<bool> syncSideChats;
    // The side chat is locked behind authentication; unset reads as false.
    std::optional<bool> requireSideChatPassword;
    // Power saver mode; unset reads as false.
    std::optional<bool> powerSaver;
    // Battery percentage at which power saving starts; unset and 0 mean never.
    std::optional<std::int64_t> powerSaverThreshold;
    // Game mode; unset reads as false.
    std::optional<bool> gameMode;
    // When the performance indicator shows; unset reads as whenActive.
    std::optional<PerformanceIndicatorVisibility> performanceIndicatorVisibility;
    // App-wide choices for links to other applications, by application key.
    std::optional<std::map<std::string, ExternalAppLinkPreference>> externalAppLinks;
    // Local browsing time is recorded; unset reads as false.
    std::optional<bool> tracksScreenTime;
    // Links opened from a page are grouped into trails; unset reads as false.
    std::optional<bool> linkTabGroups;
    // Websites may post notifications; unset reads as true.
    std::optional<bool> webNotifications;
    // The first-run introduction has been completed.
    std::optional<bool> onboardingCompleted;
    // Scripting clients may run JavaScript in pages; unset reads as false.
    std::optional<bool> allowsScriptJavaScript;

    // The value a feature uses: the field's own value, or the fallback of an unset field. For
    // the fields without one (the password picker, pointer capture, the alternate search, the
    // download folder, the AI providers, models, efforts and accounts, chat sync, the
    // app-wide link choices, the first-run flag) the reading feature decides.
    bool effectiveHaptics() const { return haptics.value_or(true); }
    bool effectiveShowLinkPreview() const { return showLinkPreview.value_or(true); }
    bool effectiveAutofillPasswords() const { return autofillPasswords.value_or(true); }
    bool effectiveWeatherUsesCurrentLocation() const { return weatherUsesCurrentLocation.value_or(false); }
    bool effectiveRemoteSites() const { return remoteSites.value_or(false); }
    bool effectiveDeveloperMenu() const { return developerMenu.value_or(false); }
    bool effectiveCapitalizeMenus() const { return capitalizeMenus.value_or(true); }
    bool effectiveSearchableContextMenus() const { return searchableContextMenus.value_or(true); }
    bool effectiveNewTabsAtTop() const { return newTabsAtTop.value_or(true); }
    std::int64_t effectiveDownloadCacheDays() const { return downloadCacheDays.value_or(7); }
    InspectorMode effectiveInspectorMode() const { return inspectorMode.value_or(InspectorMode::inline_); }
    UserAgentMode effectiveUserAgentMode() const { return userAgentMode.value_or(UserAgentMode::automatic); }
    std::string effectiveCustomUserAgent() const { return customUserAgent.value_or(std::string()); }
    std::string effectiveWeatherProvider() const {
        return weatherProvider.value_or(std::string("automatic"));
    }
    bool effectiveRestoreSession() const { return restoreSession.value_or(true); }
    bool effectiveWarnBeforeQuitting() const { return warnBeforeQuitting.value_or(false); }
    bool effectiveWarnBeforeClosingOtherProfiles() const {
        return warnBeforeClosingOtherProfiles.value_or(true);
    }
    bool effectiveSleepIdleTabs() const { return sleepIdleTabs.value_or(false); }
    bool effectiveSidebarOnlyChrome() const { return sidebarOnlyChrome.value_or(true); }
    bool effectiveInsetCollapsedPage() const { return insetCollapsedPage.value_or(true); }
    bool effectiveAsksBeforeDownloading() const { return asksBeforeDownloading.value_or(true); }
    std::string effectivePinnedLayout() const { return pinnedLayout.value_or(std::string("grid")); }
    bool effectiveResizeTransition() const { return resizeTransition.value_or(true); }
    bool effectiveTintWonderbar() const { return tintWonderbar.value_or(false); }
    std::int64_t effectiveTabSleepMinutes() const { return tabSleepMinutes.value_or(30); }
    std::string effectiveCustomNewTabURL() const { return customNewTabURL.value_or(std::string()); }
    SearchEngine effectiveSearchEngine() const { return searchEngine.value_or(SearchEngine::google); }
    std::string effectiveCustomSearchTemplate() const { return customSearchTemplate.value_or(std::string()); }
    SuggestionProvider effectiveSuggestionProvider() const {
        return suggestionProvider.value_or(SuggestionProvider::google);
    }
    bool effectiveAiFeaturesEnabled() const { return aiFeaturesEnabled.value_or(true); }
    bool effectiveRequireSideChatPassword() const { return requireSideChatPassword.value_or(false); }
    bool effectivePowerSaver() const { return powerSaver.value_or(false); }
    std::int64_t effectivePowerSaverThreshold() const { return powerSaverThreshold.value_or(0); }
    bool effectiveGameMode() const { return gameMode.value_or(false); }
    PerformanceIndicatorVisibility effectivePerformanceIndicatorVisibility() const {
        return performanceIndicatorVisibility.value_or(PerformanceIndicatorVisibility::whenActive);
    }
    bool effectiveTracksScreenTime() const { return tracksScreenTime.value_or(false); }
    bool effectiveLinkTabGroups() const { return linkTabGroups.value_or(false); }
    bool effectiveWebNotifications() const { return webNotifications.value_or(true); }
    bool effectiveAllowsScriptJavaScript() const { return allowsScriptJavaScript.value_or(false); }
    // Of all texts only "list" selects the list layout of pinned tabs.
    bool usesPinnedList() const { return pinnedLayout && *pinnedLayout == "list"; }

    // The 66 member names in declaration (and coding) order.
    static const std::vector<std::string_view>& codingKeys();
    // Whether a text is one of those names; members by any other name are never read.
    static bool isCodingKey(std::string_view text);

    bool operator==(const BrowserPreferences&) const = default;
};

void toJson(JsonWriter& out, const BrowserPreferences& value);
void fromJson(const JsonIn& in, BrowserPreferences& out);

}  // namespace mirl
