#include <gtest/gtest.h>

#include <algorithm>

#include "core/app/ExtensionTabCalls.h"
#include "core/base/Text.h"
#include "core/extensions/ExtensionCalls.h"
#include "core/model/Profile.h"
#include "core/tabs/BrowserTab.h"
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

    InstalledExtension record;
    ExtensionTabCalls calls{app};
    std::vector<std::shared_ptr<BrowserTab>> tabs;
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

}  // namespace
}  // namespace mirl
