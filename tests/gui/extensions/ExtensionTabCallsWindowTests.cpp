/*
 * Drives real browser windows with a WebKit extension runtime and checks that an extension's
 * background page and the window's own state agree. The fixture serves a small website on
 * loopback, restores one saved tab on it and shows the window; each test then writes an extension
 * to a temporary folder, installs it and waits for its background page to title itself "ready".
 * From there scripts run in that page call the chrome APIs, while C++ code reads or changes the
 * same tabs through the window state. Events reach the page later than the calls that cause them,
 * so the listeners push into global arrays that the tests poll from the main loop.
 */
#include <gtest/gtest.h>
#include <gtkmm.h>
#include <gtkmm/init.h>

#include <fstream>

#include "core/extensions/ExtensionManager.h"
#include "core/import/ImportCommit.h"
#include "core/model/Profile.h"
#include "core/profiles/ProfileRuntime.h"
#include "core/tabs/BrowserTab.h"
#include "core/windows/BrowserWindowState.h"
#include "gui/windows/MirlBrowserWindow.h"
#include "platform/GLibMainQueue.h"
#include "support/LoopbackServer.h"
#include "support/MainLoop.h"
#include "support/TempDir.h"
#include "support/WebApplication.h"
#include "support/WebViewScript.h"
#include "web/WebKitPage.h"
#include "web/extensions/WebKitExtensionRuntime.h"

using namespace mirl;
namespace fs = std::filesystem;

namespace {

// The stream is a temporary, destroyed at the end of its statement, so the text is flushed and the
// file closed before an install reads the folder.
void writeTabCallsFile(const fs::path& file, const std::string& text) {
    fs::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary) << text;
}

// A function-local static is built on first use and lives until the process ends, so it outlasts
// each test's application and the runtimes made with it.
GLibMainQueue& tabCallsQueue() {
    static GLibMainQueue queue;
    return queue;
}

// The factory captures nothing, so the options can be returned and kept after this function ends.
// It makes a runtime for whichever profile asks and passes on that profile's data store.
BrowserApplication::Options withTabCallsExtensions() {
    BrowserApplication::Options options;
    options.extensionRuntime = [](const Uuid&, std::shared_ptr<WebsiteDataStore> dataStore) {
        return std::make_unique<WebKitExtensionRuntime>(std::move(dataStore), tabCallsQueue());
    };
    return options;
}

// A shown window of the application with one website tab, and an extension installed in its
// profile as the user would.
class ExtensionTabCallsWindowTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        // gtk_init_check reports a missing display instead of ending the process, which turns it
        // into a readable test failure.
        ASSERT_TRUE(gtk_init_check()) << "no display";
        // No Gtk::Application is created here, so the gtkmm wrappers have to be registered by hand
        // before the first widget is made.
        Gtk::init_gtkmm_internals();
    }

    // The order matters: the route exists before the server starts, the server runs before its
    // address is asked for, and the saved tab is in the strip before restoreProfileTabs turns it
    // into a live one.
    void SetUp() override {
        server.server.Get("/page", [](const httplib::Request&, httplib::Response& res) {
            res.set_content(
                "<!DOCTYPE html><title>website</title><body style=\"background:#2a7de1\">page</body>",
                "text/html");
        });
        server.start();
        SavedTab saved;
        saved.address = server.url("/page");
        state = web.app.openWindow(web.profileID, std::nullopt, false);
        state->tabStrip.workspaces[web.profileID].tabs = {saved};
        // The list holds a copy of the saved tab with the same id, which is what makes this
        // selection point at it.
        state->tabStrip.workspaces[web.profileID].selectedTab = saved.id;
        state->restoreProfileTabs(web.profileID);
        shown = std::make_unique<MirlBrowserWindow>(*state);
        shown->present();
    }

    // The window was built on a reference to the state, so it is destroyed and released before the
    // state is told that it closes.
    void TearDown() override {
        shown->destroy();
        shown.reset();
        state->windowWillClose();
    }

    ExtensionManager& manager() { return web.app.runtime(web.profileID)->extensions(); }

    // Installs the extension with this manifest and background script, which sets the title
    // "ready", and answers its background page once that is ready.
    WebKitWebView* installed(const std::string& manifest, const std::string& script) {
        // The counter gives each call a folder of its own, extension-1 and then extension-2, so
        // one test can install several.
        auto folder = temp / ("extension-" + std::to_string(++folders));
        writeTabCallsFile(folder / "manifest.json", manifest);
        // The title is set by the last line, after the given script has run, so "ready" also means
        // that the script's listeners are registered. The newline keeps that line apart from a
        // script that ends without one.
        writeTabCallsFile(folder / "bg.js", script + "\ndocument.title = 'ready';");
        Uuid id = install(folder);
        // The cast relies on withTabCallsExtensions being the source of the application's
        // runtimes.
        auto* engine = static_cast<WebKitExtensionRuntime*>(web.app.extensionRuntime(web.profileID));
        if (!engine) return nullptr;
        // The view is looked up again on each turn because it can be null until the background
        // page exists; the null test comes before any script is run in it.
        if (!test::runMainLoopUntil([&] {
                auto* background = engine->backgroundView(id);
                return background && test::runInView(background, "return document.title") == "ready";
            }))
            return nullptr;
        return engine->backgroundView(id);
    }

    Uuid install(const fs::path& folder) {
        // Two layers tell three outcomes apart: an empty optional means no answer yet, a null
        // pointer inside means success, and a set pointer carries the failure.
        std::optional<std::exception_ptr> done;
        manager().installFolder(folder, std::nullopt, std::nullopt, false,
                                [&](std::exception_ptr failure) { done = failure; });
        EXPECT_TRUE(test::runMainLoopUntil([&] { return done.has_value(); }));
        // After a timeout value_or yields null, so the missing answer is reported once, by the
        // line above, and not again as an install failure.
        EXPECT_FALSE(done.value_or(nullptr));
        const auto& extensions = web.app.profile(web.profileID)->extensions;
        // Takes the last record of the profile as the one just installed. An empty list gives a
        // default Uuid, which callers then pass to backgroundView.
        return extensions.empty() ? Uuid() : extensions.back().id;
    }

    // Members are destroyed in reverse order, so the temporary folder goes last, after the
    // application that installed from it.
    test::TempDir temp;
    test::WebApplication<> web{withTabCallsExtensions()};
    test::LoopbackServer server;
    std::shared_ptr<BrowserWindowState> state;
    std::unique_ptr<MirlBrowserWindow> shown;
    int folders = 0;
};

}  // namespace

// An extension's page groups the shown tab, names and colours the group and hears it changed,
// zooms the tab and takes a picture of it, all through the window the user sees.
TEST_F(ExtensionTabCallsWindowTest, AnExtensionPageGroupsZoomsAndCapturesTheShownTab) {
    auto folder = temp / "grouper";
    writeTabCallsFile(folder / "manifest.json", R"({"manifest_version": 2, "name": "Grouper", "version": "1",
        "permissions": ["tabs", "tabGroups", "activeTab"], "background": {"scripts": ["bg.js"]}})");
    writeTabCallsFile(folder / "bg.js", R"(
        globalThis.updates = [];
        chrome.tabGroups.onUpdated.addListener((group) => updates.push(group.title + ' ' + group.color));
        document.title = 'ready';)");
    auto tab = state->selectedTab();
    ASSERT_TRUE(test::runMainLoopUntil([&] { return tab->title.get() == "website" && !tab->loading.get(); }));
    GtkWidget* view = static_cast<WebKitPage*>(tab->webView())->widget();
    // The view must be on screen with a real size before the capture further down, which expects a
    // picture more than 100 pixels wide.
    ASSERT_TRUE(test::runMainLoopUntil(
        [&] { return gtk_widget_get_mapped(view) && gtk_widget_get_width(view) > 100; }));

    Uuid id = install(folder);
    auto* engine = static_cast<WebKitExtensionRuntime*>(web.app.extensionRuntime(web.profileID));
    ASSERT_TRUE(engine);
    ASSERT_TRUE(test::runMainLoopUntil([&] {
        auto* background = engine->backgroundView(id);
        return background && test::runInView(background, "return document.title") == "ready";
    }));
    WebKitWebView* background = engine->backgroundView(id);

    // The script groups the active tab, updates the group and reads the tab back, then joins the
    // results into one string. The final 1 is the number of green groups, so a second group would
    // show as 2.
    EXPECT_EQ(test::runInView(background, R"(
        const [tab] = await chrome.tabs.query({active: true, currentWindow: true});
        const group = await chrome.tabs.group({tabIds: tab.id});
        const updated = await chrome.tabGroups.update(group, {title: 'work', color: 'green'});
        const seen = await chrome.tabs.get(tab.id);
        return [updated.title, updated.color, seen.groupId === group, seen.groupId !== chrome.tabGroups.TAB_GROUP_ID_NONE,
                (await chrome.tabGroups.query({color: 'green'})).length].join(' ');)"),
              "work green true true 1");
    // The same group is read from the window's state, where the colour the page calls green is
    // number 4 and the tab carries the group's id.
    auto groups = state->currentGroups();
    ASSERT_EQ(groups.size(), 1u);
    EXPECT_EQ(groups[0].name, "work");
    EXPECT_EQ(groups[0].color, 4);
    EXPECT_EQ(tab->groupID, groups[0].id);
    // The comparison is with the whole list, so title and colour must arrive in a single update;
    // one event for each would give two entries.
    EXPECT_TRUE(test::runMainLoopUntil(
        [&] { return test::runInView(background, "return updates.join(', ')") == "work green"; }));

    // The zoom is read between the two setZoom calls, so the returned text joins the accepted 1.5
    // with the message that refuses 9. Had 9 been accepted, the script would return "no error".
    EXPECT_EQ(test::runInView(background, R"(
        const [tab] = await chrome.tabs.query({active: true});
        await chrome.tabs.setZoom(tab.id, 1.5);
        const zoom = await chrome.tabs.getZoom(tab.id);
        try { await chrome.tabs.setZoom(tab.id, 9); } catch (e) { return zoom + ' ' + e.message; }
        return 'no error';)"),
              "1.5 Zoom value is out of range.");
    // The refused value must leave the real web view at the earlier factor.
    EXPECT_DOUBLE_EQ(tab->webView()->pageZoom(), 1.5);

    // The picture is the page's: a JPEG that the page can show, as wide as the tab's view.
    EXPECT_EQ(test::runInView(background, R"(
        const address = await chrome.tabs.captureVisibleTab();
        const png = await chrome.tabs.captureVisibleTab(null, {format: 'png'});
        const image = new Image();
        await new Promise((done, fail) => { image.onload = done; image.onerror = fail; image.src = address; });
        return [address.startsWith('data:image/jpeg;base64,'), png.startsWith('data:image/png;base64,'),
                image.naturalWidth > 100, image.naturalHeight > 100].join(' ');)"),
              "true true true true");
}

// An extension's page hears the user zoom the shown tab and pick more tabs in the sidebar, each
// with what the reference's events carry.
TEST_F(ExtensionTabCallsWindowTest, AnExtensionPageHearsTheUsersZoomAndSelection) {
    auto folder = temp / "follower";
    writeTabCallsFile(folder / "manifest.json", R"({"manifest_version": 2, "name": "Follower", "version": "1",
        "permissions": ["tabs"], "background": {"scripts": ["bg.js"]}})");
    writeTabCallsFile(folder / "bg.js", R"(
        globalThis.zooms = [];
        globalThis.highlights = [];
        chrome.tabs.onZoomChange.addListener((info) => zooms.push([info.tabId, info.oldZoomFactor,
            info.newZoomFactor, info.zoomSettings.mode, info.zoomSettings.scope].join(' ')));
        chrome.tabs.onHighlighted.addListener((info) => highlights.push(info.tabIds.length + ' ' +
            (typeof info.windowId)));
        document.title = 'ready';)");
    auto tab = state->selectedTab();
    ASSERT_TRUE(test::runMainLoopUntil([&] { return tab->title.get() == "website" && !tab->loading.get(); }));
    Uuid id = install(folder);
    auto* engine = static_cast<WebKitExtensionRuntime*>(web.app.extensionRuntime(web.profileID));
    ASSERT_TRUE(engine);
    ASSERT_TRUE(test::runMainLoopUntil([&] {
        auto* background = engine->backgroundView(id);
        return background && test::runInView(background, "return document.title") == "ready";
    }));
    WebKitWebView* background = engine->backgroundView(id);
    // The extension's number for the tab differs from the browser's Uuid, so it is read through
    // the API and built into the expected events.
    const std::string number =
        test::runInView(background, "return String((await chrome.tabs.query({active: true}))[0].id)");

    // The zoom-in command's way, and the reset.
    state->setZoom(tab->webView()->pageZoom() + 0.25);
    state->resetZoom();
    // Two changes give two entries, 1 to 1.25 and then 1.25 back to 1. Steps of 0.25 are exact in
    // binary, so the factors print without rounding digits.
    EXPECT_TRUE(test::runMainLoopUntil([&] {
        return test::runInView(background, "return zooms.join(' | ')") ==
               number + " 1 1.25 automatic per-origin | " + number + " 1.25 1 automatic per-origin";
    }, 20)) << test::runInView(background, "return zooms.join(' | ')");

    // A second tab, then the user's click that extends the sidebar's selection to it.
    auto second = state->openTab(Url::parse(server.url("/page")), web.profileID, false, nullptr, false);
    ASSERT_TRUE(second);
    // The plain selection of the first tab sets the starting point, and the second call adds to
    // it, which makes two highlighted tabs.
    state->selectSidebarTab(*tab, false, false);
    state->selectSidebarTab(*second, true, false);
    // Only the last entry is compared, because opening the tab and the first selection may record
    // highlights too. The empty string stands in while there are none.
    EXPECT_TRUE(test::runMainLoopUntil([&] {
        return test::runInView(background, "return highlights[highlights.length - 1] || ''") == "2 number";
    }, 20)) << test::runInView(background, "return highlights.join(' | ')");
}

// An extension's page hears a tab it moves into another window leave its window and arrive in
// the other, under its number, and the user's import of bookmarks begin and end around the
// bookmarks it brings.
TEST_F(ExtensionTabCallsWindowTest, AnExtensionPageHearsATabMoveAndABookmarkImport) {
    WebKitWebView* background = installed(
        R"({"manifest_version": 2, "name": "Watcher", "version": "1", "permissions": ["tabs", "bookmarks"],
            "background": {"scripts": ["bg.js"]}})",
        R"(globalThis.heard = [];
        chrome.tabs.onDetached.addListener((id, info) => heard.push('detached ' + id + ' ' + info.oldPosition));
        chrome.tabs.onAttached.addListener((id, info) => heard.push('attached ' + id + ' ' + info.newPosition));
        chrome.tabs.onCreated.addListener((tab) => heard.push('created ' + tab.id));
        chrome.tabs.onRemoved.addListener((id) => heard.push('removed ' + id));
        chrome.bookmarks.onImportBegan.addListener(() => heard.push('import began'));
        chrome.bookmarks.onCreated.addListener((id, node) => heard.push('bookmark ' + node.title));
        chrome.bookmarks.onImportEnded.addListener(() => heard.push('import ended'));)");
    ASSERT_TRUE(background);
    // A second window of the profile, with a tab of its own.
    auto other = web.app.openWindow(web.profileID, std::nullopt, false);
    ASSERT_TRUE(other);
    SavedTab saved;
    // The query part keeps this address apart from the first tab's, so a tabs.query for the plain
    // page finds only the tab that is to move.
    saved.address = server.url("/page") + "?other";
    other->tabStrip.workspaces[web.profileID].tabs = {saved};
    other->tabStrip.workspaces[web.profileID].selectedTab = saved.id;
    other->restoreProfileTabs(web.profileID);
    auto run = [&](const std::string& body) { return test::runInView(background, body); };
    // The extension must see both windows first, or the script below would find no target to move
    // to.
    ASSERT_EQ(run("return String((await chrome.windows.getAll()).length)"), "2");
    // Drops what opening the second window caused. Setting the length empties the very array that
    // the listeners push into.
    run("heard.length = 0; return ''");
    EXPECT_EQ(run(R"(
        const [tab] = await chrome.tabs.query({url: ')" + server.url("/page") + R"('});
        const windows = await chrome.windows.getAll();
        const target = windows.find((w) => w.id !== tab.windowId);
        const moved = await chrome.tabs.move(tab.id, {windowId: target.id, index: 0});
        return [moved.id === tab.id, moved.windowId === target.id].join(' ');)"),
              "true true");
    const std::string moved = run("return String((await chrome.tabs.query({url: '" + server.url("/page") + "'}))[0].id)");
    EXPECT_TRUE(test::runMainLoopUntil(
        [&] { return run("return heard.filter((e) => e.startsWith('attached')).length") == "1"; }, 20));
    // The filter keeps every entry about the moved tab. For number 7 it matches "created 7" by its
    // end and "attached 7 0" by its middle, while the spaces keep 17 out. A move reported as a
    // removal and a creation would therefore fail. Both positions are 0: the tab was alone in its
    // window and was sent to index 0.
    EXPECT_EQ(run("return heard.filter((e) => e.endsWith(' " + moved + "') || e.includes(' " + moved +
                  " ')).join(' | ')"),
              "detached " + moved + " 0 | attached " + moved + " 0");

    run("heard.length = 0; return ''");
    // The preview is filled by hand, so no other browser's files are read; history is off, which
    // leaves the one bookmark to import into the existing profile.
    ProfileImportPreview preview;
    preview.name = "Chromium";
    Favorite favorite;
    favorite.title = "imported";
    favorite.address = "https://imported.example/";
    preview.bookmarks.push_back(favorite);
    ImportRequest request;
    request.previews = {preview};
    request.names = {"ignored"};
    request.history = false;
    request.destination = web.profileID;
    bool finished = false;
    // The flag is set on success and failure alike. A failed import shows in the next check, where
    // the bookmark's event would be missing.
    other->importPreviews(request, [&](std::vector<Uuid>, std::exception_ptr) { finished = true; });
    EXPECT_TRUE(test::runMainLoopUntil([&] { return finished; }));
    EXPECT_TRUE(test::runMainLoopUntil([&] { return run("return heard.join(' | ')") ==
                                                    "import began | bookmark imported | import ended"; }, 20))
        << run("return heard.join(' | ')");
    // TearDown closes only the fixture's own state, so this second one is closed here.
    other->windowWillClose();
}
