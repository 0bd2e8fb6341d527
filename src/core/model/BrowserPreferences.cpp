#include "core/model/BrowserPreferences.h"

#include <algorithm>

#include "core/base/FiniteNumber.h"
#include "core/base/Json.h"

namespace mirl {

namespace {

constexpr double defaultSidebarWidth = 220.0;

}  // namespace

const std::vector<std::string_view>& BrowserPreferences::codingKeys() {
    static const std::vector<std::string_view> keys = {
        "systemPasswordPicker",
        "googleSuggestions",
        "savePasswords",
        "haptics",
        "showLinkPreview",
        "autofillPasswords",
        "allowsPointerCapture",
        "weatherCity",
        "fahrenheit",
        "weatherUsesCurrentLocation",
        "sidebarWidth",
        "remoteSites",
        "alternateSearch",
        "developerMenu",
        "capitalizeMenus",
        "searchableContextMenus",
        "newTabsAtTop",
        "downloadCacheDays",
        "inspectorMode",
        "userAgentMode",
        "customUserAgent",
        "weatherProvider",
        "restoreSession",
        "warnBeforeQuitting",
        "warnBeforeClosingOtherProfiles",
        "sleepIdleTabs",
        "sidebarOnlyChrome",
        "insetCollapsedPage",
        "downloadFolder",
        "asksBeforeDownloading",
        "pinnedLayout",
        "resizeTransition",
        "tintWonderbar",
        "tabSleepMinutes",
        "customNewTabURL",
        "searchEngine",
        "customSearchTemplate",
        "suggestionProvider",
        "defaultAIProvider",
        "defaultAIModelID",
        "defaultAIReasoningEffort",
        "quickSearchReasoningEffort",
        "sideChatReasoningEffort",
        "quickSearchProvider",
        "quickSearchModelID",
        "sideChatModelID",
        "quickSearchAccountID",
        "sideChatAccountID",
        "summaryAccountID",
        "aiSearchEngine",
        "aiProvider",
        "summaryProvider",
        "summaryModelID",
        "aiFeaturesEnabled",
        "syncSideChats",
        "requireSideChatPassword",
        "powerSaver",
        "powerSaverThreshold",
        "gameMode",
        "performanceIndicatorVisibility",
        "externalAppLinks",
        "tracksScreenTime",
        "linkTabGroups",
        "webNotifications",
        "onboardingCompleted",
        "allowsScriptJavaScript",
    };
    return keys;
}

bool BrowserPreferences::isCodingKey(std::string_view text) {
    const auto& keys = codingKeys();
    return std::find(keys.begin(), keys.end(), text) != keys.end();
}

void toJson(JsonWriter& out, const BrowserPreferences& value) {
    out.beginObject();
    putOptional(out, "systemPasswordPicker", value.systemPasswordPicker);
    putMember(out, "googleSuggestions", value.googleSuggestions);
    putMember(out, "savePasswords", value.savePasswords);
    putOptional(out, "haptics", value.haptics);
    putOptional(out, "showLinkPreview", value.showLinkPreview);
    putOptional(out, "autofillPasswords", value.autofillPasswords);
    putOptional(out, "allowsPointerCapture", value.allowsPointerCapture);
    putMember(out, "weatherCity", value.weatherCity);
    putMember(out, "fahrenheit", value.fahrenheit);
    putOptional(out, "weatherUsesCurrentLocation", value.weatherUsesCurrentLocation);
    putMember(out, "sidebarWidth", finiteOr(value.sidebarWidth, defaultSidebarWidth));
    putOptional(out, "remoteSites", value.remoteSites);
    putOptional(out, "alternateSearch", value.alternateSearch);
    putOptional(out, "developerMenu", value.developerMenu);
    putOptional(out, "capitalizeMenus", value.capitalizeMenus);
    putOptional(out, "searchableContextMenus", value.searchableContextMenus);
    putOptional(out, "newTabsAtTop", value.newTabsAtTop);
    putOptional(out, "downloadCacheDays", value.downloadCacheDays);
    putOptional(out, "inspectorMode", value.inspectorMode);
    putOptional(out, "userAgentMode", value.userAgentMode);
    putOptional(out, "customUserAgent", value.customUserAgent);
    putOptional(out, "weatherProvider", value.weatherProvider);
    putOptional(out, "restoreSession", value.restoreSession);
    putOptional(out, "warnBeforeQuitting", value.warnBeforeQuitting);
    putOptional(out, "warnBeforeClosingOtherProfiles", value.warnBeforeClosingOtherProfiles);
    putOptional(out, "sleepIdleTabs", value.sleepIdleTabs);
    putOptional(out, "sidebarOnlyChrome", value.sidebarOnlyChrome);
    putOptional(out, "insetCollapsedPage", value.insetCollapsedPage);
    putOptional(out, "downloadFolder", value.downloadFolder);
    putOptional(out, "asksBeforeDownloading", value.asksBeforeDownloading);
    putOptional(out, "pinnedLayout", value.pinnedLayout);
    putOptional(out, "resizeTransition", value.resizeTransition);
    putOptional(out, "tintWonderbar", value.tintWonderbar);
    putOptional(out, "tabSleepMinutes", value.tabSleepMinutes);
    putOptional(out, "customNewTabURL", value.customNewTabURL);
    putOptional(out, "searchEngine", value.searchEngine);
    putOptional(out, "customSearchTemplate", value.customSearchTemplate);
    putOptional(out, "suggestionProvider", value.suggestionProvider);
    putOptional(out, "defaultAIProvider", value.defaultAIProvider);
    putOptional(out, "defaultAIModelID", value.defaultAIModelID);
    putOptional(out, "defaultAIReasoningEffort", value.defaultAIReasoningEffort);
    putOptional(out, "quickSearchReasoningEffort", value.quickSearchReasoningEffort);
    putOptional(out, "sideChatReasoningEffort", value.sideChatReasoningEffort);
    putOptional(out, "quickSearchProvider", value.quickSearchProvider);
    putOptional(out, "quickSearchModelID", value.quickSearchModelID);
    putOptional(out, "sideChatModelID", value.sideChatModelID);
    putOptional(out, "quickSearchAccountID", value.quickSearchAccountID);
    putOptional(out, "sideChatAccountID", value.sideChatAccountID);
    putOptional(out, "summaryAccountID", value.summaryAccountID);
    putOptional(out, "aiSearchEngine", value.aiSearchEngine);
    putOptional(out, "aiProvider", value.aiProvider);
    putOptional(out, "summaryProvider", value.summaryProvider);
    putOptional(out, "summaryModelID", value.summaryModelID);
    putOptional(out, "aiFeaturesEnabled", value.aiFeaturesEnabled);
    putOptional(out, "syncSideChats", value.syncSideChats);
    putOptional(out, "requireSideChatPassword", value.requireSideChatPassword);
    putOptional(out, "powerSaver", value.powerSaver);
    putOptional(out, "powerSaverThreshold", value.powerSaverThreshold);
    putOptional(out, "gameMode", value.gameMode);
    putOptional(out, "performanceIndicatorVisibility", value.performanceIndicatorVisibility);
    putOptional(out, "externalAppLinks", value.externalAppLinks);
    putOptional(out, "tracksScreenTime", value.tracksScreenTime);
    putOptional(out, "linkTabGroups", value.linkTabGroups);
    putOptional(out, "webNotifications", value.webNotifications);
    putOptional(out, "onboardingCompleted", value.onboardingCompleted);
    putOptional(out, "allowsScriptJavaScript", value.allowsScriptJavaScript);
    out.endObject();
}

void fromJson(const JsonIn& in, BrowserPreferences& out) {
    out.systemPasswordPicker = in.getOptional<bool>("systemPasswordPicker");
    out.googleSuggestions = in.get<bool>("googleSuggestions");
    out.savePasswords = in.get<bool>("savePasswords");
    out.haptics = in.getOptional<bool>("haptics");
    out.showLinkPreview = in.getOptional<bool>("showLinkPreview");
    out.autofillPasswords = in.getOptional<bool>("autofillPasswords");
    out.allowsPointerCapture = in.getOptional<bool>("allowsPointerCapture");
    out.weatherCity = in.get<std::string>("weatherCity");
    out.fahrenheit = in.get<bool>("fahrenheit");
    out.weatherUsesCurrentLocation = in.getOptional<bool>("weatherUsesCurrentLocation");
    out.sidebarWidth = in.get<double>("sidebarWidth");
    out.remoteSites = in.getOptional<bool>("remoteSites");
    out.alternateSearch = in.getOptional<SearchRedirect>("alternateSearch");
    out.developerMenu = in.getOptional<bool>("developerMenu");
    out.capitalizeMenus = in.getOptional<bool>("capitalizeMenus");
    out.searchableContextMenus = in.getOptional<bool>("searchableContextMenus");
    out.newTabsAtTop = in.getOptional<bool>("newTabsAtTop");
    out.downloadCacheDays = in.getOptional<std::int64_t>("downloadCacheDays");
    out.inspectorMode = in.getOptional<InspectorMode>("inspectorMode");
    out.userAgentMode = in.getOptional<UserAgentMode>("userAgentMode");
    out.customUserAgent = in.getOptional<std::string>("customUserAgent");
    out.weatherProvider = in.getOptional<std::string>("weatherProvider");
    out.restoreSession = in.getOptional<bool>("restoreSession");
    out.warnBeforeQuitting = in.getOptional<bool>("warnBeforeQuitting");
    out.warnBeforeClosingOtherProfiles = in.getOptional<bool>("warnBeforeClosingOtherProfiles");
    out.sleepIdleTabs = in.getOptional<bool>("sleepIdleTabs");
    out.sidebarOnlyChrome = in.getOptional<bool>("sidebarOnlyChrome");
    out.insetCollapsedPage = in.getOptional<bool>("insetCollapsedPage");
    out.downloadFolder = in.getOptional<std::string>("downloadFolder");
    out.asksBeforeDownloading = in.getOptional<bool>("asksBeforeDownloading");
    out.pinnedLayout = in.getOptional<std::string>("pinnedLayout");
    out.resizeTransition = in.getOptional<bool>("resizeTransition");
    out.tintWonderbar = in.getOptional<bool>("tintWonderbar");
    out.tabSleepMinutes = in.getOptional<std::int64_t>("tabSleepMinutes");
    out.customNewTabURL = in.getOptional<std::string>("customNewTabURL");
    out.searchEngine = in.getOptional<SearchEngine>("searchEngine");
    out.customSearchTemplate = in.getOptional<std::string>("customSearchTemplate");
    out.suggestionProvider = in.getOptional<SuggestionProvider>("suggestionProvider");
    out.defaultAIProvider = in.getOptional<AIProvider>("defaultAIProvider");
    out.defaultAIModelID = in.getOptional<std::string>("defaultAIModelID");
    out.defaultAIReasoningEffort = in.getOptional<std::string>("defaultAIReasoningEffort");
    out.quickSearchReasoningEffort = in.getOptional<std::string>("quickSearchReasoningEffort");
    out.sideChatReasoningEffort = in.getOptional<std::string>("sideChatReasoningEffort");
    out.quickSearchProvider = in.getOptional<AIProvider>("quickSearchProvider");
    out.quickSearchModelID = in.getOptional<std::string>("quickSearchModelID");
    out.sideChatModelID = in.getOptional<std::string>("sideChatModelID");
    out.quickSearchAccountID = in.getOptional<std::string>("quickSearchAccountID");
    out.sideChatAccountID = in.getOptional<std::string>("sideChatAccountID");
    out.summaryAccountID = in.getOptional<std::string>("summaryAccountID");
    out.aiSearchEngine = in.getOptional<SearchEngine>("aiSearchEngine");
    out.aiProvider = in.getOptional<AIProvider>("aiProvider");
    out.summaryProvider = in.getOptional<AIProvider>("summaryProvider");
    out.summaryModelID = in.getOptional<std::string>("summaryModelID");
    out.aiFeaturesEnabled = in.getOptional<bool>("aiFeaturesEnabled");
    out.syncSideChats = in.getOptional<bool>("syncSideChats");
    out.requireSideChatPassword = in.getOptional<bool>("requireSideChatPassword");
    out.powerSaver = in.getOptional<bool>("powerSaver");
    out.powerSaverThreshold = in.getOptional<std::int64_t>("powerSaverThreshold");
    out.gameMode = in.getOptional<bool>("gameMode");
    out.performanceIndicatorVisibility =
        in.getOptional<PerformanceIndicatorVisibility>("performanceIndicatorVisibility");
    out.externalAppLinks =
        in.getOptional<std::map<std::string, ExternalAppLinkPreference>>("externalAppLinks");
    out.tracksScreenTime = in.getOptional<bool>("tracksScreenTime");
    out.linkTabGroups = in.getOptional<bool>("linkTabGroups");
    out.webNotifications = in.getOptional<bool>("webNotifications");
    out.onboardingCompleted = in.getOptional<bool>("onboardingCompleted");
    out.allowsScriptJavaScript = in.getOptional<bool>("allowsScriptJavaScript");
}

}  // namespace mirl
