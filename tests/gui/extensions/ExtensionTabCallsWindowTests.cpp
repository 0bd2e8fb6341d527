#include <gtest/gtest.h>
#include <gtkmm.h>
#include <gtkmm/init.h>

#include <fstream>

#include "core/extensions/ExtensionManager.h"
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

void writeTabCallsFile(const fs::path& file, const std::string& text) {
    fs::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary) << text;
}

GLibMainQueue& tabCallsQueue() {
    static GLibMainQueue queue;
    return queue;
}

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
        ASSERT_TRUE(gtk_init_check()) << "no display";
        Gtk::init_gtkmm_internals();
    }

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
        state->tabStrip.workspaces[web.profileID].selectedTab = saved.id;
        state->restoreProfileTabs(web.profileID);
        shown = std::make_unique<MirlBrowserWindow>(*state);
        shown->present();
    }

    void TearDown() override {
        shown->destroy();
        shown.reset();
        state->windowWillClose();
    }

    ExtensionManager& manager() { return web.app.runtime(web.profileID)->extensions(); }

    Uuid install(const fs::path& folder) {
        std::optional<std::exception_ptr> done;
        manager().installFolder(folder, std::nullopt, std::nullopt, false,
                                [&](std::exception_ptr failure) { done = failure; });
        EXPECT_TRUE(test::runMainLoopUntil([&] { return done.has_value(); }));
        EXPECT_FALSE(done.value_or(nullptr));
        const auto& extensions = web.app.profile(web.profileID)->extensions;
        return extensions.empty() ? Uuid() : extensions.back().id;
    }

    test::TempDir temp;
    test::WebApplication<> web{withTabCallsExtensions()};
    test::LoopbackServer server;
    std::shared_ptr<BrowserWindowState> state;
    std::unique_ptr<MirlBrowserWindow> shown;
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

    EXPECT_EQ(test::runInView(background, R"(
        const [tab] = await chrome.tabs.query({active: true, currentWindow: true});
        const group = await chrome.tabs.group({tabIds: tab.id});
        const updated = await chrome.tabGroups.update(group, {title: 'work', color: 'green'});
        const seen = await chrome.tabs.get(tab.id);
        return [updated.title, updated.color, seen.groupId === group, seen.groupId !== chrome.tabGroups.TAB_GROUP_ID_NONE,
                (await chrome.tabGroups.query({color: 'green'})).length].join(' ');)"),
              "work green true true 1");
    auto groups = state->currentGroups();
    ASSERT_EQ(groups.size(), 1u);
    EXPECT_EQ(groups[0].name, "work");
    EXPECT_EQ(groups[0].color, 4);
    EXPECT_EQ(tab->groupID, groups[0].id);
    EXPECT_TRUE(test::runMainLoopUntil(
        [&] { return test::runInView(background, "return updates.join(', ')") == "work green"; }));

    EXPECT_EQ(test::runInView(background, R"(
        const [tab] = await chrome.tabs.query({active: true});
        await chrome.tabs.setZoom(tab.id, 1.5);
        const zoom = await chrome.tabs.getZoom(tab.id);
        try { await chrome.tabs.setZoom(tab.id, 9); } catch (e) { return zoom + ' ' + e.message; }
        return 'no error';)"),
              "1.5 Zoom value is out of range.");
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
