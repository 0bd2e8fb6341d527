#include <gtest/gtest.h>

#include <algorithm>

#include "core/app/ExtensionTabCalls.h"
#include "core/base/Base64.h"
#include "core/base/SiteOriginKey.h"
#include "core/base/Text.h"
#include "core/extensions/ExtensionCalls.h"
#include "core/model/Profile.h"
#include "core/tabs/BrowserTab.h"
#include "support/FakeExtensionRuntime.h"
#include "support/WindowFixture.h"

namespace mirl {
namespace {

using namespace test;

class ExtensionTabCallsTest : public WindowTest {
protected:
    void SetUp() override {
        record.permissions = {"tabs"};
        app.updateProfile(first, [this](Profile& profile) { profile.extensions.push_back(record); });
        tabs = showPages(3);
        coordinator.focusedWindow = window.get();
        engine.listening = {record};
        calls.engineFor = [this](const Uuid&) { return &engine; };
    }

    JsonValue answer(const std::string& api, const std::string& args) {
        return calls.answer(first, record.id, api, parseJson(args));
    }
    std::string refusal(const std::string& api, const std::string& args) {
        try {
            answer(api, args);
        } catch (const ExtensionCallError& error) {
            return error.what();
        }
        return "no error";
    }
    std::int64_t number(const BrowserTab& tab) { return calls.tabNumber(tab.id); }
    std::string id(const BrowserTab& tab) { return std::to_string(number(tab)); }
    // The extension as the profile keeps it and as it listens, after a change.
    void change(const std::function<void(InstalledExtension&)>& edit) {
        edit(record);
        app.updateProfile(first, [this](Profile& profile) { profile.extensions.back() = record; });
        engine.listening = {record};
    }
    // The tabs' numbers in the order the extension sees them in its window.
    std::vector<std::int64_t> order() {
        std::vector<std::int64_t> out;
        auto found = answer("tabs.query", R"([{"windowId": -2}])");
        for (const auto& tab : found.asArray()) out.push_back(tab["id"].asInteger());
        return out;
    }
    // The events the extension heard of a name, their arguments in order.
    std::vector<JsonValue> heard(const std::string& name) {
        std::vector<JsonValue> out;
        for (const auto& [recordID, event, arguments] : engine.events)
            if (event == name) out.push_back(arguments);
        return out;
    }
    // Takes the answer of a call the browser answers later, once it said it is ready.
    JsonValue settled(const JsonValue& pending) {
        auto ticket = pending["pending"].asInteger();
        bool told = false;
        for (const auto& arguments : heard("tabs.settled")) told = told || arguments[0].asInteger() == ticket;
        EXPECT_TRUE(told);
        return answer("tabs.settled", "[" + std::to_string(ticket) + "]");
    }
    std::string settledRefusal(const JsonValue& pending) {
        try {
            settled(pending);
        } catch (const ExtensionCallError& error) {
            return error.what();
        }
        return "no error";
    }

    // Hands the profile's tab and window events to the extension through these calls.
    void relayEvents() {
        connections.push_back(runtime(first).extensions().controller().events.connect(
            [this](const WebExtensionController::Event& event) { calls.relay(first, event, engine); }));
    }
    // The names of the events heard since the last look, in order, leaving out those of groups.
    std::vector<std::string> namesHeard() {
        std::vector<std::string> out;
        for (const auto& [recordID, event, arguments] : engine.events)
            if (!event.starts_with("tabGroups.")) out.push_back(event);
        engine.events.clear();
        return out;
    }

    InstalledExtension record;
    ExtensionTabCalls calls{app};
    std::vector<std::shared_ptr<BrowserTab>> tabs;
    FakeExtensionRuntime engine;
};

TEST_F(ExtensionTabCallsTest, TheProfilesOwnTabsAndWindowsOnly) {
    // The window's tabs of the other profile, and a window of that profile alone, stay unseen.
    window->tabStrip.workspaces[second].tabs = {savedPage("https://other.example/", "other")};
    window->restoreProfileTabs(second);
    coordinator.newWindow(second, std::nullopt, false);

    auto found = answer("tabs.query", "[{}]");
    ASSERT_EQ(found.size(), 3u);
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(found[i]["id"].asInteger(), number(*tabs[i]));
        EXPECT_EQ(found[i]["index"].asInteger(), static_cast<std::int64_t>(i));
        EXPECT_EQ(found[i]["url"].asString(), "https://example.com/" + std::to_string(i));
    }
    EXPECT_TRUE(found[0]["active"].asBool());
    auto all = answer("windows.getAll", R"([{"populate": true}])");
    ASSERT_EQ(all.size(), 1u);
    EXPECT_TRUE(all[0]["focused"].asBool());
    EXPECT_EQ(all[0]["tabs"].size(), 3u);
    EXPECT_EQ(answer("windows.getCurrent", "[{}]")["id"], all[0]["id"]);
    EXPECT_EQ(answer("tabs.get", "[" + std::to_string(number(*tabs[1])) + "]")["index"].asInteger(), 1);
    EXPECT_EQ(refusal("tabs.get", "[999]"), "No tab with id: 999.");

    // Through another profile's eyes the window shows the first profile: not its focused one.
    coordinator.focusedWindow = nullptr;
    EXPECT_EQ(refusal("windows.getLastFocused", "[{}]"), "No current window");
}

TEST_F(ExtensionTabCallsTest, NewTabsGoWhereAsked) {
    auto made = answer("tabs.create",
                       R"([{"url": "https://new.example/", "index": 0, "pinned": true, "active": false}])");
    EXPECT_EQ(made["index"].asInteger(), 0);
    EXPECT_TRUE(made["pinned"].asBool());
    EXPECT_FALSE(made["active"].asBool());
    auto records = window->tabStrip.workspaces[first].tabs;
    ASSERT_EQ(records.size(), 4u);
    EXPECT_EQ(calls.tabNumber(records[0].id), made["id"].asInteger());
    EXPECT_EQ(window->selectedTab(), tabs[0]);

    auto last = answer("tabs.create", R"([{"url": "page.html", "index": 99}])");
    EXPECT_EQ(last["index"].asInteger(), 4);
    EXPECT_TRUE(last["active"].asBool());
    // A path names a page of the extension itself.
    EXPECT_EQ(last["url"].asString(),
              "webkit-extension://" + asciiLowercased(record.id.toString()) + "/page.html");
}

// An address no tab loads, another browser's settings page among them, opens the start page, and
// the answer says so rather than naming the address asked for.
TEST_F(ExtensionTabCallsTest, ANewTabAtAnAddressNoTabLoadsAnswersWhatOpened) {
    struct Case {
        const char* url;
        bool opensIt;
    };
    const Case cases[] = {
        {"chrome://settings", false}, {"chrome://extensions/", false}, {"about:blank", true},
        {"data:text/html,hi", false}, {"mirl://bookmarks", true},      {"https://new.example/", true},
    };
    for (const auto& c : cases) {
        auto made = answer("tabs.create", std::string(R"([{"url": ")") + c.url + R"("}])");
        auto live = calls.tab(first, made["id"].asInteger());
        ASSERT_TRUE(live) << c.url;
        auto shown = live->url.get() ? live->url.get()->absoluteString() : std::string();
        const std::string* answered = stringMember(made, "url");
        EXPECT_EQ(answered ? *answered : std::string(), shown) << c.url;
        if (c.opensIt) {
            EXPECT_TRUE(shown == c.url || live->page.get() != BrowserPage::web) << c.url << " " << shown;
        } else {
            EXPECT_NE(shown, c.url);
            EXPECT_EQ(live->page.get(), BrowserPage::web) << c.url;
        }
    }
    // A new window asked for such an address opens at its start page too, and its answer names
    // only the tabs it holds.
    auto made = answer("windows.create", R"([{"url": ["chrome://settings", "https://two.example/"]}])");
    std::vector<std::string> addresses;
    for (const auto& tab : made["tabs"].asArray()) addresses.push_back(tab["url"].asString());
    EXPECT_EQ(std::count(addresses.begin(), addresses.end(), "chrome://settings"), 0)
        << ::testing::PrintToString(addresses);
    EXPECT_EQ(std::count(addresses.begin(), addresses.end(), "https://two.example/"), 1)
        << ::testing::PrintToString(addresses);
}

TEST_F(ExtensionTabCallsTest, UpdatesAndClosesGoThroughTheWindow) {
    auto id = std::to_string(number(*tabs[2]));
    auto updated = answer("tabs.update", "[" + id + R"(, {"active": true, "pinned": true}])");
    EXPECT_TRUE(updated["active"].asBool());
    EXPECT_EQ(window->selectedTab(), tabs[2]);
    EXPECT_TRUE(tabs[2]->pinned.get());
    EXPECT_TRUE(window->tabStrip.workspaces[first].tabs[2].pinned);

    answer("tabs.update", R"([null, {"url": "https://moved.example/"}])");
    EXPECT_EQ(tabs[2]->url.get()->absoluteString(), "https://moved.example/");
    // A script address would reach a page the extension has no grant for.
    for (const char* address : {"javascript:alert(1)", "JavaScript:alert(1)"}) {
        EXPECT_EQ(
            refusal("tabs.update", std::string(R"([null, {"url": ")") + address + R"("}])"),
            "JavaScript URLs are not allowed in chrome.tabs. Use chrome.scripting.executeScript instead.");
        EXPECT_EQ(
            refusal("tabs.create", std::string(R"([{"url": ")") + address + R"("}])"),
            "JavaScript URLs are not allowed in chrome.tabs. Use chrome.scripting.executeScript instead.");
    }
    EXPECT_EQ(tabs[2]->url.get()->absoluteString(), "https://moved.example/");
    // Nor does an extension reach the user's files, and it hears so instead of a start page.
    auto tabsBefore = window->tabs().size();
    for (const char* address : {"file:///etc/passwd", "FILE:///home/"}) {
        for (const char* api : {"tabs.create", "tabs.update"}) {
            std::string args = std::string(api) == "tabs.create"
                                   ? std::string(R"([{"url": ")") + address + R"("}])"
                                   : std::string(R"([null, {"url": ")") + address + R"("}])";
            EXPECT_EQ(refusal(api, args), "Cannot navigate to a file URL without local file access.")
                << api << " " << address;
        }
    }
    EXPECT_EQ(window->tabs().size(), tabsBefore);
    EXPECT_EQ(tabs[2]->url.get()->absoluteString(), "https://moved.example/");
    // A reload of the current tab, or of a tab by its number.
    tabs[2]->currentNavigation.reloadRequested = false;
    answer("tabs.reload", "[null, null]");
    EXPECT_TRUE(tabs[2]->currentNavigation.reloadRequested);
    EXPECT_EQ(refusal("tabs.reload", "[999999, null]"), "No tab with id: 999999.");

    // The page is asked first, as for the user's close.
    answer("tabs.remove", "[[" + std::to_string(number(*tabs[0])) + "]]");
    EXPECT_TRUE(tabs[0]->closeRequested);
    pageOf(*tabs[0]).closeRequested().emit();
    env.mainQueue.runUntilIdle();
    EXPECT_EQ(window->tabs().size(), 2u);
    EXPECT_EQ(refusal("tabs.remove", "[" + std::to_string(number(*tabs[0])) + "]"),
              "No tab with id: " + std::to_string(number(*tabs[0])) + ".");
}

// A duplicate opens the tab's address in a new selected tab of its window; activating a tab
// brings its window to the front.
TEST_F(ExtensionTabCallsTest, ADuplicateOpensTheSameAddressAndActivatingBringsTheWindowToTheFront) {
    auto copied = answer("tabs.duplicate", "[" + std::to_string(number(*tabs[1])) + "]");
    ASSERT_EQ(window->tabs().size(), 4u);
    auto made = window->selectedTab();
    ASSERT_TRUE(made);
    EXPECT_NE(made, tabs[1]);
    EXPECT_EQ(copied["id"].asInteger(), number(*made));
    ASSERT_TRUE(made->url.get() && tabs[1]->url.get());
    EXPECT_EQ(made->url.get()->absoluteString(), tabs[1]->url.get()->absoluteString());
    EXPECT_EQ(refusal("tabs.duplicate", "[999]"), "No tab with id: 999.");

    int fronted = native.frontOrders;
    answer("tabs.update", "[" + std::to_string(number(*tabs[0])) + R"(, {"active": true}])");
    EXPECT_EQ(window->selectedTab(), tabs[0]);
    EXPECT_EQ(native.frontOrders, fronted + 1);
}

// An update changes the window itself: its size (the other side kept), its state, and its
// place in front; a window the profile doesn't see isn't there.
TEST_F(ExtensionTabCallsTest, AWindowUpdateSizesFocusesAndChangesItsState) {
    auto id = std::to_string(answer("windows.getCurrent", "[{}]")["id"].asInteger());
    int fronted = native.frontOrders;
    auto updated =
        answer("windows.update", "[" + id + R"(, {"width": 1200, "state": "maximized", "focused": true}])");
    ASSERT_TRUE(native.frame);
    EXPECT_EQ(native.frame->width, 1200);
    EXPECT_EQ(native.frame->height, 600);
    EXPECT_EQ(native.state, NativeWindow::DisplayState::maximized);
    EXPECT_EQ(native.frontOrders, fronted + 1);
    EXPECT_EQ(updated["state"].asString(), "maximized");
    EXPECT_EQ(answer("windows.update", R"([-2, {"state": "fullscreen"}])")["state"].asString(), "fullscreen");
    EXPECT_EQ(refusal("windows.update", "[" + id + R"(, {"height": 0}])"), "invalid window frame");
    EXPECT_EQ(native.frame->height, 600);
    EXPECT_EQ(refusal("windows.update", R"([777, {}])"), "No window with id: 777.");
}

TEST_F(ExtensionTabCallsTest, APrivateWindowIsRefusedAndANormalOneOpensItsAddresses) {
    auto windows = app.windows.get().size();
    EXPECT_EQ(refusal("windows.create", R"([{"incognito": true}])"),
              "A private window cannot share this extension's profile.");
    EXPECT_EQ(app.windows.get().size(), windows);
    auto made = answer("windows.create",
                       R"([{"url": ["https://a.example/", "https://b.example/", "https://c.example/"]}])");
    EXPECT_EQ(app.windows.get().size(), windows + 1);
    ASSERT_EQ(made["tabs"].size(), 3u) << writeJson(made);
    std::string active;
    for (const auto& tab : made["tabs"].asArray())
        if (tab["active"].asBool()) active = tab["url"].asString();
    EXPECT_EQ(active, "https://c.example/") << writeJson(made);
}

TEST_F(ExtensionTabCallsTest, WithoutTheTabsPermissionAddressesStayHidden) {
    app.updateProfile(first, [this](Profile& profile) { profile.extensions.back().permissions.clear(); });
    auto found = answer("tabs.query", R"([{"url": "https://example.com/*"}])");
    EXPECT_EQ(found.size(), 0u);
    EXPECT_FALSE(answer("tabs.query", "[{}]")[0].contains("url"));
}

// Moved tabs go where asked, pinned tabs staying before the others whatever index they are
// given, and several tabs go one after another.
TEST_F(ExtensionTabCallsTest, MovedTabsKeepThePinnedTabsFirst) {
    auto more = answer("tabs.create", R"([{"url": "https://d.example/", "active": false, "index": 9}])");
    auto d = more["id"].asInteger();
    auto a = number(*tabs[0]), b = number(*tabs[1]), c = number(*tabs[2]);
    answer("tabs.update", "[" + id(*tabs[2]) + R"(, {"pinned": true}])");
    ASSERT_EQ(order(), (std::vector<std::int64_t>{c, a, b, d}));
    auto& moves = extensionEvents(first);
    struct Case {
        std::string tabs;
        int index;
        std::vector<std::int64_t> expected;
    };
    const std::vector<Case> cases = {
        // An unpinned tab asked before the pins stops right after them.
        {std::to_string(d), 0, {c, d, a, b}},
        // A pin asked after the unpinned tabs stays the last pin.
        {std::to_string(c), 3, {c, d, a, b}},
        {std::to_string(a), -1, {c, d, b, a}},
        {"[" + std::to_string(a) + ", " + std::to_string(b) + "]", 1, {c, a, b, d}},
        {std::to_string(d), 99, {c, a, b, d}},
    };
    for (const auto& entry : cases) {
        auto moved = answer("tabs.move", "[" + entry.tabs + R"(, {"index": )" + std::to_string(entry.index) + "}]");
        EXPECT_EQ(order(), entry.expected) << entry.tabs << " to " << entry.index;
        EXPECT_EQ(moved.isArray(), entry.tabs.starts_with("[")) << writeJson(moved);
    }
    // The window's own records follow, and the extension heard of the moves.
    ASSERT_TRUE(calls.tab(first, d));
    std::vector<Uuid> unpinnedRecords;
    for (const auto& saved : window->tabStrip.workspaces[first].tabs)
        if (!saved.pinned) unpinnedRecords.push_back(saved.id);
    EXPECT_EQ(unpinnedRecords.back(), calls.tab(first, d)->id);
    EXPECT_TRUE(std::any_of(moves.begin(), moves.end(), [](const WebExtensionController::Event& event) {
        return event.kind == WebExtensionController::Event::Kind::moveTab;
    }));

    EXPECT_EQ(refusal("tabs.move", R"([999, {"index": 0}])"), "No tab with id: 999.");
    EXPECT_EQ(refusal("tabs.move", "[" + std::to_string(a) + R"(, {"index": 0, "windowId": 777}])"),
              "No window with id: 777.");
    EXPECT_EQ(refusal("tabs.move", "[" + std::to_string(a) + R"(, {}])"), "Wrong arguments for tabs.move.");
    EXPECT_EQ(refusal("tabs.move", R"([[], {"index": 0}])"), "You must specify at least one tab.");
}

// A tab moved into another window is the same tab to the extension: its number, its address.
TEST_F(ExtensionTabCallsTest, ATabMovedIntoAnotherWindowKeepsItsNumber) {
    auto* other = coordinator.newWindow(first, Url::parse("https://other.example/"), false);
    ASSERT_TRUE(other);
    auto otherNumber = answer("tabs.query", R"([{"url": "https://other.example/"}])")[0]["windowId"].asInteger();
    const std::string moving = id(*tabs[1]);
    auto moved = answer("tabs.move", "[" + moving + R"(, {"windowId": )" + std::to_string(otherNumber) +
                                         R"(, "index": 0}])");
    EXPECT_EQ(std::to_string(moved["id"].asInteger()), moving);
    EXPECT_EQ(moved["windowId"].asInteger(), otherNumber);
    EXPECT_EQ(moved["index"].asInteger(), 0);
    EXPECT_EQ(moved["url"].asString(), "https://example.com/1");
    EXPECT_EQ(window->tabs().size(), 2u);
    auto found = answer("tabs.get", "[" + moving + "]");
    EXPECT_EQ(found["windowId"].asInteger(), otherNumber);
    EXPECT_EQ(found["url"].asString(), "https://example.com/1");
}

// Back and forward follow the page's history, and say so when it has nowhere to go.
TEST_F(ExtensionTabCallsTest, BackAndForwardNeedAPageToGoTo) {
    auto& page = pageOf(*tabs[0]);
    page.list.back.clear();
    page.list.forward.clear();
    EXPECT_EQ(refusal("tabs.goBack", "[" + id(*tabs[0]) + "]"), "Cannot find a previous page in history.");
    EXPECT_EQ(refusal("tabs.goForward", "[null]"), "Cannot find a next page in history.");
    page.list.back = {page.list.current};
    EXPECT_EQ(refusal("tabs.goBack", "[null]"), "no error");
    EXPECT_EQ(refusal("tabs.goBack", "[999]"), "No tab with id: 999.");
}

// The zoom reads and changes per tab within the browser's own zoom levels; 0 is the default.
TEST_F(ExtensionTabCallsTest, ZoomStaysWithinTheBrowsersLevels) {
    struct Case {
        const char* factor;
        const char* error;
        double zoom;
    };
    const Case cases[] = {
        {"2", nullptr, 2.0},
        {"0.5", nullptr, 0.5},
        {"3", nullptr, 3.0},
        {"0", nullptr, 1.0},
        {"0.3", "Zoom value is out of range.", 1.0},
        {"5", "Zoom value is out of range.", 1.0},
        {"-1", "Zoom value is out of range.", 1.0},
        {"\"big\"", "Wrong arguments for tabs.setZoom.", 1.0},
    };
    for (const auto& c : cases) {
        std::string error = refusal("tabs.setZoom", "[" + id(*tabs[0]) + ", " + c.factor + "]");
        EXPECT_EQ(error, c.error ? c.error : "no error") << c.factor;
        EXPECT_DOUBLE_EQ(answer("tabs.getZoom", "[" + id(*tabs[0]) + "]").asDouble(), c.zoom) << c.factor;
        EXPECT_DOUBLE_EQ(pageOf(*tabs[0]).zoom, c.zoom) << c.factor;
    }
    auto settings = answer("tabs.getZoomSettings", "[null]");
    EXPECT_EQ(settings["mode"].asString(), "automatic");
    EXPECT_EQ(settings["scope"].asString(), "per-origin");
    EXPECT_DOUBLE_EQ(settings["defaultZoomFactor"].asDouble(), 1.0);
    EXPECT_EQ(refusal("tabs.getZoom", "[999]"), "No tab with id: 999.");
}

// Highlighting selects the first tab named and, with more, puts them all in the sidebar's
// multi-selection.
TEST_F(ExtensionTabCallsTest, HighlightingSelectsTheFirstAndMultiSelectsTheRest) {
    auto shown = answer("tabs.highlight", R"([{"tabs": [1, 2]}])");
    EXPECT_EQ(window->selectedTab(), tabs[1]);
    EXPECT_EQ(window->tabList.selectedTabIDs.get(), (std::set<Uuid>{tabs[1]->id, tabs[2]->id}));
    ASSERT_EQ(shown["tabs"].size(), 3u);
    EXPECT_FALSE(shown["tabs"][0]["highlighted"].asBool());
    EXPECT_TRUE(shown["tabs"][1]["highlighted"].asBool());
    EXPECT_TRUE(shown["tabs"][1]["active"].asBool());
    EXPECT_TRUE(shown["tabs"][2]["highlighted"].asBool());
    EXPECT_EQ(answer("tabs.query", R"([{"highlighted": true}])").size(), 2u);

    answer("tabs.highlight", R"([{"tabs": 0}])");
    EXPECT_EQ(window->selectedTab(), tabs[0]);
    EXPECT_TRUE(window->tabList.selectedTabIDs.get().empty());
    EXPECT_EQ(refusal("tabs.highlight", R"([{"tabs": [0, 9]}])"), "No tab at index: 9.");
    EXPECT_EQ(refusal("tabs.highlight", R"([{"windowId": 777, "tabs": 0}])"), "No window with id: 777.");
    EXPECT_EQ(refusal("tabs.highlight", R"([{"tabs": []}])"), "Wrong arguments for tabs.highlight.");
}

// The palette's colours read back as the names extensions know; names it lacks take the nearest.
TEST_F(ExtensionTabCallsTest, GroupColoursMapOntoThePalette) {
    struct Case {
        const char* asked;
        const char* reads;
    };
    const Case cases[] = {
        {"grey", "grey"},     {"blue", "blue"},     {"red", "pink"},     {"yellow", "yellow"}, {"green", "green"},
        {"pink", "pink"},     {"purple", "purple"}, {"cyan", "green"},   {"orange", "orange"},
    };
    change([](InstalledExtension& extension) { extension.permissions.push_back("tabGroups"); });
    auto group = answer("tabs.group", "[{\"tabIds\": " + id(*tabs[0]) + "}]").asInteger();
    for (const auto& c : cases) {
        auto updated = answer("tabGroups.update", "[" + std::to_string(group) + R"(, {"color": ")" + c.asked + "\"}]");
        EXPECT_EQ(updated["color"].asString(), c.reads) << c.asked;
    }
    EXPECT_EQ(refusal("tabGroups.update", "[" + std::to_string(group) + R"(, {"color": "black"}])"),
              "Wrong arguments for tabGroups.update.");
}

// Grouping makes a window group or fills one; the tabs name it, and the groups' calls and events
// follow what happens to it until its last tab leaves.
TEST_F(ExtensionTabCallsTest, GroupsAreMadeChangedAndGoWithTheirLastTab) {
    change([](InstalledExtension& extension) { extension.permissions.push_back("tabGroups"); });
    answer("tabGroups.query", "[{}]");
    auto group = answer("tabs.group", "[{\"tabIds\": [" + id(*tabs[1]) + ", " + id(*tabs[2]) + "]}]").asInteger();
    ASSERT_TRUE(tabs[1]->groupID);
    EXPECT_EQ(tabs[2]->groupID, tabs[1]->groupID);
    EXPECT_EQ(answer("tabs.get", "[" + id(*tabs[1]) + "]")["groupId"].asInteger(), group);
    EXPECT_EQ(answer("tabs.get", "[" + id(*tabs[0]) + "]")["groupId"].asInteger(), -1);
    EXPECT_EQ(answer("tabs.query", "[{\"groupId\": " + std::to_string(group) + "}]").size(), 2u);
    ASSERT_EQ(heard("tabGroups.onCreated").size(), 1u);
    EXPECT_EQ(heard("tabGroups.onCreated")[0][0]["id"].asInteger(), group);

    auto described = answer("tabGroups.get", "[" + std::to_string(group) + "]");
    EXPECT_EQ(described["title"].asString(), "untitled group");
    EXPECT_EQ(described["color"].asString(), "blue");
    EXPECT_FALSE(described["collapsed"].asBool());
    EXPECT_EQ(described["windowId"], answer("windows.getCurrent", "[{}]")["id"]);

    auto updated = answer("tabGroups.update",
                          "[" + std::to_string(group) + R"(, {"title": "reading", "color": "purple", "collapsed": true}])");
    EXPECT_EQ(updated["title"].asString(), "reading");
    EXPECT_EQ(updated["color"].asString(), "purple");
    EXPECT_TRUE(updated["collapsed"].asBool());
    auto stored = window->currentGroups();
    ASSERT_EQ(stored.size(), 1u);
    EXPECT_EQ(stored[0].name, "reading");
    EXPECT_EQ(stored[0].color, 5);
    EXPECT_TRUE(stored[0].collapsed);
    ASSERT_EQ(heard("tabGroups.onUpdated").size(), 1u);
    EXPECT_EQ(answer("tabGroups.query", R"([{"color": "purple"}])").size(), 1u);
    EXPECT_EQ(answer("tabGroups.query", R"([{"color": "blue"}])").size(), 0u);
    EXPECT_EQ(answer("tabGroups.query", R"([{"title": "read*"}])").size(), 1u);

    // Another tab joins the group by its number; both ways of naming it at once are refused.
    answer("tabs.group", "[{\"tabIds\": " + id(*tabs[0]) + ", \"groupId\": " + std::to_string(group) + "}]");
    EXPECT_EQ(tabs[0]->groupID, tabs[1]->groupID);
    EXPECT_EQ(refusal("tabs.group", "[{\"tabIds\": 1, \"groupId\": 1, \"createProperties\": {}}]"),
              "Cannot specify 'createProperties' along with a 'groupId'.");
    EXPECT_EQ(refusal("tabs.group", "[{\"tabIds\": " + id(*tabs[0]) + ", \"groupId\": 999}]"), "No group with id: 999.");
    EXPECT_EQ(refusal("tabGroups.get", "[999]"), "No group with id: 999.");
    EXPECT_EQ(refusal("tabGroups.update", "[999, {}]"), "No group with id: 999.");

    answer("tabs.ungroup", "[[" + id(*tabs[0]) + ", " + id(*tabs[1]) + "]]");
    EXPECT_FALSE(tabs[0]->groupID);
    EXPECT_EQ(window->currentGroups().size(), 1u);
    EXPECT_TRUE(heard("tabGroups.onRemoved").empty());
    answer("tabs.ungroup", "[" + id(*tabs[2]) + "]");
    EXPECT_TRUE(window->currentGroups().empty());
    ASSERT_EQ(heard("tabGroups.onRemoved").size(), 1u);
    EXPECT_EQ(heard("tabGroups.onRemoved")[0][0]["id"].asInteger(), group);
    EXPECT_EQ(refusal("tabGroups.get", "[" + std::to_string(group) + "]"),
              "No group with id: " + std::to_string(group) + ".");
}

// A group moves with all its tabs, never into the pinned tabs or into another group.
TEST_F(ExtensionTabCallsTest, AGroupMovesWithItsTabs) {
    change([](InstalledExtension& extension) { extension.permissions.push_back("tabGroups"); });
    auto d = answer("tabs.create", R"([{"url": "https://d.example/", "active": false, "index": 9}])")["id"].asInteger();
    auto a = number(*tabs[0]), b = number(*tabs[1]), c = number(*tabs[2]);
    answer("tabs.update", "[" + std::to_string(a) + R"(, {"pinned": true}])");
    auto group = answer("tabs.group", "[{\"tabIds\": [" + std::to_string(c) + ", " + std::to_string(d) + "]}]").asInteger();
    ASSERT_EQ(order(), (std::vector<std::int64_t>{a, b, c, d}));
    auto moved = answer("tabGroups.move", "[" + std::to_string(group) + R"(, {"index": 1}])");
    EXPECT_EQ(order(), (std::vector<std::int64_t>{a, c, d, b}));
    EXPECT_EQ(moved["id"].asInteger(), group);
    ASSERT_EQ(heard("tabGroups.onMoved").size(), 1u);
    answer("tabGroups.move", "[" + std::to_string(group) + R"(, {"index": -1}])");
    EXPECT_EQ(order(), (std::vector<std::int64_t>{a, b, c, d}));
    EXPECT_EQ(refusal("tabGroups.move", "[" + std::to_string(group) + R"(, {"index": 0}])"),
              "Cannot move the group to an index that is in the middle of pinned tabs.");
    EXPECT_EQ(refusal("tabGroups.move", R"([999, {"index": 0}])"), "No group with id: 999.");
    EXPECT_EQ(order(), (std::vector<std::int64_t>{a, b, c, d}));
}

// The picture of the window's selected tab arrives later as a data address in the format asked;
// without a grant for every site or the current tab, none is taken.
TEST_F(ExtensionTabCallsTest, ACaptureOfTheVisibleTabAnswersADataAddress) {
    EXPECT_EQ(refusal("tabs.captureVisibleTab", "[null, null]"),
              "Either the '<all_urls>' or 'activeTab' permission is required.");
    EXPECT_TRUE(pageOf(*tabs[0]).snapshots.empty());
    change([](InstalledExtension& extension) { extension.hosts = {"<all_urls>"}; });
    struct Case {
        const char* options;
        const char* prefix;
        std::string magic;
    };
    const Case cases[] = {
        {"null", "data:image/jpeg;base64,", "\xFF\xD8"},
        {R"({"format": "jpeg", "quality": 10})", "data:image/jpeg;base64,", "\xFF\xD8"},
        {R"({"format": "png"})", "data:image/png;base64,", "\x89PNG"},
    };
    for (const auto& c : cases) {
        auto& page = pageOf(*tabs[0]);
        page.snapshots.clear();
        auto pending = answer("tabs.captureVisibleTab", std::string("[null, ") + c.options + "]");
        ASSERT_EQ(page.snapshots.size(), 1u) << c.options;
        EXPECT_DOUBLE_EQ(page.snapshots[0].width, page.width);
        auto picture = std::make_shared<PageSnapshot>();
        picture->width = 2;
        picture->height = 2;
        picture->rgba.assign(16, 200);
        page.snapshots[0].done(picture);
        auto address = settled(pending);
        ASSERT_TRUE(address.isString()) << c.options;
        ASSERT_TRUE(address.asString().starts_with(c.prefix)) << address.asString();
        auto bytes = base64Decode(address.asString().substr(std::string(c.prefix).size()));
        ASSERT_TRUE(bytes);
        EXPECT_TRUE(bytes->starts_with(c.magic)) << c.options;
    }
    // A picture the engine couldn't take fails the call.
    auto pending = answer("tabs.captureVisibleTab", "[-2, null]");
    pageOf(*tabs[0]).snapshots.back().done(nullptr);
    EXPECT_EQ(settledRefusal(pending), "Failed to capture tab: unknown error");
    EXPECT_EQ(refusal("tabs.captureVisibleTab", R"([null, {"format": "gif"}])"),
              "Wrong arguments for tabs.captureVisibleTab.");
    EXPECT_EQ(refusal("tabs.captureVisibleTab", R"([777, null])"), "No window with id: 777.");
    // The current tab's grant alone is enough.
    change([](InstalledExtension& extension) {
        extension.hosts.clear();
        extension.permissions.push_back("activeTab");
    });
    EXPECT_TRUE(answer("tabs.captureVisibleTab", "[null, null]").contains("pending"));
}

// A background tab with a loaded page sleeps when discarded and says so; the selected tab can't.
TEST_F(ExtensionTabCallsTest, DiscardingPutsABackgroundTabToSleep) {
    auto pending = answer("tabs.discard", "[" + id(*tabs[0]) + "]");
    EXPECT_EQ(settledRefusal(pending), "Cannot discard tab with id: " + id(*tabs[0]) + ".");
    EXPECT_FALSE(tabs[0]->sleeping.get());

    auto& background = *tabs[1];
    background.load(*Url::parse("https://example.com/1"));
    finishLoading(background);
    background.lastActivated = env.clock.now().addingSeconds(-60);
    pending = answer("tabs.discard", "[" + id(background) + "]");
    auto scripts = pageOf(background).scriptsBesidesIconQuery();
    ASSERT_FALSE(scripts.empty());
    scripts.back()->done({JsonValue::object({{"x", 0}, {"y", 0}}), {}});
    auto discarded = settled(pending);
    EXPECT_TRUE(background.sleeping.get());
    EXPECT_TRUE(discarded["discarded"].asBool());
    EXPECT_EQ(discarded["id"].asInteger(), number(background));
    EXPECT_EQ(answer("tabs.query", R"([{"discarded": true}])").size(), 1u);
    // Asleep already, it answers at once.
    EXPECT_TRUE(settled(answer("tabs.discard", "[" + id(background) + "]"))["discarded"].asBool());
    EXPECT_EQ(refusal("tabs.discard", "[999]"), "No tab with id: 999.");
}

// Grouped tabs come into the group's window from others, and pinned ones leave the pins first.
TEST_F(ExtensionTabCallsTest, GroupedTabsComeIntoTheGroupsWindowAndLeaveThePins) {
    ASSERT_TRUE(coordinator.newWindow(first, Url::parse("https://other.example/"), false));
    auto elsewhere = answer("tabs.query", R"([{"url": "https://other.example/"}])")[0]["id"].asInteger();
    answer("tabs.update", "[" + id(*tabs[0]) + R"(, {"pinned": true}])");
    auto here = answer("windows.getCurrent", "[{}]")["id"].asInteger();
    auto group = answer("tabs.group", "[{\"tabIds\": [" + id(*tabs[0]) + ", " + std::to_string(elsewhere) +
                                          "], \"createProperties\": {\"windowId\": " + std::to_string(here) + "}}]")
                     .asInteger();
    auto pinnedBefore = answer("tabs.get", "[" + id(*tabs[0]) + "]");
    EXPECT_FALSE(pinnedBefore["pinned"].asBool());
    EXPECT_EQ(pinnedBefore["groupId"].asInteger(), group);
    auto moved = answer("tabs.get", "[" + std::to_string(elsewhere) + "]");
    EXPECT_EQ(moved["windowId"].asInteger(), here);
    EXPECT_EQ(moved["groupId"].asInteger(), group);
    EXPECT_EQ(moved["url"].asString(), "https://other.example/");
    EXPECT_EQ(answer("tabs.query", "[{\"groupId\": " + std::to_string(group) + "}]").size(), 2u);
    EXPECT_EQ(refusal("tabs.group", R"([{"tabIds": 1, "createProperties": {"windowId": 777}}])"),
              "No window with id: 777.");
    EXPECT_EQ(refusal("tabs.ungroup", "[999]"), "No tab with id: 999.");
}

}  // namespace
}  // namespace mirl

namespace mirl {
namespace {

using namespace test;

// Every change of a tab's zoom is heard, the user's and an extension's, with the factors before
// and after and the zoom's settings; a zoom that changes nothing is not.
TEST_F(ExtensionTabCallsTest, ZoomChangesAreHeardWithTheFactorsBeforeAndAfter) {
    relayEvents();
    window->selectTab(*tabs[0]);
    engine.events.clear();
    struct Case {
        const char* name;
        std::function<void()> change;
        std::shared_ptr<BrowserTab> tab;
        double before, after;
    };
    const std::vector<Case> cases = {
        {"the user's zoom", [&] { window->setZoom(1.5); }, tabs[0], 1.0, 1.5},
        {"the extension's, in front", [&] { answer("tabs.setZoom", "[" + id(*tabs[0]) + ", 2]"); }, tabs[0], 1.5,
         2.0},
        {"the extension's, behind", [&] { answer("tabs.setZoom", "[" + id(*tabs[2]) + ", 0.5]"); }, tabs[2], 1.0,
         0.5},
        {"the default again", [&] { answer("tabs.setZoom", "[" + id(*tabs[2]) + ", 0]"); }, tabs[2], 0.5, 1.0},
        {"the user's reset", [&] { window->resetZoom(); }, tabs[0], 2.0, 1.0},
        {"the site's saved zoom, at a navigation",
         [&] {
             const Url site = *Url::parse("https://zoomed.example/");
             const BrowserPreferences preferences = app.preferences();
             app.updateProfile(first,
                               [&](Profile& p) { siteRecord(p, *siteOriginKey(site), preferences).zoom = 1.25; });
             tabs[1]->load(site);
         },
         tabs[1], 1.0, 1.25},
    };
    for (const auto& c : cases) {
        c.change();
        auto zooms = heard("tabs.onZoomChange");
        ASSERT_EQ(zooms.size(), 1u) << c.name;
        const JsonValue& info = zooms[0][0];
        EXPECT_EQ(info["tabId"].asInteger(), number(*c.tab)) << c.name;
        EXPECT_DOUBLE_EQ(info["oldZoomFactor"].asDouble(), c.before) << c.name;
        EXPECT_DOUBLE_EQ(info["newZoomFactor"].asDouble(), c.after) << c.name;
        EXPECT_EQ(info["zoomSettings"]["mode"].asString(), "automatic") << c.name;
        EXPECT_EQ(info["zoomSettings"]["scope"].asString(), "per-origin") << c.name;
        engine.events.clear();
    }
    window->setZoom(1.0);
    answer("tabs.setZoom", "[" + id(*tabs[0]) + ", 1]");
    EXPECT_TRUE(heard("tabs.onZoomChange").empty());
}

// The window's highlighted tabs are its selected tab and the sidebar's selection: a change of
// either, the user's clicks or an extension's tabs.highlight, is heard with the window and the
// tabs in their order.
TEST_F(ExtensionTabCallsTest, ChangesOfTheHighlightedTabsAreHeard) {
    relayEvents();
    window->selectTab(*tabs[0]);
    engine.events.clear();
    const std::int64_t windowNumber = answer("tabs.get", "[" + id(*tabs[0]) + "]")["windowId"].asInteger();
    struct Case {
        const char* name;
        std::function<void()> change;
        std::vector<std::int64_t> highlighted;
    };
    const std::vector<Case> cases = {
        {"a click that extends the selection",
         [&] {
             window->selectSidebarTab(*tabs[0], false, false);
             window->selectSidebarTab(*tabs[2], true, false);
         },
         {number(*tabs[0]), number(*tabs[1]), number(*tabs[2])}},
        {"a click that takes one out", [&] { window->selectSidebarTab(*tabs[1], false, true); },
         {number(*tabs[0]), number(*tabs[2])}},
        {"the extension's", [&] { answer("tabs.highlight", R"([{"tabs": [1, 2]}])"); },
         {number(*tabs[1]), number(*tabs[2])}},
        {"the selection cleared", [&] { window->tabList.clearSelection(); }, {number(*tabs[1])}},
        {"another tab selected", [&] { window->selectTab(*tabs[2]); }, {number(*tabs[2])}},
    };
    for (const auto& c : cases) {
        c.change();
        auto told = heard("tabs.onHighlighted");
        ASSERT_FALSE(told.empty()) << c.name;
        const JsonValue& info = told.back()[0];
        EXPECT_EQ(info["windowId"].asInteger(), windowNumber) << c.name;
        std::vector<std::int64_t> numbers;
        for (const auto& tabID : info["tabIds"].asArray()) numbers.push_back(tabID.asInteger());
        EXPECT_EQ(numbers, c.highlighted) << c.name;
        EXPECT_EQ(answer("tabs.query", R"([{"highlighted": true, "windowId": -2}])").size(), c.highlighted.size())
            << c.name;
        engine.events.clear();
    }
    // The same tabs again tell nothing.
    window->selectTab(*tabs[2]);
    EXPECT_TRUE(heard("tabs.onHighlighted").empty());
}

// A tab that goes to another window, the extension's move or the user's "open in new window",
// is heard leaving its window and then arriving in the other, under its number, and not as a
// tab removed and another made.
TEST_F(ExtensionTabCallsTest, ATabGoingToAnotherWindowIsHeardDetachedThenAttached) {
    relayEvents();
    window->selectTab(*tabs[0]);
    auto* other = coordinator.newWindow(first, Url::parse("https://other.example/"), false);
    ASSERT_TRUE(other);
    const std::int64_t here = answer("tabs.get", "[" + id(*tabs[0]) + "]")["windowId"].asInteger();
    const std::int64_t there =
        answer("tabs.query", R"([{"url": "https://other.example/"}])")[0]["windowId"].asInteger();
    namesHeard();

    const std::int64_t moving = number(*tabs[1]);
    answer("tabs.move", "[" + id(*tabs[1]) + R"(, {"windowId": )" + std::to_string(there) + R"(, "index": 0}])");
    auto names = namesHeard();
    ASSERT_GE(names.size(), 2u);
    EXPECT_EQ(names[0], "tabs.onDetached");
    EXPECT_EQ(names[1], "tabs.onAttached");
    EXPECT_EQ(std::count(names.begin(), names.end(), "tabs.onCreated"), 0);
    EXPECT_EQ(std::count(names.begin(), names.end(), "tabs.onRemoved"), 0);
    EXPECT_EQ(std::count(names.begin(), names.end(), "tabs.onMoved"), 0);
    // The user's move into a new window, with what each event says.
    const std::int64_t userMoving = number(*tabs[2]);
    engine.events.clear();
    window->openInNewWindow(*tabs[2]);
    std::vector<std::pair<std::string, JsonValue>> told;
    for (const auto& [recordID, event, arguments] : engine.events)
        if (event.starts_with("tabs.")) told.emplace_back(event, arguments);
    auto at = [&](const std::string& name) {
        auto found = std::find_if(told.begin(), told.end(), [&](const auto& entry) { return entry.first == name; });
        return found == told.end() ? -1 : static_cast<int>(found - told.begin());
    };
    ASSERT_GE(at("tabs.onDetached"), 0);
    ASSERT_GT(at("tabs.onAttached"), at("tabs.onDetached"));
    const JsonValue& detached = told[static_cast<std::size_t>(at("tabs.onDetached"))].second;
    EXPECT_EQ(detached[0].asInteger(), userMoving);
    EXPECT_EQ(detached[1]["oldWindowId"].asInteger(), here);
    EXPECT_EQ(detached[1]["oldPosition"].asInteger(), 1);
    const JsonValue& attached = told[static_cast<std::size_t>(at("tabs.onAttached"))].second;
    EXPECT_EQ(attached[0].asInteger(), userMoving);
    EXPECT_NE(attached[1]["newWindowId"].asInteger(), here);
    EXPECT_NE(attached[1]["newWindowId"].asInteger(), there);
    EXPECT_EQ(attached[1]["newPosition"].asInteger(), 0);
    // The new window's own start tab comes and goes; the moved one neither.
    for (const auto& [name, arguments] : told) {
        if (name == "tabs.onRemoved") EXPECT_NE(arguments[0].asInteger(), userMoving);
        if (name == "tabs.onCreated") EXPECT_NE(arguments[0]["id"].asInteger(), userMoving);
    }
    // Both moved tabs keep their numbers where they went.
    EXPECT_EQ(answer("tabs.get", "[" + std::to_string(moving) + "]")["windowId"].asInteger(), there);
    EXPECT_EQ(answer("tabs.get", "[" + std::to_string(userMoving) + "]")["windowId"].asInteger(),
              attached[1]["newWindowId"].asInteger());
}

}  // namespace
}  // namespace mirl
