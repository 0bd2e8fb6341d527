#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <nlohmann/json.hpp>
#include <random>

#include "core/base/Json.h"
#include "core/model/BrowserSnapshot.h"

using namespace mirl;

namespace {

// Documents are edited with a JSON library of its own, apart from the coding under test.
using Json = nlohmann::ordered_json;

const char* kProfileA = "11111111-2222-4333-8444-555555555555";
const char* kProfileB = "AAAAAAAA-BBBB-4CCC-8DDD-EEEEEEEEEEEE";

Uuid uuid(const char* text) { return *Uuid::fromString(text); }

// A snapshot with every optional member set somewhere, so each one passes the decoder.
BrowserSnapshot fullSnapshot() {
    BrowserSnapshot s;
    Profile p;
    p.id = uuid(kProfileA);
    p.name = "personal";
    p.emoji = "\U0001F331";
    p.customIconPNG = Bytes{"\x89PNG\r\n"};
    p.tint = 6;
    SavedTab pin;
    pin.title = "mail";
    pin.address = "https://mail.example.com/";
    pin.pinned = true;
    pin.pinnedTitle = "mail";
    pin.pinnedIcon = "✉";
    pin.pinPresentation = "row";
    pin.pinnedAddress = "https://mail.example.com/";
    p.pinShortcuts = std::vector<SavedTab>{pin};
    TabGroup pinnedGroup;
    pinnedGroup.savedTabs = std::vector<SavedTab>{SavedTab{}};
    p.pinnedGroups = std::vector<TabGroup>{pinnedGroup};
    p.tabs = {SavedTab{}};
    p.selectedTab = p.tabs[0].id;
    p.history = {*makeVisit("Example", "https://example.com/", Date{700000000.25}, Uuid::make(), 3)};
    p.favorites = {*makeFavorite("split", "https://a.example/", Uuid::make(),
                                 makeBookmarkSplit("https://b.example/", 0.4))};
    p.bookmarkFolders = std::vector<BookmarkFolder>{BookmarkFolder{Uuid::make(), "reading"}};
    InstalledExtension extension;
    extension.name = "dark";
    extension.permissions = {"storage"};
    extension.hosts = {"<all_urls>"};
    extension.storeID = "abc";
    extension.version = "1.2";
    extension.diagnostics = std::vector<std::string>{"needs sidePanel"};
    extension.status = "installed · compatibility pending";
    extension.colorTheme = ExtensionColorTheme{{{"frame", ProfileColor{0.5, 1, 0.1, 0.2, 0.3}}}};
    extension.isTheme = true;
    p.extensions = {extension};
    p.activeThemeID = extension.id;
    p.allowedSites = {"example.org"};
    Personalization look;
    look.customTint = ProfileColor{0.25, 1, std::nullopt, std::nullopt, std::nullopt};
    look.privateUsesProfileColor = true;
    look.sidebarWeather = true;
    look.compactSidebarWeather = false;
    look.windowTransparency = 0.3;
    look.widgetOptions = std::map<std::string, StartWidgetOptions>{
        {"worldClock",
         StartWidgetOptions{true, false, 5, true, false, std::vector<std::string>{"Europe/Paris"}}}};
    look.checklistItems = std::vector<StartChecklistItem>{StartChecklistItem{Uuid::make(), "milk", true}};
    p.personalization = look;
    SiteSettings site;
    site.savePasswords = false;
    site.downloads = true;
    site.pointerLock = "allow";
    site.externalAppLinks = ExternalAppLinkPolicy::block;
    site.automaticPopups = false;
    site.zoom = 1.25;
    site.location = "deny";
    site.notifications = "ask";
    site.userAgent = UserAgentMode::firefoxMac;
    site.customUserAgent = "x";
    p.siteSettings = std::map<std::string, SiteSettings>{{"https://example.com", site}};
    p.externalAppLinks = std::map<std::string, ExternalAppLinkPreference>{
        {"path:/usr/bin/zoom",
         ExternalAppLinkPreference{"zoom", "/usr/bin/zoom", ExternalAppLinkPolicy::allow}}};
    p.blocksCookies = true;
    s.profiles.push_back(p);
    s.selectedProfile = p.id;

    BrowserPreferences& prefs = s.preferences;
    prefs.haptics = false;
    prefs.alternateSearch = SearchRedirect{};
    prefs.downloadCacheDays = 3;
    prefs.inspectorMode = InspectorMode::detached;
    prefs.userAgentMode = UserAgentMode::chromeOS;
    prefs.searchEngine = SearchEngine::duckduckgo;
    prefs.suggestionProvider = SuggestionProvider::wikipedia;
    prefs.defaultAIProvider = AIProvider::claude;
    prefs.performanceIndicatorVisibility = PerformanceIndicatorVisibility::always;
    prefs.externalAppLinks = p.externalAppLinks;
    prefs.pinnedLayout = "list";

    SavedWindow window;
    window.selectedProfile = p.id;
    WindowWorkspace workspace;
    workspace.tabs = {SavedTab{}};
    workspace.selectedTab = workspace.tabs[0].id;
    workspace.groups = std::vector<TabGroup>{TabGroup{}};
    workspace.sidebarOrder = std::vector<Uuid>{workspace.groups->at(0).id, workspace.tabs[0].id};
    window.workspaces[p.id] = workspace;
    window.frame = "{{120, 96}, {1280, 800}}";
    s.windows = std::vector<SavedWindow>{window};
    return s;
}

// Parses, changes and writes back a document.
std::string changed(const BrowserSnapshot& snapshot, const std::function<void(Json&)>& change) {
    Json json = Json::parse(encodeSnapshot(snapshot));
    change(json);
    return json.dump();
}

std::string decodeError(const std::string& document) {
    try {
        decodeSnapshot(document);
    } catch (const JsonError& e) {
        return e.what();
    }
    return {};
}

}  // namespace

TEST(SessionDocument, DefaultRecordsEncodeTheDocumentedMembers) {
    SavedTab tab;
    tab.id = uuid(kProfileA);
    EXPECT_EQ(encodeDocument(tab), std::string(R"({"id":")") + kProfileA +
                                       R"(","title":"start page","pinned":false,"page":"web"})");

    TabGroup group;
    group.id = uuid(kProfileB);
    EXPECT_EQ(encodeDocument(group), std::string(R"({"id":")") + kProfileB +
                                         "\",\"name\":\"untitled group\",\"icon\":\"\U0001F4C1\","
                                         "\"color\":2,\"collapsed\":false}");

    EXPECT_EQ(
        encodeDocument(BrowserPreferences()),
        R"({"googleSuggestions":false,"savePasswords":true,"weatherCity":"","fahrenheit":true,"sidebarWidth":220})");

    EXPECT_EQ(
        encodeDocument(SiteSettings()),
        R"({"javascript":true,"autoplay":false,"zoom":1,"camera":"ask","microphone":"ask","userAgent":"automatic"})");

    EXPECT_EQ(encodeDocument(WindowWorkspace()), R"({"tabs":[]})");
}

TEST(SessionDocument, DefaultPersonalizationHasTheEightWidgetLayout) {
    EXPECT_EQ(
        encodeDocument(Personalization()),
        R"({"tintStrength":0.06,"background":"profile","pinStyle":"tiles",)"
        R"("widgets":["search","clock","weather","pins","downloads","battery","recent","worldClock"],)"
        R"("hiddenWidgets":[],)"
        R"("widgetSizes":{"battery":"square","clock":"square","downloads":"square","pins":"small","recent":"square",)"
        R"("search":"banner","weather":"square","worldClock":"square"},)"
        R"("widgetPositions":{"battery":{"column":1,"row":3,"priority":0},"clock":{"column":0,"row":2,"priority":0},)"
        R"("downloads":{"column":0,"row":3,"priority":0},"pins":{"column":2,"row":2,"priority":0},)"
        R"("recent":{"column":2,"row":3,"priority":0},"search":{"column":0,"row":0,"priority":0},)"
        R"("weather":{"column":1,"row":2,"priority":0},"worldClock":{"column":3,"row":3,"priority":0}},"notes":""})");

    // A stored record is read as stored: no default layout is filled in.
    auto stored = decodeDocument<Personalization>(
        R"({"tintStrength":0.1,"background":"profile","pinStyle":"chips","widgets":["clock","nonsense"],)"
        R"("hiddenWidgets":[],"notes":""})");
    EXPECT_FALSE(stored.widgetSizes);
    EXPECT_FALSE(stored.widgetPositions);
    EXPECT_EQ(stored.widgets, (std::vector<std::string>{"clock", "nonsense"}));
}

TEST(SessionDocument, PersonalizationEqualityIsExact) {
    Personalization a, b;
    EXPECT_EQ(a, b);
    b.tintStrength = 0.06 + 1e-12;
    EXPECT_NE(a, b);
    a.tintStrength = b.tintStrength = std::nan("");
    EXPECT_NE(a, a);
    Personalization c, d;
    c.widgetSizes = std::map<std::string, StartWidgetSize>{};
    d.widgetSizes = std::map<std::string, StartWidgetSize>{};
    c.widgetSizes->emplace("clock", StartWidgetSize::wide);
    c.widgetSizes->emplace("notes", StartWidgetSize::tall);
    d.widgetSizes->emplace("notes", StartWidgetSize::tall);
    d.widgetSizes->emplace("clock", StartWidgetSize::wide);
    EXPECT_EQ(c, d);
}

TEST(SessionDocument, DecodingIsStrictForRequiredAndTolerantForOptionalMembers) {
    const auto base = fullSnapshot();
    ASSERT_EQ(decodeError(encodeSnapshot(base)), "");

    using Change = std::function<void(Json&)>;
    auto erase = [](std::string pointer) -> Change {
        return [pointer](Json& j) {
            auto at = Json::json_pointer(pointer);
            j[at.parent_pointer()].erase(at.back());
        };
    };
    auto set = [](std::string pointer, Json value) -> Change {
        return [pointer, value](Json& j) { j[Json::json_pointer(pointer)] = value; };
    };
    struct Case {
        const char* what;
        Change change;
        const char* member;  // named in the error; nullptr: decodes
    };
    const Case cases[] = {
        // Required members missing, null or of the wrong form.
        {"no allowedSites", erase("/profiles/0/allowedSites"), "profiles[0].allowedSites"},
        {"null history", set("/profiles/0/history", nullptr), "profiles[0].history"},
        {"tint as text", set("/profiles/0/tint", "6"), "profiles[0].tint"},
        {"tint with fraction", set("/profiles/0/tint", 1.5), "profiles[0].tint"},
        {"no preferences", erase("/preferences"), "preferences"},
        {"no sidebarWidth", erase("/preferences/sidebarWidth"), "preferences.sidebarWidth"},
        {"fahrenheit as text", set("/preferences/fahrenheit", "yes"), "preferences.fahrenheit"},
        {"no zoom", erase("/profiles/0/siteSettings/https:~1~1example.com/zoom"),
         "profiles[0].siteSettings.https://example.com.zoom"},
        {"no notes", erase("/profiles/0/personalization/notes"), "profiles[0].personalization.notes"},
        {"tintStrength as text", set("/profiles/0/personalization/tintStrength", "0.06"),
         "profiles[0].personalization.tintStrength"},
        {"position without row", erase("/profiles/0/personalization/widgetPositions/clock/row"),
         "profiles[0].personalization.widgetPositions.clock.row"},
        {"checklist item without id", erase("/profiles/0/personalization/checklistItems/0/id"),
         "profiles[0].personalization.checklistItems[0].id"},
        {"colour without hue", erase("/profiles/0/personalization/customTint/hue"),
         "profiles[0].personalization.customTint.hue"},
        {"workspace without tabs", erase("/windows/0/workspaces/1/tabs"), "windows[0].workspaces[1].tabs"},
        {"tab without title", erase("/windows/0/workspaces/1/tabs/0/title"),
         "windows[0].workspaces[1].tabs[0].title"},
        {"redirect without shortcut", erase("/preferences/alternateSearch/shortcut"),
         "preferences.alternateSearch.shortcut"},
        {"app link without policy", erase("/preferences/externalAppLinks/path:~1usr~1bin~1zoom/policy"),
         "preferences.externalAppLinks.path:/usr/bin/zoom.policy"},
        {"theme without colors", erase("/profiles/0/extensions/0/colorTheme/colors"),
         "profiles[0].extensions[0].colorTheme.colors"},
        {"extension permissions as text", set("/profiles/0/extensions/0/permissions", "storage"),
         "profiles[0].extensions[0].permissions"},
        {"extension without id", erase("/profiles/0/extensions/0/id"), "profiles[0].extensions[0].id"},
        {"broken Base64", set("/profiles/0/customIconPNG", "@@@"), "profiles[0].customIconPNG"},
        {"broken UUID", set("/selectedProfile", "not-a-uuid"), "selectedProfile"},
        // Enumeration texts are exact.
        {"page reader", set("/windows/0/workspaces/1/tabs/0/page", "reader"),
         "windows[0].workspaces[1].tabs[0].page"},
        {"user agent Desktop", set("/preferences/userAgentMode", "Desktop"), "preferences.userAgentMode"},
        {"widget size huge", set("/profiles/0/personalization/widgetSizes/clock", "huge"),
         "profiles[0].personalization.widgetSizes.clock"},
        {"engine Google", set("/preferences/searchEngine", "Google"), "preferences.searchEngine"},
        {"site policy never", set("/profiles/0/siteSettings/https:~1~1example.com/externalAppLinks", "never"),
         "profiles[0].siteSettings.https://example.com.externalAppLinks"},
        {"visibility sometimes", set("/preferences/performanceIndicatorVisibility", "sometimes"),
         "preferences.performanceIndicatorVisibility"},
        // The map keyed by UUID.
        {"odd workspace array", [](Json& j) { j["windows"][0]["workspaces"].push_back(kProfileB); },
         "windows[0].workspaces"},
        {"workspaces as object", set("/windows/0/workspaces", Json::object()), "windows[0].workspaces"},
        {"workspace key not a UUID", set("/windows/0/workspaces/0", "profile"), "windows[0].workspaces[0]"},
        // Optional members read as absent when missing or null; unknown members are ignored.
        {"no windows", erase("/windows"), nullptr},
        {"null windows", set("/windows", nullptr), nullptr},
        {"null haptics", set("/preferences/haptics", nullptr), nullptr},
        {"null frame", set("/windows/0/frame", nullptr), nullptr},
        {"null pinShortcuts", set("/profiles/0/pinShortcuts", nullptr), nullptr},
        {"no personalization", erase("/profiles/0/personalization"), nullptr},
        {"null blocksCookies", set("/profiles/0/blocksCookies", nullptr), nullptr},
        {"null colour component", set("/profiles/0/personalization/customTint/red", nullptr), nullptr},
        {"unknown members",
         [](Json& j) {
             j["futureFeature"] = Json::array({1, 2});
             j["profiles"][0]["mood"] = "calm";
             j["preferences"]["newSetting"] = true;
         },
         nullptr},
        // An extension's lists read as empty, so one short record does not cost the whole session.
        {"extension without permissions", erase("/profiles/0/extensions/0/permissions"), nullptr},
        {"extension without hosts", erase("/profiles/0/extensions/0/hosts"), nullptr},
        {"lower-case UUID", set("/selectedProfile", "11111111-2222-4333-8444-555555555555"), nullptr},
        {"whole number with fraction", set("/profiles/0/tint", 6.0), nullptr},
        {"empty workspace array", set("/windows/0/workspaces", Json::array()), nullptr},
    };
    for (const auto& c : cases) {
        auto error = decodeError(changed(base, c.change));
        if (!c.member) {
            EXPECT_EQ(error, "") << c.what;
        } else {
            EXPECT_NE(error.find(std::string("“") + c.member + "”"), std::string::npos)
                << c.what << ": " << error;
        }
    }
}

TEST(SessionDocument, AnExtensionRecordWithoutItsListsKeepsTheRestOfTheSession) {
    const auto base = fullSnapshot();
    auto decoded = decodeSnapshot(changed(base, [](Json& j) {
        j["profiles"][0]["extensions"][0].erase("permissions");
        j["profiles"][0]["extensions"][0].erase("hosts");
    }));
    ASSERT_EQ(decoded.profiles[0].extensions.size(), 1u);
    const auto& extension = decoded.profiles[0].extensions[0];
    EXPECT_EQ(extension.name, "dark");
    EXPECT_TRUE(extension.permissions.empty());
    EXPECT_TRUE(extension.hosts.empty());
    EXPECT_EQ(extension.storeID, "abc");
    EXPECT_EQ(decoded.profiles[0].tabs.size(), base.profiles[0].tabs.size());
    // Written back, the record carries both lists again.
    auto written = Json::parse(encodeSnapshot(decoded))["profiles"][0]["extensions"][0];
    EXPECT_EQ(written["permissions"], Json::array());
    EXPECT_EQ(written["hosts"], Json::array());
}

TEST(SessionDocument, AbsentAndNullOptionalsDecodeAlikeAndAreLeftOutWhenWritten) {
    auto document = changed(fullSnapshot(), [](Json& j) {
        j["preferences"]["haptics"] = nullptr;
        j["profiles"][0]["bookmarkFolders"] = nullptr;
        j["profiles"][0].erase("siteSettings");
        j["profiles"][0]["unknown"] = 1;
    });
    auto snapshot = decodeSnapshot(document);
    EXPECT_FALSE(snapshot.preferences.haptics);
    EXPECT_FALSE(snapshot.profiles[0].bookmarkFolders);
    EXPECT_FALSE(snapshot.profiles[0].siteSettings);
    auto written = encodeSnapshot(snapshot);
    for (const char* key : {"\"haptics\"", "\"bookmarkFolders\"", "\"siteSettings\"", "\"unknown\"", "null"})
        EXPECT_EQ(written.find(key), std::string::npos) << key;
}

TEST(SessionDocument, VersionsOtherThanOneAndTwoAndEmptyProfileListsAreRefused) {
    struct Case {
        std::int64_t version;
        bool withProfile;
        bool accepted;
    };
    const Case cases[] = {
        {0, true, false}, {1, true, true}, {2, true, true}, {3, true, false}, {2, false, false}};
    for (const auto& c : cases) {
        auto snapshot = fullSnapshot();
        snapshot.version = c.version;
        if (!c.withProfile) snapshot.profiles.clear();
        auto decoded = decodeSnapshot(encodeSnapshot(snapshot));
        if (c.accepted)
            EXPECT_NO_THROW(requireAcceptableSnapshot(decoded)) << c.version;
        else
            EXPECT_THROW(requireAcceptableSnapshot(decoded), SessionFormatError) << c.version;
    }
}

TEST(SessionDocument, WorkspacesAreWrittenAsAlternatingIdsAndWorkspaces) {
    SavedWindow window;
    window.selectedProfile = uuid(kProfileA);
    window.workspaces[uuid(kProfileA)] = WindowWorkspace{};
    window.workspaces[uuid(kProfileB)] = WindowWorkspace{};
    Json json = Json::parse(encodeDocument(window));
    ASSERT_EQ(json["workspaces"].size(), 4u);
    EXPECT_EQ(json["workspaces"][0], kProfileA);
    EXPECT_EQ(json["workspaces"][1], Json::parse(R"({"tabs":[]})"));
    EXPECT_EQ(json["workspaces"][2], kProfileB);

    window.workspaces.clear();
    auto empty = encodeDocument(window);
    EXPECT_NE(empty.find(R"("workspaces":[])"), std::string::npos);
    EXPECT_TRUE(decodeDocument<SavedWindow>(empty).workspaces.empty());

    // A profile id given twice keeps the later workspace.
    SavedTab first, second;
    auto text = std::string(R"({"id":")") + kProfileA + R"(","selectedProfile":")" + kProfileA +
                R"(","sidebarVisible":true,"workspaces":[")" + kProfileA + R"(",{"tabs":[)" +
                encodeDocument(first) + R"(]},")" + kProfileA + R"(",{"tabs":[)" + encodeDocument(second) +
                "]}]}";
    auto decoded = decodeDocument<SavedWindow>(text);
    ASSERT_EQ(decoded.workspaces.size(), 1u);
    EXPECT_EQ(decoded.workspaces.begin()->second.tabs.at(0).id, second.id);
    EXPECT_FALSE(decoded.frame);
}

TEST(SessionDocument, AVersionOneDocumentBecomesOneWindowWithAWorkspacePerProfile) {
    auto snapshot = fullSnapshot();
    snapshot.version = 1;
    snapshot.windows.reset();
    Profile second = snapshot.profiles[0];
    second.id = uuid(kProfileB);
    second.tabs = {SavedTab{}, SavedTab{}};
    second.selectedTab = second.tabs[1].id;
    snapshot.profiles.push_back(second);

    auto window = makeVersion1Window(snapshot.profiles, snapshot.selectedProfile);
    EXPECT_EQ(window.selectedProfile, snapshot.selectedProfile);
    EXPECT_TRUE(window.sidebarVisible);
    EXPECT_FALSE(window.frame);
    ASSERT_EQ(window.workspaces.size(), 2u);
    const auto& workspace = window.workspaces.at(second.id);
    EXPECT_EQ(workspace.tabs, second.tabs);
    EXPECT_EQ(workspace.selectedTab, second.selectedTab);
    EXPECT_FALSE(workspace.sidebarOrder);
    EXPECT_FALSE(workspace.groups);
    EXPECT_NE(window.id, makeVersion1Window(snapshot.profiles, snapshot.selectedProfile).id);
}

TEST(SessionDocument, DatesCountFrom2001AndIconsAreOneBase64Line) {
    auto snapshot = fullSnapshot();
    snapshot.profiles[0].history.edit()[0].date = Date{0};
    snapshot.profiles[0].customIconPNG = Bytes{std::string(200, '\x7F')};
    auto decoded = decodeSnapshot(encodeSnapshot(snapshot));
    EXPECT_EQ(decoded.profiles[0].history[0].date.unixSeconds(), 978307200.0);
    Json json = Json::parse(encodeSnapshot(snapshot));
    auto icon = json["profiles"][0]["customIconPNG"].get<std::string>();
    EXPECT_EQ(icon.find('\n'), std::string::npos);
    EXPECT_EQ(icon.size(), 268u);  // 200 bytes padded to 67 groups of four
}

TEST(SessionDocument, CredentialsInAddressesNeverReachTheFile) {
    auto snapshot = fullSnapshot();
    auto& profile = snapshot.profiles[0];
    SavedTab tab;
    tab.address = "https://user:secret@example.com/inbox";
    tab.pinnedAddress = "https://user@example.com/";
    profile.tabs = {tab};
    Visit visit;
    visit.address = "https://name:secret@example.com/";
    profile.history.push_back(visit);
    Favorite favorite;
    favorite.address = "https://example.com/";
    favorite.split = SavedBookmarkSplit{"http://me:pw@example.net", 0.5};
    profile.favorites.push_back(favorite);

    auto written = encodeSnapshot(snapshot);
    EXPECT_EQ(written.find("secret"), std::string::npos);
    EXPECT_EQ(written.find("user@"), std::string::npos);
    EXPECT_EQ(written.find("me:pw"), std::string::npos);
    auto decoded = decodeSnapshot(written);
    EXPECT_FALSE(decoded.profiles[0].tabs[0].address);
    EXPECT_FALSE(decoded.profiles[0].tabs[0].pinnedAddress);
    EXPECT_EQ(decoded.profiles[0].history.size(), 1u);  // the clean visit stays
    EXPECT_EQ(decoded.profiles[0].favorites.size(), 1u);

    // Records made through the constructors refuse such addresses outright.
    EXPECT_FALSE(makeVisit("t", "https://a:b@example.com/", Date{}));
    EXPECT_FALSE(makeFavorite("t", "https://a@example.com/"));
    EXPECT_FALSE(
        makeFavorite("t", "https://example.com/", std::nullopt, SavedBookmarkSplit{"ftp://u:p@x.y/", 0.5}));
    EXPECT_TRUE(makeFavorite("t", "https://example.com/@handle"));
    EXPECT_TRUE(makeVisit("t", "mailto:someone@example.com", Date{}));
}

TEST(SessionDocument, NonFiniteNumbersAreStoredAsFiniteOnes) {
    auto snapshot = fullSnapshot();
    const double nan = std::nan("");
    const double inf = std::numeric_limits<double>::infinity();
    snapshot.preferences.sidebarWidth = nan;
    snapshot.profiles[0].favorites[0].split->fraction = inf;
    snapshot.profiles[0].personalization->tintStrength = -inf;
    snapshot.profiles[0].personalization->windowTransparency = nan;
    snapshot.profiles[0].personalization->customTint = ProfileColor{nan, inf, nan, 0.5, 0.5};
    snapshot.profiles[0].siteSettings->begin()->second.zoom = nan;

    auto decoded = decodeSnapshot(encodeSnapshot(snapshot));
    EXPECT_EQ(decoded.preferences.sidebarWidth, 220);
    EXPECT_EQ(decoded.profiles[0].favorites[0].split->fraction, 0.5);
    EXPECT_EQ(decoded.profiles[0].personalization->tintStrength, 0.06);
    EXPECT_FALSE(decoded.profiles[0].personalization->windowTransparency);
    EXPECT_EQ(decoded.profiles[0].personalization->customTint,
              (ProfileColor{0, 0.5, std::nullopt, 0.5, 0.5}));
    EXPECT_EQ(decoded.profiles[0].siteSettings->begin()->second.zoom, 1);

    // Where a value is set, it is limited and kept finite.
    EXPECT_EQ(makeBookmarkSplit("https://b.example/", nan).fraction, 0.5);
    EXPECT_EQ(makeBookmarkSplit("https://b.example/", 0.3).fraction, 0.3);
    EXPECT_EQ(Personalization::limitedTintStrength(nan), 0.06);
    EXPECT_EQ(Personalization::limitedTintStrength(0.5), 0.16);
    EXPECT_EQ(Personalization::limitedTintStrength(-1), 0);
    EXPECT_EQ(Personalization::limitedWindowTransparency(inf), 0);
    EXPECT_EQ(Personalization::limitedWindowTransparency(2), 1);
    EXPECT_EQ(Personalization::limitedWindowTransparency(0.4), 0.4);
}

TEST(SessionDocument, PreferencesKeepEveryFieldAndKnowTheirKeys) {
    const auto& keys = BrowserPreferences::codingKeys();
    ASSERT_EQ(keys.size(), 66u);
    EXPECT_EQ(keys.front(), "systemPasswordPicker");
    EXPECT_EQ(keys[10], "sidebarWidth");
    EXPECT_EQ(keys.back(), "allowsScriptJavaScript");
    EXPECT_TRUE(BrowserPreferences::isCodingKey("tabSleepMinutes"));
    EXPECT_FALSE(BrowserPreferences::isCodingKey("TabSleepMinutes"));

    // Every key is written and read back: a record with all 66 fields set.
    Json all = Json::object();
    for (auto key : keys) all[std::string(key)] = true;
    auto sample = fullSnapshot().preferences;
    Json typed = Json::parse(encodeDocument(sample));
    const std::map<std::string, Json> values = {
        {"weatherCity", "Oslo"},
        {"sidebarWidth", 300.5},
        {"alternateSearch", typed["alternateSearch"]},
        {"downloadCacheDays", 1},
        {"inspectorMode", "inline"},
        {"userAgentMode", "custom"},
        {"customUserAgent", "UA"},
        {"weatherProvider", "met"},
        {"downloadFolder", "/tmp"},
        {"pinnedLayout", "grid"},
        {"tabSleepMinutes", -5},
        {"customNewTabURL", "https://n.example/"},
        {"searchEngine", "custom"},
        {"customSearchTemplate", "https://s.example/?q={query}"},
        {"suggestionProvider", "duckduckgo"},
        {"defaultAIProvider", "onDevice"},
        {"defaultAIModelID", "m"},
        {"defaultAIReasoningEffort", "low"},
        {"quickSearchReasoningEffort", "high"},
        {"sideChatReasoningEffort", "medium"},
        {"quickSearchProvider", "chatgpt"},
        {"quickSearchModelID", "q"},
        {"sideChatModelID", "s"},
        {"quickSearchAccountID", "a1"},
        {"sideChatAccountID", "a2"},
        {"summaryAccountID", "a3"},
        {"aiSearchEngine", "bing"},
        {"aiProvider", "privateCloud"},
        {"summaryProvider", "claude"},
        {"summaryModelID", "sm"},
        {"powerSaverThreshold", 20},
        {"performanceIndicatorVisibility", "never"},
        {"externalAppLinks", typed["externalAppLinks"]},
    };
    for (const auto& [key, value] : values) all[key] = value;
    auto decoded = decodeDocument<BrowserPreferences>(all.dump());
    Json back = Json::parse(encodeDocument(decoded));
    EXPECT_EQ(back.size(), 66u);
    EXPECT_EQ(back, all);
    EXPECT_EQ(decoded.tabSleepMinutes, -5);  // taken as stored, nothing clamped
}

namespace {

// A large session of random content, deterministic per seed.
BrowserSnapshot generatedSnapshot(unsigned seed) {
    std::mt19937 random(seed);
    auto pick = [&](int n) { return static_cast<int>(random() % n); };
    auto text = [&](int length) {
        static const char* pieces[] = {"a", "Z", " ",          "/",  "\"", "\\",
                                       "é", "✓", "\U0001F600", "\n", "<",  "&"};
        std::string out;
        for (int i = 0; i < length; ++i) out += pieces[pick(12)];
        return out;
    };
    auto maybe = [&](auto value) -> std::optional<decltype(value)> {
        if (pick(2)) return value;
        return std::nullopt;
    };
    auto number = [&]() { return std::ldexp(static_cast<double>(random()), -pick(40)) * (pick(2) ? 1 : -1); };
    auto tab = [&]() {
        SavedTab t;
        t.title = text(pick(12));
        t.address = maybe("https://example.com/" + std::to_string(random()));
        t.pinned = pick(2);
        t.page = allBrowserPages()[pick(10)];
        t.pinnedTitle = maybe(text(4));
        t.pinPresentation = maybe(std::string(pick(2) ? "row" : "grid"));
        t.pinnedAddress = maybe(std::string("https://pin.example/"));
        t.pinnedShortcutID = maybe(Uuid::make());
        t.customTitle = maybe(text(3));
        t.groupID = maybe(Uuid::make());
        t.groupMemberID = maybe(Uuid::make());
        t.customIcon = maybe(std::string("★"));
        return t;
    };
    auto tabs = [&](int n) {
        std::vector<SavedTab> out;
        for (int i = 0; i < n; ++i) out.push_back(tab());
        return out;
    };
    auto group = [&]() {
        TabGroup g;
        g.name = text(5);
        g.color = pick(7);
        g.collapsed = pick(2);
        g.savedTabs = maybe(tabs(pick(4)));
        return g;
    };

    BrowserSnapshot s = fullSnapshot();
    for (int p = 0; p < 8; ++p) {
        Profile profile;
        profile.name = text(6);
        profile.emoji = "🙂";
        profile.tint = pick(100) - 50;
        profile.pinShortcuts = maybe(tabs(pick(16)));
        profile.pinnedGroups = maybe(std::vector<TabGroup>{group(), group()});
        for (int v = 0; v < 400; ++v)
            profile.history.push_back(*makeVisit(text(pick(20)), "https://h.example/" + std::to_string(v),
                                                 Date{number()}, maybe(Uuid::make()), pick(1000)));
        for (int f = 0; f < 60; ++f)
            profile.favorites.push_back(
                *makeFavorite(text(8), "https://f.example/" + std::to_string(f), maybe(Uuid::make()),
                              maybe(makeBookmarkSplit("https://g.example/", random() / 4294967296.0))));
        profile.allowedSites = {text(3), text(4)};
        profile.privateMode = false;
        profile.blockerEnabled = pick(2);
        if (pick(2)) {
            Personalization look;
            look.tintStrength = number();
            look.windowTransparency = maybe(number());
            look.hiddenWidgets = {"notes", text(2)};
            look.notes = text(40);
            profile.personalization = look;
        }
        profile.blocksCookies = maybe(pick(2) == 1);
        s.profiles.push_back(profile);
    }
    for (int w = 0; w < 6; ++w) {
        SavedWindow window;
        window.selectedProfile = s.profiles[pick(static_cast<int>(s.profiles.size()))].id;
        for (const auto& profile : s.profiles) {
            if (pick(3) == 0) continue;
            WindowWorkspace workspace;
            workspace.tabs = tabs(pick(30));
            workspace.groups = maybe(std::vector<TabGroup>{group()});
            if (!workspace.tabs.empty()) workspace.selectedTab = workspace.tabs[0].id;
            workspace.sidebarOrder = maybe(std::vector<Uuid>{Uuid::make(), Uuid::make()});
            window.workspaces[profile.id] = workspace;
        }
        window.frame = maybe(std::string("{{0, 0}, {800, 600}}"));
        window.sidebarVisible = pick(2);
        s.windows->push_back(window);
    }
    s.preferences.sidebarWidth = number();
    return s;
}

}  // namespace

TEST(SessionDocument, ALargeSessionSurvivesARoundTrip) {
    for (unsigned seed : {1u, 2u, 3u}) {
        auto snapshot = generatedSnapshot(seed);
        auto first = encodeSnapshot(snapshot);
        auto decoded = decodeSnapshot(first);
        EXPECT_EQ(decoded, snapshot) << seed;
        auto second = encodeSnapshot(decoded);
        EXPECT_EQ(second, first) << seed;
        EXPECT_EQ(decodeSnapshot(second), decoded) << seed;
    }
}

TEST(SessionDocument, UnsetPreferencesReadAsTheirFallbacks) {
    BrowserPreferences prefs;
    EXPECT_TRUE(prefs.effectiveHaptics());
    EXPECT_TRUE(prefs.effectiveRestoreSession());
    EXPECT_FALSE(prefs.effectiveWarnBeforeQuitting());
    EXPECT_TRUE(prefs.effectiveAiFeaturesEnabled());
    EXPECT_TRUE(prefs.effectiveSidebarOnlyChrome());
    EXPECT_EQ(prefs.effectiveDownloadCacheDays(), 7);
    EXPECT_EQ(prefs.effectiveTabSleepMinutes(), 30);
    EXPECT_EQ(prefs.effectivePowerSaverThreshold(), 0);
    EXPECT_EQ(prefs.effectiveWeatherProvider(), "automatic");
    EXPECT_EQ(prefs.effectiveInspectorMode(), InspectorMode::inline_);
    EXPECT_EQ(prefs.effectiveSearchEngine(), SearchEngine::google);
    EXPECT_EQ(prefs.effectivePerformanceIndicatorVisibility(), PerformanceIndicatorVisibility::whenActive);

    // Only an explicit value changes what the feature does.
    prefs.haptics = false;
    prefs.warnBeforeQuitting = true;
    EXPECT_FALSE(prefs.effectiveHaptics());
    EXPECT_TRUE(prefs.effectiveWarnBeforeQuitting());

    for (auto [layout, list] : {std::pair<std::optional<std::string>, bool>{std::nullopt, false},
                                {"grid", false},
                                {"List", false},
                                {"", false},
                                {"list", true}}) {
        prefs.pinnedLayout = layout;
        EXPECT_EQ(prefs.usesPinnedList(), list) << layout.value_or("unset");
    }
}
