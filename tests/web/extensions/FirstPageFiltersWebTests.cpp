#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "core/app/BrowserApplication.h"
#include "core/base/Desktop.h"
#include "core/base/Url.h"
#include "core/extensions/ExtensionManager.h"
#include "core/extensions/ExtensionRuntime.h"
#include "core/model/Profile.h"
#include "core/network/TopLevelDomains.h"
#include "core/profiles/ProfileRuntime.h"
#include "core/tabs/BrowserTab.h"
#include "core/windows/BrowserWindowState.h"
#include "platform/GLibMainQueue.h"
#include "platform/SystemClock.h"
#include "support/FakePasswordSaving.h"
#include "support/LoopbackServer.h"
#include "support/MainLoop.h"
#include "support/HeldTimersMainQueue.h"
#include "support/ManualBackgroundQueue.h"
#include "support/MemoryKeychain.h"
#include "support/MemoryLoginKeyring.h"
#include "support/MemoryUserDefaults.h"
#include "support/TempDir.h"
#include "support/WebViewScript.h"
#include "web/WebKitDataStore.h"
#include "web/WebKitPage.h"
#include "web/extensions/WebKitExtensionRuntime.h"

using namespace mirl;
namespace fs = std::filesystem;

namespace {

void writeFilterFile(const fs::path& file, const std::string& text) {
    fs::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary) << text;
}

test::HeldTimersMainQueue& filterQueue() {
    static test::HeldTimersMainQueue queue;
    return queue;
}

BrowserApplication::Options withExtensions() {
    BrowserApplication::Options options;
    options.extensionRuntime = [](const Uuid&, std::shared_ptr<WebsiteDataStore> dataStore) {
        return std::make_unique<WebKitExtensionRuntime>(std::move(dataStore), filterQueue());
    };
    return options;
}

// An application on the real main loop, data stores and pages, which the test ends and starts
// again on the same folders, and a loopback site whose page shows an image of a tracker; the
// tracker counts what reaches it.
class FirstPageFiltersWebTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { ASSERT_TRUE(gtk_init_check()) << "no display"; }

    std::unique_ptr<BrowserApplication> start() {
        auto made = std::make_unique<BrowserApplication>(
            BrowserEnvironment{queue, clock, background, keychain, logins, owner, defaults, stores, pages,
                               domains, desktop,
                               AppPaths(folder / "data", folder / "cache", folder / "config")},
            withExtensions());
        made->onboardingVisible = false;
        return made;
    }

    void SetUp() override {
        first = start();
        profileID = first->profiles.get()[0].id;
        server.server.Get("/site", [](const httplib::Request&, httplib::Response& res) {
            res.set_content("<!DOCTYPE html><title>loading</title>"
                            "<img src='/tracker.gif' onload=\"document.title = 'tracked'\" "
                            "onerror=\"document.title = 'blocked'\">",
                            "text/html");
        });
        server.server.Get("/tracker.gif", [this](const httplib::Request&, httplib::Response& res) {
            ++trackerHits;
            g_main_context_wakeup(nullptr);
            res.set_content(std::string("GIF89a\x01\x00\x01\x00\x00\x00\x00;", 14), "image/gif");
        });
        server.start();
    }

    void TearDown() override {
        for (auto* application : {first.get(), again.get()})
            if (application)
                for (const auto& state : application->windows.get()) state->windowWillClose();
        if (shown) gtk_window_destroy(GTK_WINDOW(shown));
    }

    Uuid install(const fs::path& folder) {
        std::optional<std::exception_ptr> done;
        first->runtime(profileID)->extensions().installFolder(folder, std::nullopt, std::nullopt, false,
                                                           [&](std::exception_ptr failure) { done = failure; });
        EXPECT_TRUE(test::runMainLoopUntil([&] { return done.has_value(); }));
        EXPECT_FALSE(done.value_or(nullptr));
        const auto& extensions = first->profile(profileID)->extensions;
        return extensions.empty() ? Uuid() : extensions.back().id;
    }

    // Writes the session, ends the application with its extensions, then starts it again on the
    // same folders.
    BrowserApplication& restart() {
        first->saveAllNow();
        background.runAll();
        for (const auto& state : first->windows.get()) state->windowWillClose();
        if (shown) gtk_window_destroy(GTK_WINDOW(shown));
        shown = nullptr;
        first.reset();
        again = start();
        return *again;
    }

    // Waits until the background of extension `id` in `application` says its listeners are in
    // place (its `listening`).
    bool backgroundListening(BrowserApplication& application, const Uuid& id) {
        application.runtime(profileID);
        return test::runMainLoopUntil([&] {
            auto* engine = static_cast<WebKitExtensionRuntime*>(application.extensionRuntime(profileID));
            auto* view = engine ? engine->backgroundView(id) : nullptr;
            return view && test::runInView(view, "return String(globalThis.listening)") == "true";
        });
    }

    // Opens the site in a new tab of a window of `application`, on screen, and waits for what
    // the image made of the title.
    std::string firstPageTitle(BrowserApplication& application) {
        auto state = application.openWindow(profileID, std::nullopt, false);
        auto tab = state->openTab(Url::parse(server.url("/site")), std::nullopt, false, nullptr, true);
        if (!tab || !tab->webView()) return "(no tab)";
        shown = gtk_window_new();
        gtk_window_set_child(GTK_WINDOW(shown), static_cast<WebKitPage*>(tab->webView())->widget());
        gtk_window_present(GTK_WINDOW(shown));
        test::runMainLoopUntil([&] {
            return tab->title.get() == "blocked" || tab->title.get() == "tracked";
        });
        return tab->title.get();
    }

    test::TempDir folder;
    test::HeldTimersMainQueue queue;
    SystemClock clock;
    test::ManualBackgroundQueue background;
    test::MemoryKeychain keychain;
    test::MemoryLoginKeyring logins;
    test::HeldOwnerCheck owner;
    test::MemoryUserDefaults defaults;
    WebKitDataStores stores{folder / "data" / "mirl", folder / "cache"};
    WebKitPageFactory pages;
    TopLevelDomains domains{[](const Url&, AssetTransfer::Completion) {}};
    Desktop desktop;
    std::unique_ptr<BrowserApplication> first, again;
    Uuid profileID;

    test::TempDir temp;
    test::LoopbackServer server;
    std::atomic<int> trackerHits{0};
    GtkWidget* shown = nullptr;
};

}  // namespace

// At a start, the first page of the profile waits until its extension's background has
// registered its blocking listener: the tracker that listener cancels is never asked for.
TEST_F(FirstPageFiltersWebTest, TheFirstPageAtAStartWaitsForTheBlockingListener) {
    auto folder = temp / "blocker";
    writeFilterFile(folder / "manifest.json", R"({"manifest_version": 2, "name": "Blocker", "version": "1",
        "background": {"scripts": ["bg.js"]},
        "permissions": ["webRequest", "webRequestBlocking", "<all_urls>"]})");
    // Like a real blocker, it reads a long list of filters before it listens.
    writeFilterFile(folder / "bg.js", R"(
        const filters = new Set();
        for (let i = 0; i < 600000; ++i) filters.add('||tracker' + i + '.test^');
        chrome.webRequest.onBeforeRequest.addListener(() => ({cancel: filters.size > 0}),
            {urls: ['*://127.0.0.1/tracker.gif*']}, ['blocking']);
        globalThis.listening = true;)");
    Uuid id = install(folder);
    ASSERT_FALSE(id == Uuid());
    // The extension blocks the tracker once its background listens.
    ASSERT_TRUE(backgroundListening(*first, id));
    EXPECT_EQ(firstPageTitle(*first), "blocked");
    EXPECT_EQ(trackerHits.load(), 0);

    auto& started = restart();
    ASSERT_TRUE(started.profile(profileID));
    ASSERT_EQ(started.profile(profileID)->extensions.size(), 1u);
    EXPECT_TRUE(started.requestFiltersPending(profileID));
    EXPECT_EQ(firstPageTitle(started), "blocked");
    EXPECT_FALSE(started.requestFiltersPending(profileID));
    EXPECT_EQ(trackerHits.load(), 0);
}

// A blocker whose start goes on after its page's load listens at once but lets every request go
// until it has its filters, then adds the rest of its listeners: at a later start the first page
// waits until it listens to all it listened to before.
TEST_F(FirstPageFiltersWebTest, TheFirstPageWaitsForListenersABackgroundAddsAfterItsLoad) {
    auto folder = temp / "late-blocker";
    writeFilterFile(folder / "manifest.json", R"({"manifest_version": 2, "name": "Late blocker", "version": "1",
        "background": {"scripts": ["bg.js"]},
        "permissions": ["webRequest", "webRequestBlocking", "<all_urls>"]})");
    writeFilterFile(folder / "bg.js", R"(
        let filters = null;
        chrome.webRequest.onBeforeRequest.addListener(() => ({cancel: filters !== null}),
            {urls: ['*://127.0.0.1/tracker.gif*']}, ['blocking']);
        // Its filters take a second to come after its page's load, as a long list's read does.
        addEventListener('load', () => setTimeout(() => {
            filters = new Set(['||tracker.test^']);
            chrome.webRequest.onHeadersReceived.addListener(() => {}, {urls: ['<all_urls>']});
            globalThis.listening = true;
        }, 1000));)");
    Uuid id = install(folder);
    ASSERT_FALSE(id == Uuid());
    ASSERT_TRUE(backgroundListening(*first, id));
    EXPECT_EQ(firstPageTitle(*first), "blocked");

    auto& started = restart();
    EXPECT_TRUE(started.requestFiltersPending(profileID));
    EXPECT_EQ(firstPageTitle(started), "blocked");
    EXPECT_FALSE(started.requestFiltersPending(profileID));
    EXPECT_EQ(trackerHits.load(), 0);
}

// A background that no longer listens to an event doesn't keep later starts waiting for it: a
// while after its scripts ran, what it listens to is what the next start waits for.
TEST_F(FirstPageFiltersWebTest, AnEventNoLongerListenedToIsNoLongerWaitedFor) {
    auto folder = temp / "changing-blocker";
    writeFilterFile(folder / "manifest.json", R"({"manifest_version": 2, "name": "Changing blocker",
        "version": "1", "background": {"scripts": ["bg.js"]},
        "permissions": ["webRequest", "webRequestBlocking", "storage", "<all_urls>"]})");
    writeFilterFile(folder / "bg.js", R"(
        chrome.webRequest.onBeforeRequest.addListener(() => ({cancel: true}),
            {urls: ['*://127.0.0.1/tracker.gif*']}, ['blocking']);
        chrome.storage.local.get('headers').then(({headers}) => {
            if (headers !== 'no') chrome.webRequest.onHeadersReceived.addListener(() => {}, {urls: ['<all_urls>']});
            globalThis.listening = true;
        });)");
    Uuid id = install(folder);
    ASSERT_FALSE(id == Uuid());
    ASSERT_TRUE(backgroundListening(*first, id));
    EXPECT_EQ(firstPageTitle(*first), "blocked");
    auto* engine = static_cast<WebKitExtensionRuntime*>(first->extensionRuntime(profileID));
    EXPECT_EQ(test::runInView(engine->backgroundView(id),
                              "await chrome.storage.local.set({headers: 'no'}); return 'set'"),
              "set");

    // The next start's background no longer listens to the response's headers; a while later
    // that is what is noted.
    filterQueue().holdTimers();
    auto& second = restart();
    ASSERT_TRUE(backgroundListening(second, id));
    filterQueue().advance(std::chrono::minutes(1));

    // The start after it doesn't wait for that event: its first page goes once the background
    // listens, with the application's own limit held back.
    first = std::move(again);
    queue.holdTimers();
    auto& third = restart();
    EXPECT_EQ(firstPageTitle(third), "blocked");
    EXPECT_FALSE(third.requestFiltersPending(profileID));
    EXPECT_EQ(trackerHits.load(), 0);
}

// Without an extension that filters requests the first page doesn't wait at all.
TEST_F(FirstPageFiltersWebTest, WithoutFilteringExtensionsTheFirstPageGoesAtOnce) {
    auto folder = temp / "plain";
    writeFilterFile(folder / "manifest.json", R"({"manifest_version": 2, "name": "Plain", "version": "1",
        "background": {"scripts": ["bg.js"]}, "permissions": ["storage"]})");
    writeFilterFile(folder / "bg.js", "globalThis.started = true;");
    install(folder);

    auto& started = restart();
    EXPECT_FALSE(started.requestFiltersPending(profileID));
    EXPECT_EQ(firstPageTitle(started), "tracked");
    EXPECT_EQ(trackerHits.load(), 1);
}
