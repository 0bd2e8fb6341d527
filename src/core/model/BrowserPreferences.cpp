#include "core/model/BrowserPreferences.h"

#include <algorithm>

#include "core/base/FiniteNumber.h"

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

Json toJson(const BrowserPreferences& value) {
    Json o = Json::object();
    putOptional(o, "systemPasswordPicker", value.systemPasswordPicker);
    putMember(o, "googleSuggestions", value.googleSuggestions);
    putMember(o, "savePasswords", value.savePasswords);
    putOptional(o, "haptics", value.haptics);
    putOptional(o, "showLinkPreview", value.showLinkPreview);
    putOptional(o, "autofillPasswords", value.autofillPasswords);
    putOptional(o, "allowsPointerCapture", value.allowsPointerCapture);
    putMember(o, "weatherCity", value.weatherCity);
    putMember(o, "fahrenheit", value.fahrenheit);
    putOptional(o, "weatherUsesCurrentLocation", value.weatherUsesCurrentLocation);
    putMember(o, "sidebarWidth", finiteOr(value.sidebarWidth, defaultSidebarWidth));
    putOptional(o, "remoteSites", value.remoteSites);
    putOptional(o, "alternateSearch", value.alternateSearch);
    putOptional(o, "developerMenu", value.developerMenu);
    putOptional(o, "capitalizeMenus", value.capitalizeMenus);
    putOptional(o, "searchableContextMenus", value.searchableContextMenus);
    putOptional(o, "newTabsAtTop", value.newTabsAtTop);
    putOptional(o, "downloadCacheDays", value.downloadCacheDays);
    putOptional(o, "inspectorMode", value.inspectorMode);
    putOptional(o, "userAgentMode", value.userAgentMode);
    putOptional(o, "customUserAgent", value.customUserAgent);
    putOptional(o, "weatherProvider", value.weatherProvider);
    putOptional(o, "restoreSession", value.restoreSession);
    putOptional(o, "warnBeforeQuitting", value.warnBeforeQuitting);
    putOptional(o, "warnBeforeClosingOtherProfiles", value.warnBeforeClosingOtherProfiles);
    putOptional(o, "sleepIdleTabs", value.sleepIdleTabs);
    putOptional(o, "sidebarOnlyChrome", value.sidebarOnlyChrome);
    putOptional(o, "insetCollapsedPage", value.insetCollapsedPage);
    putOptional(o, "downloadFolder", value.downloadFolder);
    putOptional(o, "asksBeforeDownloading", value.asksBeforeDownloading);
    putOptional(o, "pinnedLayout", value.pinnedLayout);
    putOptional(o, "resizeTransition", value.resizeTransition);
    putOptional(o, "tintWonderbar", value.tintWonderbar);
    putOptional(o, "tabSleepMinutes", value.tabSleepMinutes);
    putOptional(o, "customNewTabURL", value.customNewTabURL);
    putOptional(o, "searchEngine", value.searchEngine);
    putOptional(o, "customSearchTemplate", value.customSearchTemplate);
    putOptional(o, "suggestionProvider", value.suggestionProvider);
    putOptional(o, "defaultAIProvider", value.defaultAIProvider);
    putOptional(o, "defaultAIModelID", value.defaultAIModelID);
    putOptional(o, "defaultAIReasoningEffort", value.defaultAIReasoningEffort);
    putOptional(o, "quickSearchReasoningEffort", value.quickSearchReasoningEffort);
    putOptional(o, "sideChatReasoningEffort", value.sideChatReasoningEffort);
    putOptional(o, "quickSearchProvider", value.quickSearchProvider);
    putOptional(o, "quickSearchModelID", value.quickSearchModelID);
    putOptional(o, "sideChatModelID", value.sideChatModelID);
    putOptional(o, "quickSearchAccountID", value.quickSearchAccountID);
    putOptional(o, "sideChatAccountID", value.sideChatAccountID);
    putOptional(o, "summaryAccountID", value.summaryAccountID);
    putOptional(o, "aiSearchEngine", value.aiSearchEngine);
    putOptional(o, "aiProvider", value.aiProvider);
    putOptional(o, "summaryProvider", value.summaryProvider);
    putOptional(o, "summaryModelID", value.summaryModelID);
    putOptional(o, "aiFeaturesEnabled", value.aiFeaturesEnabled);
    putOptional(o, "syncSideChats", value.syncSideChats);
    putOptional(o, "requireSideChatPassword", value.requireSideChatPassword);
    putOptional(o, "powerSaver", value.powerSaver);
    putOptional(o, "powerSaverThreshold", value.powerSaverThreshold);
    putOptional(o, "gameMode", value.gameMode);
    putOptional(o, "performanceIndicatorVisibility", value.performanceIndicatorVisibility);
    putOptional(o, "externalAppLinks", value.externalAppLinks);
    putOptional(o, "tracksScreenTime", value.tracksScreenTime);
    putOptional(o, "linkTabGroups", value.linkTabGroups);
    putOptional(o, "webNotifications", value.webNotifications);
    putOptional(o, "onboardingCompleted", value.onboardingCompleted);
    putOptional(o, "allowsScriptJavaScript", value.allowsScriptJavaScript);
    return o;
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
