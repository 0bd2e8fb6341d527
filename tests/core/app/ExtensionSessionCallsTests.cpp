/*
 * Tests the sessions and search calls of extensions against real window state on a fake window
 * host. A shared fixture starts the application, catches the engine as its runtime is made, and
 * sends JSON calls through the dispatch table. The tests close tabs and windows, then compare what
 * the calls list and restore with the windows themselves. The last two tests skip the table and
 * ask the sessions host directly, since they supply their own synced computers or a private
 * profile.
 */
#include <gtest/gtest.h>

#include "SessionFixtures.h"
#include "core/app/BrowserWindowCoordinator.h"
#include "core/app/ExtensionBrowsingHosts.h"
#include "core/extensions/ExtensionCalls.h"
#include "core/extensions/ExtensionRuntime.h"
#include "core/extensions/api/ExtensionApi.h"
#include "core/model/SearchEngine.h"
#include "core/sync/SyncDocument.h"
#include "core/tabs/BrowserTab.h"
#include "core/windows/BrowserWindowState.h"
#include "support/FakeExtensionRuntime.h"
#include "support/FakeWindowHost.h"

using namespace mirl;
using namespace mirl::test::fixtures;

namespace {

// A started application with a coordinator over windows without a screen, whose first
// profile's extensions run on a fake engine that keeps the browser's calls.
struct ExtensionBrowsing {
    // Members are destroyed in reverse order, so the coordinator goes before the host and
    // application it was built on, and the launch environment goes last.
    Launch launch;
    // Not owned: the runtime belongs to whoever receives it from the factory below, and this
    // pointer is good only while that runtime lives.
    test::FakeExtensionRuntime* engine = nullptr;
    std::unique_ptr<BrowserApplication> app;
    test::FakeWindowHost host;
    std::unique_ptr<BrowserWindowCoordinator> coordinator;
    Uuid profileID;
    InstalledExtension caller;

    ExtensionBrowsing() {
        BrowserApplication::Options options;
        options.extensionRuntime = [this](const Uuid&, std::shared_ptr<WebsiteDataStore>) {
            auto made = std::make_unique<test::FakeExtensionRuntime>();
            made->answersAtOnce = true;
            // Taken before ownership is handed over. Each run of the factory overwrites the
            // pointer, so it names the engine made last.
            engine = made.get();
            return made;
        };
        app = launch.start(std::move(options));
        app->onboardingVisible = false;
        launch.env.settle();
        coordinator = std::make_unique<BrowserWindowCoordinator>(*app, host);
        profileID = app->profiles.get().front().id;
        app->runtime(profileID);
        launch.env.settle();
        caller.permissions = {"sessions", "search", "tabs"};
        // A fatal assertion cannot be used in a constructor, so a missing engine is passed over
        // here and the tests that make calls assert it first.
        if (engine) engine->listening = {caller};
    }
    ~ExtensionBrowsing() {
        coordinator.reset();
        // The application outlives the host during destruction, so its windows must let go of
        // their native windows beforehand.
        for (const auto& window : app->windows.get()) window->setNativeWindow(nullptr);
    }

    // A new window of the profile showing these pages.
    BrowserWindowState& windowWithPages(const std::vector<std::string>& addresses) {
        auto& state = *coordinator->newWindow(profileID, std::nullopt, false);
        state.dismissOmnibar();
        for (const auto& address : addresses) state.openTab(*Url::parse(address));
        return state;
    }
    // Tabs without an address are left out, so the result can be shorter than the window's tab
    // list.
    static std::vector<std::string> addresses(const BrowserWindowState& state) {
        std::vector<std::string> out;
        for (const auto& tab : state.tabs())
            if (tab->url.get()) out.push_back(tab->url.get()->absoluteString());
        return out;
    }
    // Gives the first match in tab order, or null. Callers that dereference the result at once
    // rely on having opened that page themselves.
    static std::shared_ptr<BrowserTab> tabShowing(const BrowserWindowState& state,
                                                  const std::string& address) {
        for (const auto& tab : state.tabs())
            if (tab->url.get() && tab->url.get()->absoluteString() == address) return tab;
        return nullptr;
    }

    // Takes the whole argument list as a JSON array, so a call without a filter passes "[null]"
    // rather than an empty string. The reply must arrive before dispatch returns, because it is
    // written into a local; otherwise the caller gets the "no answer" rejection.
    ExtensionApiAnswer perform(const std::string& api, const std::string& args) {
        ExtensionCall call{api, parseJson(args)};
        ExtensionCallSource source;
        std::optional<ExtensionApiAnswer> answer;
        EXPECT_TRUE(engine->calls.namespaces->dispatch({caller.id, caller, call, source},
                                                       [&](ExtensionApiAnswer given) { answer = given; }));
        return answer.value_or(ExtensionApiAnswer::reject("no answer"));
    }
    std::size_t heard(const std::string& name) const {
        std::size_t count = 0;
        // The comparison adds 0 or 1. Nothing clears the events, so tests compare running totals,
        // such as 1 after a close and 2 after the restore.
        for (const auto& [id, event, arguments] : engine->events) count += event == name;
        return count;
    }
};

// A tab the user closes is the extension's latest closed session, heard of as a change; restoring
// it reopens it in its window, as the browser's reopen does, and answers the live tab.
TEST(ExtensionSessionCalls, AClosedTabIsListedAndRestoredInItsWindow) {
    ExtensionBrowsing b;
    ASSERT_TRUE(b.engine && b.engine->calls.namespaces);
    auto& window = b.windowWithPages({"https://a.example/", "https://b.example/"});
    // With a second window open, reopening in the right place can be told from reopening in just
    // any window, and the count of 2 below shows that none was added.
    b.windowWithPages({"https://c.example/"});
    auto closing = ExtensionBrowsing::tabShowing(window, "https://b.example/");
    ASSERT_TRUE(closing);
    window.closeTab(*closing);
    b.launch.env.settle();
    EXPECT_EQ(b.heard("sessions.onChanged"), 1u);

    auto closed = b.perform("sessions.getRecentlyClosed", "[null]");
    ASSERT_TRUE(closed.ok) << closed.error;
    ASSERT_EQ(closed.value.size(), 1u);
    const JsonValue& tab = closed.value[0]["tab"];
    EXPECT_EQ(tab["url"].asString(), "https://b.example/");
    const std::string sessionID = tab["sessionId"].asString();
    EXPECT_FALSE(sessionID.empty());
    // The answer is in whole seconds while the clock may hold a fraction: a close at 100.7
    // reported as 100 differs by 0.7, which the tolerance of 1 allows.
    EXPECT_NEAR(static_cast<double>(closed.value[0]["lastModified"].asInteger()),
                b.launch.env.clock.now().unixSeconds(), 1.0);
    // The id stays while the entry is kept.
    EXPECT_EQ(b.perform("sessions.getRecentlyClosed", "[{}]").value[0]["tab"]["sessionId"].asString(),
              sessionID);

    auto restored = b.perform("sessions.restore", "[\"" + sessionID + "\"]");
    ASSERT_TRUE(restored.ok) << restored.error;
    EXPECT_EQ(restored.value["tab"]["url"].asString(), "https://b.example/");
    EXPECT_TRUE(restored.value["tab"]["id"].isInteger());
    auto reopened = ExtensionBrowsing::tabShowing(window, "https://b.example/");
    ASSERT_TRUE(reopened);
    EXPECT_EQ(window.selectedTab(), reopened);
    EXPECT_EQ(b.app->windows.get().size(), 2u);
    // Restoring uses the entry up: the list is empty again, and the same id is refused further
    // down.
    EXPECT_EQ(b.perform("sessions.getRecentlyClosed", "[null]").value.size(), 0u);
    b.launch.env.settle();
    EXPECT_EQ(b.heard("sessions.onChanged"), 2u);
    EXPECT_EQ(b.perform("sessions.restore", "[\"" + sessionID + "\"]").error,
              "Invalid session id: \"" + sessionID + "\".");
}

// A closed window is a session of its own, newer than the tabs closed before it, and restoring
// the latest session reopens it with its pages.
TEST(ExtensionSessionCalls, AClosedWindowIsListedAndRestored) {
    ExtensionBrowsing b;
    ASSERT_TRUE(b.engine && b.engine->calls.namespaces);
    auto& staying = b.windowWithPages({"https://a.example/", "https://b.example/"});
    auto& closing = b.windowWithPages({"https://c.example/", "https://d.example/"});
    // Addresses and tab count are copied before the close, so nothing below has to read the closed
    // window.
    const auto closedPages = ExtensionBrowsing::addresses(closing);
    // The new window's start page is one of its tabs too.
    const auto closedTabs = closing.tabs().size();
    staying.closeTab(*ExtensionBrowsing::tabShowing(staying, "https://b.example/"));
    // Times are compared in whole seconds, so without this step the tab and the window could carry
    // the same time and the strict comparison below would fail.
    b.launch.env.clock.advance(std::chrono::seconds(5));
    b.coordinator->windowWillClose(closing);
    b.launch.env.settle();

    auto closed = b.perform("sessions.getRecentlyClosed", "[null]");
    ASSERT_TRUE(closed.ok) << closed.error;
    ASSERT_EQ(closed.value.size(), 2u);
    const JsonValue& window = closed.value[0]["window"];
    ASSERT_TRUE(window.isObject());
    // Drops tabs with an empty address, as the fixture's addresses() does, so the two lists can be
    // compared. The full count is checked separately.
    std::vector<std::string> listed;
    for (const auto& tab : window["tabs"].asArray())
        if (!tab["url"].asString().empty()) listed.push_back(tab["url"].asString());
    EXPECT_EQ(listed, closedPages);
    EXPECT_EQ(window["tabs"].size(), closedTabs);
    EXPECT_EQ(closed.value[1]["tab"]["url"].asString(), "https://b.example/");
    EXPECT_GT(closed.value[0]["lastModified"].asInteger(), closed.value[1]["lastModified"].asInteger());

    auto restored = b.perform("sessions.restore", "[null]");
    ASSERT_TRUE(restored.ok) << restored.error;
    ASSERT_EQ(b.app->windows.get().size(), 2u);
    // The reopened window joins the end of the list, after the one that stayed.
    auto& reopened = *b.app->windows.get().back();
    EXPECT_EQ(ExtensionBrowsing::addresses(reopened), closedPages);
    EXPECT_EQ(restored.value["window"]["tabs"].size(), closedTabs);
    EXPECT_EQ(restored.value["window"]["tabs"][0]["url"].asString(), closedPages.front());
    // The tab closed earlier is still listed; only the window's entry was used up.
    EXPECT_EQ(b.perform("sessions.getRecentlyClosed", "[null]").value.size(), 1u);
}

// search.query opens the results page of the preferences' engine: in the current window's
// selected tab by default, in a new tab or a new window when asked.
TEST(ExtensionSessionCalls, SearchOpensTheEnginesResults) {
    ExtensionBrowsing b;
    ASSERT_TRUE(b.engine && b.engine->calls.namespaces);
    auto preferences = b.app->preferences();
    preferences.searchEngine = SearchEngine::bing;
    b.app->setPreferences(preferences);
    auto& window = b.windowWithPages({"https://a.example/"});
    b.coordinator->showWindow(window);
    // The expected address is built by the browser's own function, so the test fixes which engine
    // is used and where the results open, not how the address is spelled.
    const std::string results = searchURL(SearchEngine::bing, "red fox", std::nullopt)->absoluteString();
    // Held across the call to show that this very tab navigates, not a replacement for it.
    auto selected = window.selectedTab();
    ASSERT_TRUE(selected);

    ASSERT_TRUE(b.perform("search.query", R"([{"text": "red fox"}])").ok);
    ASSERT_TRUE(selected->url.get());
    EXPECT_EQ(selected->url.get()->absoluteString(), results);
    const auto before = window.tabs().size();
    ASSERT_TRUE(b.perform("search.query", R"([{"text": "red fox", "disposition": "NEW_TAB"}])").ok);
    EXPECT_EQ(window.tabs().size(), before + 1);
    EXPECT_EQ(window.selectedTab()->url.get()->absoluteString(), results);
    ASSERT_TRUE(b.perform("search.query", R"([{"text": "red fox", "disposition": "NEW_WINDOW"}])").ok);
    ASSERT_EQ(b.app->windows.get().size(), 2u);
    EXPECT_EQ(ExtensionBrowsing::addresses(*b.app->windows.get().back()), std::vector<std::string>{results});
    EXPECT_EQ(b.perform("search.query", R"([{"text": "red", "tabId": 999}])").error, "No tab with id: 999.");
}

}  // namespace

namespace {

// Another computer's open tabs are the profile's devices as far as they are the profile's own;
// a computer with none of them isn't listed.
TEST(ExtensionSessionCalls, DevicesAreTheOtherComputersTabsOfTheProfile) {
    ExtensionBrowsing b;
    const Uuid elsewhere = Uuid::make();
    std::vector<SyncedMac> macs = {
        {"m1",
         "studio",
         Date{100},
         {{Uuid::make(), b.profileID, "A", "https://a.example/"},
          {Uuid::make(), elsewhere, "B", "https://b.example/"}}},
        {"m2", "attic", Date{200}, {{Uuid::make(), elsewhere, "C", "https://c.example/"}}},
        {"m3", "desk", Date{300}, {{Uuid::make(), b.profileID, "D", "https://d.example/"}}}};
    // The source captures macs by reference, so the list must outlive the host. Of the three
    // computers, "attic" has no tab of this profile and drops out; "desk" at 300 comes before
    // "studio" at 100, which keeps one of its two tabs.
    auto host = makeApplicationSessions(*b.app, b.profileID, [&] { return macs; });
    auto devices = host->devices();
    ASSERT_EQ(devices.size(), 2u);
    // The latest updated first.
    EXPECT_EQ(devices[0].name, "desk");
    EXPECT_EQ(devices[1].name, "studio");
    ASSERT_EQ(devices[1].tabs.size(), 1u);
    EXPECT_EQ(devices[1].tabs[0].url, "https://a.example/");
    EXPECT_EQ(devices[1].tabs[0].title, "A");
}

}  // namespace

namespace {

// A private profile's closed pages are listed nowhere, so its extensions find nothing to
// restore either.
TEST(ExtensionSessionCalls, APrivateProfilesClosedTabsAreNotListed) {
    ExtensionBrowsing b;
    auto* secret = b.coordinator->newPrivateWindow();
    ASSERT_TRUE(secret);
    const Uuid privateID = secret->selectedProfileID.get();
    secret->dismissOmnibar();
    secret->openTab(*Url::parse("https://a.example/"));
    secret->openTab(*Url::parse("https://b.example/"));
    secret->closeTab(*ExtensionBrowsing::tabShowing(*secret, "https://b.example/"));
    // The window itself does remember the closed tab, so the empty list below comes from the
    // sessions host withholding it and not from a close that went unrecorded.
    ASSERT_FALSE(secret->tabStrip.closedTabs[privateID].empty());

    // No source of synced computers is given, and devices() must then answer an empty list.
    auto host = makeApplicationSessions(*b.app, privateID, {});
    EXPECT_TRUE(host->recentlyClosed().empty());
    // Without an id this asks for the latest closed session; the last check confirms that the
    // refusal reopened nothing.
    EXPECT_FALSE(host->restore(std::nullopt));
    EXPECT_TRUE(host->devices().empty());
    EXPECT_EQ(ExtensionBrowsing::tabShowing(*secret, "https://b.example/"), nullptr);
}

}  // namespace
