/*
 * Runs extensions in real WebKit views against a loopback server and checks what their
 * backgrounds, pop-ups, workers and content scripts see and do. A test writes an extension's
 * folder, sets the grants on its record, hands the runtime lambdas that stand in for the browser,
 * loads the extension and asks its views for values by script. Waiting goes through the main loop,
 * since the views get on only while it turns; results come back as script values, page titles or
 * requests to the server's report address. Files, grants and lambdas are in place before a load.
 * Extensions loaded directly share one key, so a runtime unloads one before it loads the next
 * under it. Two derived fixtures add counted images and the header those requests carried.
 */
#include <arpa/inet.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>
#include <webkit/webkit.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <fstream>
#include <future>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "core/base/JsonValue.h"
#include "core/extensions/ExtensionAction.h"
#include "core/extensions/ExtensionManager.h"
#include "core/extensions/ExtensionStorage.h"
#include "core/extensions/api/BookmarksApi.h"
#include "core/extensions/api/ExtensionApi.h"
#include "core/extensions/api/ExtensionBookmarks.h"
#include "core/extensions/api/HistoryApi.h"
#include "core/extensions/api/ManagementApi.h"
#include "core/model/Profile.h"
#include "core/web/LanguageTags.h"
#include "platform/GLibMainQueue.h"
#include "platform/SystemClock.h"
#include "support/LoopbackListener.h"
#include "support/LoopbackServer.h"
#include "support/MainLoop.h"
#include "support/PlantedNativeHost.h"
#include "support/RecordingPageDelegate.h"
#include "support/ShownWebPage.h"
#include "support/TempDir.h"
#include "support/WebViewScript.h"
#include "web/WebKitDataStore.h"
#include "web/WebKitPage.h"
#include "web/extensions/ExtensionContentScripts.h"
#include "web/extensions/WebKitExtensionRuntime.h"

using namespace mirl;
namespace fs = std::filesystem;

namespace {

// The host of the extensions' addresses and the value `chrome.runtime.id` gives, for each
// extension that a test loads directly. The expectation for the style sheet with `@@extension_id`
// spells the same letters out, so a change here has to be made there as well.
constexpr const char* key = "abcdefghijklmnopabcdefghijklmnop";

// Replaces the file if it is there, which tests use to put their own "bg.js" or manifest over the
// one `pageExtension` wrote. The stream is a temporary, so the text is flushed and the file closed
// by the end of the statement, before a runtime reads the folder.
void write(const fs::path& file, const std::string& text) {
    fs::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary) << text;
}

// Runs `body` as the inside of an async function, so a body may await and gives its answer with
// `return`. The test goes on only once the script has settled. Numbers come back as text: a
// returned length of 1 is compared with "1".
std::string call(WebKitWebView* view, const std::string& body) { return test::runInView(view, body); }

// The text of an address as the page's fetch gets it, or "refused".
std::string fetched(WebKitWebView* view, const std::string& url) {
    // An answer with a failure status and a fetch that throws both become "refused", so a case
    // doesn't depend on how the engine reports a refusal. The address is pasted between double
    // quotes and must not hold a quote or a backslash itself.
    return call(view, "try { const r = await fetch(" + std::string("\"") + url +
                          "\"); return r.ok ? await r.text() : 'refused'; } catch (e) { return 'refused'; }");
}

// Waits for an exact title and returns false if it doesn't come in time. A title that is already
// there counts at once, so a test that loads the same page twice needs something else to tell the
// second load by. WebKit gives null before a page has a title, hence the check ahead of the
// string.
bool titled(WebKitWebView* view, const char* title) {
    return test::runMainLoopUntil([&] {
        const char* now = webkit_web_view_get_title(view);
        return now && std::string(now) == title;
    });
}

// A background of each kind whose script is "bg.js" (a page loads it as well).
struct BackgroundKind {
    // Also names the extension's folder and goes into the names of its reports, such as
    // "badge-module", so that what one kind reported can't pass for another's.
    const char* name;
    // The JSON value that is pasted after `"background":` in a manifest, so it must be a whole
    // object by itself.
    const char* background;
};
// Tests that take every kind load them one after another in one runtime under the same key, and
// unload each at the end of its turn. They write "bg.html" for all three, though only the "page"
// kind names it in its manifest.
const BackgroundKind backgroundKinds[] = {
    {"page", R"({"page": "bg.html"})"},
    {"classic", R"({"service_worker": "bg.js"})"},
    {"module", R"({"service_worker": "bg.js", "type": "module"})"},
};

// Holds one runtime, one loopback server and one folder for each test. Members go in reverse order
// of their declaration, so the runtime ends while its queue, the server and the extension's files
// are still there. Helpers that return a value use EXPECT and hand back what they got, since
// gtest's ASSERT can only leave a function returning void; their callers assert on the result.
class ExtensionRuntimeWebTest : public ::testing::Test {
protected:
    // Views can't be made before GTK is up. The checking form of the call returns false without a
    // display instead of ending the process, so the suite fails with a message.
    static void SetUpTestSuite() { ASSERT_TRUE(gtk_init_check()) << "no display"; }

    // Puts in the addresses shared by the tests and starts the server. A test may add routes of
    // its own later, and a derived fixture adds its routes first and calls this last. The handlers
    // run on the server's threads, not on the one that turns the main loop.
    void SetUp() override {
        // Gives the same page for any query, so tests add one, such as "?first" or "?again", to
        // tell one load from another by its address.
        server.server.Get("/page", [](const httplib::Request&, httplib::Response& res) {
            res.set_content("<!DOCTYPE html><title>website</title>", "text/html");
        });
        // The inner frame's address carries "?inner", which scripts read from `location.search` to
        // name their frame; the top frame has no query and calls itself "top".
        server.server.Get("/framed", [](const httplib::Request&, httplib::Response& res) {
            res.set_content("<!DOCTYPE html><title>framed</title><iframe src=\"/page?inner\"></iframe>",
                            "text/html");
        });
        // Takes each query parameter as one report: a request for "/report?classic=lib-function"
        // stores "lib-function" under "classic", and a later report of the same name replaces it.
        // The lock is needed because the test reads the map from the main thread while a server
        // thread writes it. Extensions send these with `no-cors`, as only the request's arrival
        // matters.
        server.server.Get("/report", [this](const httplib::Request& req, httplib::Response& res) {
            std::lock_guard lock(mutex);
            for (const auto& [name, value] : req.params) reports[name] = value;
            res.set_content("ok", "text/plain");
        });
        server.start();
    }

    // Copies the value out under the lock, so the caller holds nothing of the map. Nothing
    // reported gives no value, which differs from a report of an empty text.
    std::optional<std::string> report(const std::string& name) {
        std::lock_guard lock(mutex);
        auto found = reports.find(name);
        if (found == reports.end()) return std::nullopt;
        return found->second;
    }

    // Turns the main loop until the report is there; plain blocking would stop the views that are
    // to send it. A report left from earlier in the same test satisfies it at once, so tests in a
    // loop put the case's name into the report's.
    bool reported(const std::string& name) {
        return test::runMainLoopUntil([&] { return report(name).has_value(); });
    }

    // A background page that says when it runs.
    fs::path pageExtension(const fs::path& folder, const std::string& extraManifest = "") {
        // `extraManifest` goes in right before the closing brace, so it is either empty or begins
        // with a comma: `, "permissions": ["storage"]` continues the object after "background".
        write(folder / "manifest.json", R"({"manifest_version": 3, "name": "t", "version": "1",
            "background": {"page": "bg.html"})" +
                                            extraManifest + "}");
        write(folder / "bg.html", "<!DOCTYPE html><script src=\"bg.js\"></script>");
        // The title "ready" is the sign the tests wait for. One that writes its own "bg.js"
        // afterwards sets the title as its last step, so that the listeners are in place once the
        // title is seen.
        write(folder / "bg.js", "document.title = 'ready';");
        return folder;
    }

    // The background of an extension whose content scripts run in every frame, say where they are
    // ("top", "?inner") and answer messages; the background keeps the frame and document ids of
    // each one's sender in `frames` and `documents`. Its tabs are all `page`.
    WebKitWebView* framedExtensionBackground(const std::shared_ptr<WebKitPage>& page,
                                             const std::string& extraManifest) {
        // The caller's members come before "content_scripts" in the manifest, each part starting
        // with its own comma. With "all_frames" the one script runs in the top frame and in the
        // sub-frame of "/framed" alike.
        auto folder = pageExtension(
            temp / "ext",
            extraManifest +
                R"(, "content_scripts": [{"matches": ["<all_urls>"], "js": ["cs.js"], "all_frames": true}])");
        // Both maps are keyed by the name a frame gives itself, "top" or "?inner". An entry stays
        // after its document is gone, so a test that loads the page again empties the map before
        // it waits for new ids.
        write(folder / "bg.js", R"(
            globalThis.documents = {};
            globalThis.frames = {};
            chrome.runtime.onMessage.addListener((message, sender) => {
                documents[message.here] = sender.documentId;
                frames[message.here] = sender.frameId;
            });
            document.title = 'ready';
        )");
        // The listener goes in before the message goes out. Once the background has an entry for a
        // frame, that frame can therefore answer, and a test may send to it without another wait.
        write(folder / "cs.js", R"(
            chrome.runtime.onMessage.addListener((message, sender, reply) => {
                reply((location.search || 'top') + ' heard ' + message);
            });
            chrome.runtime.sendMessage({here: location.search || 'top'});
        )");
        // The record's hosts are the grants that count, not the manifest's "matches": "<all_urls>"
        // in the manifest reaches only the loopback address here.
        record.hosts = {"http://127.0.0.1/*"};
        ExtensionRuntime::BrowserCalls calls;
        // Answers each call that gets as far as the browser with a null value, for tests whose
        // results don't come by way of a browser call.
        calls.answer = [](const Uuid&, const std::string&, const JsonValue&) { return JsonValue(); };
        // Held weakly: the tab goes with the test's body, before the runtime.
        calls.page = [shown = std::weak_ptr<WebKitPage>(page)](
                         std::int64_t, std::optional<std::string>& url) -> std::shared_ptr<WebPage> {
            // The address is filled in only while the tab lives. Once it is gone this returns
            // null, which tells the runtime that there is no such tab.
            auto page = shown.lock();
            if (page) url = page->address();
            return page;
        };
        // Set before the load, since the background's script may call as soon as it starts.
        runtime.setBrowserCalls(calls);
        return loadedBackground(runtime, record, folder);
    }

    // The runtime's tabs: `page` is tab 1, the current tab (-1 where none is named).
    void showAsTabOne(const std::shared_ptr<WebKitPage>& page) {
        // Lets the extension name the page as tab 1, or leave the tab out, as
        // `executeScript({code: ...})` does. Any other number gives no tab.
        ExtensionRuntime::BrowserCalls calls;
        calls.answer = [](const Uuid&, const std::string&, const JsonValue&) { return JsonValue(); };
        // Held weakly: the tab goes with the test's body, before the runtime.
        calls.page = [held = std::weak_ptr<WebKitPage>(page)](
                         std::int64_t tab, std::optional<std::string>& url) -> std::shared_ptr<WebPage> {
            // This `page` hides the parameter and is a strong hold only for the length of the
            // call. Capturing the parameter itself would keep the tab alive inside the runtime.
            auto page = held.lock();
            if (!page || (tab != 1 && tab != -1)) return nullptr;
            url = page->address();
            return page;
        };
        runtime.setBrowserCalls(calls);
    }

    // Loads the folder under the shared key and returns the background's view. The runtime and the
    // record are parameters that hide the members of the same names, so that a test can load into
    // a second runtime or under another record. For a worker the view is the hidden page that runs
    // it.
    WebKitWebView* loadedBackground(WebKitExtensionRuntime& runtime, const InstalledExtension& record,
                                    const fs::path& folder) {
        // Two levels of emptiness: no value means that the callback hasn't come, while a value
        // holding a null pointer means that the load succeeded.
        std::optional<std::exception_ptr> done;
        runtime.load(record, folder, key, [&](std::exception_ptr failure) { done = failure; });
        EXPECT_TRUE(test::runMainLoopUntil([&] { return done.has_value(); }));
        // `value_or` covers a load that never called back: the wait above has then failed already,
        // and reading the empty optional would be undefined.
        EXPECT_FALSE(done.value_or(nullptr));
        WebKitWebView* view = runtime.backgroundView(record.id);
        EXPECT_TRUE(view);
        return view;
    }

    // A manager of the profile on this runtime, once it restored the profile's extensions.
    std::unique_ptr<ExtensionManager> restore(Profile& profile, const ExtensionStorage& storage) {
        // Gives the manager its services and has it restore what the profile lists. The lambdas
        // hold the caller's profile by reference, so the profile has to outlive the manager.
        // Returns null when the restoring doesn't finish in time; callers assert on that and call
        // `dispose` when done.
        auto manager = std::make_unique<ExtensionManager>(profile.id, nullptr);
        ExtensionManagerServices services;
        services.storage = storage;
        services.runtime = &runtime;
        // Hands out a copy at each call, so the manager sees the present state but can change the
        // profile only through `updateProfile` below.
        services.profile = [&]() -> std::optional<Profile> { return profile; };
        services.updateProfile = [&](const std::function<void(Profile&)>& change) { change(profile); };
        manager->attach(std::move(services));
        bool done = false;
        manager->restoreExtensions([&] { done = true; });
        if (!test::runMainLoopUntil([&] { return done; })) return nullptr;
        return manager;
    }

    // Holds the extensions' folders and the files kept beside them. A test that checks those files
    // uses a folder such as "record/runtime", because the runtime keeps them in the folder above
    // the extension's own.
    test::TempDir temp;
    test::LoopbackServer server;
    // Declared before the runtime, which takes it in its constructor and is destroyed before it.
    GLibMainQueue queue;
    // Made without a store of its own; the test of two profiles gives its second runtime one, so
    // that the two differ in their network session.
    WebKitExtensionRuntime runtime{nullptr, queue};
    // The extension most tests load. Its `permissions` and `hosts` are what the user granted and
    // are set before the load; an empty record has no grant, whatever the manifest declares.
    InstalledExtension record;
    // Guards `reports`, and in the request tests the kept headers as well: the server's threads
    // write them while the test's thread reads.
    std::mutex mutex;
    // What pages sent to "/report", by parameter name. Read it through `report` or `reported`,
    // which take the lock.
    std::map<std::string, std::string> reports;
};

}  // namespace

// The background reads the extension's files and nothing outside its folder, however the
// address or a link inside the folder points there.
TEST_F(ExtensionRuntimeWebTest, BackgroundReadsItsOwnFilesAndNothingOutsideTheFolder) {
    // The files outside are real and readable, so a refusal below comes from the boundary of the
    // folder and not from a file that isn't there.
    auto folder = pageExtension(temp / "ext");
    write(folder / "private.txt", "private");
    write(folder / "sub" / "deep.txt", "deep");
    write(temp / "outside.txt", "outside");
    write(temp / "outside-folder" / "x.txt", "outside");
    fs::create_symlink(temp / "outside.txt", folder / "link.txt");
    // Here the link is a folder on the way to an ordinary file. Looking at the last part of the
    // path alone wouldn't notice it, so this differs from "link.txt"; the next link puts the same
    // a level deeper.
    fs::create_directory_symlink(temp / "outside-folder", folder / "linked");
    fs::create_directory_symlink(temp / "outside-folder", folder / "sub" / "linked");

    WebKitWebView* view = loadedBackground(runtime, record, folder);
    ASSERT_TRUE(titled(view, "ready"));
    struct Case {
        const char* path;
        const char* text;
    };
    // The URL parser settles "./sub/../private.txt" before the request, so that is an ordinary
    // read of "private.txt". An encoded slash isn't a separator to that parser: "..%2Foutside.txt"
    // arrives whole and becomes "../outside.txt" only when decoded, one level above the folder,
    // where "outside.txt" does exist. "sub%2F..%2F..%2Foutside.txt" goes down one level and up two
    // to the same place. "sub/" is a folder, which has no text to give.
    const Case cases[] = {
        {"private.txt", "private"},
        {"sub/deep.txt", "deep"},
        {"./sub/../private.txt", "private"},
        {"link.txt", "refused"},
        {"linked/x.txt", "refused"},
        {"sub/linked/x.txt", "refused"},
        {"..%2Foutside.txt", "refused"},
        {"%2e%2e%2foutside.txt", "refused"},
        {"sub%2F..%2F..%2Foutside.txt", "refused"},
        {"missing.txt", "refused"},
        {"sub/", "refused"},
    };
    // The cases share one view, so each request also shows that a refusal before it didn't disturb
    // the next read.
    for (const auto& c : cases)
        EXPECT_EQ(fetched(view, std::string("webkit-extension://") + key + "/" + c.path), c.text) << c.path;
}

// A website's page gets only what the extension shares with it, and nothing once the
// extension is unloaded.
TEST_F(ExtensionRuntimeWebTest, WebsitesGetOnlyTheSharedFiles) {
    auto folder = pageExtension(temp / "ext", R"(, "web_accessible_resources": [
        {"resources": ["shared/*"], "matches": ["http://127.0.0.1/*"]},
        {"resources": ["elsewhere.txt"], "matches": ["https://example.com/*"]}])");
    write(folder / "shared" / "a.txt", "shared");
    write(folder / "private.txt", "private");
    write(folder / "elsewhere.txt", "elsewhere");
    ASSERT_TRUE(titled(loadedBackground(runtime, record, folder), "ready"));

    // An ordinary view that the runtime didn't make, standing for a website's tab. `sink` takes
    // over the floating reference that a new GTK widget starts with.
    auto page = GObjectRef<WebKitWebView>::sink(WEBKIT_WEB_VIEW(webkit_web_view_new()));
    webkit_web_view_load_uri(page.get(), server.url("/page").c_str());
    ASSERT_TRUE(titled(page.get(), "website"));
    std::string base = std::string("webkit-extension://") + key + "/";
    // The allowed read comes first: without it the refusals below could as well mean that the
    // scheme doesn't work in this view at all.
    EXPECT_EQ(fetched(page.get(), base + "shared/a.txt"), "shared");
    EXPECT_EQ(fetched(page.get(), base + "private.txt"), "refused");
    EXPECT_EQ(fetched(page.get(), base + "bg.html"), "refused");
    EXPECT_EQ(fetched(page.get(), base + "elsewhere.txt"), "refused");
    EXPECT_EQ(fetched(page.get(), base + "_mirl_worker_host.js"), "refused");

    // A page navigated to the extension's private file by a website stays refused.
    call(page.get(), "location.href = '" + base + "private.txt'; return 'navigating';");
    EXPECT_TRUE(test::runMainLoopUntil([&] { return !webkit_web_view_is_loading(page.get()); }));
    // A refused navigation may leave the old document or one without a body, so the script allows
    // for both. What matters is only that the file's text isn't what the page shows.
    EXPECT_NE(call(page.get(), "return document.body ? document.body.innerText : '';"), "private");

    runtime.unload(record.id);
    // Starts from a fresh document, so that the refusal after the unload isn't mixed up with the
    // state the attempted navigation left.
    webkit_web_view_load_uri(page.get(), server.url("/page").c_str());
    ASSERT_TRUE(titled(page.get(), "website"));
    // The same address gave "shared" a few steps earlier; only the unload lies between.
    EXPECT_EQ(fetched(page.get(), base + "shared/a.txt"), "refused");
}

// The extension's own page in a tab or window it opened (from its start, as a first-run page
// does) shows with all of its files, as does that page restored in a new tab at a relaunch; a
// website navigating a tab to the same address is refused, also in a tab the extension opened.
TEST_F(ExtensionRuntimeWebTest, TheExtensionsOwnPagesShowInTheTabsItOpensButNotFromAWebsite) {
    // The page's title is set by its own script and holds the runtime id, so seeing "own page" and
    // the key proves three things at once: the document loaded, its script file loaded and the API
    // was there.
    auto folder = pageExtension(temp / "ext");
    write(folder / "page.html", "<!DOCTYPE html><title>loading</title><script src=\"page.js\"></script>");
    write(folder / "page.js", "document.title = 'own page ' + chrome.runtime.id;");
    write(folder / "bg.js", R"(
        chrome.runtime.onInstalled.addListener(() => {
            chrome.tabs.create({url: chrome.runtime.getURL('page.html')});
        });
        document.title = 'ready';)");
    // The browser opens a tab or window at the address asked for, as its tabs load addresses.
    test::RecordingPageDelegate delegate;
    // The tests below go by position: 0 is the tab opened at the start, 1 the window, 2 the
    // restored tab and 3 the website's tab. Shared pointers keep each page where it is while the
    // vector grows.
    std::vector<std::shared_ptr<WebKitPage>> opened;
    // Keeps each page shown for as long as the test needs it; each entry refers to a page above
    // and to the delegate.
    std::vector<std::unique_ptr<test::ShownWebPage>> shown;
    auto open = [&](const std::string& url) {
        opened.push_back(std::make_shared<WebKitPage>());
        shown.push_back(std::make_unique<test::ShownWebPage>(*opened.back(), delegate));
        opened.back()->load(url);
    };
    ExtensionRuntime::BrowserCalls calls;
    // Creating calls carry their properties as the first argument, updating has the tab's number
    // first and the properties second, hence `args[1]`. The update goes to the first tab whatever
    // number was asked for, as the test sends only that one back.
    calls.answer = [&](const Uuid&, const std::string& api, const JsonValue& args) -> JsonValue {
        if (api == "tabs.create") open(args[0]["url"].asString());
        if (api == "windows.create") open(args[0]["url"].asString());
        if (api == "tabs.update") opened.at(0)->load(args[1]["url"].asString());
        return JsonValue();
    };
    runtime.setBrowserCalls(calls);
    WebKitWebView* background = loadedBackground(runtime, record, folder);
    ASSERT_TRUE(titled(background, "ready"));
    const std::string base = std::string("webkit-extension://") + key + "/";
    const std::string ownTitle = std::string("own page ") + key;

    // Opened from its start.
    ASSERT_TRUE(test::runMainLoopUntil([&] { return opened.size() == 1; }));
    EXPECT_TRUE(titled(opened[0]->view(), ownTitle.c_str())) << opened[0]->title();
    // Reading the script's text from inside the tab shows that the page may fetch the extension's
    // files, not just that it was displayed.
    EXPECT_EQ(fetched(opened[0]->view(), base + "page.js"),
              "document.title = 'own page ' + chrome.runtime.id;");
    // A window of its own.
    call(background,
         "await chrome.windows.create({url: chrome.runtime.getURL('page.html')}); return 'asked';");
    ASSERT_TRUE(test::runMainLoopUntil([&] { return opened.size() == 2; }));
    EXPECT_TRUE(titled(opened[1]->view(), ownTitle.c_str())) << opened[1]->title();

    // Restored at a relaunch: a new tab takes the page's history.
    auto state = opened[1]->sessionState();
    // The state is taken from the window's page, whose current entry is the extension's address.
    // The new tab gets no `load`: its title can only come from the history it was given.
    ASSERT_TRUE(state);
    opened.push_back(std::make_shared<WebKitPage>());
    shown.push_back(std::make_unique<test::ShownWebPage>(*opened.back(), delegate));
    ASSERT_TRUE(opened[2]->restoreSessionState(*state));
    EXPECT_TRUE(titled(opened[2]->view(), ownTitle.c_str())) << opened[2]->title();

    // A website's tab navigated to the page gets nothing of it.
    opened.push_back(std::make_shared<WebKitPage>());
    shown.push_back(std::make_unique<test::ShownWebPage>(*opened.back(), delegate));
    auto& website = *opened[3];
    // The tab first shows a website, so the navigation that follows is started by that site's
    // document and not by the browser.
    website.load(server.url("/page"));
    ASSERT_TRUE(titled(website.view(), "website"));
    call(website.view(), "location.href = '" + base + "page.html'; return 'navigating';");
    EXPECT_TRUE(test::runMainLoopUntil([&] { return !webkit_web_view_is_loading(website.view()); }));
    // The title is what tells here. The extension's script would have set it, and no other page of
    // this test uses it.
    EXPECT_NE(website.title(), ownTitle);
    EXPECT_FALSE(website.address().starts_with(base) && website.title() == ownTitle);

    // The extension's own tab, gone on to a website, is no longer the extension's.
    opened[0]->load(server.url("/page"));
    // The first tab was allowed the extension's files before. After the website's load the same
    // fetch must fail, so the permission goes with the document shown and not with the tab.
    ASSERT_TRUE(titled(opened[0]->view(), "website"));
    EXPECT_EQ(fetched(opened[0]->view(), base + "page.js"), "refused");
    call(opened[0]->view(), "location.href = '" + base + "page.html'; return 'navigating';");
    EXPECT_TRUE(test::runMainLoopUntil([&] { return !webkit_web_view_is_loading(opened[0]->view()); }));
    EXPECT_NE(opened[0]->title(), ownTitle);
    // The extension sends it back to its page.
    call(background,
         "await chrome.tabs.update(1, {url: chrome.runtime.getURL('page.html')}); return 'asked';");
    // The same tab takes the extension's page again when the extension asks for it, so the earlier
    // refusal left no mark on the tab.
    EXPECT_TRUE(titled(opened[0]->view(), ownTitle.c_str())) << opened[0]->title();
    // Ends the showing of the pages while the pages and the delegate are still alive.
    shown.clear();
}

// Two profiles may hold one extension: each profile's views get its own copy.
TEST_F(ExtensionRuntimeWebTest, EachProfileServesItsOwnCopy) {
    // Both folders are loaded under the same key, so the two copies have equal addresses and only
    // the profile's runtime can tell them apart.
    auto first = pageExtension(temp / "first");
    auto second = pageExtension(temp / "second");
    write(first / "which.txt", "first");
    write(second / "which.txt", "second");
    // An in-memory network session of its own makes this a second profile. `adopt` takes the
    // reference that the constructor function returns, without adding another.
    auto store = std::make_shared<WebKitDataStore>(
        GObjectRef<WebKitNetworkSession>::adopt(webkit_network_session_new_ephemeral()));
    WebKitExtensionRuntime other(store, queue);
    InstalledExtension otherRecord;

    WebKitWebView* firstView = loadedBackground(runtime, record, first);
    WebKitWebView* secondView = loadedBackground(other, otherRecord, second);
    ASSERT_TRUE(titled(firstView, "ready"));
    ASSERT_TRUE(titled(secondView, "ready"));
    // One address is used for both views; the differing texts show that each view's request went
    // to the runtime that made it.
    std::string which = std::string("webkit-extension://") + key + "/which.txt";
    EXPECT_EQ(fetched(firstView, which), "first");
    EXPECT_EQ(fetched(secondView, which), "second");
}

// A service worker runs as a worker of the hidden background page, classic with importScripts
// or as a module with imports, and reaches the network.
TEST_F(ExtensionRuntimeWebTest, ServiceWorkersRunClassicAndAsModules) {
    // `name` doubles as the report that the worker sends, and `file` says where its script goes in
    // the folder.
    struct Case {
        const char* name;
        const char* manifestBackground;
        const char* file;
        const char* script;
    };
    // The classic worker reports "lib-function": `importScripts` ran lib.js, which made `value` a
    // global, and the function itself is there. The module reports "lib-true-true": the import
    // gave `value`, `import.meta.url` ends in the worker's own path, and the worker counts as a
    // secure context. Both find their library relative to "sw/", not to the extension's root.
    const Case cases[] = {
        {"classic", R"({"service_worker": "sw/main.js"})", "sw/main.js",
         "importScripts('lib.js'); fetch(REPORT + '?classic=' + value + '-' + typeof importScripts, "
         "{mode: 'no-cors'});"},
        {"module", R"({"service_worker": "sw/main.js", "type": "module"})", "sw/main.js",
         "import {value} from './lib.mjs'; fetch(REPORT + '?module=' + value + '-' + "
         "import.meta.url.endsWith('/sw/main.js') + '-' + isSecureContext, {mode: 'no-cors'});"},
    };
    for (const auto& c : cases) {
        auto folder = temp / c.name;
        write(folder / "manifest.json", std::string(R"({"manifest_version": 3, "name": "t", "version": "1",
            "background": )") + c.manifestBackground +
                                            "}");
        // Each folder gets the library in both forms, and each script uses the one that fits its
        // kind.
        write(folder / "sw" / "lib.js", "var value = 'lib';");
        write(folder / "sw" / "lib.mjs", "export const value = 'lib';");
        // The report address is put in front of the script as a constant. For the module that
        // places it before the import, which is allowed, since imports are resolved before any
        // statement runs.
        write(folder / c.file,
              "const REPORT = " + std::string("'") + server.url("/report") + "';\n" + c.script);
        // A new record for each case, unloaded before the next one, because both cases load under
        // the same key.
        InstalledExtension worker;
        loadedBackground(runtime, worker, folder);
        ASSERT_TRUE(reported(c.name)) << c.name;
        runtime.unload(worker.id);
    }
    // Read after the loop: the reports are kept by the fixture and outlive the extensions that
    // sent them.
    EXPECT_EQ(report("classic"), "lib-function");
    EXPECT_EQ(report("module"), "lib-true-true");
}

// Extension pages run their own files only: inline script and eval are blocked unless the
// manifest says otherwise, and hidden backgrounds keep their timers' pace.
TEST_F(ExtensionRuntimeWebTest, ExtensionPagesBlockInlineScriptAndEval) {
    auto folder = temp / "ext";
    write(folder / "manifest.json", R"({"manifest_version": 3, "name": "t", "version": "1",
        "background": {"page": "bg.html"}})");
    // The order of the scripts matters. "config.js" comes first, so the inline script would find
    // its address if it were allowed to run; "bg.js" comes last, so its report marks a point after
    // the inline script's turn.
    write(folder / "bg.html",
          "<!DOCTYPE html><script src=\"config.js\"></script>"
          "<script>fetch(REPORT_INLINE, {mode: 'no-cors'});</script>"
          "<script src=\"bg.js\"></script>");
    write(folder / "config.js", "var REPORT_INLINE = '" + server.url("/report?inline=ran") + "';");
    // A blocked `eval` throws, and the empty catch leaves `evaluated` at "no". If it ran, the text
    // '"yes"' would evaluate to yes. The report is sent in both cases, so the test never takes
    // silence for a refusal.
    write(folder / "bg.js",
          "let evaluated = 'no'; try { evaluated = eval('\"yes\"'); } catch (e) {}\n"
          "fetch('" +
              server.url("/report") + "?eval=' + evaluated, {mode: 'no-cors'});");
    WebKitWebView* view = loadedBackground(runtime, record, folder);
    ASSERT_TRUE(reported("eval"));
    EXPECT_EQ(report("eval"), "no");
    // The inline script would have run before the later scripts.
    EXPECT_FALSE(report("inline"));

    WebKitSettings* settings = webkit_web_view_get_settings(view);
    // Walks the engine's list of features, since these two have no setting of their own to ask.
    // The list belongs to the caller and is released after the loop.
    WebKitFeatureList* features = webkit_settings_get_all_features();
    int found = 0;
    for (gsize i = 0; i < webkit_feature_list_get_length(features); ++i) {
        WebKitFeature* feature = webkit_feature_list_get(features, i);
        std::string identifier = webkit_feature_get_identifier(feature);
        if (identifier == "HiddenPageDOMTimerThrottling" || identifier == "DOMTimersThrottling") {
            ++found;
            EXPECT_FALSE(webkit_settings_get_feature_enabled(settings, feature)) << identifier;
        }
    }
    webkit_feature_list_unref(features);
    // Counts the names that were met. Without this, an engine that calls the features something
    // else would let the loop pass without having checked anything.
    EXPECT_EQ(found, 2);
}

// The manifest may allow what the default policy blocks.
TEST_F(ExtensionRuntimeWebTest, TheManifestsPolicyReplacesTheDefault) {
    auto folder = temp / "ext";
    // The policy names 'unsafe-eval' itself, so `eval` runs and the report is "yes"; the same
    // script gave "no" in the test before, where the manifest set no policy.
    write(folder / "manifest.json", R"({"manifest_version": 3, "name": "t", "version": "1",
        "background": {"page": "bg.html"},
        "content_security_policy": {"extension_pages": "script-src 'self' 'unsafe-eval'"}})");
    write(folder / "bg.html", "<!DOCTYPE html><script src=\"bg.js\"></script>");
    write(folder / "bg.js",
          "let evaluated = 'no'; try { evaluated = eval('\"yes\"'); } catch (e) {}\n"
          "fetch('" +
              server.url("/report") + "?eval=' + evaluated, {mode: 'no-cors'});");
    loadedBackground(runtime, record, folder);
    ASSERT_TRUE(reported("eval"));
    EXPECT_EQ(report("eval"), "yes");
}

// A content script changes the pages its grants reach, in a world of its own, from the load
// on, also in a tab that was open before; unloaded, it changes nothing more.
TEST_F(ExtensionRuntimeWebTest, ContentScriptsChangeOnlyGrantedPages) {
    auto folder = temp / "ext";
    write(folder / "manifest.json", R"({"manifest_version": 3, "name": "t", "version": "1",
        "content_scripts": [{"matches": ["<all_urls>"], "js": ["first.js", "second.js"]}]})");
    // A variable in one file and its use in the other: the title becomes "changed" only if both
    // files run in the manifest's order and in one shared world.
    write(folder / "first.js", "var extensionSecret = 'changed';");
    write(folder / "second.js", "document.title = extensionSecret;");
    // Made before the extension is loaded, so that it stands for a tab that was already open.
    WebKitPage page;
    test::RecordingPageDelegate delegate;
    test::ShownWebPage shown(page, delegate);
    // The manifest asks for every address, the grant covers the loopback number only. The
    // difference between the two is what the ungranted case below depends on.
    record.hosts = {"http://127.0.0.1/*"};
    std::optional<std::exception_ptr> loaded;
    runtime.load(record, folder, key, [&](std::exception_ptr failure) { loaded = failure; });
    ASSERT_TRUE(test::runMainLoopUntil([&] { return loaded.has_value(); }));
    ASSERT_FALSE(*loaded);

    // Loads an address, waits for the end of the load and a title, and returns that title. On the
    // way it checks that the page's own world can't see the extension's variable, and does so for
    // granted and ungranted pages alike.
    auto titleAfterLoading = [&](const std::string& url) {
        page.load(url);
        test::runMainLoopUntil([&] { return !page.isLoading() && !page.title().empty(); });
        // The page's own world sees nothing of the extension's.
        std::optional<std::string> secret;
        // `typeof` is used because naming an undeclared variable would throw. The value comes back
        // as JSON, so the text undefined is compared with its quotes around it.
        page.evaluateScript("typeof extensionSecret", ScriptWorld::page, [&](const ScriptResult& result) {
            secret = result.value ? writeJson(*result.value) : "error";
        });
        test::runMainLoopUntil([&] { return secret.has_value(); });
        EXPECT_EQ(secret, "\"undefined\"") << url;
        return page.title();
    };
    std::string granted = server.url("/page");
    // The same server under another host name: the page is identical, and only the address falls
    // outside the grant. Its title stays "website".
    std::string ungranted = "http://localhost:" + std::to_string(server.port()) + "/page";
    EXPECT_EQ(titleAfterLoading(granted), "changed");
    EXPECT_EQ(titleAfterLoading(ungranted), "website");

    // The browser's own scripts are put in again, then the extension's.
    page.removeAllUserScripts();
    // Taking out the user scripts takes the extension's along, so the page keeps its own title
    // until the next call puts them in again.
    EXPECT_EQ(titleAfterLoading(granted), "website");
    page.addExtensionUserScripts();
    EXPECT_EQ(titleAfterLoading(granted), "changed");

    runtime.unload(record.id);
    // The scripts were put in again just before, so the plain title here is due to the unload.
    EXPECT_EQ(titleAfterLoading(granted), "website");
}

// A content script that can't be read fails the load with its name, and serves nothing.
TEST_F(ExtensionRuntimeWebTest, AnUnreadableContentScriptFailsTheLoad) {
    auto folder = temp / "ext";
    write(folder / "manifest.json", R"({"manifest_version": 3, "name": "t", "version": "1",
        "content_scripts": [{"matches": ["<all_urls>"], "js": ["linked.js"]}]})");
    // The script's name lies inside the folder but is a link to a file outside. The file itself
    // exists and is readable, so the load fails for where it leads.
    write(temp / "outside.js", "document.title = 'outside';");
    fs::create_symlink(temp / "outside.js", folder / "linked.js");
    // Every address is granted, so the failure can't come from a grant that is too narrow.
    record.hosts = {"<all_urls>"};
    std::optional<std::exception_ptr> loaded;
    runtime.load(record, folder, key, [&](std::exception_ptr failure) { loaded = failure; });
    ASSERT_TRUE(test::runMainLoopUntil([&] { return loaded.has_value(); }));
    // An exception pointer that is set means failure. It has to be checked before
    // `rethrow_exception`, which must not be given a null pointer.
    ASSERT_TRUE(*loaded);
    try {
        std::rethrow_exception(*loaded);
    } catch (const std::exception& error) {
        // The text names the script as the manifest does and holds typographic quotes and an
        // apostrophe, so it is compared byte for byte with those characters.
        EXPECT_STREQ(error.what(), "The content script “linked.js” couldn’t be read.");
    }
    // A failed load leaves no background behind under this record.
    EXPECT_FALSE(runtime.backgroundView(record.id));
}

namespace {

// The extension of the messaging tests: a content script asks its background, which asks a
// native host and the platform before it answers.
void writeAskingExtension(const fs::path& folder, const std::string& background, const std::string& report,
                          const std::string& ready = "ready") {
    // `background` is the manifest's JSON value for the kind, `report` the address that the
    // background announces itself to, and `ready` the name it uses there. A test with several
    // kinds passes a different name for each, so that it waits for the right one.
    write(folder / "manifest.json", R"({"manifest_version": 3, "name": "t", "version": "1",
        "permissions": ["nativeMessaging"], "background": )" +
                                        background + R"(,
        "content_scripts": [{"matches": ["<all_urls>"], "js": ["cs.js"]}]})");
    // The listener returns true because its answer comes later: it first awaits the native host's
    // refusal and the platform's information, and the reply would otherwise be closed when the
    // listener returns. The fetch that tells the test it is ready stands after the listener, so
    // the report means that messages can be taken.
    const std::string answering = R"(
        chrome.runtime.onMessage.addListener((message, sender, sendResponse) => {
            (async () => {
                let refusal = 'no refusal';
                try { await chrome.runtime.sendNativeMessage('org.example.echo', {text: 'hi'}); }
                catch (error) { refusal = error.message; }
                const info = await chrome.runtime.getPlatformInfo();
                sendResponse({refusal, os: info.os, asked: message.ask, frame: sender.frameId,
                              url: sender.url});
            })();
            return true;
        });
        fetch(')" + report + "?" + ready +
                                  R"(=' + chrome.runtime.id, {mode: 'no-cors'});
    )";
    write(folder / "bg.js", answering);
    // Needed by the kind whose background is a page; a worker loads "bg.js" by itself.
    write(folder / "bg.html", "<!DOCTYPE html><script src=\"bg.js\"></script>");
    // Puts the answer's parts into the title, joined by " / ": the refusal, the system, what was
    // asked, the sender's frame, whether the sender's address was the page's own, and the page's
    // query. A failure gets a title of its own that begins with "failed", so that a waiting test
    // can stop and show why.
    write(folder / "cs.js", R"(
        chrome.runtime.sendMessage({ask: 'title'}).then(
            (answer) => { document.title = [answer.refusal, answer.os, answer.asked, answer.frame,
                                             answer.url === location.href, location.search].join(' / '); },
            (error) => { document.title = 'failed: ' + error.message; });
    )");
}

}  // namespace

// A content script's message reaches the background, whether a page, a classic or a module
// worker, and its reply carries the native-host refusal and the platform; no host runs.
TEST_F(ExtensionRuntimeWebTest, ContentScriptsAskTheirBackground) {
    // Plants a native host where one could be found and returns the file that would be there had
    // the host run. The last check of the test looks for that file.
    auto marker = test::plantNativeHost(temp.path());

    WebKitPage page;
    test::RecordingPageDelegate delegate;
    test::ShownWebPage shown(page, delegate);
    for (const auto& c : backgroundKinds) {
        auto folder = temp / c.name;
        // For the module kind this is "ready-module". The same name in each turn would let the
        // first kind's report stand for the later ones.
        std::string ready = std::string("ready-") + c.name;
        writeAskingExtension(folder, c.background, server.url("/report"), ready);
        InstalledExtension asking;
        asking.hosts = {"http://127.0.0.1/*"};
        std::optional<std::exception_ptr> loaded;
        runtime.load(asking, folder, key, [&](std::exception_ptr failure) { loaded = failure; });
        ASSERT_TRUE(test::runMainLoopUntil([&] { return loaded.has_value(); }));
        ASSERT_FALSE(*loaded);
        ASSERT_TRUE(reported(ready)) << c.name;
        EXPECT_EQ(report(ready), key);

        // Each case's own page, so an earlier page's title can't pass for this one's.
        std::string search = std::string("?") + c.name;
        page.load(server.url("/page" + search));
        EXPECT_TRUE(test::runMainLoopUntil([&] {
            return page.title().ends_with(search) || page.title().starts_with("failed");
        })) << c.name;
        // Frame 0 is the main frame, and "true" says that the sender's address equals the page's.
        // The refusal is the error of `sendNativeMessage`, which the background caught and passed
        // on as part of its answer.
        EXPECT_EQ(
            page.title(),
            "mirl does not allow arbitrary native messaging hosts / linux / title / 0 / true / " + search)
            << c.name;
        runtime.unload(asking.id);
    }
    // Checked after all kinds have run: the refusals above are messages, and this shows that
    // nothing was started behind them.
    EXPECT_FALSE(fs::exists(marker));
}

// A website's page reaches no extension's API or transport, in its own world or by naming one.
TEST_F(ExtensionRuntimeWebTest, PagesReachNoExtensionTransport) {
    // The content script is there to prove that the extension's world has the API in this very
    // page. The check of the page's own world would say little if the extension weren't active in
    // it.
    auto folder =
        pageExtension(temp / "ext", R"(, "content_scripts": [{"matches": ["<all_urls>"], "js": ["cs.js"]}])");
    write(folder / "cs.js", "document.title = 'seen ' + typeof chrome.runtime.sendMessage;");
    record.hosts = {"<all_urls>"};
    ASSERT_TRUE(titled(loadedBackground(runtime, record, folder), "ready"));
    auto page = GObjectRef<WebKitWebView>::sink(WEBKIT_WEB_VIEW(webkit_web_view_new()));
    // A bare view made by the test doesn't take part in content scripts until they are installed
    // on it; without this the title would stay "website".
    ExtensionContentScripts::install(page.get());
    webkit_web_view_load_uri(page.get(), server.url("/page").c_str());
    // The content script has its API.
    ASSERT_TRUE(titled(page.get(), "seen function"));
    // `typeof` gives "undefined" for a name that doesn't exist instead of throwing, so one script
    // can ask for all five. The names cover the API's two objects and the names tied to its
    // transport.
    EXPECT_EQ(call(page.get(),
                   "return [typeof chrome, typeof browser, typeof __mirlTransport, typeof __mirlDeliver,"
                   " typeof mirl].join(' ');"),
              "undefined undefined undefined undefined undefined");
}

// A profile's extension restored from its "original" folder alone: the runtime copy is rebuilt
// and rewritten, and its content script retitles a page with its service worker's reply.
TEST_F(ExtensionRuntimeWebTest, ARestoredExtensionAnswersItsContentScript) {
    // Declared before the manager, which works on this profile through references.
    Profile profile;
    InstalledExtension restored;
    restored.name = "asking";
    restored.hosts = {"http://127.0.0.1/*"};
    restored.status = "installed · compatibility unverified";
    ExtensionStorage storage{temp / "data"};
    // The folder is found from the profile's id and the extension's id, so the files must be
    // written under the same record that goes into the profile.
    auto folder = storage.recordFolder(profile.id, restored.id);
    // Only "original" is written. The test can then tell that what lies in "runtime" afterwards
    // was made while restoring.
    writeAskingExtension(folder / "original", R"({"service_worker": "bg.js"})", server.url("/report"));
    profile.extensions.push_back(restored);

    auto manager = restore(profile, storage);
    ASSERT_TRUE(manager);
    // Restoring also finishes when an extension fails to load, so the test checks that this one
    // has a context before it goes on.
    ASSERT_TRUE(manager->contexts->count(restored.id));
    // No test code writes this file, and the manifest written above doesn't name it.
    EXPECT_TRUE(fs::exists(folder / "runtime" / "_mirl_background.js"));
    ASSERT_TRUE(reported("ready"));

    WebKitPage page;
    test::RecordingPageDelegate delegate;
    test::ShownWebPage shown(page, delegate);
    page.load(server.url("/page"));
    // The page's first title is "website". A title with " / " in it can only be the answer that
    // the content script put together.
    EXPECT_TRUE(test::runMainLoopUntil([&] { return page.title().find(" / ") != std::string::npos; }));
    // The page has no query here, so the last part is empty. Joining leaves "true / " at the end,
    // and the document's title is given without its trailing space: "true /".
    EXPECT_EQ(page.title(),
              "mirl does not allow arbitrary native messaging hosts / linux / title / 0 / true /");
    manager->dispose();
}

// An extension keeps one hidden document of its own pages: made once loaded, found, closed.
TEST_F(ExtensionRuntimeWebTest, HiddenDocumentsAreMadeFoundAndClosed) {
    auto folder = pageExtension(temp / "ext", R"(, "permissions": ["offscreen"])");
    write(folder / "doc.html", "<!DOCTYPE html><script src=\"doc.js\"></script>");
    write(folder / "doc.js", "document.title = 'hidden ' + typeof chrome.runtime.sendMessage;");
    // The grant has to be on the record as well; what the manifest declares isn't a grant by
    // itself.
    record.permissions = {"offscreen"};
    WebKitWebView* background = loadedBackground(runtime, record, folder);
    ASSERT_TRUE(titled(background, "ready"));
    // Sends an operation to the browser's own host and returns the answer as JSON, or the error's
    // text after "error: ". Successful values and failures can so be compared in the same way.
    // `args` is pasted in as script text, and "undefined" leaves the member without a value.
    auto send = [&](const std::string& operation, const std::string& args = "undefined") {
        return call(background,
                    "return await chrome.runtime.sendNativeMessage('app.quorvel.mirl.compatibility', "
                    "{operation: '" +
                        operation + "', args: " + args +
                        "})"
                        ".then((answer) => JSON.stringify(answer), (error) => 'error: ' + error.message);");
    };
    std::string document = std::string("{url: 'webkit-extension://") + key +
                           "/doc.html', reasons: ['DOM_PARSER'], justification: 'parsing'}";
    // The steps form one sequence and depend on each other: none there, a refused address, made,
    // found, refused a second time, closed, and none there again. A refused creation must leave
    // nothing behind, or the valid one after it would fail as a second document.
    EXPECT_EQ(send("offscreen.hasDocument"), R"({"value":false})");
    EXPECT_EQ(send("offscreen.createDocument",
                   "{url: 'https://example.com/', reasons: ['BLOBS'], justification: 'x'}"),
              "error: Hidden documents require a local extension URL and a BLOBS or DOM_PARSER reason.");
    EXPECT_EQ(send("offscreen.createDocument", document), R"({"value":null})");
    ASSERT_TRUE(runtime.hiddenDocumentView(record.id));
    // The document's title says that `sendMessage` is a function there, so a hidden document has
    // the extension's API like its other pages.
    EXPECT_TRUE(titled(runtime.hiddenDocumentView(record.id), "hidden function"));
    EXPECT_EQ(send("offscreen.hasDocument"), R"({"value":true})");
    EXPECT_EQ(send("offscreen.createDocument", document),
              "error: The extension already has a hidden document.");
    // Closing answers before the view is looked for, so by the time the script has settled the
    // view must be gone.
    EXPECT_EQ(send("offscreen.closeDocument"), R"({"value":null})");
    EXPECT_FALSE(runtime.hiddenDocumentView(record.id));
    EXPECT_EQ(send("offscreen.hasDocument"), R"({"value":false})");
    EXPECT_EQ(send("offscreen.closeDocument"), "error: The extension has no hidden document to close.");
    // Another host's calls and unknown operations are refused.
    EXPECT_EQ(call(background,
                   "return await chrome.runtime.sendNativeMessage('app.quorvel.mirl.userscripts', {})"
                   ".then(() => 'answered', (error) => error.message);"),
              "mirl does not allow arbitrary native messaging hosts");
    // The operation carries the prefix "unsupported." and the error names what follows it, so an
    // extension's author reads which call was meant.
    EXPECT_EQ(send("unsupported.downloads.download"), "error: unsupported extension API: downloads.download");
}

// An extension's background changes its action through the browser, which keeps the state, and
// hears a click on the action with the tab, as a page or a worker of either kind.
TEST_F(ExtensionRuntimeWebTest, BackgroundsSetTheirActionAndHearItsClicks) {
    // Stands in for the browser's record of each extension's action. It is keyed by record id, so
    // the three kinds below don't share a badge.
    std::map<Uuid, ExtensionActionState> actions;
    // The base address is passed along because an action call may hold addresses that are relative
    // to the extension.
    runtime.setActionCalls([&](const Uuid& recordID, const std::string& api, const JsonValue& details) {
        return applyActionCall(actions[recordID], api, details,
                               std::string("webkit-extension://") + key + "/");
    });
    for (const auto& c : backgroundKinds) {
        auto folder = temp / c.name;
        write(folder / "manifest.json", std::string(R"({"manifest_version": 3, "name": "t", "version": "1",
            "action": {}, "background": )") +
                                            c.background + "}");
        write(folder / "bg.html", "<!DOCTYPE html><script src=\"bg.js\"></script>");
        std::string name = c.name;
        // One chain tests both a kept value and a refused one. The badge is set to 4, a colour
        // that isn't one is refused, and the catch reads the badge back and reports it with the
        // error. "4-The badge colour is not a colour." thus shows that the refused call changed
        // nothing of the text.
        write(folder / "bg.js",
              "const REPORT = '" + server.url("/report") + "';\n" +
                  "chrome.action.onClicked.addListener((tab) => fetch(REPORT + '?clicked-" + name +
                  "=' + encodeURIComponent(tab.url), {mode: 'no-cors'}));\n"
                  "chrome.action.setBadgeText({text: '4'})\n"
                  "  .then(() => chrome.action.setBadgeBackgroundColor({color: 'nothing'}))\n"
                  "  .catch((e) => chrome.action.getBadgeText({}).then((text) =>\n"
                  "    fetch(REPORT + '?badge-" +
                  name + "=' + text + '-' + e.message, {mode: 'no-cors'})));\n");
        InstalledExtension clicked;
        loadedBackground(runtime, clicked, folder);
        ASSERT_TRUE(reported("badge-" + name)) << name;
        EXPECT_EQ(report("badge-" + name), "4-The badge colour is not a colour.");
        // The page read its badge through the API; this looks at the browser's side, where the
        // state is kept.
        EXPECT_EQ(actions[clicked.id].badgeText(), "4");
        // Plays the part of a click on the button. The object is the tab as the listener gets it,
        // and its address comes back in the report, encoded by the script because it holds a "?".
        runtime.performAction(clicked.id, JsonValue::object({{"url", "https://example.com/a?b"}}));
        ASSERT_TRUE(reported("clicked-" + name)) << name;
        EXPECT_EQ(report("clicked-" + name), "https://example.com/a?b");
        runtime.unload(clicked.id);
    }
}

// The pop-up's page runs with the extension's API and reaches its background; it stays on the
// extension's pages, and no view is made for an address that is not one of them.
TEST_F(ExtensionRuntimeWebTest, APopUpPageTalksToItsBackgroundAndStaysOnTheExtensionsPages) {
    auto folder = temp / "ext";
    write(folder / "manifest.json", R"({"manifest_version": 3, "name": "t", "version": "1",
        "action": {"default_popup": "popup.html"}, "background": {"page": "bg.html"}})");
    write(folder / "bg.html", "<!DOCTYPE html><script src=\"bg.js\"></script>");
    // The answer names the last part of the sender's address, so "answer to popup from popup.html"
    // proves that the message came from the pop-up's page and not from another page of the
    // extension.
    write(folder / "bg.js",
          "chrome.runtime.onMessage.addListener((m, sender, reply) => { reply('answer to ' + m + ' from ' + "
          "sender.url.split('/').pop()); }); document.title = 'ready';");
    write(folder / "popup.html", "<!DOCTYPE html><title>popup</title><script src=\"popup.js\"></script>");
    write(folder / "popup.js", "chrome.runtime.sendMessage('popup').then((r) => { document.title = r; });");
    ASSERT_TRUE(titled(loadedBackground(runtime, record, folder), "ready"));

    std::string base = std::string("webkit-extension://") + key + "/";
    // Three addresses that must give no view: a website's, one of the same scheme under another
    // host, and the right address under a record that isn't loaded.
    EXPECT_FALSE(runtime.makePageView(record.id, server.url("/page")));
    EXPECT_FALSE(runtime.makePageView(record.id, "webkit-extension://other/popup.html"));
    EXPECT_FALSE(runtime.makePageView(Uuid::make(), base + "popup.html"));
    auto view = runtime.makePageView(record.id, base + "popup.html");
    ASSERT_TRUE(view);
    ASSERT_TRUE(titled(view.get(), "answer to popup from popup.html"));

    call(view.get(), "location.href = '" + server.url("/page") + "'; return 'navigating';");
    EXPECT_TRUE(test::runMainLoopUntil([&] { return !webkit_web_view_is_loading(view.get()); }));
    // The view still stands on one of the extension's addresses after the attempt. The title is
    // checked as well, since the website's page would have set it.
    EXPECT_TRUE(std::string(webkit_web_view_get_uri(view.get())).starts_with(base));
    EXPECT_NE(std::string(webkit_web_view_get_title(view.get())), "website");
}

// A version 2 background page is one window that the extension's own pages reach: its globals
// and functions, its changes seen from both sides, through both of the API's ways, from a pop-up
// and from a tab made for the extension's page, and the background loaded anew after a reload.
// A website that shares its web process has no way to it. A worker has no page: the documented
// error.
TEST_F(ExtensionRuntimeWebTest, AVersionTwoBackgroundPageIsReachedFromTheExtensionsOwnPagesOnly) {
    // The manifest names scripts and no page, so the runtime supplies the document that they run
    // in; the extension's own pages reach that document's window.
    auto folder = temp / "ext";
    write(folder / "manifest.json", R"({"manifest_version": 2, "name": "t", "version": "1",
        "browser_action": {"default_popup": "popup.html"}, "background": {"scripts": ["bg.js"]}})");
    // `tabs` and `icon` are ordinary globals. Calling `icon` from the pop-up sets `drawn` in the
    // background's window, which a copy of the values handed over by message couldn't do.
    write(folder / "bg.js", R"(
        globalThis.tabs = {7: ['a']};
        globalThis.icon = (colour) => { globalThis.drawn = colour; };
        document.title = 'ready';)");
    write(folder / "popup.html", "<!DOCTYPE html><title>popup</title>");
    WebKitWebView* background = loadedBackground(runtime, record, folder);
    ASSERT_TRUE(titled(background, "ready"));
    const std::string base = std::string("webkit-extension://") + key + "/";
    auto popup = runtime.makePageView(record.id, base + "popup.html", true);
    ASSERT_TRUE(popup);
    ASSERT_TRUE(titled(popup.get(), "popup"));

    struct Case {
        const char* body;
        const char* expected;
    };
    // The cases run in order in one pop-up. `getViews()` lists the background first and then this
    // window, "2 true true 1" with one view of the type "popup". The last case calls a function of
    // the background and adds an entry to its object; what that did is read from the other side
    // afterwards.
    const Case cases[] = {
        {"return (await chrome.runtime.getBackgroundPage()).tabs[7][0]", "a"},
        {"return await new Promise((done) => chrome.runtime.getBackgroundPage((bg) => "
         "done(bg.tabs[7].length + ' ' + chrome.runtime.lastError)))",
         "1 undefined"},
        {"const bg = chrome.extension.getBackgroundPage(); "
         "return bg === (await browser.runtime.getBackgroundPage()) && bg !== window && "
         "bg.location.href.startsWith(chrome.runtime.getURL(''))",
         "true"},
        {"const views = chrome.extension.getViews(); "
         "return views.length + ' ' + (views[0] === chrome.extension.getBackgroundPage()) + ' ' + "
         "(views[1] === window) + ' ' + chrome.extension.getViews({type: 'popup'}).length",
         "2 true true 1"},
        {"const bg = chrome.extension.getBackgroundPage(); bg.icon('red'); bg.tabs[8] = ['b']; return 'called'",
         "called"},
    };
    for (const auto& c : cases) EXPECT_EQ(call(popup.get(), c.body), c.expected) << c.body;
    // "red" was drawn by the pop-up's call and "b" was added by its assignment. Both are read in
    // the background itself, so the pop-up held the real window.
    EXPECT_EQ(call(background, "return drawn + ' ' + tabs[8][0]"), "red b");
    EXPECT_EQ(call(background, "return (await chrome.runtime.getBackgroundPage()) === window"), "true");

    // A tab made for the extension's own page shares the background's process and reaches it;
    // a tab made for anything else, at the same page, has no way to it.
    test::RecordingPageDelegate delegate;
    // The key in the configuration is what marks a tab as made for the extension's own page. The
    // second turn of the loop uses a plain configuration for the very same address.
    WebPageConfiguration ownTab;
    ownTab.extensionKey = key;
    for (const auto& [configuration, expected] : {std::pair{ownTab, "a"}, std::pair{WebPageConfiguration{},
                                                                                    "You do not have a background page."}}) {
        // A new page for each configuration, since the configuration is given when the page is
        // made. It goes at the end of the turn, so neither tab takes part in the checks that
        // follow.
        WebKitPage tab(configuration);
        test::ShownWebPage shownTab(tab, delegate);
        tab.load(base + "popup.html");
        ASSERT_TRUE(titled(tab.view(), "popup"));
        EXPECT_EQ(call(tab.view(), "try { return (await chrome.runtime.getBackgroundPage()).tabs[7][0]; } "
                                   "catch (e) { return e.message; }"),
                  expected);
    }

    // A website beside the background, in its web process, has no way to it.
    auto beside = GObjectRef<WebKitWebView>::sink(
        WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "related-view", background, nullptr)));
    // The view is made as related to the background, which has WebKit put both in one web process.
    // That is the closest a website can come, and it still finds no API object and no opener.
    webkit_web_view_load_uri(beside.get(), server.url("/page").c_str());
    ASSERT_TRUE(titled(beside.get(), "website"));
    EXPECT_EQ(call(beside.get(), "return typeof chrome + ' ' + typeof browser + ' ' + opener"),
              "undefined undefined null");

    // Loaded again, the new background is the one its pages reach.
    runtime.unload(record.id);
    // The unload destroyed the old view, so the pointer is replaced along with the pop-up.
    // `tabs[7][0]` is "a" again because the new background ran its script from the start.
    background = loadedBackground(runtime, record, folder);
    ASSERT_TRUE(titled(background, "ready"));
    popup = runtime.makePageView(record.id, base + "popup.html", true);
    ASSERT_TRUE(titled(popup.get(), "popup"));
    EXPECT_EQ(call(popup.get(), "return chrome.extension.getBackgroundPage().tabs[7][0]"), "a");

    // A worker has no page.
    runtime.unload(record.id);
    // The same record now gets a worker as its background. The files are replaced only after the
    // unload, so the load that follows reads the new manifest.
    write(folder / "manifest.json", R"({"manifest_version": 3, "name": "t", "version": "1",
        "action": {"default_popup": "popup.html"}, "background": {"service_worker": "bg.js"}})");
    write(folder / "bg.js", "globalThis.tabs = {};");
    loadedBackground(runtime, record, folder);
    popup = runtime.makePageView(record.id, base + "popup.html", true);
    ASSERT_TRUE(titled(popup.get(), "popup"));
    // The two forms fail differently: the promise is rejected with the error, while the older call
    // without a promise returns null, which ends the text.
    EXPECT_EQ(call(popup.get(),
                   "try { await chrome.runtime.getBackgroundPage(); return 'found'; } "
                   "catch (e) { return e.message + ' ' + chrome.extension.getBackgroundPage(); }"),
              "You do not have a background page. null");
}

// The storage areas keep an extension's items: "local" across loads in a private file of its
// record folder, "session" while it runs; each change reaches the extension's other pages, a
// write over the quota is refused with its text, and an extension without the permission gets
// none of it.
TEST_F(ExtensionRuntimeWebTest, StorageKeepsItemsAndTellsTheExtensionsPages) {
    // The extension lies in "record/runtime", so that "record" is the record folder where the
    // storage's file is looked for below.
    auto folder = pageExtension(temp / "record" / "runtime", R"(, "permissions": ["storage"])");
    record.permissions = {"storage"};
    WebKitWebView* background = loadedBackground(runtime, record, folder);
    ASSERT_TRUE(titled(background, "ready"));
    // The background shows the latest change as its title. Each change replaces the one before, so
    // the test can only wait for the last of a series.
    call(background,
         "chrome.storage.onChanged.addListener((c, area) => { document.title = area + ' ' + "
         "JSON.stringify(c); "
         "}); return 'listening';");
    std::string base = std::string("webkit-extension://") + key + "/";
    // Loads the background's page a second time as an ordinary page of the extension. The changes
    // are made here, so the background hears of something that another page did.
    auto page = runtime.makePageView(record.id, base + "bg.html");
    ASSERT_TRUE(page);
    ASSERT_TRUE(titled(page.get(), "ready"));

    // Asking with an object gives defaults: `a` was stored as 1, which wins over the default 0,
    // and `z` isn't stored, so its default comes back. `b` was stored but not asked for and stays
    // out.
    EXPECT_EQ(call(page.get(),
                   "await chrome.storage.local.set({a: 1, b: [1, 2]}); await chrome.storage.session.set({s: "
                   "'x'}); return JSON.stringify(await chrome.storage.local.get({a: 0, z: 'default'}));"),
              R"({"a":1,"z":"default"})");
    // "local" was set first and "session" second, so the session's change is the title that stays.
    EXPECT_TRUE(titled(background, R"(session {"s":{"newValue":"x"}})"));
    // A value of 9000 letters is over what one item of the "sync" area may hold. The callback form
    // is used, so the error arrives as `lastError`.
    EXPECT_EQ(
        call(page.get(),
             "return await new Promise((done) => chrome.storage.sync.set({big: 'x'.repeat(9000)}, () => "
             "done(chrome.runtime.lastError.message)));"),
        "QUOTA_BYTES_PER_ITEM quota exceeded");
    EXPECT_EQ(
        call(page.get(),
             "try { await chrome.storage.local.get(5); return 'answered'; } catch (e) { return e.message; }"),
        "Wrong arguments for storage.local.get.");
    // The file lies in the record folder, beside the extension's own folder. Its mode must be
    // readable and writable for the user alone, as it holds what the extension stores.
    struct stat info {};
    ASSERT_EQ(::stat((temp / "record" / "storage-local.json").c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);

    // Closes the other page first, so nothing of the extension is open when it is unloaded.
    page = {};
    runtime.unload(record.id);
    background = loadedBackground(runtime, record, folder);
    ASSERT_TRUE(titled(background, "ready"));
    // `get(null)` returns the whole area. "local" was read back from its file with both items,
    // while "session" is empty because it lasts only as long as the extension runs.
    EXPECT_EQ(call(background,
                   "return JSON.stringify([await chrome.storage.local.get(null), await "
                   "chrome.storage.session.get(null)]);"),
              R"([{"a":1,"b":[1,2]},{}])");
    runtime.unload(record.id);

    // The manifest in the folder still declares "storage". The new record grants nothing, so the
    // refusal shows that the browser goes by the record.
    InstalledExtension without;
    background = loadedBackground(runtime, without, folder);
    ASSERT_TRUE(titled(background, "ready"));
    EXPECT_EQ(call(background,
                   "try { await chrome.storage.local.get(null); return 'answered'; } catch (e) { "
                   "return e.message; }"),
              "The extension has no “storage” permission.");
}

// A permission request asks the user once for all of it: "deny" grants nothing, "allow"
// everything, after which the content scripts reach the website it granted; what is held is not
// asked for again, what the manifest doesn't declare is refused, and an optional grant can be
// given back.
TEST_F(ExtensionRuntimeWebTest, PermissionRequestsAskAndGrantAllOrNothing) {
    // Both the permission and the host are optional ones, so the extension starts without them and
    // its content script reaches nothing yet.
    auto folder = pageExtension(temp / "asking", R"(, "optional_permissions": ["tabs"],
        "optional_host_permissions": ["http://127.0.0.1/*"],
        "content_scripts": [{"matches": ["http://127.0.0.1/*"], "js": ["cs.js"]}])");
    write(folder / "cs.js", "document.title = 'changed';");
    std::vector<std::string> asked;
    std::vector<InstalledExtension> kept;
    bool allow = false;
    // The members are set by position: the first two stay empty, the third asks the user and the
    // fourth is told of a changed record. A member put in before these would shift them. The
    // answer is given at once, with whatever `allow` holds at that time, which is how the test
    // turns from denying to allowing.
    runtime.setBrowserCalls({{},
                             {},
                             [&](const Uuid& id, const std::string& text, std::function<void(bool)> answer) {
                                 EXPECT_EQ(id, record.id);
                                 asked.push_back(text);
                                 answer(allow);
                             },
                             [&](const InstalledExtension& changed) { kept.push_back(changed); }});
    // A request the user didn't make is refused without asking.
    write(
        folder / "bg.js",
        "chrome.permissions.request({permissions: ['tabs']}).then((g) => { document.title = 'ready ' + g; },"
        " (e) => { document.title = 'ready ' + e.message; });");
    WebKitWebView* background = loadedBackground(runtime, record, folder);
    // The script asked as it started, without an act of the user, so its request failed with this
    // text. Nobody was asked, which the next line checks.
    ASSERT_TRUE(titled(background, "ready This function must be called during a user gesture"));
    EXPECT_TRUE(asked.empty());
    const std::string request =
        "return String(await chrome.permissions.request({permissions: ['tabs'], origins: "
        "['http://127.0.0.1/*']}));";

    WebKitPage page;
    test::RecordingPageDelegate delegate;
    test::ShownWebPage shown(page, delegate);
    // The tab is open and shows its own title before anything is granted. That sets the starting
    // point for the later load, where the content script retitles it.
    page.load(server.url("/page?before"));
    ASSERT_TRUE(test::runMainLoopUntil([&] { return page.title() == "website"; }));

    // The same request sent by `call` does get as far as asking. Both things are asked for in one
    // question, and a denial keeps no changed record.
    EXPECT_EQ(call(background, request), "false");
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_TRUE(kept.empty());
    EXPECT_EQ(call(background, "return String(await chrome.permissions.contains({permissions: ['tabs']}));"),
              "false");

    allow = true;
    EXPECT_EQ(call(background, request), "true");
    ASSERT_EQ(asked.size(), 2u);
    // The question's text names the site asked for, which the user needs in order to decide.
    EXPECT_TRUE(asked[1].ends_with("http://127.0.0.1/*")) << asked[1];
    ASSERT_EQ(kept.size(), 1u);
    EXPECT_EQ(kept[0].permissions, std::vector<std::string>{"tabs"});
    EXPECT_EQ(kept[0].hosts, std::vector<std::string>{"http://127.0.0.1/*"});
    // A repeated request for what is held resolves to true, and the count of questions stays at 2.
    EXPECT_EQ(call(background, request), "true");
    EXPECT_EQ(asked.size(), 2u);
    EXPECT_EQ(call(background, "return JSON.stringify(await chrome.permissions.getAll());"),
              R"({"permissions":["tabs"],"origins":["http://127.0.0.1/*"]})");
    // "history" isn't in the manifest, so the call fails before any question.
    EXPECT_EQ(call(background,
                   "try { await chrome.permissions.request({permissions: ['history']}); return 'asked'; } "
                   "catch (e) { return e.message; }"),
              "Only permissions specified in the manifest may be requested.");

    page.load(server.url("/page?after"));
    EXPECT_TRUE(test::runMainLoopUntil([&] { return page.title() == "changed"; }));

    // Gives back only the host. The changed record arrives as the second kept one, its hosts
    // empty, and the content script reaches the next load no more.
    EXPECT_EQ(call(background,
                   "return String(await chrome.permissions.remove({origins: ['http://127.0.0.1/*']}));"),
              "true");
    ASSERT_EQ(kept.size(), 2u);
    EXPECT_TRUE(kept[1].hosts.empty());
    page.load(server.url("/page?removed"));
    EXPECT_TRUE(test::runMainLoopUntil([&] { return page.title() == "website"; }));
}

// A background's message to a tab reaches the content scripts of its main frame, whose reply
// comes back; a tab without them, another frame or an unknown tab is no receiving end. The
// content scripts hear the storage changes of the areas open to them.
TEST_F(ExtensionRuntimeWebTest, TabsHearTheirBackgroundAndStorageChanges) {
    // The manifest matches every address, the record only the loopback number. The tab is first
    // put on an ungranted address to have a page without content scripts.
    auto folder = pageExtension(temp / "record" / "runtime", R"(, "permissions": ["storage"],
        "content_scripts": [{"matches": ["<all_urls>"], "js": ["cs.js"]}])");
    // Replies with the last part of the sender's address, so the test can see who the message came
    // from. The title is set after both listeners are in, and so "listening" means that the page
    // can be asked.
    write(folder / "cs.js", R"(
        chrome.runtime.onMessage.addListener((message, sender, reply) => {
            reply('heard ' + message + ' from ' + sender.url.split('/').pop());
        });
        chrome.storage.onChanged.addListener((changes, area) => {
            document.title = area + ' ' + JSON.stringify(changes);
        });
        document.title = 'listening';
    )");
    record.permissions = {"storage"};
    record.hosts = {"http://127.0.0.1/*"};
    auto page = std::make_shared<WebKitPage>();
    test::RecordingPageDelegate delegate;
    test::ShownWebPage shown(*page, delegate);
    ExtensionRuntime::BrowserCalls calls;
    calls.answer = [](const Uuid&, const std::string&, const JsonValue&) { return JsonValue(); };
    // Only number 7 is a tab. For others the null page makes the runtime answer with an error that
    // names the tab.
    calls.page = [&](std::int64_t tab, std::optional<std::string>& url) -> std::shared_ptr<WebPage> {
        if (tab != 7) return nullptr;
        url = page->address();
        return page;
    };
    runtime.setBrowserCalls(calls);
    WebKitWebView* background = loadedBackground(runtime, record, folder);
    ASSERT_TRUE(titled(background, "ready"));
    auto send = [&](const std::string& arguments) {
        return call(background, "try { return await chrome.tabs.sendMessage(" + arguments +
                                    "); } catch (e) { return 'error: ' + e.message; }");
    };

    std::string ungranted = "http://localhost:" + std::to_string(server.port()) + "/page";
    page->load(ungranted);
    ASSERT_TRUE(test::runMainLoopUntil([&] { return page->title() == "website"; }));
    // The tab exists but nothing in it listens, which is a different error from the one for tab 8
    // below.
    EXPECT_EQ(send("7, 'hi'"), "error: Could not establish connection. Receiving end does not exist.");

    page->load(server.url("/page"));
    ASSERT_TRUE(test::runMainLoopUntil([&] { return page->title() == "listening"; }));
    EXPECT_EQ(send("7, 'hi'"), "heard hi from bg.html");
    // Naming frame 0 gives the same as naming none here, as the page has a single frame. Frame 3
    // doesn't exist and counts as no receiver.
    EXPECT_EQ(send("7, 'top', {frameId: 0}"), "heard top from bg.html");
    EXPECT_EQ(send("7, 'hi', {frameId: 3}"),
              "error: Could not establish connection. Receiving end does not exist.");
    EXPECT_EQ(send("8, 'hi'"), "error: No tab with id: 8.");
    EXPECT_EQ(call(background,
                   "return await new Promise((done) => chrome.tabs.sendMessage(7, 'back', (r) => done(r)));"),
              "heard back from bg.html");

    call(background, "await chrome.storage.local.set({k: 1}); return 'set';");
    // Only the new value is told, since the key wasn't there before. Compare the session change
    // below, which carries the old value too.
    EXPECT_TRUE(test::runMainLoopUntil([&] { return page->title() == R"(local {"k":{"newValue":1}})"; }));
    // The session area is closed to content scripts until the extension opens it.
    call(background, "await chrome.storage.session.set({s: 1}); return 'set';");
    call(background,
         "await chrome.storage.session.setAccessLevel({accessLevel: 'TRUSTED_AND_UNTRUSTED_CONTEXTS'});"
         " await chrome.storage.session.set({s: 2}); return 'set';");
    // Two values were stored and only the second reaches the content script: the title's old value
    // of 1 shows that the first was kept, though it wasn't told here.
    EXPECT_TRUE(test::runMainLoopUntil([&] { return page->title().starts_with("session"); }));
    EXPECT_EQ(page->title(), R"(session {"s":{"oldValue":1,"newValue":2}})");
}

// The compatibility bridge that the installed copy loads first fills in what the runtime lacks:
// a background page asks mirl's host for the browser's name and its hidden document, has the
// stand-ins of the namespaces mirl doesn't offer, and draws in the browser's appearance.
TEST_F(ExtensionRuntimeWebTest, TheBridgeFillsInTheMissingAPIs) {
    // Goes through the manager, because the bridge is part of the copy that restoring makes; a
    // direct load of the folder wouldn't have it.
    Profile profile;
    InstalledExtension restored;
    restored.name = "bridged";
    restored.permissions = {"offscreen"};
    restored.status = "installed · compatibility unverified";
    ExtensionStorage storage{temp / "data"};
    auto folder = storage.recordFolder(profile.id, restored.id);
    // The page named here is loaded from the rebuilt copy, where the bridge runs before "bg.js".
    write(folder / "original" / "manifest.json", R"({"manifest_version": 3, "name": "bridged", "version": "1",
        "permissions": ["offscreen"], "background": {"page": "bg.html"}})");
    write(folder / "original" / "bg.html", "<!DOCTYPE html><script src=\"bg.js\"></script>");
    write(folder / "original" / "bg.js", R"(
        Promise.all([chrome.runtime.getBrowserInfo(), chrome.offscreen.hasDocument()]).then(
            ([info, has]) => { document.title = info.name + ' ' + has + ' ' + typeof chrome.tts.speak + ' ' +
                getComputedStyle(document.documentElement).getPropertyValue('--mirl-system-color-scheme').trim(); },
            (error) => { document.title = 'failed ' + error.message; });
    )");
    profile.extensions.push_back(restored);

    auto manager = restore(profile, storage);
    ASSERT_TRUE(manager);
    WebKitWebView* background = runtime.backgroundView(restored.id);
    ASSERT_TRUE(background);
    // Waits for any title instead of the wanted one, so that a "failed" title ends the wait and
    // shows up in the comparison.
    EXPECT_TRUE(test::runMainLoopUntil([&] {
        const char* title = webkit_web_view_get_title(background);
        return title && *title;
    }));
    EXPECT_STREQ(webkit_web_view_get_title(background), "mirl false function light");
    manager->dispose();
}

namespace {

// A user-script manager whose worker registers a script in a world with messaging (and one in
// the page's own world), and answers its scripts' messages.
void writeUserScriptManager(const fs::path& folder, const std::string& report) {
    // The manifest declares every host, but the restored record decides where the scripts may go.
    write(folder / "manifest.json", R"({"manifest_version": 3, "name": "manager", "version": "1",
        "permissions": ["userScripts"], "host_permissions": ["<all_urls>"],
        "background": {"service_worker": "bg.js"}})");
    // The worker may start more than once, so it registers only when `getScripts` gives none.
    // 'talker' runs in the world that was opened for messages and marks the document as well;
    // 'main' runs in the page's world before the page's own scripts. The code 'if (' can't be
    // parsed and must be refused alone. The outcome is reported last: "registered refused" says
    // that the good ones went in and the broken one didn't.
    write(folder / "bg.js", R"(
        chrome.runtime.onUserScriptMessage.addListener((message, sender, sendResponse) => {
            sendResponse({reply: 'pong ' + message.ask, frame: sender.frameId, url: sender.url});
        });
        (async () => {
            let outcome = 'registered';
            try {
                await chrome.userScripts.configureWorld({worldId: 'talk', messaging: true});
                const present = await chrome.userScripts.getScripts();
                if (present.length === 0)
                    await chrome.userScripts.register([
                        {id: 'talker', matches: ['*://*/*'], excludeGlobs: ['*elsewhere*'], worldId: 'talk', js: [{code:
                            "document.documentElement.dataset.talked = 'yes';" +
                            "chrome.runtime.sendMessage({ask: 'ping'}).then(" +
                            "(a) => { document.title = [a.reply, a.frame, a.url === location.href].join(' / '); }," +
                            "(e) => { document.title = 'failed: ' + e.message; });"}]},
                        {id: 'main', matches: ['*://*/*'], world: 'MAIN', runAt: 'document_start',
                         js: [{code: "window.seenByMain = 'main ' + typeof chrome;"}]}]);
                const broken = await chrome.userScripts.register([{id: 'bad', matches: ['*://*/*'],
                    js: [{code: 'if ('}]}]).then(() => 'accepted', (error) => error.message);
                outcome += ' ' + (broken.startsWith('User script syntax error: ') ? 'refused' : broken);
            } catch (error) {
                outcome = 'failed ' + error.message;
            }
            fetch(')" + report + R"(?ready=' + encodeURIComponent(outcome), {mode: 'no-cors'});
        })();
    )");
}

}  // namespace

// A restored user-script manager's registration runs in a granted page, reaches its worker
// through the browser and gets its answer; a page its globs exclude is left alone; the
// registrations are kept for this user only and come back after the page's scripts are put in
// again.
TEST_F(ExtensionRuntimeWebTest, AUserScriptRunsAndReachesItsManager) {
    Profile profile;
    InstalledExtension restored;
    restored.name = "manager";
    // The grant for user scripts is on the record, and the host below it limits them to the
    // loopback address, although their patterns match any.
    restored.permissions = {"userScripts"};
    restored.hosts = {"http://127.0.0.1/*"};
    restored.status = "installed · compatibility unverified";
    ExtensionStorage storage{temp / "data"};
    auto folder = storage.recordFolder(profile.id, restored.id);
    writeUserScriptManager(folder / "original", server.url("/report"));
    profile.extensions.push_back(restored);

    auto manager = restore(profile, storage);
    ASSERT_TRUE(manager);
    ASSERT_TRUE(reported("ready"));
    // This report is sent after the registrations have settled, so the page loaded below meets
    // them.
    EXPECT_EQ(report("ready"), "registered refused");
    struct stat info {};
    // The registrations lie in the record folder, outside both copies of the extension, so that
    // rebuilding the runtime copy doesn't lose them. The mode keeps other users out.
    ASSERT_EQ(stat((folder / "userscripts.json").c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);

    WebKitPage page;
    test::RecordingPageDelegate delegate;
    test::ShownWebPage shown(page, delegate);
    page.load(server.url("/page"));
    EXPECT_TRUE(test::runMainLoopUntil([&] { return page.title().find(" / ") != std::string::npos; }));
    // The worker's reply, the sender's frame 0, and whether the address the worker saw is the
    // page's own.
    EXPECT_EQ(page.title(), "pong ping / 0 / true");
    // The script of the page's world ran and left a value that the page can read, and that world
    // has no `chrome` object.
    EXPECT_EQ(call(page.view(), "return String(window.seenByMain);"), "main undefined");

    // Put in again after the tab's own scripts were replaced.
    page.removeAllUserScripts();
    page.addExtensionUserScripts();
    page.load(server.url("/page?again"));
    // Both the address and the title are checked, since the page before had the same title and
    // would satisfy the title alone.
    EXPECT_TRUE(test::runMainLoopUntil([&] {
        return std::string(webkit_web_view_get_uri(page.view())).ends_with("again") &&
               page.title().find(" / ") != std::string::npos;
    }));
    EXPECT_EQ(page.title(), "pong ping / 0 / true");

    // The query holds the word of the script's `excludeGlobs`, while its `matches` would still
    // take the page. The page therefore keeps the title "website".
    page.load(server.url("/page?elsewhere"));
    EXPECT_TRUE(test::runMainLoopUntil([&] {
        return std::string(webkit_web_view_get_uri(page.view())).ends_with("elsewhere") &&
               !page.isLoading() && page.title() == "website";
    }));
    // The script would have marked the document as it was put in, at the document's end.
    EXPECT_EQ(call(page.view(), "return String(document.documentElement.dataset.talked);"), "undefined");
    manager->dispose();
}

// A tab's message with a frame's id reaches the content scripts of that frame only, the id being
// the one their own messages carry as the sender's.
TEST_F(ExtensionRuntimeWebTest, TabMessagesReachTheFrameTheyName) {
    auto page = std::make_shared<WebKitPage>();
    test::RecordingPageDelegate delegate;
    test::ShownWebPage shown(*page, delegate);
    // The background script keeps what each frame's first message said of its sender, and the ids
    // used below come from there.
    WebKitWebView* background = framedExtensionBackground(page, "");
    ASSERT_TRUE(titled(background, "ready"));
    page->load(server.url("/framed"));
    // Both frames said where they are.
    std::string inner = call(background, R"(
        return await new Promise((done) => {
            const look = () => (frames['?inner'] !== undefined && frames.top !== undefined)
                ? done(String(frames['?inner'])) : setTimeout(look, 10);
            look();
        });)");
    // 0 is the main frame's id; a sub-frame needs another one for the naming below to mean
    // anything.
    ASSERT_NE(inner, "0");
    // `options` is pasted in as the script's third argument. A failure becomes a text, so each
    // expectation is a plain comparison.
    auto send = [&](const std::string& options) {
        return call(background, "try { return await chrome.tabs.sendMessage(1, 'x', " + options +
                                    "); } catch (e) { return 'error: ' + e.message; }");
    };
    EXPECT_EQ(send("{frameId: " + inner + "}"), "?inner heard x");
    EXPECT_EQ(send("{frameId: 0}"), "top heard x");
    // Both frames' scripts hear it; the first to answer answers.
    EXPECT_THAT(send("{}"), ::testing::AnyOf("top heard x", "?inner heard x"));
    // One more digit after a real id makes an id that no frame has: 12 would become 121.
    EXPECT_EQ(send("{frameId: " + inner + "1}"),
              "error: Could not establish connection. Receiving end does not exist.");
    EXPECT_EQ(send("{documentId: 'abc'}"),
              "error: Could not establish connection. Receiving end does not exist.");
}

// A tab's message and port reach the content scripts of every frame, a frame of another origin
// too, or only the frame or document they name; a sub-frame's script's port carries its frame,
// document, address and origin to the background.
TEST_F(ExtensionRuntimeWebTest, TabMessagesAndPortsReachEveryFrame) {
    // A second server on another port gives the page a frame of another origin on the same host,
    // so the grant for the loopback number covers both.
    test::LoopbackServer other;
    other.server.Get("/page", [](const httplib::Request&, httplib::Response& res) {
        res.set_content("<!DOCTYPE html><title>other</title>", "text/html");
    });
    other.start();
    // The two frames tell themselves apart by "?same" and "?cross", the names that scripts and
    // ports use for the rest of the test.
    server.server.Get("/both", [&](const httplib::Request&, httplib::Response& res) {
        res.set_content(
            "<!DOCTYPE html><title>both</title><iframe src=\"/page?same\"></iframe><iframe src=\"" +
                other.url("/page?cross") + "\"></iframe>",
            "text/html");
    });
    auto folder = pageExtension(temp / "ext", R"(, "permissions": ["scripting", "storage"],
        "host_permissions": ["http://127.0.0.1/*"],
        "content_scripts": [{"matches": ["<all_urls>"], "js": ["cs.js"], "all_frames": true}])");
    // Keeps the sender of each port under the port's name, which is the name of the frame that
    // opened it. The answer to each message goes back through the same port.
    write(folder / "bg.js", R"(
        globalThis.ports = {};
        chrome.runtime.onConnect.addListener((port) => {
            const s = port.sender;
            ports[port.name] = {frameId: s.frameId, documentId: s.documentId, url: s.url, origin: s.origin,
                                tab: s.tab ? s.tab.id : null};
            port.onMessage.addListener((message) => port.postMessage('background got ' + message));
        });
        document.title = 'ready';
    )");
    // A frame answers only a message with its own name or "any", so the answer tells which frame
    // it came from. What arrives by port is kept in globals: `pinged` from the background's ports,
    // `answered` on the frame's own port, `stored` from the storage. The test reads them later
    // through injected functions, which run in the same world.
    write(folder / "cs.js", R"(
        const here = location.search || 'top';
        chrome.storage.onChanged.addListener((changes) => { globalThis.stored = changes.k.newValue; });
        chrome.runtime.onMessage.addListener((message, sender, reply) => {
            if (message === here || message === 'any') reply(here + ' heard ' + message);
        });
        chrome.runtime.onConnect.addListener((port) => {
            port.onMessage.addListener((message) => {
                globalThis.pinged = message;
                port.postMessage(here + ' got ' + message);
            });
        });
        const port = chrome.runtime.connect({name: here});
        port.onMessage.addListener((message) => { globalThis.answered = message; });
        port.postMessage('hi');
    )");
    record.permissions = {"scripting", "storage"};
    record.hosts = {"http://127.0.0.1/*"};
    auto page = std::make_shared<WebKitPage>();
    test::RecordingPageDelegate delegate;
    test::ShownWebPage shown(*page, delegate);
    showAsTabOne(page);
    WebKitWebView* background = loadedBackground(runtime, record, folder);
    ASSERT_TRUE(titled(background, "ready"));
    page->load(server.url("/both"));
    // Three ports are the top frame's and one for each of the two sub-frames; until then the ids
    // read next wouldn't all be there.
    ASSERT_TRUE(test::runMainLoopUntil([&] {
        return call(background, "return String(Object.keys(ports).length)") == "3";
    })) << call(background, "return JSON.stringify(ports)");

    auto ports = parseJson(call(background, "return JSON.stringify(ports)"));
    // References into `ports`, so that value has to live as long as they are used.
    const JsonValue& cross = ports["?cross"];
    const JsonValue& same = ports["?same"];
    EXPECT_EQ(ports["top"]["frameId"], JsonValue(std::int64_t{0}));
    ASSERT_TRUE(cross["frameId"].isInteger());
    EXPECT_GT(cross["frameId"].asInteger(), 0);
    EXPECT_NE(cross["frameId"], same["frameId"]);
    EXPECT_EQ(cross["url"].asString(), other.url("/page?cross"));
    std::string otherOrigin = other.url("/");
    otherOrigin.pop_back();
    EXPECT_EQ(cross["origin"].asString(), otherOrigin);
    EXPECT_EQ(cross["documentId"].asString().size(), 32u);
    // Each document has its own id, although both frames belong to the same page and run the same
    // script.
    EXPECT_NE(cross["documentId"], same["documentId"]);
    // The background's answer reached the sub-frame's port.
    const std::string crossFrame = std::to_string(cross["frameId"].asInteger());
    // Reads `answered` in the named sub-frame. The value is set only after the background's
    // message has come back there, so the test repeats this until it is.
    auto answered = [&] {
        return call(background,
                    "return String((await chrome.scripting.executeScript({target: {tabId: 1, "
                    "frameIds: [" +
                        crossFrame + "]}, func: () => globalThis.answered}))[0].result)");
    };
    EXPECT_TRUE(test::runMainLoopUntil([&] { return answered() == "background got hi"; })) << answered();

    // The answer goes through `String`, so a message that was heard but not answered shows as
    // "null", unlike one without a receiver, which gives the error's text.
    auto send = [&](const std::string& message, const std::string& options) {
        return call(background, "try { return String(await chrome.tabs.sendMessage(1, '" + message + "', " +
                                    options + ")); } catch (e) { return 'error: ' + e.message; }");
    };
    const std::string noReceiver = "error: Could not establish connection. Receiving end does not exist.";
    const struct {
        std::string message;
        std::string options;
        std::string answer;
    } cases[] = {
        // Naming no frame, every frame hears it: the one it is for answers.
        {"?cross", "{}", "?cross heard ?cross"},
        {"?same", "undefined", "?same heard ?same"},
        {"top", "{}", "top heard top"},
        // Every frame listened; none answered.
        {"nobody", "{}", "null"},
        {"?cross", "{frameId: 0}", "null"},
        {"?cross", "{frameId: " + crossFrame + "}", "?cross heard ?cross"},
        {"any", "{frameId: " + crossFrame + "}", "?cross heard any"},
        {"any", "{documentId: '" + cross["documentId"].asString() + "'}", "?cross heard any"},
        {"any", "{documentId: '" + cross["documentId"].asString() + "', frameId: 0}", noReceiver},
        {"any", "{frameId: " + crossFrame + "9}", noReceiver},
    };
    // The message and the options together name the case when one fails.
    for (const auto& c : cases)
        EXPECT_EQ(send(c.message, c.options), c.answer) << c.message << " " << c.options;

    // A port to the tab reaches every frame's scripts, or the one frame named: once the first
    // answer came back, the frames that heard the port's message are asked.
    auto connect = [&](const std::string& options, const std::string& tag) {
        // Opens a port to the tab, sends a tag and waits for the first answer. Each frame that
        // heard it has set `pinged` before it answered, and the injected function then asks all
        // frames and keeps the names of those that hold this tag. A new tag for each call keeps
        // the marks of an earlier port from counting. The result begins with whether the first
        // answer ended in " got " and the tag.
        return call(background,
                    R"(
            const port = chrome.tabs.connect(1, )" +
                        options + R"();
            const answered = new Promise((done) => port.onMessage.addListener(done));
            port.postMessage(')" +
                        tag + R"(');
            const first = await answered;
            const seen = await chrome.scripting.executeScript({target: {tabId: 1, allFrames: true},
                func: (tag) => globalThis.pinged === tag ? (location.search || 'top') : '', args: [')" +
                        tag + R"(']});
            return first.endsWith(' got )" +
                        tag + R"(') + ' ' + seen.map((r) => r.result).filter(Boolean).sort().join(' ');)");
    };
    // With no frame named the three names come back sorted, so the order in which frames heard it
    // doesn't matter.
    EXPECT_EQ(connect("{name: 'all'}", "a"), "true ?cross ?same top");

    // A change of the extension's storage reaches the content scripts of every frame.
    ASSERT_EQ(call(background, "await chrome.storage.local.set({k: 'v'}); return 'set';"), "set");
    // Only frames whose listener saw the new value give a name, and the empty ones are filtered
    // out before joining.
    auto stored = [&] {
        return call(background, R"(
            const seen = await chrome.scripting.executeScript({target: {tabId: 1, allFrames: true},
                func: () => globalThis.stored === 'v' ? (location.search || 'top') : ''});
            return seen.map((r) => r.result).filter(Boolean).sort().join(' ');)");
    };
    EXPECT_TRUE(test::runMainLoopUntil([&] { return stored() == "?cross ?same top"; })) << stored();
    EXPECT_EQ(connect("{frameId: " + crossFrame + "}", "b"), "true ?cross");
    // The main frame alone has `pinged` equal to "c". The sub-frames still hold the tag of an
    // earlier port and give nothing.
    EXPECT_EQ(connect("{frameId: 0}", "c"), "true top");
    EXPECT_EQ(connect("{documentId: '" + same["documentId"].asString() + "'}", "d"), "true ?same");
    // A frame that doesn't exist closes the port at once. The reason is read inside the disconnect
    // listener, where `lastError` is set.
    EXPECT_EQ(call(background, R"(
        const port = chrome.tabs.connect(1, {frameId: )" +
                                   crossFrame + R"(7});
        return await new Promise((done) => port.onDisconnect.addListener(() => done(chrome.runtime.lastError.message)));)"),
              "Could not establish connection. Receiving end does not exist.");
}

// An inserted style changes how the page's frames look, but no script of the page finds it: not
// among the document's style sheets, its elements or its adopted sheets. The user's origin
// outweighs the page's important rules; removing the style, or the frame's next document, takes
// it away.
TEST_F(ExtensionRuntimeWebTest, InsertedStylesStayOutOfThePagesSight) {
    test::LoopbackServer other;
    // The rule is marked important, so it gives way only to an important rule of a stronger
    // origin. The same document serves as the page and, from the other server, as its frame.
    const std::string styled =
        "<!DOCTYPE html><title>styled</title><style>body { color: rgb(255, 0, 0) !important }</style>";
    other.server.Get("/inner", [&](const httplib::Request&, httplib::Response& res) {
        res.set_content(styled, "text/html");
    });
    other.start();
    server.server.Get("/styled", [&](const httplib::Request&, httplib::Response& res) {
        res.set_content(styled + "<iframe src=\"" + other.url("/inner") + "\"></iframe>", "text/html");
    });
    auto folder = pageExtension(temp / "ext", R"(, "permissions": ["scripting"],
        "host_permissions": ["http://127.0.0.1/*"])");
    record.permissions = {"scripting"};
    record.hosts = {"http://127.0.0.1/*"};
    auto page = std::make_shared<WebKitPage>();
    test::RecordingPageDelegate delegate;
    test::ShownWebPage shown(*page, delegate);
    showAsTabOne(page);
    WebKitWebView* background = loadedBackground(runtime, record, folder);
    ASSERT_TRUE(titled(background, "ready"));
    page->load(server.url("/styled"));
    ASSERT_TRUE(test::runMainLoopUntil([&] { return page->title() == "styled" && !page->isLoading(); }));
    // Finds the sub-frame by its path, since its id isn't known beforehand.
    std::string inner = call(background, R"(
        return String((await chrome.scripting.executeScript({target: {tabId: 1, allFrames: true},
            func: () => location.pathname})).find((r) => r.result === '/inner').frameId);)");
    ASSERT_NE(inner, "0");

    // What the page's own world of each frame sees: its text colour, background, and every way
    // it could find a style sheet.
    auto seen = [&](const std::string& frame) {
        // Runs in the page's own world, because the question is what a script of the page could
        // see there. Besides the two colours it counts the style sheets, the style and link
        // elements, the adopted sheets and the rules in each sheet.
        return call(background,
                    "return (await chrome.scripting.executeScript({target: {tabId: 1, frameIds: [" + frame +
                        R"(]}, world: 'MAIN', func: () => {
            const style = getComputedStyle(document.body);
            return [style.color, style.backgroundColor, document.styleSheets.length,
                    document.querySelectorAll('style, link').length, document.adoptedStyleSheets.length,
                    Array.from(document.styleSheets).map((s) => s.cssRules.length).join('+')].join(' ');
        }}))[0].result;)");
    };
    // `origin` is either empty or a further member with its leading comma. "done" stands for
    // success, and any other text is the error's.
    auto styles = [&](const std::string& api, const std::string& frame, const std::string& css,
                      const std::string& origin) {
        return call(background, "try { await chrome.scripting." + api + "({target: {tabId: 1, frameIds: [" +
                                    frame + "]}, css: '" + css + "'" + origin +
                                    "}); return 'done'; } catch (e) { return e.message; }");
    };
    // Red text, a transparent background, one sheet, one element, no adopted sheet and one rule:
    // the page's own style and nothing else. Inserted styles may change the first two values but
    // none of the counts.
    const std::string untouched = "rgb(255, 0, 0) rgba(0, 0, 0, 0) 1 1 0 1";
    EXPECT_EQ(seen("0"), untouched);
    EXPECT_EQ(seen(inner), untouched);

    const std::string green = "body { color: rgb(0, 128, 0) !important }";
    const std::string blue = "body { background-color: rgb(0, 0, 255) }";
    ASSERT_EQ(styles("insertCSS", "0", green, ", origin: 'USER'"), "done");
    ASSERT_EQ(styles("insertCSS", inner, blue, ""), "done");
    // The user's important rule beats the page's important one, so the text is green. The counts
    // are the same as before.
    EXPECT_EQ(seen("0"), "rgb(0, 128, 0) rgba(0, 0, 0, 0) 1 1 0 1");
    EXPECT_EQ(seen(inner), "rgb(255, 0, 0) rgb(0, 0, 255) 1 1 0 1");
    // As the author's, the same rule doesn't outweigh the page's important one.
    ASSERT_EQ(styles("insertCSS", inner, green, ""), "done");
    // The rule is in, but the page's own important rule still wins among the author's, so the
    // colour stays red.
    EXPECT_EQ(seen(inner), "rgb(255, 0, 0) rgb(0, 0, 255) 1 1 0 1");
    // A removal names the text and the origin it went in with.
    ASSERT_EQ(styles("removeCSS", "0", green, ""), "done");
    // The style went in with the user's origin, and a removal without it names the author's. The
    // call succeeds, yet nothing is taken away until the origin is given too.
    EXPECT_EQ(seen("0"), "rgb(0, 128, 0) rgba(0, 0, 0, 0) 1 1 0 1");
    ASSERT_EQ(styles("removeCSS", "0", green, ", origin: 'USER'"), "done");
    EXPECT_EQ(seen("0"), untouched);
    ASSERT_EQ(styles("removeCSS", inner, blue, ""), "done");
    // The green rule was inserted here as the author's and is still in; it shows no effect, so
    // removing the blue one brings back the untouched look.
    EXPECT_EQ(seen(inner), untouched);
    EXPECT_EQ(styles("insertCSS", "0", green, ", origin: 'PAGE'"),
              "Wrong arguments for scripting.insertCSS.");

    // The page's next document starts without them.
    ASSERT_EQ(styles("insertCSS", "0", green, ", origin: 'USER'"), "done");
    ASSERT_EQ(styles("insertCSS", inner, blue, ""), "done");
    EXPECT_EQ(seen("0"), "rgb(0, 128, 0) rgba(0, 0, 0, 0) 1 1 0 1");
    // A reload keeps the address and the tab and replaces only the documents, so what disappears
    // did so with them.
    page->reload();
    ASSERT_TRUE(test::runMainLoopUntil([&] { return page->title() == "styled" && !page->isLoading(); }));
    EXPECT_EQ(seen("0"), untouched);
    // The frame's id is looked up again, because the reload made a new frame.
    std::string again = call(background, R"(
        return String((await chrome.scripting.executeScript({target: {tabId: 1, allFrames: true},
            func: () => location.pathname})).find((r) => r.result === '/inner').frameId);)");
    EXPECT_EQ(seen(again), untouched);
}

// Each document a frame shows has an id of its own, which its content scripts' senders carry: a
// message or a script naming it reaches that document, and nothing once the frame shows another.
TEST_F(ExtensionRuntimeWebTest, MessagesAndScriptsReachTheDocumentTheyName) {
    record.permissions = {"scripting"};
    auto page = std::make_shared<WebKitPage>();
    test::RecordingPageDelegate delegate;
    test::ShownWebPage shown(*page, delegate);
    WebKitWebView* background = framedExtensionBackground(page, R"(, "permissions": ["scripting"])");
    ASSERT_TRUE(titled(background, "ready"));
    // The ids both frames' documents reported, as "top inner".
    auto reportedDocuments = [&] {
        // Looks every 10 milliseconds until both frames have reported. It waits inside the page,
        // so one `call` returns the finished pair, which is split at the space.
        return call(background, R"(
            return await new Promise((done) => {
                const look = () => (documents['?inner'] !== undefined && documents.top !== undefined)
                    ? done(documents.top + ' ' + documents['?inner']) : setTimeout(look, 10);
                look();
            });)");
    };
    page->load(server.url("/framed"));
    std::string both = reportedDocuments();
    std::string top = both.substr(0, both.find(' '));
    std::string inner = both.substr(both.find(' ') + 1);
    // The id has a fixed form: 32 digits and capital letters of hexadecimal, without separators.
    EXPECT_EQ(top.size(), 32u) << top;
    EXPECT_EQ(top.find_first_not_of("0123456789ABCDEF"), std::string::npos) << top;
    EXPECT_NE(top, inner);
    // The frame's id is needed too, to name a frame and a document together.
    std::string innerFrame = call(background, "return String(frames['?inner']);");

    auto send = [&](const std::string& options) {
        return call(background, "try { return await chrome.tabs.sendMessage(1, 'x', " + options +
                                    "); } catch (e) { return 'error: ' + e.message; }");
    };
    const std::string noReceiver = "error: Could not establish connection. Receiving end does not exist.";
    EXPECT_EQ(send("{documentId: '" + top + "'}"), "top heard x");
    EXPECT_EQ(send("{documentId: '" + inner + "'}"), "?inner heard x");
    EXPECT_EQ(send("{documentId: '" + inner + "', frameId: " + innerFrame + "}"), "?inner heard x");
    // Both named must hold.
    EXPECT_EQ(send("{documentId: '" + inner + "', frameId: 0}"), noReceiver);
    // A number can't be a document's id. It finds no receiver rather than being ignored, which
    // would have sent the message to every frame.
    EXPECT_EQ(send("{documentId: 7}"), noReceiver);

    // Names documents instead of frames and returns the list of results as JSON, so the document's
    // id, the frame's id and the value are checked together.
    auto execute = [&](const std::string& documents, const std::string& function) {
        return call(background,
                    "try { return JSON.stringify(await chrome.scripting.executeScript({target: {tabId: 1, "
                    "documentIds: " +
                        documents + "}, func: " + function +
                        "})); } catch (e) { return 'error: ' + e.message; }");
    };
    // The results come in the order the ids were named, the inner document first here, and not in
    // the order of the frames.
    EXPECT_EQ(execute("['" + inner + "', '" + top + "']", "() => location.search || 'top'"),
              R"([{"documentId":")" + inner + R"(","frameId":)" + innerFrame + R"(,"result":"?inner"},)" +
                  R"({"documentId":")" + top + R"(","frameId":0,"result":"top"}])");
    // A promise is waited for; the content scripts' world is the one it runs in.
    EXPECT_EQ(execute("['" + top + "']", "async () => typeof chrome.runtime.sendMessage"),
              R"([{"documentId":")" + top + R"(","frameId":0,"result":"function"}])");
    // An error thrown by the function in the page fails the call with that error's text.
    EXPECT_EQ(execute("['" + top + "']", "() => { throw new Error('broken'); }"), "error: broken");

    // The page loads again: its frames show new documents, and the old ids reach nothing.
    call(background, "documents = {}; return 'cleared';");
    // The map was emptied before the load; otherwise the old ids would still be there and the wait
    // below would end with them.
    page->load(server.url("/framed"));
    std::string again = reportedDocuments();
    std::string newTop = again.substr(0, again.find(' '));
    // The address and the frame are the same as before, so the id belongs to the document and not
    // to either of these.
    EXPECT_NE(newTop, top);
    EXPECT_EQ(send("{documentId: '" + top + "'}"), noReceiver);
    EXPECT_EQ(send("{documentId: '" + inner + "'}"), noReceiver);
    // A script that names a document that is gone gets an error with the id and the tab, while a
    // message to it merely finds no receiver.
    EXPECT_EQ(execute("['" + top + "']", "() => 1"),
              "error: No document with id " + top + " in tab with id 1.");
    // The new document answers under its own id, so the refusals above aren't due to the reload
    // having broken the messaging.
    EXPECT_EQ(send("{documentId: '" + newTop + "'}"), "top heard x");
}

// What real extensions call first, answered in their background as the documented browsers do:
// the manifest and messages of their locales, the older names, the namespaces the permissions
// open, `lastError` only inside a callback, and why the background started.
TEST_F(ExtensionRuntimeWebTest, TheRuntimeAnswersWhatExtensionsCallFirst) {
    auto folder = pageExtension(temp / "record" / "runtime",
                                R"(, "default_locale": "en", "description": "__MSG_about__",
        "permissions": ["storage", "alarms", "contextMenus", "privacy", "tts"],
        "commands": {"go": {"description": "__MSG_about__"}}, "options_ui": {"page": "options.html"})");
    // Replaces the manifest that `pageExtension` wrote with one of version 2. It has no
    // "options_ui", which the last case relies on when it asks for the options page.
    write(folder / "manifest.json",
          std::string(R"({"manifest_version": 2, "name": "__MSG_name__", "version": "1",)") +
              R"("background": {"page": "bg.html"}, "default_locale": "en", "description": "__MSG_about__",
        "permissions": ["storage", "alarms", "contextMenus", "privacy", "tts"],
        "commands": {"go": {"description": "__MSG_about__"}}})");
    // Placeholders take the arguments by number. With ['Ann', 'today'], `$WHO$` stands for `$1`
    // and becomes Ann, `$$5` is a plain "$5" and `$2` becomes today: "Hello Ann, $5 off today!".
    // With 'Bo' alone the second is empty and gives "Hello Bo, $5 off !". Names of messages are
    // found whatever their case.
    write(folder / "_locales/en/messages.json", R"({
        "name": {"message": "Test Name"}, "about": {"message": "About it"},
        "greeting": {"message": "Hello $WHO$, $$5 off $2!", "placeholders": {"who": {"content": "$1"}}}})");
    // Either event leaves its mark in `started`. The listeners are added while the script first
    // runs, so the event that tells the start finds them.
    write(folder / "bg.js", R"(
        chrome.runtime.onInstalled.addListener((details) => { globalThis.started = 'installed ' + details.reason; });
        chrome.runtime.onStartup.addListener(() => { globalThis.started = 'startup'; });
        document.title = 'ready';)");
    // Leaves out "privacy" and "tts", which the manifest asks for, and holds three grants.
    record.permissions = {"storage", "alarms", "contextMenus"};
    std::vector<std::pair<std::string, std::string>> reported;
    ExtensionRuntime::BrowserCalls calls;
    // The browser's side of the report: `kind` is such as "error" or "missing", and the text names
    // what it was about. The list hides the fixture's function of the same name within this test.
    calls.report = [&](const Uuid&, const std::string& kind, const std::string& text) {
        reported.emplace_back(kind, text);
    };
    // The browser describes the extension from its record and its manifest.
    Profile kept;
    // A copy of the record, so the permissions have to be set above before this is made.
    kept.extensions = {record};
    calls.namespaces = std::make_shared<ExtensionApiTable>();
    // `management.getSelf` is answered by the browser from this profile and from the folder's
    // manifest, whose name is resolved to "Test Name".
    calls.namespaces->add(
        makeManagementApi({[&] { return &kept; }, [&](const std::function<void(Profile&)>& change) { change(kept); }},
                          {[&](const Uuid&) { return folder; }, {}, {}, {}}));
    runtime.setBrowserCalls(calls);
    WebKitWebView* background = loadedBackground(runtime, record, folder);
    ASSERT_TRUE(titled(background, "ready"));
    EXPECT_TRUE(test::runMainLoopUntil(
        [&] { return call(background, "return String(globalThis.started)") != "undefined"; }));
    // No earlier start of this record is known, so the first load counts as an installation.
    EXPECT_EQ(call(background, "return globalThis.started"), "installed install");

    // `g_getenv` gives null for a variable that isn't set, and a string can't be built from null,
    // so such a variable counts as empty.
    auto variable = [](const char* name) { return std::string(g_getenv(name) ? g_getenv(name) : ""); };
    // Works out the expected language from the same variables that name the user's language, so
    // the test holds under the locale of whoever runs it.
    const std::string uiLanguage =
        userLanguageTags(variable("LANGUAGE"), variable("LC_ALL"), variable("LC_MESSAGES"), variable("LANG"))
            .front();
    // Only with this exact environment is the result known beforehand, and then the function
    // itself is checked as well. The variable LANGUAGE isn't looked at here.
    if (variable("LANG") == "C.UTF-8" && variable("LC_ALL").empty() && variable("LC_MESSAGES").empty()) {
        EXPECT_EQ(uiLanguage, "en-US");
    }
    struct Case {
        const char* body;
        std::string expected;
    };
    const Case cases[] = {
        {"return chrome.runtime.getManifest().name + ' / ' + chrome.runtime.getManifest().description",
         "Test Name / About it"},
        {"const m = chrome.runtime.getManifest(); m.name = 'changed'; return "
         "chrome.runtime.getManifest().name",
         "Test Name"},
        {"return chrome.runtime.id", key},
        {"return browser.runtime.getURL('/a.html')", std::string("webkit-extension://") + key + "/a.html"},
        {"return chrome.i18n.getMessage('greeting', ['Ann', 'today'])", "Hello Ann, $5 off today!"},
        {"return chrome.i18n.getMessage('GREETING', 'Bo')", "Hello Bo, $5 off !"},
        {"return chrome.i18n.getMessage('nothing') === ''", "true"},
        {"return chrome.i18n.getMessage('@@extension_id')", key},
        {"return chrome.i18n.getMessage('@@bidi_dir')", "ltr"},
        {"return JSON.stringify(await chrome.i18n.detectLanguage('hello'))",
         R"({"isReliable":false,"languages":[{"language":"und","percentage":100}]})"},
        {"return (await chrome.i18n.getAcceptLanguages()).length > 0", "true"},
        // The user's language as a tag, also under the C locale the tests run in.
        {"return chrome.i18n.getUILanguage()", uiLanguage},
        {"return navigator.language.toLowerCase() === chrome.i18n.getUILanguage().toLowerCase()", "true"},
        {"return JSON.stringify(await chrome.storage.managed.get(null))", "{}"},
        {"try { await chrome.storage.managed.set({a: 1}); return 'set'; } catch (e) { return e.message; }",
         "This is a read-only store."},
        // lastError is set for the callback only, and cleared after it.
        {"const seen = await new Promise((done) => chrome.storage.managed.set({a: 1}, () => "
         "done(chrome.runtime.lastError.message))); return seen + ' / ' + chrome.runtime.lastError",
         "This is a read-only store. / undefined"},
        {"return chrome.extension.getURL('x') === chrome.runtime.getURL('x') && "
         "chrome.extension.getBackgroundPage() === window && chrome.extension.getViews()[0] === window",
         "true"},
        {"return (await chrome.runtime.getBackgroundPage()) === window", "true"},
        // A page action is the action with its own show and hide.
        {"return Object.getPrototypeOf(chrome.pageAction) === chrome.browserAction && "
         "chrome.pageAction.setBadgeText === chrome.browserAction.setBadgeText && typeof chrome.pageAction.show",
         "function"},
        {"return JSON.stringify(await chrome.commands.getAll())",
         R"([{"name":"go","description":"About it","shortcut":""}])"},
        {"return JSON.stringify(await chrome.privacy.network.networkPredictionEnabled.get({}))",
         R"({"value":false,"levelOfControl":"not_controllable"})"},
        {"const id = chrome.contextMenus.create({id: 'one', title: 't'}); "
         "const twice = await new Promise((done) => chrome.contextMenus.create({id: 'one'}, () => "
         "done(chrome.runtime.lastError.message))); return id + ' / ' + twice",
         "one / Cannot create item with duplicate id one"},
        {"await chrome.alarms.create('soon', {when: Date.now()}); "
         "return await new Promise((done) => chrome.alarms.onAlarm.addListener((alarm) => done(alarm.name)))",
         "soon"},
        {"return (await chrome.management.getSelf()).name", "Test Name"},
        // A namespace mirl can't serve answers with its error instead of being undefined.
        {"try { await chrome.tts.speak('hi'); } catch (e) { return e.message; }",
         "chrome.tts.speak is not available in mirl."},
        // Namespaces without their permission stay away, as feature tests expect.
        {"return [typeof chrome.cookies, typeof chrome.notifications, typeof "
         "chrome.runtime.getBrowserInfo].join()",
         "undefined,undefined,undefined"},
        {"try { await chrome.runtime.openOptionsPage(); return 'opened'; } catch (e) { return e.message; }",
         "Could not create an options page."},
    };
    // The cases run in one page and share its state; the item made by `contextMenus`, for one, is
    // why the second creation with the id 'one' is refused.
    for (const auto& c : cases) EXPECT_EQ(call(background, c.body), c.expected) << c.body;

    // A message nobody hears fails whoever awaits it.
    EXPECT_EQ(call(background,
                   "try { await chrome.runtime.sendMessage('to nobody'); return 'answered'; } "
                   "catch (e) { return e.message; }"),
              "Could not establish connection. Receiving end does not exist.");
    // What it lacks and what it throws are reported for the extensions page; a message sent
    // without a callback to whichever pages listen is no error when none does.
    call(background,
         "chrome.runtime.sendMessage('to nobody'); await chrome.storage.local.get(null); "
         "setTimeout(() => { throw new Error('boom'); }); return 'thrown';");
    // The error is thrown from a timer, after the script that set it had returned, so it reaches
    // the browser as an error nobody caught and its report has to be waited for.
    EXPECT_TRUE(test::runMainLoopUntil([&] {
        return std::any_of(reported.begin(), reported.end(), [](const auto& entry) {
            return entry.first == "error" && entry.second.find("boom") != std::string::npos;
        });
    }));
    // The message to nobody was sent without a callback. That must not turn up among the reports,
    // and by now the later error has arrived, so it would have been seen.
    for (const auto& [kind, text] : reported)
        EXPECT_EQ(text.find("Receiving end"), std::string::npos) << text;
    // The call to `tts.speak` in the cases above led to this report, which names the namespace and
    // not the single function.
    EXPECT_NE(std::find(reported.begin(), reported.end(),
                        std::pair<std::string, std::string>{"missing", "tts"}),
              reported.end());

    // Loaded again, the same version starts rather than installs.
    runtime.unload(record.id);
    background = loadedBackground(runtime, record, folder);
    ASSERT_TRUE(titled(background, "ready"));
    EXPECT_TRUE(test::runMainLoopUntil(
        [&] { return call(background, "return String(globalThis.started)") != "undefined"; }));
    // The record and version are the same as before, and the kept note of the first start makes
    // this one a startup.
    EXPECT_EQ(call(background, "return globalThis.started"), "startup");
}

// An extension's notifications go to the desktop through the browser, which answers for the
// desktop: shown, changed and withdrawn, refused with its reason, and a click or a clearing heard
// by the extension's pages.
TEST_F(ExtensionRuntimeWebTest, NotificationsGoToTheDesktop) {
    auto folder = pageExtension(temp / "record" / "notifying", R"(, "permissions": ["notifications"])");
    // Both events go into one list, so their order can be checked too. `onClosed` also says
    // whether the user closed it.
    write(folder / "bg.js", R"(
        globalThis.heard = [];
        chrome.notifications.onClicked.addListener((id) => heard.push('clicked ' + id));
        chrome.notifications.onClosed.addListener((id, byUser) => heard.push('closed ' + id + ' ' + byUser));
        document.title = 'ready';)");
    record.permissions = {"notifications"};
    std::vector<std::string> desktop;
    std::optional<std::string> refusal;
    ExtensionRuntime::BrowserCalls calls;
    // Stands in for the desktop. A notice is something to show or change, and no notice withdraws
    // the one with that id. Returning a text refuses with that reason; returning nothing means
    // that the desktop took it.
    calls.notify = [&](const Uuid& recordID, const std::string& id,
                       const std::optional<ExtensionNotice>& notice) -> std::optional<std::string> {
        EXPECT_EQ(recordID, record.id);
        // Set later in the test to play a desktop without a notification service; until then every
        // notice is taken.
        if (refusal) return refusal;
        desktop.push_back(notice
                              ? id + ": " + notice->title + " / " + notice->message + " / " + notice->context
                              : id + " withdrawn");
        return std::nullopt;
    };
    runtime.setBrowserCalls(calls);
    WebKitWebView* background = loadedBackground(runtime, record, folder);
    ASSERT_TRUE(titled(background, "ready"));
    // Holds the four members that a new notification needs. The case that leaves three of them out
    // gets the error that lists them.
    const std::string basic = "{type: 'basic', iconUrl: 'i.png', title: 'Hello', message: 'there'}";
    struct Case {
        std::string body;
        std::string expected;
    };
    // They build on each other. By the time of `getAll` there are three: 'one', one with a made-up
    // id that starts with "mirl-", and 'two'. The first `clear` of 'two' finds it, the second
    // doesn't. An update names only what changes and keeps the rest, so 'one' keeps its title.
    const Case cases[] = {
        {"return await chrome.notifications.create('one', " + basic + ")", "one"},
        {"return (await chrome.notifications.create(" + basic + ")).startsWith('mirl-')", "true"},
        {"return await new Promise((done) => chrome.notifications.create('two', " + basic + ", done))",
         "two"},
        {"return String(await chrome.notifications.update('one', {contextMessage: 'more'}))", "true"},
        {"return String(await chrome.notifications.update('nothing', {title: 'x'}))", "false"},
        {"return Object.keys(await chrome.notifications.getAll()).length", "3"},
        {"return String(await chrome.notifications.clear('two'))", "true"},
        {"return String(await chrome.notifications.clear('two'))", "false"},
        {"try { await chrome.notifications.create('bad', {title: 'x'}); return 'made'; } catch (e) { return "
         "e.message; }",
         "Some of the required properties are missing: type, iconUrl, title and message."},
        {"return await chrome.notifications.getPermissionLevel()", "granted"},
    };
    for (const auto& c : cases) EXPECT_EQ(call(background, c.body), c.expected) << c.body;
    // The five are three creations, the one update that found its target and the one withdrawal.
    // The calls that answered false or failed didn't trouble the desktop.
    ASSERT_EQ(desktop.size(), 5u);
    EXPECT_EQ(desktop[0], "one: Hello / there / ");
    EXPECT_EQ(desktop[2], "two: Hello / there / ");
    // The context line was empty when the notification was made, and the update filled it in while
    // the title and the message stayed.
    EXPECT_EQ(desktop[3], "one: Hello / there / more");
    EXPECT_EQ(desktop[4], "two withdrawn");

    // The desktop's click reaches the extension as the browser hands it on.
    runtime.dispatchEvent("notifications.onClicked",
                          [&](const InstalledExtension& loaded) -> std::optional<JsonValue> {
                              // The event is offered to each loaded extension with its record, and
                              // returning nothing leaves that extension out. The list returned is
                              // the listener's arguments.
                              if (loaded.id != record.id) return std::nullopt;
                              return parseJson(R"(["one"])");
                          });
    EXPECT_TRUE(test::runMainLoopUntil([&] {
        // 'two' was closed by the extension's own call, hence "false", and before the click was
        // handed on, which gives the order.
        return call(background, "return heard.join()") == "closed two false,clicked one";
    })) << call(background, "return heard.join()");

    // Without a notification service, the extension hears why.
    refusal = "Notifications can’t be shown: no notification service runs on this desktop.";
    EXPECT_EQ(call(background, "try { await chrome.notifications.create('three', " + basic +
                                   "); return 'shown'; } catch (e) { return e.message; }"),
              *refusal);
    // The refused notification isn't kept, so the extension doesn't believe that it is on show.
    EXPECT_EQ(call(background, "return Object.keys(await chrome.notifications.getAll()).sort().join()")
                  .find("three"),
              std::string::npos);
}

// Alarms keep to the browser's clock and outlive the extension's pages: one that came due while
// the browser was away fires once as the background starts, the rest are still there after a
// restart, and the extension reaches them only with the permission.
TEST_F(ExtensionRuntimeWebTest, AlarmsOutliveARestart) {
    // The folder's parent, "record", is where the alarms are kept, so the file written below is
    // the one that the load reads.
    auto folder = pageExtension(temp / "record" / "alarms", R"(, "permissions": ["alarms"])");
    write(folder / "bg.js", R"(
        globalThis.heard = [];
        chrome.alarms.onAlarm.addListener((alarm) => globalThis.heard.push(alarm.name + ' ' + alarm.scheduledTime));
        document.title = 'ready';)");
    // The times are milliseconds since 1970. 1000 is one second after that start and long past,
    // while 100000000000000 lies thousands of years ahead, so the first is due at the load and the
    // second never comes due in a test.
    write(temp / "record" / "alarms.json",
          R"([{"name":"missed","scheduledTime":1000},{"name":"later","scheduledTime":100000000000000}])");
    record.permissions = {"alarms"};
    WebKitWebView* background = loadedBackground(runtime, record, folder);
    ASSERT_TRUE(titled(background, "ready"));
    // The missed alarm is told with the time it was set for, not with the time at which it was
    // made up for.
    EXPECT_TRUE(
        test::runMainLoopUntil([&] { return call(background, "return heard.join()") == "missed 1000"; }));
    const std::string names = "return (await chrome.alarms.getAll()).map((a) => a.name).join()";
    EXPECT_EQ(call(background, names), "later");

    struct Case {
        const char* body;
        const char* expected;
    };
    // An alarm made without a name gets the empty one, and `get` and `clear` without a name mean
    // that alarm. A creation needs at least one time, and 'when' and 'delayInMinutes' exclude each
    // other. The check for 'hour' allows a minute either way around 3600000 milliseconds.
    const Case cases[] = {
        {"await chrome.alarms.create('hour', {delayInMinutes: 60}); const a = await "
         "chrome.alarms.get('hour'); "
         "return a.name + ' ' + (Math.abs(a.scheduledTime - Date.now() - 3600000) < 60000)",
         "hour true"},
        {"return String(await chrome.alarms.get('nothing'))", "undefined"},
        {"return await new Promise((done) => chrome.alarms.get('later', (a) => done(a.scheduledTime)))",
         "100000000000000"},
        {"await chrome.alarms.create({periodInMinutes: 5}); const a = await chrome.alarms.get(); "
         "return JSON.stringify([a.name, a.periodInMinutes])",
         R"(["",5])"},
        {"return String(await chrome.alarms.clear())", "true"},
        {"return String(await chrome.alarms.clear('nothing'))", "false"},
        {"return await new Promise((done) => chrome.alarms.create('bad', {}, () => "
         "done(chrome.runtime.lastError.message)))",
         "Must set at least one of when, delayInMinutes, or periodInMinutes."},
        {"try { await chrome.alarms.create('both', {when: 1, delayInMinutes: 1}); return 'made'; } "
         "catch (e) { return e.message; }",
         "Cannot set both when and delayInMinutes."},
        // Listening first: the alarm may ring before the page hears that it was made.
        {"const rung = new Promise((done) => chrome.alarms.onAlarm.addListener((a) => a.name === 'now' && "
         "done(a.name))); await chrome.alarms.create('now', {when: Date.now()}); return await rung",
         "now"},
    };
    for (const auto& c : cases) EXPECT_EQ(call(background, c.body), c.expected) << c.body;
    // Of all that the cases made only 'hour' is left beside 'later': the nameless one was cleared,
    // 'now' rang once and went, and the two faulty calls made none.
    EXPECT_EQ(call(background, names), "hour,later");

    // The browser starts again: the alarms are there, and nothing fires twice.
    runtime.unload(record.id);
    background = loadedBackground(runtime, record, folder);
    ASSERT_TRUE(titled(background, "ready"));
    EXPECT_EQ(call(background, names), "hour,later");
    // The background is a new document, so the list starts empty and stays so: 'missed' rang
    // before the restart and isn't rung a second time.
    EXPECT_EQ(call(background, "return heard.join()"), "");
    EXPECT_EQ(call(background, "return String(await chrome.alarms.clearAll())"), "true");
    EXPECT_EQ(call(background, names), "");

    // Without the grant, the browser refuses what the page still offers.
    runtime.unload(record.id);
    // Only the record's grant is taken away. The manifest still declares the permission, so the
    // page has the functions and the browser turns the call down.
    record.permissions = {};
    background = loadedBackground(runtime, record, folder);
    ASSERT_TRUE(titled(background, "ready"));
    EXPECT_EQ(call(background,
                   "try { await chrome.alarms.getAll(); return 'listed'; } catch (e) { return e.message; }"),
              "The extension has no “alarms” permission.");
}

// Messages and ports reach every context of the extension, with the sender's tab, frame and
// address, in both directions; the options page opens in a tab as one of the extension's pages.
TEST_F(ExtensionRuntimeWebTest, MessagesAndPortsReachEveryContextWithTheirSender) {
    auto folder = pageExtension(temp / "record" / "runtime",
                                R"(, "options_ui": {"page": "options.html", "open_in_tab": true},
        "content_scripts": [{"matches": ["<all_urls>"], "js": ["cs.js"]}])");
    // Notes who each message and port came from: the tab's number for a content script, or else
    // the page's file name. An end of a port is noted as "gone" and its name.
    write(folder / "bg.js", R"(
        globalThis.heard = [];
        chrome.runtime.onMessage.addListener((message, sender, reply) => {
            heard.push(message + ' from ' + (sender.tab ? 'tab ' + sender.tab.id : sender.url.split('/').pop()) +
                       ' frame ' + sender.frameId);
            reply('background got ' + message);
        });
        chrome.runtime.onConnect.addListener((port) => {
            heard.push('port ' + port.name + ' from ' + (port.sender.tab ? 'tab ' + port.sender.tab.id : 'page'));
            port.onMessage.addListener((message) => port.postMessage('echo ' + message));
            port.onDisconnect.addListener(() => heard.push('gone ' + port.name));
        });
        document.title = 'ready';)");
    // The listener for incoming ports goes in before the script opens its own. When the title
    // shows the background's echo, the tab can thus take a port as well.
    write(folder / "cs.js", R"(
        chrome.runtime.onConnect.addListener((port) => {
            port.onMessage.addListener((message) => port.postMessage('content got ' + message));
        });
        const port = chrome.runtime.connect({name: 'cs'});
        port.onMessage.addListener((message) => { document.title = message; });
        port.postMessage('hi');)");
    write(folder / "popup.html", "<!DOCTYPE html><title>popup</title><script src=\"popup.js\"></script>");
    write(folder / "popup.js", R"(
        chrome.runtime.onMessage.addListener((message, sender, reply) => { reply('popup got ' + message); });
        document.title = 'popup ready';)");
    write(folder / "options.html",
          "<!DOCTYPE html><title>options</title><script src=\"options.js\"></script>");
    write(folder / "options.js",
          "chrome.runtime.sendMessage('from options').then((r) => { document.title = r; });");
    record.hosts = {"http://127.0.0.1/*"};

    WebKitPage page;
    test::RecordingPageDelegate delegate;
    test::ShownWebPage shown(page, delegate);
    // The page lives on the test's stack, while the callbacks have to return a shared pointer. The
    // empty deleter lets that pointer go around without ever deleting the page.
    auto tab = std::shared_ptr<WebKitPage>(&page, [](WebKitPage*) {});
    ExtensionRuntime::BrowserCalls calls;
    // Plays the browser's side: a tab asked for is loaded into the one page there is, and the
    // answer describes it as tab 7.
    calls.answer = [&](const Uuid&, const std::string& api, const JsonValue& args) {
        if (api == "tabs.create") page.load(args[0]["url"].asString());
        return JsonValue::object({{"id", std::int64_t{7}}, {"url", page.address()}});
    };
    calls.page = [&](std::int64_t number, std::optional<std::string>& url) -> std::shared_ptr<WebPage> {
        if (number != 7) return nullptr;
        url = page.address();
        return tab;
    };
    // Lists the open tabs with their numbers, in which the runtime finds the number of the tab
    // that a content script's port or message came from.
    calls.pages = [&] { return std::vector<std::pair<std::int64_t, std::shared_ptr<WebPage>>>{{7, tab}}; };
    runtime.setBrowserCalls(calls);
    WebKitWebView* background = loadedBackground(runtime, record, folder);
    ASSERT_TRUE(titled(background, "ready"));

    // A content script's port to the background, and the background's answer back.
    page.load(server.url("/page"));
    EXPECT_TRUE(test::runMainLoopUntil([&] { return page.title() == "echo hi"; })) << page.title();
    // The background's port to the tab's content script, and back.
    EXPECT_EQ(call(background, R"(
        const port = chrome.tabs.connect(7, {name: 'to tab'});
        const answer = new Promise((done) => port.onMessage.addListener(done));
        port.postMessage('ping');
        return await answer;)"),
              "content got ping");
    // A port nobody takes closes with the documented error.
    EXPECT_EQ(call(background, R"(
        const port = chrome.runtime.connect({name: 'lonely'});
        return await new Promise((done) => port.onDisconnect.addListener(() => done(chrome.runtime.lastError.message)));)"),
              "Could not establish connection. Receiving end does not exist.");

    // The pop-up and the background hear each other.
    std::string base = std::string("webkit-extension://") + key + "/";
    // With the pop-up open there are two contexts. A message isn't delivered to the page that sent
    // it, so "news" from the background is answered by the pop-up and "hello" from the pop-up by
    // the background.
    auto popup = runtime.makePageView(record.id, base + "popup.html");
    ASSERT_TRUE(titled(popup.get(), "popup ready"));
    EXPECT_EQ(call(background, "return await chrome.runtime.sendMessage('news')"), "popup got news");
    EXPECT_EQ(call(popup.get(), "return await chrome.runtime.sendMessage('hello')"), "background got hello");
    EXPECT_EQ(call(popup.get(), R"(
        const port = chrome.runtime.connect({name: 'popup'});
        const answer = new Promise((done) => port.onMessage.addListener(done));
        port.postMessage('x');
        const echoed = await answer;
        port.disconnect();
        return echoed;)"),
              "echo x");
    // The pop-up closes its own port, and the other end hears that a little later, hence the wait.
    // `heard` is searched for it, as its position isn't fixed.
    EXPECT_TRUE(test::runMainLoopUntil(
        [&] { return call(background, "return heard.includes('gone popup')") == "true"; }));
    // The first entry has a tab, as its port came from a content script; the second names the page
    // instead, as a pop-up belongs to no tab.
    EXPECT_EQ(call(background, "return heard.slice(0, 2).join(' | ')"),
              "port cs from tab 7 | hello from popup.html frame 0");

    // The options page opens in the tab, with the extension's API. (The pop-up closes first: it
    // would hear the options page's message too, and might answer first.)
    popup = {};
    EXPECT_EQ(call(background, "await chrome.runtime.openOptionsPage(); return 'asked';"), "asked");
    // The options page sent its message as it loaded and shows the answer as its title, which
    // proves that the tab's page has the API.
    EXPECT_TRUE(test::runMainLoopUntil([&] { return page.title() == "background got from options"; }))
        << page.title();
    // An extension's page shown in a tab is told by the tab's number, just like a content script
    // there.
    EXPECT_EQ(call(background, "return heard[heard.length - 1]"), "from options from tab 7 frame 0");
}

// Every page of an extension runs under the extension's policy, whichever view shows it and
// whatever kind of document it is: the background, a pop-up and the options page in an ordinary
// tab refuse an inline script, as do an XHTML and an SVG document in the tab, and a worker of the
// options page can't evaluate text.
TEST_F(ExtensionRuntimeWebTest, EveryExtensionPageRefusesInlineScript) {
    auto folder =
        pageExtension(temp / "ext", R"(, "options_ui": {"page": "options.html", "open_in_tab": true})");
    // Each page runs an inline script that would report, then a file of its own that reports it ran.
    auto inlineThenFile = [](const std::string& name) {
        // `name` followed by "-inline" is the report that must never come. The text is used in
        // HTML, XHTML and SVG alike, so it holds no character that XML would need escaped.
        return "fetch(REPORT + '" + name + "-inline=ran', {mode: 'no-cors'});";
    };
    // Each document loads "config.js" for the address, then has the inline script, then a file of
    // its own. The file's report marks the moment by which the inline one would have been sent.
    for (std::string name : {"bg", "popup", "options"})
        write(folder / (name + ".html"), "<!DOCTYPE html><script src=\"config.js\"></script><script>" +
                                             inlineThenFile(name) + "</script><script src=\"" + name +
                                             "-page.js\"></script>");
    write(folder / "page.xhtml",
          "<?xml version=\"1.0\"?><html xmlns=\"http://www.w3.org/1999/xhtml\"><head>"
          "<script src=\"config.js\"></script><script>" +
              inlineThenFile("xhtml") + "</script><script src=\"xhtml-page.js\"></script></head></html>");
    // SVG's script element takes its file from `href`, not from `src`.
    write(folder / "picture.svg",
          "<svg xmlns=\"http://www.w3.org/2000/svg\"><script href=\"config.js\"/><script>" +
              inlineThenFile("svg") + "</script><script href=\"svg-page.js\"/></svg>");
    for (std::string name : {"bg", "popup", "options", "xhtml", "svg"})
        write(folder / (name + "-page.js"), "fetch(REPORT + '" + name + "-file=ran', {mode: 'no-cors'});");
    // The text ends in "report?", so each script only adds the name and the value of what it
    // reports.
    write(folder / "config.js", "var REPORT = '" + server.url("/report?") + "';");
    write(folder / "worker.js",
          "let evaluated = 'no'; try { evaluated = eval('\"yes\"'); } catch (e) {}\n"
          "postMessage(evaluated);");

    WebKitPage page;
    test::RecordingPageDelegate delegate;
    test::ShownWebPage shown(page, delegate);
    auto tab = std::shared_ptr<WebKitPage>(&page, [](WebKitPage*) {});
    ExtensionRuntime::BrowserCalls calls;
    calls.answer = [&](const Uuid&, const std::string& api, const JsonValue& args) {
        if (api == "tabs.create") page.load(args[0]["url"].asString());
        return JsonValue::object({{"id", std::int64_t{7}}, {"url", page.address()}});
    };
    calls.page = [&](std::int64_t number, std::optional<std::string>& url) -> std::shared_ptr<WebPage> {
        if (number != 7) return nullptr;
        url = page.address();
        return tab;
    };
    runtime.setBrowserCalls(calls);
    WebKitWebView* background = loadedBackground(runtime, record, folder);
    ASSERT_TRUE(background);
    std::string base = std::string("webkit-extension://") + key + "/";
    auto popup = runtime.makePageView(record.id, base + "popup.html", true);
    ASSERT_TRUE(popup);
    // No text returned means that the page was opened; the browser side is the "tabs.create"
    // answer above, which loads it into the tab.
    EXPECT_EQ(runtime.openOptionsPage(record.id), std::nullopt);
    ASSERT_TRUE(reported("options-file"));
    // Run in the options page, so the relative address finds the extension's worker file. The
    // worker sends back "no" when `eval` threw in it.
    EXPECT_EQ(call(page.view(), R"(
        const worker = new Worker('worker.js');
        return await new Promise((done) => { worker.onmessage = (event) => done(event.data); });)"),
              "no");
    page.load(base + "page.xhtml");
    // Each document of the tab has to report before the next replaces it, or its scripts might not
    // have had their turn.
    ASSERT_TRUE(reported("xhtml-file"));
    page.load(base + "picture.svg");

    for (const char* name : {"bg", "popup", "options", "xhtml", "svg"}) {
        // The inline script would have run before the file.
        ASSERT_TRUE(reported(std::string(name) + "-file")) << name;
        // By now each file's own report is in, so the absence of the inline one is a refusal and
        // not a matter of time.
        EXPECT_FALSE(report(std::string(name) + "-inline")) << name;
    }
}

namespace {

// A page of the fixture's server with three images of `images`, named in its title after the
// load's number once each has loaded ("+") or failed ("-"); the image server counts what
// reaches it.
class RequestRulesWebTest : public ExtensionRuntimeWebTest {
protected:
    // Puts in the images' routes and the page that shows them, and calls the base last, which
    // starts the page's server.
    void SetUp() override {
        for (const char* name : {"static", "dynamic", "kept"}) {
            std::string path = std::string("/") + name + ".svg";
            // Makes the entry now, as adding one to a map while other threads use it would be a
            // race. After this the handlers only raise the atomic counts.
            arrived[path];
            images.server.Get(path, [this, path](const httplib::Request&, httplib::Response& res) {
                ++arrived[path];
                res.set_content("<svg xmlns='http://www.w3.org/2000/svg' width='1' height='1'/>",
                                "image/svg+xml");
            });
        }
        images.start();
        server.server.Get("/images", [this](const httplib::Request& request, httplib::Response& res) {
            // The load's number goes into the title and also into each image's address. Every load
            // so has addresses of its own, and an image kept from an earlier load can't stand in
            // for a request.
            std::string n = request.get_param_value("n");
            std::string body =
                "<!DOCTYPE html><title>waiting</title><script>var seen = [];"
                "function done(name, ok) { seen.push(name + (ok ? '+' : '-'));"
                " if (seen.length == 3) document.title = '" +
                n + ": ' + seen.sort().join(' '); }</script>";
            // Both handlers report, so the title is complete after three calls, whether an image
            // came or was stopped. The names are sorted, which gives "dynamic+ kept+ static-" in
            // whatever order they finish.
            for (const char* name : {"static", "dynamic", "kept"})
                body += std::string("<img src='") + images.url(std::string("/") + name + ".svg?n=" + n) +
                        "' onload='done(\"" + name + "\", true)' onerror='done(\"" + name + "\", false)'>";
            res.set_content(body, "text/html");
        });
        // The fixture's server starts with the page above.
        ExtensionRuntimeWebTest::SetUp();
    }

    // What the page's images did, in a fresh load.
    std::string loadImages(WebKitPage& page) {
        // The prefix, such as "2: ", is how the wait knows this load's title from the one before,
        // whose images may have done exactly the same.
        std::string n = std::to_string(++loads) + ": ";
        page.load(server.url("/images?n=" + std::to_string(loads)));
        EXPECT_TRUE(test::runMainLoopUntil([&] { return page.title().starts_with(n); })) << page.title();
        // Cuts the prefix off. The smaller of the two lengths is taken because `substr` throws
        // when it starts past the end, as it would with a shorter title after a wait that failed.
        return page.title().substr(std::min(n.size(), page.title().size()));
    }

    test::LoopbackServer images;
    // Made whole before the servers start, so their threads only count.
    std::map<std::string, std::atomic<int>> arrived;
    // Raised before each load, so the first page has the number 1.
    int loads = 0;
};

}  // namespace

// The manifest's ruleset blocks from the start; a dynamic rule blocks once its call resolved,
// again after the extension was loaded anew, and lets the request through once removed. A rule
// the engine can't apply is reported; the browser refuses the calls without the permission.
TEST_F(RequestRulesWebTest, StaticAndDynamicRulesBlockTheRequestsTheyName) {
    auto folder = pageExtension(temp / "ext", R"(, "permissions": ["declarativeNetRequest"],
        "declarative_net_request": {"rule_resources": [
            {"id": "base", "enabled": true, "path": "rules/base.json"}]})");
    // The rule lies in a file that the manifest names. It gives no resource types and blocks the
    // address as such.
    write(folder / "rules" / "base.json",
          R"([{"id": 1, "action": {"type": "block"}, "condition": {"urlFilter": "/static.svg"}}])");
    record.permissions = {"declarativeNetRequest"};
    std::vector<std::string> lines;
    ExtensionRuntime::BrowserCalls calls;
    // Keeps each report as "kind: text", so one comparison covers both.
    calls.report = [&](const Uuid&, const std::string& kind, const std::string& text) {
        lines.push_back(kind + ": " + text);
    };
    runtime.setBrowserCalls(calls);
    WebKitWebView* background = loadedBackground(runtime, record, folder);
    ASSERT_TRUE(titled(background, "ready"));
    // An update that changes nothing settles once the engine has the rules.
    const char* settled = "await chrome.declarativeNetRequest.updateSessionRules({}); return 'settled';";
    // Loading the page before this would race with the compiling of the rules, and the static
    // image might still get through.
    ASSERT_EQ(call(background, settled), "settled");

    WebKitPage page;
    test::RecordingPageDelegate delegate;
    test::ShownWebPage shown(page, delegate);
    EXPECT_EQ(loadImages(page), "dynamic+ kept+ static-");
    // The failed image could also have been refused by its server; the count of 0 shows that the
    // request never left.
    EXPECT_EQ(arrived["/static.svg"].load(), 0);

    // The same id as the static rule's: ids count within their ruleset.
    EXPECT_EQ(call(background, R"(
        await chrome.declarativeNetRequest.updateDynamicRules({addRules: [
            {id: 1, action: {type: 'block'}, condition: {urlFilter: '/dynamic.svg', resourceTypes: ['image']}},
            {id: 2, action: {type: 'block'}, condition: {urlFilter: '/kept.svg', excludedRequestDomains: ['a.example']}}]});
        return JSON.stringify((await chrome.declarativeNetRequest.getDynamicRules()).map((rule) => rule.id));)"),
              "[1,2]");
    // Taken after the first load, which did fetch the image. The later checks compare with this
    // number and not with 0.
    int dynamicBefore = arrived["/dynamic.svg"].load();
    // The rule for "kept.svg" has a condition that the engine can't apply, so it is kept and
    // listed but blocks nothing, and the image still loads.
    EXPECT_EQ(loadImages(page), "dynamic- kept+ static-");
    EXPECT_EQ(arrived["/dynamic.svg"].load(), dynamicBefore);
    ASSERT_FALSE(lines.empty());
    EXPECT_TRUE(lines.back().starts_with("rule: dynamic rule 2 is not applied: ")) << lines.back();

    // Loaded anew, as at the next start: the dynamic rule is still there.
    ASSERT_FALSE(runtime.unload(record.id));
    // The static rule comes back from the manifest's file and the dynamic one from what was kept,
    // without the extension asking for it again.
    background = loadedBackground(runtime, record, folder);
    ASSERT_TRUE(titled(background, "ready"));
    ASSERT_EQ(call(background, settled), "settled");
    EXPECT_EQ(loadImages(page), "dynamic- kept+ static-");
    EXPECT_EQ(arrived["/dynamic.svg"].load(), dynamicBefore);

    EXPECT_EQ(call(background, R"(
        await chrome.declarativeNetRequest.updateDynamicRules({removeRuleIds: [1, 2]});
        return JSON.stringify(await chrome.declarativeNetRequest.getDynamicRules());)"),
              "[]");
    // Taking away the dynamic rules leaves the static one with the same id 1 at work, which is
    // what counting ids within a ruleset means.
    EXPECT_EQ(loadImages(page), "dynamic+ kept+ static-");
    EXPECT_GT(arrived["/dynamic.svg"].load(), dynamicBefore);

    // Without the grant the browser answers no call, and the extension's rules act no more.
    ASSERT_FALSE(runtime.unload(record.id));
    // The folder and its ruleset stay as they are; only the grant goes. The static image therefore
    // loads now, for the first time in this test.
    record.permissions = {};
    background = loadedBackground(runtime, record, folder);
    ASSERT_TRUE(titled(background, "ready"));
    EXPECT_EQ(call(background,
                   "try { await chrome.declarativeNetRequest.getEnabledRulesets(); return 'answered'; }"
                   " catch (e) { return e.message; }"),
              "The extension has no “declarativeNetRequest” permission.");
    int staticBefore = arrived["/static.svg"].load();
    EXPECT_EQ(loadImages(page), "dynamic+ kept+ static+");
    EXPECT_GT(arrived["/static.svg"].load(), staticBefore);
}

// The rules that acted on a tab's requests are told with their rulesets and the tab: a blocked
// image (which never left) and an allow over a lower block; a rule that matched nothing is not.
// Each match is also heard as it happens. Without the feedback permission the call is refused.
TEST_F(RequestRulesWebTest, MatchedRulesNameWhatActedInTheTab) {
    // Two permissions: the first lets the rules act, the second lets the extension read which of
    // them did.
    auto folder = pageExtension(temp / "ext", R"(, "permissions": ["declarativeNetRequest", "declarativeNetRequestFeedback"],
        "declarative_net_request": {"rule_resources": [
            {"id": "base", "enabled": true, "path": "rules/base.json"}]})");
    // Rule 2 names an image that no page asks for, so it must not appear among the matches. Rule 3
    // blocks "kept.svg" and will lose against the allow that the session adds.
    write(folder / "rules" / "base.json",
          R"([{"id": 1, "action": {"type": "block"}, "condition": {"urlFilter": "||127.0.0.1^*/static.svg"}},
              {"id": 2, "action": {"type": "block"}, "condition": {"urlFilter": "/nowhere.svg", "requestDomains": ["127.0.0.1"]}},
              {"id": 3, "action": {"type": "block"}, "condition": {"urlFilter": "/kept.svg"}}])");
    record.permissions = {"declarativeNetRequest", "declarativeNetRequestFeedback"};
    auto page = std::make_shared<WebKitPage>();
    test::RecordingPageDelegate delegate;
    test::ShownWebPage shown(*page, delegate);
    ExtensionRuntime::BrowserCalls calls;
    // A tab's number comes from this list; the tab is held weakly so that it can go with the
    // test's body.
    calls.pages = [held = std::weak_ptr<WebKitPage>(page)] {
        std::vector<std::pair<std::int64_t, std::shared_ptr<WebPage>>> pages;
        if (auto page = held.lock()) pages.emplace_back(7, page);
        return pages;
    };
    runtime.setBrowserCalls(calls);
    WebKitWebView* background = loadedBackground(runtime, record, folder);
    ASSERT_TRUE(titled(background, "ready"));
    // The time is taken before any request so that the matches can be placed after it. The
    // session's rule 3 allows with priority 2 and beats the static rule 3, which gives none. The
    // listener is in before the page loads, and the call settles once the engine has the rules.
    ASSERT_EQ(call(background, R"(
        globalThis.before = Date.now();
        globalThis.debug = [];
        chrome.declarativeNetRequest.onRuleMatchedDebug.addListener(({request, rule}) => debug.push(
            [rule.ruleId, rule.rulesetId, request.tabId, request.type, new URL(request.url).pathname].join(' ')));
        await chrome.declarativeNetRequest.updateSessionRules({addRules: [
            {id: 3, priority: 2, action: {type: 'allow'}, condition: {urlFilter: '/kept.svg', resourceTypes: ['image']}}]});
        return 'settled';)"),
              "settled");

    // "kept+" although a static rule blocks it: the higher allow won, and the list below names the
    // allow and not the block.
    EXPECT_EQ(loadImages(*page), "dynamic+ kept+ static-");
    EXPECT_EQ(arrived["/static.svg"].load(), 0);
    // The mark %s is replaced by the filter, which may be empty. Each match becomes its rule, its
    // ruleset, its tab and whether its time lies between the start of the test and now. Sorting
    // makes the order of the images irrelevant.
    const char* matched = R"(
        const {rulesMatchedInfo} = await chrome.declarativeNetRequest.getMatchedRules(%s);
        return rulesMatchedInfo.map((info) => [info.rule.ruleId, info.rule.rulesetId, info.tabId,
            info.timeStamp >= before && info.timeStamp <= Date.now()].join(' ')).sort().join(', ');)";
    auto matchedWith = [&](const std::string& filter) {
        std::string body = matched;
        body.replace(body.find("%s"), 2, filter);
        return call(background, body);
    };
    // The matches are told after the requests, so the list is asked for repeatedly. "_session" is
    // the ruleset of rules added at run time for the session.
    ASSERT_TRUE(test::runMainLoopUntil([&] { return matchedWith("") == "1 base 7 true, 3 _session 7 true"; }, 30))
        << matchedWith("");
    EXPECT_EQ(matchedWith("{tabId: 7}"), "1 base 7 true, 3 _session 7 true");
    // Loaded from its folder, the extension hears each match as it happens.
    EXPECT_EQ(call(background, "return debug.sort().join(', ');"),
              "1 base 7 image /static.svg, 3 _session 7 image /kept.svg");
    // A tab that had no requests and a time that lies ahead both give an empty list rather than an
    // error.
    EXPECT_EQ(matchedWith("{tabId: 8}"), "");
    EXPECT_EQ(matchedWith("{minTimeStamp: Date.now() + 1000}"), "");

    // The same extension without the feedback permission may not read what matched.
    ASSERT_FALSE(runtime.unload(record.id));
    // Taken from the manifest as well as from the record, so the extension neither declares nor
    // holds the feedback permission. Its rules may still act, and only the reading of matches is
    // refused.
    write(folder / "manifest.json", R"({"manifest_version": 3, "name": "t", "version": "1",
        "background": {"page": "bg.html"}, "permissions": ["declarativeNetRequest"]})");
    record.permissions = {"declarativeNetRequest"};
    background = loadedBackground(runtime, record, folder);
    ASSERT_TRUE(titled(background, "ready"));
    EXPECT_EQ(call(background,
                   "try { await chrome.declarativeNetRequest.getMatchedRules(); return 'answered'; }"
                   " catch (e) { return e.message; }"),
              "The extension must have the declarativeNetRequestFeedback permission or have activeTab "
              "granted for the specified tab ID in order to call this function.");
}

namespace {

// The images' server also keeps the test header each request of an image carried.
class WebRequestWebTest : public RequestRulesWebTest {
protected:
    void SetUp() override {
        // The target of the redirect that the extension makes. It isn't among the images the page
        // names, so a request here came from that redirect.
        images.server.Get("/header.svg", [this](const httplib::Request& request, httplib::Response& res) {
            std::lock_guard lock(mutex);
            // A request without the header gives an empty text, which the comparison with "added"
            // would show.
            headers.push_back(request.get_header_value("X-Mirl-Test"));
            res.set_content("<svg xmlns='http://www.w3.org/2000/svg' width='1' height='1'/>",
                            "image/svg+xml");
        });
        // Called after the route was added, as it starts the servers.
        RequestRulesWebTest::SetUp();
    }

    // An extension of MV2 whose background cancels the static image, sends the dynamic one to the
    // kept one, adds a header to what it sends and keeps what it heard in `heard`.
    WebKitWebView* listeningBackground(const std::vector<std::string>& hosts) {
        // Writes and loads the listening extension for the given hosts. The test calls it twice,
        // with an unload between, since both use one record and one key.
        fs::path folder = temp / "listening";
        write(folder / "manifest.json", R"({"manifest_version": 2, "name": "t", "version": "1",
            "background": {"page": "bg.html"}, "permissions": ["webRequest", "webRequestBlocking", "<all_urls>"]})");
        write(folder / "bg.html", "<!DOCTYPE html><script src=\"bg.js\"></script>");
        // The first listener decides by what it returns: cancelling "static.svg", or sending
        // "dynamic.svg" to "header.svg" with "&redirected" added to the query. It returns nothing
        // for the rest, which lets them go on. The header listener hands back the whole list with
        // one more, since its answer replaces the headers. The others only listen. The title is
        // set once `handlerBehaviorChanged` has resolved, so that requests after "ready" meet the
        // listeners.
        write(folder / "bg.js", R"(
            globalThis.heard = [];
            const path = (url) => { const u = new URL(url); return u.pathname + u.search; };
            const images = {urls: ['<all_urls>'], types: ['image']};
            chrome.webRequest.onBeforeRequest.addListener((d) => {
                heard.push('before ' + d.type + ' ' + path(d.url) + ' ' + (d.tabId >= -1) + ' ' + d.method);
                if (d.url.includes('/static.svg')) return {cancel: true};
                if (d.url.includes('/dynamic.svg'))
                    return {redirectUrl: d.url.replace('/dynamic.svg', '/header.svg') + '&redirected'};
            }, images, ['blocking']);
            chrome.webRequest.onBeforeSendHeaders.addListener((d) => {
                heard.push('headers ' + path(d.url) + ' ' + d.requestHeaders.some((h) => h.name === 'Accept'));
                return {requestHeaders: d.requestHeaders.concat([{name: 'X-Mirl-Test', value: 'added'}])};
            }, {urls: ['*://127.0.0.1/header.svg*']}, ['blocking', 'requestHeaders']);
            chrome.webRequest.onSendHeaders.addListener((d) => heard.push('sent ' + path(d.url)),
                {urls: ['*://127.0.0.1/header.svg*']});
            chrome.webRequest.onCompleted.addListener((d) => heard.push('completed ' + path(d.url) + ' ' + d.statusCode),
                images);
            chrome.webRequest.onErrorOccurred.addListener((d) => heard.push('error ' + path(d.url) + ' ' + d.error),
                images);
            // Nothing of the page's address: its filter names images alone.
            chrome.webRequest.onBeforeRequest.addListener((d) => heard.push('page ' + d.type + ' ' + path(d.url)),
                {urls: ['<all_urls>'], types: ['main_frame']});
            chrome.webRequest.handlerBehaviorChanged().then(() => { document.title = 'ready'; });
        )");
        record.permissions = {"webRequest", "webRequestBlocking"};
        // The manifest asks for every address, and these hosts are what was granted. The second
        // use passes a site that the test doesn't visit.
        record.hosts = hosts;
        WebKitWebView* background = loadedBackground(runtime, record, folder);
        EXPECT_TRUE(titled(background, "ready"));
        return background;
    }

    // The test header of each request for "header.svg", written by the server's thread and guarded
    // by the fixture's mutex.
    std::vector<std::string> headers;
};

}  // namespace

// A listener that decides cancels an image before it leaves, sends another elsewhere and adds a
// header the server sees; the others hear of each request in order. Without the website's grant
// the extension hears nothing and decides nothing.
TEST_F(WebRequestWebTest, ListenersBlockRedirectAndChangeRequestsTheyMayReach) {
    WebKitWebView* background = listeningBackground({"http://127.0.0.1/*"});
    WebKitPage page;
    test::RecordingPageDelegate delegate;
    test::ShownWebPage shown(page, delegate);
    // The page's web process gets its socket as it starts: a first page lets it.
    page.load(server.url("/page"));
    // Waits for this first page to finish, so the images are asked for by a web process that is
    // already connected.
    ASSERT_TRUE(test::runMainLoopUntil([&] { return page.title() == "website"; }));

    // The dynamic image came back as the header image, so it loaded.
    EXPECT_EQ(loadImages(page), "dynamic+ kept+ static-");
    // Both counts are 0: one request was cancelled and the other sent elsewhere before it left.
    // Only "kept.svg" reached its own address.
    EXPECT_EQ(arrived["/static.svg"].load(), 0);
    EXPECT_EQ(arrived["/dynamic.svg"].load(), 0);
    EXPECT_EQ(arrived["/kept.svg"].load(), 1);
    {
        // The server's thread may still hold the lock for the last request, so the list is read
        // under it.
        std::lock_guard lock(mutex);
        EXPECT_EQ(headers, std::vector<std::string>{"added"});
    }
    // The events of each image in order (the images' own order is the engine's).
    ASSERT_TRUE(test::runMainLoopUntil(
        [&] {
            return call(background,
                        "return String(heard.filter((l) => /^(completed|error)/.test(l)).length);") == "3";
        },
        20))
        << call(background, "return heard.join(' | ');");
    // Picks the entries that hold a part of the address, in the order they were heard.
    // "/static.svg" thus gives the story of one image without those of the others.
    auto heardOf = [&](const std::string& part) {
        return call(background, "return heard.filter((l) => l.includes('" + part + "')).join(' | ');");
    };
    // A cancelled request has a beginning and an error but no headers and no completion.
    EXPECT_EQ(heardOf("/static.svg"),
              "before image /static.svg?n=1 true GET | error /static.svg?n=1 net::ERR_BLOCKED_BY_CLIENT");
    EXPECT_EQ(heardOf("/kept.svg"), "before image /kept.svg?n=1 true GET | completed /kept.svg?n=1 200");
    // The redirect's target goes through every step from the start, with the added query in each.
    // `true` after "headers" says that the request's Accept header was shown to the listener.
    EXPECT_EQ(heardOf("header.svg"),
              "before image /header.svg?n=1&redirected true GET | headers /header.svg?n=1&redirected true | "
              "sent /header.svg?n=1&redirected | completed /header.svg?n=1&redirected 200");
    // The last of the page's entries, since the first page loaded before it was heard too.
    EXPECT_EQ(call(background, "return heard.filter((l) => l.startsWith('page')).at(-1);"),
              "page main_frame /images?n=1");

    // The same extension without the grant of the images' server: nothing is heard or decided.
    ASSERT_FALSE(runtime.unload(record.id));
    background = listeningBackground({"http://nowhere.example/*"});
    // The earlier extension is gone and the new one has no grant here, so each image comes from
    // its own address. Their counts rise from 0 to 1.
    EXPECT_EQ(loadImages(page), "dynamic+ kept+ static+");
    EXPECT_EQ(arrived["/static.svg"].load(), 1);
    EXPECT_EQ(arrived["/dynamic.svg"].load(), 1);
    EXPECT_EQ(call(background, "return heard.join(' | ');"), "");
}

// A tab's main-frame loads reach the background as webNavigation events, in order and with the
// tab and frame, each listener hearing only what its filter names; a failed load ends with its
// error. getFrame and getAllFrames describe the top frame.
TEST_F(ExtensionRuntimeWebTest, NavigationEventsFollowTheTabsLoads) {
    auto folder = pageExtension(temp / "ext", R"(, "permissions": ["webNavigation"],
        "host_permissions": ["http://127.0.0.1/*"])");
    // Each event becomes one line of its name, the tab, the frame, the parent frame and the path,
    // with the error at the end if there is one; `trim` removes the space an absent error leaves.
    // The second listener has a filter with two entries, of which one is enough.
    write(folder / "bg.js", R"(
        globalThis.heard = [];
        for (const name of ['onBeforeNavigate', 'onCommitted', 'onDOMContentLoaded', 'onCompleted', 'onErrorOccurred'])
            chrome.webNavigation[name].addListener((d) => heard.push(
                [name, d.tabId, d.frameId, d.parentFrameId, new URL(d.url).pathname + new URL(d.url).search,
                 d.error || ''].join(' ').trim()));
        globalThis.filtered = [];
        chrome.webNavigation.onCompleted.addListener((d) => filtered.push(new URL(d.url).search),
            {url: [{queryContains: 'second'}, {hostEquals: 'nowhere.example'}]});
        document.title = 'ready';
    )");
    record.permissions = {"webNavigation"};
    record.hosts = {"http://127.0.0.1/*"};
    WebKitPage page;
    test::RecordingPageDelegate delegate;
    test::ShownWebPage shown(page, delegate);
    auto tab = std::shared_ptr<WebKitPage>(&page, [](WebKitPage*) {});
    ExtensionRuntime::BrowserCalls calls;
    calls.answer = [](const Uuid&, const std::string&, const JsonValue&) { return JsonValue(); };
    calls.pages = [&] { return std::vector<std::pair<std::int64_t, std::shared_ptr<WebPage>>>{{7, tab}}; };
    calls.page = [&](std::int64_t number, std::optional<std::string>& url) -> std::shared_ptr<WebPage> {
        if (number != 7) return nullptr;
        url = page.address();
        return tab;
    };
    runtime.setBrowserCalls(calls);
    WebKitWebView* background = loadedBackground(runtime, record, folder);
    ASSERT_TRUE(titled(background, "ready"));

    // Waits until exactly `count` events are there, returns them joined and empties the list. The
    // next load so starts with none, and one event too many would keep the count from matching.
    auto heardAll = [&](std::size_t count) {
        EXPECT_TRUE(test::runMainLoopUntil([&] {
            return call(background, "return String(heard.length)") == std::to_string(count);
        })) << call(background, "return heard.join(' | ')");
        return call(background, "const all = heard.join(' | '); heard = []; return all;");
    };
    page.load(server.url("/page?first"));
    // A main frame has the id 0 and the parent -1, as no frame is above it.
    EXPECT_EQ(heardAll(4),
              "onBeforeNavigate 7 0 -1 /page?first | onCommitted 7 0 -1 /page?first | "
              "onDOMContentLoaded 7 0 -1 /page?first | onCompleted 7 0 -1 /page?first");
    page.load(server.url("/page?second"));
    EXPECT_EQ(heardAll(4),
              "onBeforeNavigate 7 0 -1 /page?second | onCommitted 7 0 -1 /page?second | "
              "onDOMContentLoaded 7 0 -1 /page?second | onCompleted 7 0 -1 /page?second");
    // Two pages completed, and the filtered listener was called for the one whose query holds
    // "second".
    EXPECT_EQ(call(background, "return filtered.join(' ')"), "?second");
    // An unknown frame in a known tab gives null, which joins as an empty text and leaves two
    // spaces in a row. An unknown tab is an error instead.
    EXPECT_EQ(call(background, R"(
        const frame = await chrome.webNavigation.getFrame({tabId: 7, frameId: 0});
        const all = await chrome.webNavigation.getAllFrames({tabId: 7});
        const other = await chrome.webNavigation.getFrame({tabId: 7, frameId: 3});
        let missing = '';
        try { await chrome.webNavigation.getFrame({tabId: 9, frameId: 0}); } catch (e) { missing = e.message; }
        return [new URL(frame.url).search, frame.parentFrameId, all.length, all[0].frameId, other, missing].join(' ');)"),
              "?second -1 1 0  No tab with id: 9.");

    // A port of the loopback address that was free a moment ago, where nothing listens.
    int closed = socket(AF_INET, SOCK_STREAM, 0);
    // Port 0 has the system choose a free port. The call after the bind reads which one it was,
    // and closing the socket leaves an address where a connection is refused at once.
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    ASSERT_EQ(bind(closed, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ASSERT_EQ(getsockname(closed, reinterpret_cast<sockaddr*>(&address), &length), 0);
    close(closed);
    // The port is stored in network byte order, so `ntohs` turns it round before it goes into the
    // address.
    page.load("http://127.0.0.1:" + std::to_string(ntohs(address.sin_port)) + "/page?refused");
    // A refused load never gets as far as a commit: it has a beginning and an error, and nothing
    // in between.
    EXPECT_EQ(heardAll(2),
              "onBeforeNavigate 7 0 -1 /page?refused | onErrorOccurred 7 0 -1 /page?refused "
              "net::ERR_CONNECTION_REFUSED");
}

// A tab's other frames reach the background too: each frame's new document is told, read and
// loaded with the frame's id and its parent's, before the frame's content scripts call; getAllFrames
// lists every frame by the ids their content scripts' messages carry, and getFrame finds one by its
// id or its document's.
TEST_F(ExtensionRuntimeWebTest, SubFramesNavigationsAndFramesReachTheExtension) {
    // On another port and so of another origin, while the grant for the host covers it.
    test::LoopbackServer other;
    other.server.Get("/page", [](const httplib::Request&, httplib::Response& res) {
        res.set_content("<!DOCTYPE html><title>website</title>", "text/html");
    });
    other.start();
    // The page holds a frame of its own origin, which holds one of another.
    server.server.Get("/outer", [](const httplib::Request&, httplib::Response& res) {
        res.set_content("<!DOCTYPE html><title>outer</title><iframe src=\"/middle\"></iframe>", "text/html");
    });
    // The middle frame is both a child and a parent, which the checks need: the innermost frame's
    // parent is this frame's id and not 0.
    server.server.Get("/middle", [&](const httplib::Request&, httplib::Response& res) {
        res.set_content(
            "<!DOCTYPE html><title>middle</title><iframe src=\"" + other.url("/page?cross") + "\"></iframe>",
            "text/html");
    });
    auto folder = pageExtension(temp / "ext", R"(, "permissions": ["webNavigation"],
        "host_permissions": ["http://127.0.0.1/*"],
        "content_scripts": [{"matches": ["<all_urls>"], "js": ["cs.js"], "all_frames": true}])");
    // Events and messages go into one list, so that the order between them can be read. `senders`
    // keeps the ids that each frame's content script was known by.
    write(folder / "bg.js", R"(
        globalThis.heard = [];
        globalThis.senders = {};
        const where = (url) => new URL(url).pathname + new URL(url).search;
        for (const name of ['onBeforeNavigate', 'onCommitted', 'onDOMContentLoaded', 'onCompleted'])
            chrome.webNavigation[name].addListener((d) => heard.push(
                [where(d.url), name, d.frameId, d.parentFrameId, d.frameType].join(' ')));
        chrome.runtime.onMessage.addListener((message, sender) => {
            heard.push(message.here + ' message ' + sender.frameId);
            senders[message.here] = {frameId: sender.frameId, documentId: sender.documentId};
        });
        document.title = 'ready';
    )");
    // Sends the frame's address as its name; the background finds the frame's events under the
    // same text.
    write(folder / "cs.js", "chrome.runtime.sendMessage({here: location.pathname + location.search});");
    record.permissions = {"webNavigation"};
    record.hosts = {"http://127.0.0.1/*"};
    auto page = std::make_shared<WebKitPage>();
    test::RecordingPageDelegate delegate;
    test::ShownWebPage shown(*page, delegate);
    ExtensionRuntime::BrowserCalls calls;
    calls.answer = [](const Uuid&, const std::string&, const JsonValue&) { return JsonValue(); };
    calls.pages = [held = std::weak_ptr<WebKitPage>(page)] {
        std::vector<std::pair<std::int64_t, std::shared_ptr<WebPage>>> pages;
        if (auto page = held.lock()) pages.emplace_back(7, page);
        return pages;
    };
    calls.page = [held = std::weak_ptr<WebKitPage>(page)](
                     std::int64_t number, std::optional<std::string>& url) -> std::shared_ptr<WebPage> {
        auto page = held.lock();
        if (!page || number != 7) return nullptr;
        url = page->address();
        return page;
    };
    runtime.setBrowserCalls(calls);
    WebKitWebView* background = loadedBackground(runtime, record, folder);
    ASSERT_TRUE(titled(background, "ready"));

    page->load(server.url("/outer"));
    // Waits until both sub-frames have completed under the ids their content scripts' messages
    // carried, each with the right parent, and all three frames have sent a message. Before the
    // messages are in, the ids to compare with aren't known, hence the empty object as a fallback.
    ASSERT_TRUE(test::runMainLoopUntil([&] {
        return call(background,
                    "return String(['/middle', '/page?cross'].every((where) => "
                    "heard.includes(where + ' onCompleted ' + (senders[where] || {}).frameId + ' ' + "
                    "(where === '/middle' ? 0 : senders['/middle'].frameId) + ' sub_frame')) && "
                    "Object.keys(senders).length === 3)") == "true";
    })) << call(background, "return heard.join(' | ')");
    auto senders = parseJson(call(background, "return JSON.stringify(senders)"));
    // Taken as text, since the expected lines below are put together from strings.
    std::string middle = std::to_string(senders["/middle"]["frameId"].asInteger());
    std::string cross = std::to_string(senders["/page?cross"]["frameId"].asInteger());
    EXPECT_EQ(senders["/outer"]["frameId"], JsonValue(std::int64_t{0}));
    EXPECT_NE(middle, "0");
    EXPECT_NE(middle, cross);
    // Each frame's events in order; its content script calls once its document was told.
    auto eventsOf = [&](const std::string& where) {
        return call(background, "return heard.filter((l) => l.startsWith('" + where + " on')).join(' | ')");
    };
    // Compares two positions in the list: the frame's message has to stand after its
    // "onCommitted". A background can thus rely on knowing the frame by the time its script calls.
    auto toldBeforeCalled = [&](const std::string& where) {
        return call(background, "return String(heard.indexOf('" + where + " message ' + senders['" + where +
                                    "'].frameId) > heard.findIndex((l) => l.startsWith('" + where +
                                    " onCommitted')))");
    };
    // Goes through both sub-frames with the parent expected for each. The ids in the events must
    // be those from the content scripts' messages, as both are taken from the same variables.
    for (const auto& [where, frame, parent] : {std::tuple{std::string("/middle"), middle, std::string("0")},
                                               std::tuple{std::string("/page?cross"), cross, middle}}) {
        std::string ids = " " + frame + " " + parent + " sub_frame";
        EXPECT_EQ(eventsOf(where), where + " onBeforeNavigate" + ids + " | " + where + " onCommitted" + ids +
                                       " | " + where + " onDOMContentLoaded" + ids + " | " + where +
                                       " onCompleted" + ids);
        EXPECT_EQ(toldBeforeCalled(where), "true") << call(background, "return heard.join(' | ')");
    }

    // The list runs from the outermost frame inwards. Each `documentId` is compared with the one
    // the content script's message carried, and the main frame has a type of its own.
    EXPECT_EQ(call(background, R"(
        const where = (url) => new URL(url).pathname + new URL(url).search;
        const all = await chrome.webNavigation.getAllFrames({tabId: 7});
        return all.map((f) => [where(f.url), f.frameId, f.parentFrameId, f.frameType,
                               f.documentId === senders[where(f.url)].documentId].join(' ')).join(' | ');)"),
              "/outer 0 -1 outermost_frame true | /middle " + middle + " 0 sub_frame true | /page?cross " +
                  cross + " " + middle + " sub_frame true");
    // Besides the frame's own document the answer names the parent's, which must be the id that
    // the middle frame's message carried.
    EXPECT_EQ(call(background, "const f = await chrome.webNavigation.getFrame({tabId: 7, frameId: " + cross +
                                   "}); return [new URL(f.url).search, f.parentFrameId, f.documentId === "
                                   "senders['/page?cross'].documentId, f.parentDocumentId === "
                                   "senders['/middle'].documentId].join(' ');"),
              "?cross " + middle + " true true");
    EXPECT_EQ(
        call(background,
             "const f = await chrome.webNavigation.getFrame({tabId: 7, documentId: "
             "senders['/middle'].documentId}); return new URL(f.url).pathname + ' ' + f.parentFrameId;"),
        "/middle 0");
    // An id with a digit added belongs to no frame, and the answer is null rather than an error.
    EXPECT_EQ(call(background,
                   "return String(await chrome.webNavigation.getFrame({tabId: 7, frameId: " + cross + "7}))"),
              "null");
}

// A sub-frame's load is told as it starts, before its server answered, with the frame it is for;
// a sub-frame whose server refuses the connection, or closes it without an answer, ends with
// onErrorOccurred for that frame. The webRequest events of each frame's document name that frame.
TEST_F(ExtensionRuntimeWebTest, SubFrameLoadsAreToldAsTheyStartAndWhenTheyFail) {
    // Holds back two of the server's answers until the test has seen what it needs to see while
    // they wait. Copies of the shared future let several handlers wait for the one promise.
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    // Lets the handlers go in any case: if an assertion leaves the test early, the destructor
    // releases them, and the server can stop without a thread waiting forever. Setting a promise
    // twice throws, so `done` keeps the destructor from doing it after an explicit call.
    struct Release {
        std::promise<void>& promise;
        bool done = false;
        void now() {
            if (!done) promise.set_value();
            done = true;
        }
        ~Release() { now(); }
    } letGo{release};
    // A server that reads each request and closes the connection without an answer.
    test::LoopbackListener closing(
        [](int socket) {
            // Reads to the empty line that ends a request's headers, so the connection is closed
            // after a whole request and not in the middle of one. It also ends when the other side
            // closes or after 64 KiB.
            std::string request;
            char buffer[1024];
            while (request.find("\r\n\r\n") == std::string::npos && request.size() < 65536) {
                ssize_t got = recv(socket, buffer, sizeof buffer, 0);
                if (got <= 0) break;
                request.append(buffer, static_cast<std::size_t>(got));
            }
            close(socket);
        },
        "closing server");
    // A port of the loopback address that was free a moment ago, where nothing listens.
    int unused = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    ASSERT_EQ(bind(unused, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ASSERT_EQ(getsockname(unused, reinterpret_cast<sockaddr*>(&address), &length), 0);
    close(unused);
    // Nothing listens here, so the connection itself is refused. The next address does take the
    // connection and closes it without a word, which has to end in a different error.
    const std::string refused = "http://127.0.0.1:" + std::to_string(ntohs(address.sin_port)) + "/refused";
    const std::string closed = "http://127.0.0.1:" + std::to_string(closing.port()) + "/closed";
    // Two frames share the address "/twin", so a request for it doesn't tell which of them it is
    // for, and one frame has an address of its own. The fragment "#part" isn't sent to the server
    // and must not keep the frame from being matched.
    server.server.Get("/holder", [](const httplib::Request&, httplib::Response& res) {
        res.set_content("<!DOCTYPE html><title>holder</title><iframe src=\"/twin\"></iframe>"
                        "<iframe src=\"/twin\"></iframe><iframe src=\"/held#part\"></iframe>",
                        "text/html");
    });
    // Captures the future by value, so each handler has a copy of its own to wait on. `wait`
    // returns at once when the promise was already kept.
    server.server.Get("/twin", [released](const httplib::Request&, httplib::Response& res) {
        released.wait();
        res.set_content("<!DOCTYPE html><title>twin</title>", "text/html");
    });
    server.server.Get("/held", [released](const httplib::Request&, httplib::Response& res) {
        released.wait();
        res.set_content("<!DOCTYPE html><title>held</title>", "text/html");
    });
    server.server.Get("/hopping", [](const httplib::Request&, httplib::Response& res) {
        res.set_content("<!DOCTYPE html><title>hopping</title><iframe src=\"/hop\"></iframe>", "text/html");
    });
    // Answers with a redirect, so the frame starts at one address and shows the document of
    // another.
    server.server.Get("/hop",
                      [](const httplib::Request&, httplib::Response& res) { res.set_redirect("/landed"); });
    server.server.Get("/landed", [](const httplib::Request&, httplib::Response& res) {
        res.set_content("<!DOCTYPE html><title>landed</title>", "text/html");
    });
    server.server.Get("/failing", [&](const httplib::Request&, httplib::Response& res) {
        res.set_content("<!DOCTYPE html><title>failing</title><iframe src=\"" + refused +
                            "\"></iframe><iframe src=\"" + closed +
                            "\"></iframe><iframe src=\"/hop-refused\"></iframe>",
                        "text/html");
    });
    // Sends the frame on to the port where nothing listens, under another path than "/refused", so
    // the two failures can be told apart.
    server.server.Get("/hop-refused", [&](const httplib::Request&, httplib::Response& res) {
        res.set_redirect(refused.substr(0, refused.rfind('/')) + "/elsewhere");
    });
    auto folder = pageExtension(temp / "ext", R"(, "permissions": ["webNavigation", "webRequest"],
        "host_permissions": ["http://127.0.0.1/*"])");
    // Main-frame events are left out, so the list holds the sub-frames' only. The requests are
    // kept separately, filtered to frames' documents, and later compared with the navigation
    // events by frame id.
    write(folder / "bg.js", R"(
        globalThis.heard = [];
        for (const name of ['onBeforeNavigate', 'onCommitted', 'onErrorOccurred'])
            chrome.webNavigation[name].addListener((d) => {
                if (d.frameId !== 0) heard.push({name, path: new URL(d.url).pathname, frameId: d.frameId,
                                                 parentFrameId: d.parentFrameId, error: d.error || ''});
            });
        // The requests of the frames' documents name the same frames.
        globalThis.requests = [];
        const frames = {urls: ['<all_urls>'], types: ['sub_frame']};
        for (const name of ['onBeforeRequest', 'onCompleted', 'onErrorOccurred'])
            chrome.webRequest[name].addListener((d) => requests.push({name, path: new URL(d.url).pathname,
                frameId: d.frameId, parentFrameId: d.parentFrameId, error: d.error || ''}), frames);
        chrome.webRequest.handlerBehaviorChanged().then(() => { document.title = 'ready'; });
    )");
    record.permissions = {"webNavigation", "webRequest"};
    record.hosts = {"http://127.0.0.1/*"};
    auto page = std::make_shared<WebKitPage>();
    test::RecordingPageDelegate delegate;
    test::ShownWebPage shown(*page, delegate);
    ExtensionRuntime::BrowserCalls calls;
    calls.answer = [](const Uuid&, const std::string&, const JsonValue&) { return JsonValue(); };
    calls.pages = [held = std::weak_ptr<WebKitPage>(page)] {
        std::vector<std::pair<std::int64_t, std::shared_ptr<WebPage>>> pages;
        if (auto page = held.lock()) pages.emplace_back(1, page);
        return pages;
    };
    runtime.setBrowserCalls(calls);
    WebKitWebView* background = loadedBackground(runtime, record, folder);
    ASSERT_TRUE(titled(background, "ready"));
    // Gives the events of one path in order, each with whether its frame is a sub-frame, its
    // parent and its error. The id itself varies from run to run and isn't shown.
    auto heardOf = [&](const std::string& path) {
        return call(background,
                    "return heard.filter((h) => h.path === '" + path +
                        "').map((h) => [h.name, h.frameId > 0, h.parentFrameId, h.error].join(' ')"
                        ".trim()).join(' | ');");
    };
    // A set of the ids of one path's events has a single member only if all of them named one
    // frame.
    auto sameFrame = [&](const std::string& path) {
        return call(background, "const ids = heard.filter((h) => h.path === '" + path +
                                    "').map((h) => h.frameId); return String(new Set(ids).size === 1);");
    };

    page->load(server.url("/holder"));
    // The frame's start is heard while its server still holds the answer.
    ASSERT_TRUE(test::runMainLoopUntil([&] { return heardOf("/held") == "onBeforeNavigate true 0"; }))
        << heardOf("/held");
    // Two frame elements name the same address: which frame a request is for is in doubt, and
    // each frame's start is told with its document. (Their requests left before the held one's.)
    EXPECT_EQ(heardOf("/twin"), "");
    // Done only after the start was seen, so the start can't have been told by the answer's
    // arrival.
    letGo.now();
    ASSERT_TRUE(test::runMainLoopUntil([&] {
        return heardOf("/held") == "onBeforeNavigate true 0 | onCommitted true 0";
    })) << heardOf("/held");
    EXPECT_EQ(sameFrame("/held"), "true");
    // Groups the events by their frame, since the two frames with one address can take their steps
    // in any mixture. Each group must hold a start and a commit.
    auto twins = [&] {
        return call(background, R"(
            const byFrame = {};
            for (const h of heard.filter((h) => h.path === '/twin'))
                byFrame[h.frameId] = (byFrame[h.frameId] || []).concat([h.name + ' ' + h.parentFrameId]);
            return Object.values(byFrame).map((names) => names.join(' | ')).join(' / ');)");
    };
    EXPECT_TRUE(test::runMainLoopUntil([&] {
        return twins() == "onBeforeNavigate 0 | onCommitted 0 / onBeforeNavigate 0 | onCommitted 0";
    })) << twins();

    page->load(server.url("/failing"));
    // Three failures that may come in any order; the test goes on when each of them has been told.
    ASSERT_TRUE(test::runMainLoopUntil([&] {
        return heardOf("/refused").find("onErrorOccurred") != std::string::npos &&
               heardOf("/closed").find("onErrorOccurred") != std::string::npos &&
               heardOf("/hop-refused").find("onErrorOccurred") != std::string::npos;
    })) << heardOf("/refused")
        << " / " << heardOf("/closed") << " / " << heardOf("/hop-refused");
    // Redirected to where nothing listens: the start's address tells the failure too.
    EXPECT_EQ(heardOf("/hop-refused"),
              "onBeforeNavigate true 0 | onErrorOccurred true 0 net::ERR_CONNECTION_REFUSED");
    // Here the connection was refused at the frame's own address, and the result is the same pair
    // of events as for the redirected one.
    EXPECT_EQ(heardOf("/refused"),
              "onBeforeNavigate true 0 | onErrorOccurred true 0 net::ERR_CONNECTION_REFUSED");
    // The server took the request and closed, which is told as an empty answer and not as a
    // refused connection.
    EXPECT_EQ(heardOf("/closed"), "onBeforeNavigate true 0 | onErrorOccurred true 0 net::ERR_EMPTY_RESPONSE");
    EXPECT_EQ(sameFrame("/refused"), "true");
    EXPECT_EQ(sameFrame("/closed"), "true");

    // Each frame's document request names the frame its navigation events did, and the main frame
    // as the one it is in.
    auto requestsOf = [&](const std::string& path) {
        // Takes the frame's id from the first navigation event of the path and says for each
        // request whether it named the same frame.
        return call(background, "const frame = heard.find((h) => h.path === '" + path +
                                    "').frameId;"
                                    "return requests.filter((r) => r.path === '" +
                                    path +
                                    "').map((r) => [r.name, r.frameId === frame, r.parentFrameId, r.error]"
                                    ".join(' ').trim()).join(' | ');");
    };
    // Requests and navigation are told separately, so the ends of both requests are waited for
    // before they are compared.
    ASSERT_TRUE(test::runMainLoopUntil([&] {
        return requestsOf("/refused").find("onErrorOccurred") != std::string::npos &&
               requestsOf("/held").find("onCompleted") != std::string::npos;
    })) << requestsOf("/refused")
        << " / " << requestsOf("/held");
    EXPECT_EQ(requestsOf("/held"), "onBeforeRequest true 0 | onCompleted true 0");
    EXPECT_EQ(requestsOf("/refused"),
              "onBeforeRequest true 0 | onErrorOccurred true 0 net::ERR_CONNECTION_REFUSED");

    // A redirected frame's load starts once, at the address asked for, and the request that
    // follows the redirect names the frame too.
    page->load(server.url("/hopping"));
    // For "/landed" only a commit is expected: the start was told once, under the address that was
    // first asked for.
    ASSERT_TRUE(test::runMainLoopUntil([&] { return heardOf("/landed") == "onCommitted true 0"; }))
        << heardOf("/hop") << " / " << heardOf("/landed");
    EXPECT_EQ(heardOf("/hop"), "onBeforeNavigate true 0");
    // Exactly two events lie between the two addresses, the start and the commit, and they name
    // one frame.
    EXPECT_EQ(call(background,
                   "const ids = heard.filter((h) => h.path === '/hop' || h.path === '/landed')"
                   ".map((h) => h.frameId); return String(ids.length === 2 && ids[0] === ids[1]);"),
              "true");
    ASSERT_TRUE(test::runMainLoopUntil([&] {
        return requestsOf("/landed").find("onCompleted") != std::string::npos;
    })) << requestsOf("/landed");
    // The request after the redirect has another address than the frame's start, so its frame is
    // compared with that of "/hop".
    EXPECT_EQ(call(background,
                   "const frame = heard.find((h) => h.path === '/hop').frameId; return requests.filter("
                   "(r) => r.path === '/landed').map((r) => [r.name, r.frameId === frame].join(' '))"
                   ".join(' | ');"),
              "onBeforeRequest true | onCompleted true");
}

// The cookies calls reach the jar the tabs use, within the extension's website grants: a cookie
// set by the page is listed, one the extension sets reaches the page, and a removed one goes.
TEST_F(ExtensionRuntimeWebTest, CookiesCallsReachTheTabsJarWithinTheGrants) {
    // The cookie below is set before the extension is loaded, so listing it shows that the call
    // reads the jar and doesn't just repeat changes it heard.
    auto folder = pageExtension(temp / "ext", R"(, "permissions": ["cookies"],
        "host_permissions": ["http://127.0.0.1/*"])");
    record.permissions = {"cookies"};
    record.hosts = {"http://127.0.0.1/*"};
    WebKitPage page;
    test::RecordingPageDelegate delegate;
    test::ShownWebPage shown(page, delegate);
    page.load(server.url("/page"));
    ASSERT_TRUE(test::runMainLoopUntil([&] { return page.title() == "website"; }));
    // Reading `document.cookie` back in the same script shows that the page's cookie was taken
    // before the extension is asked about it.
    EXPECT_EQ(call(page.view(), "document.cookie = 'site=1; path=/'; return document.cookie;"), "site=1");
    WebKitWebView* background = loadedBackground(runtime, record, folder);
    ASSERT_TRUE(titled(background, "ready"));

    const std::string site = server.url("/");
    EXPECT_EQ(call(background,
                   "const all = await chrome.cookies.getAll({name: 'site'});"
                   "return all.map((c) => [c.name, c.value, c.domain, c.hostOnly, c.session].join(' '))"
                   ".join(' | ');"),
              "site 1 127.0.0.1 true true");
    // The expiry is given in seconds, so an hour ahead is the present milliseconds divided by 1000
    // plus 3600. With it the cookie is no session cookie. The path wasn't given and becomes "/".
    EXPECT_EQ(call(background, "const c = await chrome.cookies.set({url: '" + site +
                                   "', name: 'made', value: 'v', expirationDate: Date.now() / 1000 + 3600});"
                                   "return [c.name, c.value, c.path, c.session, c.storeId].join(' ');"),
              "made v / false 0");
    // The page sees the extension's cookie beside its own, so both work on one jar. Sorting takes
    // care of the order.
    EXPECT_EQ(call(page.view(), "return document.cookie.split('; ').sort().join(' ');"), "made=v site=1");
    EXPECT_EQ(
        call(background, "return (await chrome.cookies.get({url: '" + site + "', name: 'made'})).value;"),
        "v");
    // Sites the grants don't cover are out of reach.
    EXPECT_EQ(
        call(background,
             "try { await chrome.cookies.get({url: 'http://a.example/', name: 'made'}); return 'read'; }"
             " catch (e) { return e.message; }"),
        "No host permissions for cookies at url: \"http://a.example/\".");
    // Reading the cookie right after the removal gives null, which shows that the call doesn't
    // settle before the cookie is gone.
    EXPECT_EQ(call(background, "const r = await chrome.cookies.remove({url: '" + site +
                                   "', name: 'made'}); return r.name + ' ' +"
                                   " String(await chrome.cookies.get({url: '" +
                                   site + "', name: 'made'}));"),
              "made null");
    // Only the named cookie went; the page's own is still there.
    EXPECT_EQ(call(page.view(), "return document.cookie;"), "site=1");
    EXPECT_EQ(
        call(background, "const stores = await chrome.cookies.getAllCookieStores(); return stores[0].id;"),
        "0");
}

// The extension hears the jar's cookies of a site it may reach come and go: from a page's
// response, from its script (a new value replaces the old one) and from its own call.
TEST_F(ExtensionRuntimeWebTest, CookiesOnChangedTellsWhatCameAndWent) {
    // Its two addresses set a cookie by a response header and take it away again by one with an
    // age of 0.
    test::LoopbackServer site;
    site.server.Get("/set", [](const httplib::Request&, httplib::Response& res) {
        res.set_header("Set-Cookie", "heard=1; Path=/");
        res.set_content("<!DOCTYPE html><title>set</title>", "text/html");
    });
    site.server.Get("/unset", [](const httplib::Request&, httplib::Response& res) {
        res.set_header("Set-Cookie", "heard=; Path=/; Max-Age=0");
        res.set_content("<!DOCTYPE html><title>unset</title>", "text/html");
    });
    site.start();
    auto folder = pageExtension(temp / "ext", R"(, "permissions": ["cookies"],
        "host_permissions": ["http://127.0.0.1/*"])");
    // Only the two names of this test are kept, so another cookie in the same jar can't disturb
    // the list. The four parts are whether it went, why, its name and its value.
    write(folder / "bg.js", R"(
        globalThis.changes = [];
        chrome.cookies.onChanged.addListener((change) => {
            if (change.cookie.name === 'heard' || change.cookie.name === 'script')
                changes.push([change.removed, change.cause, change.cookie.name, change.cookie.value].join(' '));
        });
        document.title = 'ready';)");
    record.permissions = {"cookies"};
    record.hosts = {"http://127.0.0.1/*"};
    WebKitWebView* background = loadedBackground(runtime, record, folder);
    ASSERT_TRUE(titled(background, "ready"));
    auto heard = [&] { return call(background, "return changes.join(' | ');"); };
    // Compares the whole history each time, so an event too many or in the wrong order fails the
    // step where it happened. `expected` grows along with it.
    auto hears = [&](const std::string& expected) {
        return test::runMainLoopUntil([&] { return heard() == expected; });
    };

    WebKitPage page;
    test::RecordingPageDelegate delegate;
    test::ShownWebPage shown(page, delegate);
    page.load(site.url("/set"));
    ASSERT_TRUE(test::runMainLoopUntil([&] { return page.title() == "set"; }));
    // "false" says that the cookie came and "explicit" that it was set as such; the page's
    // response brought it.
    std::string expected = "false explicit heard 1";
    ASSERT_TRUE(hears(expected)) << heard();

    call(page.view(), "document.cookie = 'script=2; path=/'; return '';");
    // A new cookie from the page's script is told in the same way as one from a response.
    expected += " | false explicit script 2";
    ASSERT_TRUE(hears(expected)) << heard();
    call(page.view(), "document.cookie = 'script=3; path=/'; return '';");
    // A new value for a name that exists is two events: the old cookie goes with the cause
    // "overwrite", then the new one comes.
    expected += " | true overwrite script 2 | false explicit script 3";
    ASSERT_TRUE(hears(expected)) << heard();

    page.load(site.url("/unset"));
    ASSERT_TRUE(test::runMainLoopUntil([&] { return page.title() == "unset"; }));
    // The removal is told with the value that the cookie had, not with the empty one in the
    // response's header.
    expected += " | true explicit heard 1";
    ASSERT_TRUE(hears(expected)) << heard();

    call(background, "await chrome.cookies.remove({url: '" + site.url("/") + "', name: 'script'}); return '';");
    expected += " | true explicit script 3";
    ASSERT_TRUE(hears(expected)) << heard();

    // The user's clearing deletes through the profile's store, as the browser's windows do.
    call(page.view(), "document.cookie = 'script=4; path=/'; return '';");
    expected += " | false explicit script 4";
    ASSERT_TRUE(hears(expected)) << heard();
    // `retain` adds a reference of its own, as the default session belongs to WebKit and the
    // getter doesn't hand it over.
    WebKitDataStore store(GObjectRef<WebKitNetworkSession>::retain(webkit_network_session_get_default()));
    bool deleted = false;
    // The cookie to delete is described by its domain, path, name and value, all as it was set in
    // the step before. The callback tells when the store is done, and the extension's event is
    // waited for after that.
    store.deleteCookie({"127.0.0.1", "/", "script", "4", false, false, std::nullopt}, [&] { deleted = true; });
    ASSERT_TRUE(test::runMainLoopUntil([&] { return deleted; }));
    expected += " | true explicit script 4";
    EXPECT_TRUE(hears(expected)) << heard();
}

// An extension's page reads the profile's history and deletes from it, hearing what went; the
// calls reach the history through the browser, which keeps it.
TEST_F(ExtensionRuntimeWebTest, HistoryCallsReachTheProfilesVisits) {
    auto folder = pageExtension(temp / "ext", R"(, "permissions": ["history"])");
    // Collects the addresses of each removal, so the test can see that both visits of one address
    // are told as one.
    write(folder / "bg.js", R"(
        globalThis.removed = [];
        chrome.history.onVisitRemoved.addListener((details) => removed.push(details.urls.join(',')));
        document.title = 'ready';)");
    record.permissions = {"history"};
    const Date now = Date::fromSystemTime(std::chrono::system_clock::now());
    const std::string page = server.url("/page");
    // Stands for the browser's profile. The history calls read and change it through the two
    // lambdas given to the API below.
    Profile profile;
    for (auto [address, title, ago] :
         {std::tuple{page, "website", 60.0}, std::tuple{std::string("https://a.example/"), "Alpha", 120.0},
          std::tuple{page, "website", 600.0}}) {
        Visit visit;
        visit.address = address;
        visit.title = title;
        visit.date = now.addingSeconds(-ago);
        profile.history.push_back(visit);
    }
    ExtensionRuntime::BrowserCalls calls;
    SystemClock clock;
    calls.namespaces = std::make_shared<ExtensionApiTable>();
    // The API gets three things: how to read and change the profile, the clock, and a way to tell
    // the extensions what went, which here leads straight back into the runtime.
    calls.namespaces->add(makeHistoryApi(
        {[&] { return &profile; }, [&](const std::function<void(Profile&)>& change) { change(profile); }},
        clock,
        [&](const std::string& name, const auto& arguments) { runtime.dispatchEvent(name, arguments); }));
    runtime.setBrowserCalls(calls);
    WebKitWebView* background = loadedBackground(runtime, record, folder);
    ASSERT_TRUE(titled(background, "ready"));

    // Two of the three visits share an address and count as one item with 2 visits. The newest
    // comes first: the page was visited a minute ago, the other site two.
    EXPECT_EQ(call(background,
                   "const items = await chrome.history.search({text: ''});"
                   "return items.map((i) => [i.url, i.title, i.visitCount, typeof i.lastVisitTime].join(' "
                   "')).join(' | ');"),
              page + " website 2 number | https://a.example/ Alpha 1 number");
    // The visits of one address come oldest first, the reverse of the profile's list, where the
    // newest was put in first.
    EXPECT_EQ(
        call(background,
             "const visits = await new Promise((done) => chrome.history.getVisits({url: '" + page +
                 "'}, done)); return visits.length + ' ' + (visits[0].visitTime < visits[1].visitTime);"),
        "2 true");
    EXPECT_EQ(call(background, "return String(await chrome.history.deleteUrl({url: '" + page + "'}));"),
              "undefined");
    EXPECT_TRUE(test::runMainLoopUntil([&] { return call(background, "return removed.join(' ')") == page; }));
    // Searches from the start of time, so an item left over from before would be found as well.
    EXPECT_EQ(call(background,
                   "return (await chrome.history.search({text: '', startTime: new Date(0)})).map((i) => "
                   "i.url).join()"),
              "https://a.example/");
    // Looks at the profile itself: the deletion changed what the browser keeps, and not just what
    // the calls answer.
    ASSERT_EQ(profile.history.size(), 1u);
    EXPECT_EQ(profile.history[0].address, "https://a.example/");
    EXPECT_EQ(call(background, "try { await chrome.history.getVisits({}); } catch (e) { return e.message; }"),
              "Wrong arguments for history.getVisits.");
}

// An extension's page builds in the profile's bookmarks and reads them back as a tree, hearing
// each change as the browser tells it where the profile changes; the profile keeps the changes.
TEST_F(ExtensionRuntimeWebTest, BookmarkCallsReachTheProfilesBookmarks) {
    auto folder = pageExtension(temp / "ext", R"(, "permissions": ["bookmarks"])");
    // Each event notes the title or, where the event has none, the parent's id. A move and a
    // removal therefore appear with a number.
    write(folder / "bg.js", R"(
        globalThis.heard = [];
        for (const name of ['onCreated', 'onRemoved', 'onChanged', 'onMoved'])
          chrome.bookmarks[name].addListener((id, info) => heard.push(name + ' ' + (info.title || info.parentId)));
        document.title = 'ready';)");
    record.permissions = {"bookmarks"};
    // Starts with one bookmark, so the order of new ones beside an old one can be checked.
    Profile profile;
    Favorite kept;
    kept.title = "Kept";
    kept.address = "https://kept.example/";
    profile.favorites.push_back(kept);
    ExtensionRuntime::BrowserCalls calls;
    SystemClock clock;
    calls.namespaces = std::make_shared<ExtensionApiTable>();
    // The browser's update tells the profile's extensions how its bookmarks changed.
    calls.namespaces->add(makeBookmarksApi(
        {[&] { return &profile; },
         [&](const std::function<void(Profile&)>& change) {
             // The change is told by comparing the tree before and after it. `before` must be
             // taken ahead of `change`, and each difference becomes an event that goes to the
             // loaded extensions.
             auto before = bookmarkTreeState(profile);
             change(profile);
             for (const auto& [name, arguments] : bookmarkChangeEvents(before, bookmarkTreeState(profile)))
                 runtime.dispatchEvent(name, [&](const InstalledExtension&) { return std::optional(arguments); });
         }},
        clock));
    runtime.setBrowserCalls(calls);
    WebKitWebView* background = loadedBackground(runtime, record, folder);
    ASSERT_TRUE(titled(background, "ready"));

    // A new folder goes to the front of its parent, hence "reading,Kept". The root has the id 0
    // and its first child the id 1. The address was given as "page.example/a" and comes back
    // completed with its scheme.
    EXPECT_EQ(call(background,
                   "const made = await chrome.bookmarks.create({title: 'reading'});"
                   "const page = await new Promise((done) => chrome.bookmarks.create("
                   "  {parentId: made.id, title: 'Page', url: 'page.example/a'}, done));"
                   "const [tree] = await chrome.bookmarks.getTree();"
                   "const top = tree.children[0];"
                   "return [tree.id, top.id, top.title, top.children.map((c) => c.title).join(','),"
                   "  top.children[0].children[0].url, page.parentId === made.id, typeof page.dateAdded].join(' ');"),
              "0 1 favorites reading,Kept https://page.example/a true number");
    // A moved bookmark with no place given goes to the end of the folder.
    EXPECT_EQ(call(background,
                   "const [found] = await chrome.bookmarks.search('page');"
                   "await chrome.bookmarks.update(found.id, {title: 'Renamed'});"
                   "await chrome.bookmarks.move(found.id, {parentId: '1'});"
                   "return (await chrome.bookmarks.getChildren('1')).map((c) => c.title).join(',');"),
              "reading,Kept,Renamed");
    // The folder with the id 1 is built in and can't be removed.
    EXPECT_EQ(call(background,
                   "try { await chrome.bookmarks.remove('1'); } catch (e) { return e.message; }"),
              "The bookmark root cannot be modified");
    EXPECT_EQ(call(background,
                   "const [folder] = await chrome.bookmarks.search({title: 'reading'});"
                   "return String(await chrome.bookmarks.removeTree(folder.id));"),
              "undefined");
    // Five events for five changes, in order. The refused removal of the root isn't among them.
    // The last two show the parent's id, as a move and a removal carry no title of their own here.
    EXPECT_TRUE(test::runMainLoopUntil([&] {
        return call(background, "return heard.join(' | ')") ==
               "onCreated reading | onCreated Page | onChanged Renamed | onMoved 1 | onRemoved 1";
    })) << call(background, "return heard.join(' | ')");
    // The folder is gone while the page survives, because it was moved out before the folder's
    // whole tree was removed.
    ASSERT_EQ(profile.favorites.size(), 2u);
    EXPECT_EQ(profile.favorites[1].title, "Renamed");
    EXPECT_EQ(profile.favorites[1].address, "https://page.example/a");
    EXPECT_TRUE(profile.bookmarkFolders && profile.bookmarkFolders->empty());
}

// A port ends when the document at either end goes: the background hears the end of a pop-up's
// port when the pop-up shows another page or closes. The extension's reload starts its pop-up
// again with its background, and what the pop-up sends meanwhile waits until the background has
// loaded, so it reaches the new one instead of nobody.
TEST_F(ExtensionRuntimeWebTest, APortEndsWhenTheDocumentAtEitherEndGoes) {
    // The pop-up's message to a background that is still loading is the hard part, so the test
    // controls when that load ends by holding back a picture in its page.
    auto folder = pageExtension(temp / "ext");
    // The background's load ends once the test lets its picture come.
    std::mutex gate;
    std::condition_variable opened;
    bool holding = false;
    server.server.Get("/picture", [&](const httplib::Request&, httplib::Response& res) {
        std::unique_lock lock(gate);
        opened.wait(lock, [&] { return !holding; });
        res.set_content("", "image/png");
    });
    // The picture keeps the document loading for as long as the server holds it, while the script
    // before it has run already.
    write(folder / "bg.html",
          "<!DOCTYPE html><script src=\"bg.js\"></script><img src=\"" + server.url("/picture") + "\">");
    // `gone` belongs to the document, so after the extension's reload it starts empty and holds
    // only what happened since.
    write(folder / "bg.js", R"(
        globalThis.gone = [];
        chrome.runtime.onConnect.addListener((port) => {
            port.onMessage.addListener((message) => port.postMessage('echo ' + message));
            port.onDisconnect.addListener(() => gone.push(port.name));
        });
        chrome.runtime.onMessage.addListener((message, sender, reply) => { reply('background got ' + message); });
        document.title = 'ready';)");
    write(folder / "popup.html", "<!DOCTYPE html><title>popup</title><script src=\"popup.js\"></script>");
    // Sends as soon as it runs and shows the answer as its title; "popup" as the title thus means
    // that the answer is still out.
    write(folder / "popup.js", "chrome.runtime.sendMessage('hello').then((r) => { document.title = r; });");
    WebKitWebView* background = loadedBackground(runtime, record, folder);
    ASSERT_TRUE(titled(background, "ready"));
    // The first load goes through without being held, as `holding` is false at the start. Its end
    // is waited for, so that the later loading state can only be the reload's.
    ASSERT_TRUE(test::runMainLoopUntil([&] { return !webkit_web_view_is_loading(background); }));
    std::string base = std::string("webkit-extension://") + key + "/";
    auto popup = runtime.makePageView(record.id, base + "popup.html", true);
    ASSERT_TRUE(titled(popup.get(), "background got hello"));

    // Changes the flag under the lock and wakes the waiting handler after letting the lock go, so
    // that it can take the lock at once.
    auto release = [&] {
        {
            std::lock_guard lock(gate);
            holding = false;
        }
        opened.notify_all();
    };
    // A failed step still lets the server stop.
    std::unique_ptr<void, std::function<void(void*)>> releasing(&gate, [&](void*) { release(); });
    {
        // Set before the reload is asked for, so the new background's picture is held from its
        // first request.
        std::lock_guard lock(gate);
        holding = true;
    }
    // A mark on the pop-up's present window. When `before` is undefined again, the pop-up shows a
    // new document.
    EXPECT_EQ(call(popup.get(), "globalThis.before = true; return 'marked'"), "marked");
    EXPECT_EQ(call(background, "chrome.runtime.reload(); return 'asked';"), "asked");
    ASSERT_TRUE(
        test::runMainLoopUntil([&] { return call(popup.get(), "return typeof before") == "undefined"; }));
    // The new background has begun but can't finish, as its picture is held. That is the state in
    // which the pop-up's message has to wait.
    ASSERT_TRUE(test::runMainLoopUntil([&] { return webkit_web_view_is_loading(background) != 0; }));
    // The pop-up's message waits for the background's load.
    EXPECT_TRUE(titled(popup.get(), "popup"));
    release();
    // The answer comes only after the load has ended, and it comes from the new background: the
    // message was kept for it and not lost.
    EXPECT_TRUE(titled(popup.get(), "background got hello"));

    // Opens a port named `name` and waits for its first answer.
    auto connected = [&](const std::string& name) {
        // The port stays open after this returns, since nothing in the script closes it. Its end
        // can then only come from the document's going.
        return call(popup.get(), R"(
            const port = chrome.runtime.connect({name: ')" +
                                     name + R"('});
            const answer = new Promise((done) => port.onMessage.addListener(done));
            port.postMessage('hi');
            return await answer;)");
    };
    ASSERT_EQ(connected("second"), "echo hi");
    // The same page under another address makes a new document, and the old one takes its port
    // "second" with it.
    webkit_web_view_load_uri(popup.get(), (base + "popup.html?again").c_str());
    EXPECT_TRUE(test::runMainLoopUntil([&] { return call(background, "return gone.join()") == "second"; }))
        << call(background, "return gone.join()");

    // The title shows that the new document is ready, so the port "third" is opened by it and not
    // by the one that is leaving.
    ASSERT_TRUE(titled(popup.get(), "background got hello"));
    ASSERT_EQ(connected("third"), "echo hi");
    // Dropping the view closes the pop-up altogether, the second way for a port's document to go.
    popup = {};
    EXPECT_TRUE(test::runMainLoopUntil([&] {
        return call(background, "return gone.join()") == "second,third";
    })) << call(background, "return gone.join()");
}

// The manifest's commands: each background kind hears a command's key with the tab, and
// `getAll` tells which key each command got, beside the application's keys and the keys of the
// extensions that loaded before.
TEST_F(ExtensionRuntimeWebTest, CommandsTellTheirKeysAndReachTheBackground) {
    // The first half hands the command over directly and goes through the kinds of background; the
    // second half restores two extensions through the manager to see who gets which key.
    for (const auto& c : backgroundKinds) {
        auto folder = temp / c.name;
        write(folder / "manifest.json", std::string(R"({"manifest_version": 3, "name": "t", "version": "1",
            "commands": {"toggle": {"suggested_key": "Alt+Shift+U", "description": "Toggle"}},
            "background": )") + c.background +
                                            "}");
        write(folder / "bg.html", "<!DOCTYPE html><script src=\"bg.js\"></script>");
        std::string name = c.name;
        // The command and the tab's address go into one report, separated by a space. The listener
        // comes first in the script, so the "ready" report means that it is in place.
        write(folder / "bg.js", "chrome.commands.onCommand.addListener((command, tab) => fetch('" +
                                    server.url("/report") + "?command-" + name +
                                    "=' + command + ' ' + tab.url, {mode: 'no-cors'}));\n"
                                    "fetch('" +
                                    server.url("/report") + "?ready-" + name + "=1', {mode: 'no-cors'});");
        InstalledExtension commanded;
        loadedBackground(runtime, commanded, folder);
        ASSERT_TRUE(reported("ready-" + name)) << name;
        // Runs the command as if its key had been pressed, with the tab as the listener's second
        // argument.
        runtime.runCommand(commanded.id, "toggle", JsonValue::object({{"url", "https://example.com/"}}));
        ASSERT_TRUE(reported("command-" + name)) << name;
        EXPECT_EQ(report("command-" + name), "toggle https://example.com/");
        runtime.unload(commanded.id);
    }

    // Through the manager: the application holds Ctrl+Shift+T, the first extension Alt+Shift+K.
    Profile profile;
    ExtensionStorage storage{temp / "data"};
    // The second extension asks for what is taken: Alt+Shift+K belongs to the first and
    // Ctrl+Shift+T to the application. Its "free" has a key for Linux that goes before the default
    // one, so it gets Alt+Shift+L and not Alt+Shift+F. The suggestion may be a text or an object.
    const char* const manifests[] = {
        R"({"manifest_version": 3, "name": "first", "version": "1", "background": {"page": "bg.html"},
            "commands": {"mark": {"suggested_key": {"default": "Alt+Shift+K"}, "description": "Mark"}}})",
        R"({"manifest_version": 2, "name": "second", "version": "1", "background": {"page": "bg.html"},
            "browser_action": {},
            "commands": {"mark": {"suggested_key": "Alt+Shift+K", "description": "Mark too"},
                         "tab": {"suggested_key": {"default": "Ctrl+Shift+T"}, "description": "Tab"},
                         "free": {"suggested_key": {"default": "Alt+Shift+F", "linux": "Alt+Shift+L"},
                                  "description": "Free"},
                         "_execute_browser_action": {"suggested_key": {"default": "Alt+Shift+B"}}}})",
    };
    for (const char* manifest : manifests) {
        // Each record has its own id and so its own folder. Their order in the profile is the
        // order in which they load, and that decides who gets a key both want.
        InstalledExtension installed;
        installed.name = "commands";
        auto folder = storage.recordFolder(profile.id, installed.id) / "original";
        write(folder / "manifest.json", manifest);
        write(folder / "bg.html", "<!DOCTYPE html><title>ready</title>");
        profile.extensions.push_back(installed);
    }
    // Built by hand instead of with `restore`, as this test needs the two further services for
    // keys that `restore` doesn't set.
    auto manager = std::make_unique<ExtensionManager>(profile.id, nullptr);
    ExtensionManagerServices services;
    services.storage = storage;
    services.runtime = &runtime;
    services.profile = [&]() -> std::optional<Profile> { return profile; };
    services.updateProfile = [&](const std::function<void(Profile&)>& change) { change(profile); };
    // The application's keys are asked for in GTK's way of writing accelerators, so the manifest's
    // "Ctrl+Shift+T" is turned into "<Control><Shift>t" before the question.
    services.keyTaken = [](const std::string& accelerator) { return accelerator == "<Control><Shift>t"; };
    int changes = 0;
    services.commandsChanged = [&] { ++changes; };
    manager->attach(std::move(services));
    bool done = false;
    manager->restoreExtensions([&] { done = true; });
    ASSERT_TRUE(test::runMainLoopUntil([&] { return done; }));
    ASSERT_EQ(manager->contexts->size(), 2u);
    // At least one change for each extension that brought commands; more are allowed.
    EXPECT_GE(changes, 2);
    // The commands are listed by name, and "_" sorts before the small letters. One whose key was
    // taken is still listed, with an empty shortcut, so the extension can tell the user.
    const std::pair<std::size_t, const char*> expected[] = {
        {0, R"([{"name":"mark","description":"Mark","shortcut":"Alt+Shift+K"}])"},
        {1, R"([{"name":"_execute_browser_action","description":"","shortcut":"Alt+Shift+B"},)"
            R"({"name":"free","description":"Free","shortcut":"Alt+Shift+L"},)"
            R"({"name":"mark","description":"Mark too","shortcut":""},)"
            R"({"name":"tab","description":"Tab","shortcut":""}])"},
    };
    for (const auto& [index, commands] : expected) {
        WebKitWebView* background = runtime.backgroundView(profile.extensions[index].id);
        ASSERT_TRUE(background);
        ASSERT_TRUE(titled(background, "ready"));
        EXPECT_EQ(call(background, "return JSON.stringify(await chrome.commands.getAll())"), commands);
    }
    // Index 1 is "free" in that same order. All four commands are kept, also the two without a
    // key, and the accelerator is in GTK's form.
    const auto& second = manager->contexts->at(profile.extensions[1].id).commands;
    ASSERT_EQ(second.size(), 4u);
    EXPECT_EQ(second[1].accelerator, "<Alt><Shift>l");
    manager->dispose();
}

// Scripts and styles go into the tab they name: version 2's code strings run in the extension's
// world, styles come and go, version 3 registers content scripts that later loads run, and the
// extension's style sheets read its messages.
TEST_F(ExtensionRuntimeWebTest, ScriptsAndStylesGoIntoTheTabsTheyName) {
    // The tab is opened before any extension is loaded, so injections have to reach a page that
    // was already there.
    auto page = std::make_shared<WebKitPage>();
    test::RecordingPageDelegate delegate;
    test::ShownWebPage shown(*page, delegate);
    showAsTabOne(page);
    page->load(server.url("/page"));
    ASSERT_TRUE(test::runMainLoopUntil([&] { return page->title() == "website"; }));
    // Runs in the page's own world and so sees what the website's scripts see: not the extension's
    // variables, but the effect of its styles.
    auto inPage = [&](const std::string& body) { return call(page->view(), body); };
    const std::string bodyColor = "return getComputedStyle(document.body).color";

    // Version 2 first, with its calls under `tabs`; it is unloaded before the version 3 extension
    // takes its place under the same key.
    auto older = temp / "older";
    write(older / "manifest.json", R"({"manifest_version": 2, "name": "t", "version": "1",
        "background": {"page": "bg.html"}, "permissions": ["<all_urls>"]})");
    write(older / "bg.html", "<!DOCTYPE html><title>ready</title>");
    InstalledExtension olderRecord;
    olderRecord.hosts = {"http://127.0.0.1/*"};
    WebKitWebView* background = loadedBackground(runtime, olderRecord, older);
    ASSERT_TRUE(titled(background, "ready"));
    struct Case {
        const char* body;
        const char* expected;
    };
    const std::string green = "body { color: rgb(0, 128, 0) }";
    // A code string's value is that of its last expression, so the first case gives the title and
    // the type of the id. The second finds the variable the first declared: both ran in one
    // lasting world of the extension. The third names no tab and means the current one. An error
    // thrown in the page comes back with its text.
    const Case olderCases[] = {
        {"return JSON.stringify(await chrome.tabs.executeScript(1, {code: 'var fromCode = 5; "
         "document.title + \" \" + typeof chrome.runtime.id'}))",
         R"(["website string"])"},
        {"return JSON.stringify(await chrome.tabs.executeScript(1, {code: 'typeof fromCode'}))",
         R"(["number"])"},
        {"return JSON.stringify(await chrome.tabs.executeScript({code: 'location.pathname'}))",
         "[\"/page\"]"},
        {"try { await chrome.tabs.executeScript(1, {}); } catch (e) { return e.message; }",
         "Exactly one of 'func' and 'files' must be specified."},
        {"try { await chrome.tabs.executeScript(1, {code: 'throw new Error(\"broken\")'}); } "
         "catch (e) { return e.message; }",
         "broken"},
    };
    for (const auto& c : olderCases) EXPECT_EQ(call(background, c.body), c.expected) << c.body;
    // The page's own world sees nothing of the code's.
    EXPECT_EQ(inPage("return typeof fromCode"), "undefined");
    // The colour before anything is inserted, which the removal has to bring back.
    EXPECT_EQ(inPage(bodyColor), "rgb(0, 0, 0)");
    EXPECT_EQ(call(background, "await chrome.tabs.insertCSS(1, {code: '" + green + "'}); return 'in';"),
              "in");
    EXPECT_EQ(inPage(bodyColor), "rgb(0, 128, 0)");
    EXPECT_EQ(call(background, "await chrome.tabs.removeCSS(1, {code: '" + green + "'}); return 'out';"),
              "out");
    EXPECT_EQ(inPage(bodyColor), "rgb(0, 0, 0)");
    runtime.unload(olderRecord.id);

    auto newer = temp / "record" / "newer";
    write(newer / "manifest.json", R"({"manifest_version": 3, "name": "t", "version": "1",
        "default_locale": "en", "background": {"page": "bg.html"}, "permissions": ["scripting"],
        "host_permissions": ["<all_urls>"]})");
    write(newer / "bg.html", "<!DOCTYPE html><title>ready</title>");
    // The style sheet takes its colour from this message, so a blue text later proves that the
    // message was put in.
    write(newer / "_locales/en/messages.json", R"json({"color": {"message": "rgb(0, 0, 255)"}})json");
    write(newer / "reg.js", "document.title = 'registered';");
    // Two placeholders: one for the message above and one for the extension's id, which is filled
    // in although no messages file defines it.
    write(newer / "reg.css", "body { color: __MSG_color__; } /* __MSG_@@extension_id__ */");
    InstalledExtension newerRecord;
    newerRecord.hosts = {"http://127.0.0.1/*"};
    newerRecord.permissions = {"scripting"};
    background = loadedBackground(runtime, newerRecord, newer);
    ASSERT_TRUE(titled(background, "ready"));
    // A style inserted twice is there twice, and one removal takes one away, as the check after
    // the loop shows. Fetching "reg.css" gives the text with its messages filled in. A script
    // registered without a time runs at "document_idle", and a second registration under the same
    // id is refused.
    const Case newerCases[] = {
        {"try { await chrome.scripting.executeScript({target: {tabId: 1}, code: '1'}); } "
         "catch (e) { return e.message; }",
         "Unexpected property: 'code'."},
        {"await chrome.scripting.insertCSS({target: {tabId: 1}, css: 'body { color: rgb(0, 128, 0) }'}); "
         "await chrome.scripting.insertCSS({target: {tabId: 1}, css: 'body { color: rgb(0, 128, 0) }'}); "
         "await chrome.scripting.removeCSS({target: {tabId: 1}, css: 'body { color: rgb(0, 128, 0) }'}); "
         "return 'twice in, once out'",
         "twice in, once out"},
        {"try { await chrome.scripting.removeCSS({target: {tabId: 1}}); } catch (e) { return e.message; }",
         "Exactly one of 'css' and 'files' must be specified."},
        {"return await (await fetch(chrome.runtime.getURL('reg.css'))).text()",
         "body { color: rgb(0, 0, 255); } /* abcdefghijklmnopabcdefghijklmnop */"},
        {"await chrome.scripting.registerContentScripts([{id: 'reg', matches: ['http://127.0.0.1/*'], "
         "js: ['reg.js'], css: ['reg.css']}]); "
         "return (await chrome.scripting.getRegisteredContentScripts()).map((s) => s.id + ' ' + "
         "s.runAt).join()",
         "reg document_idle"},
        {"try { await chrome.scripting.registerContentScripts([{id: 'reg', matches: ['<all_urls>'], "
         "js: ['reg.js']}]); } catch (e) { return e.message; }",
         "Duplicate script ID 'reg'"},
    };
    for (const auto& c : newerCases) EXPECT_EQ(call(background, c.body), c.expected) << c.body;
    // One of the two styles stays.
    EXPECT_EQ(inPage(bodyColor), "rgb(0, 128, 0)");
    // The registered script and style reach the next load.
    page->load(server.url("/page?again"));
    ASSERT_TRUE(test::runMainLoopUntil([&] { return page->title() == "registered"; })) << page->title();
    // The green style inserted into the earlier document went with it, so the blue can only be the
    // registered sheet's.
    EXPECT_EQ(inPage(bodyColor), "rgb(0, 0, 255)");
    // Loaded again, the extension still has it.
    runtime.unload(newerRecord.id);
    background = loadedBackground(runtime, newerRecord, newer);
    ASSERT_TRUE(titled(background, "ready"));
    // The extension registered nothing in this second run; the registration was kept from the
    // first.
    EXPECT_EQ(call(background, "return (await chrome.scripting.getRegisteredContentScripts()).length"), "1");
    EXPECT_EQ(call(background,
                   "await chrome.scripting.unregisterContentScripts({ids: ['reg']}); "
                   "return (await chrome.scripting.getRegisteredContentScripts()).length"),
              "0");
    page->load(server.url("/page?last"));
    // Waits for the address too, so that the check can't be met by a title from an earlier
    // document. "website" then shows that the unregistered script didn't run.
    ASSERT_TRUE(test::runMainLoopUntil(
        [&] { return page->address().ends_with("?last") && page->title() == "website"; }));
    EXPECT_EQ(inPage(bodyColor), "rgb(0, 0, 0)");
}

// Injections reach every frame of a tab, a frame of another origin too, or only the frames they
// name; a frame the extension has no grant for is left out of all frames and refused where named.
// Version 2's scripts run when their frame gets as far as the time they name.
TEST_F(ExtensionRuntimeWebTest, InjectionsReachEveryFrameOrTheFramesTheyName) {
    // Holds back the page's script in the last part of the test, so that the document stays in its
    // loading state until the test lets it go on.
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    test::LoopbackServer other;
    const std::string page = "<!DOCTYPE html><title>website</title>";
    other.server.Get("/page", [&](const httplib::Request&, httplib::Response& res) {
        res.set_content(page, "text/html");
    });
    // The page holds a frame of its own origin, which holds one of another.
    other.server.Get("/frames", [](const httplib::Request&, httplib::Response& res) {
        res.set_content("<!DOCTYPE html><title>frames</title><iframe src=\"/nest?same\"></iframe>",
                        "text/html");
    });
    // This frame of the page's own origin holds a frame from the fixture's server, which is of
    // another origin because of its port.
    other.server.Get("/nest", [this](const httplib::Request&, httplib::Response& res) {
        res.set_content(
            "<!DOCTYPE html><title>nest</title><iframe src=\"" + server.url("/page?cross") + "\"></iframe>",
            "text/html");
    });
    // The page's script comes only once the test lets it: the document is loading till then.
    other.server.Get("/slow", [](const httplib::Request&, httplib::Response& res) {
        res.set_content("<!DOCTYPE html><title>slow</title><script src=\"/held.js\"></script>", "text/html");
    });
    // The script tells what it finds as it runs: the title says whether an injection marked the
    // document before it. It runs only after the promise is kept.
    other.server.Get("/held.js", [released](const httplib::Request&, httplib::Response& res) {
        released.wait();
        res.set_content(
            "document.title = document.documentElement.dataset.injected ? 'after injection' : "
            "'before injection';",
            "text/javascript");
    });
    other.start();
    // Let go of the waiting response before the server stops.
    struct Release {
        std::promise<void>& promise;
        bool done = false;
        void now() {
            if (!done) promise.set_value();
            done = true;
        }
        // The destructor counts for the ways out before the release near the end, such as a failed
        // assertion; `done` lets it run after that release as well.
        ~Release() { now(); }
    } letGo{release};

    auto tab = std::make_shared<WebKitPage>();
    test::RecordingPageDelegate delegate;
    test::ShownWebPage shown(*tab, delegate);
    showAsTabOne(tab);
    tab->load(other.url("/frames"));
    // Waits for the end of the load, which comes after the frames', so that all three are there to
    // be injected into.
    ASSERT_TRUE(test::runMainLoopUntil([&] { return tab->title() == "frames" && !tab->isLoading(); }));

    auto newer = temp / "newer";
    write(newer / "manifest.json", R"({"manifest_version": 3, "name": "t", "version": "1",
        "background": {"page": "bg.html"}, "permissions": ["scripting"], "host_permissions": ["<all_urls>"]})");
    write(newer / "bg.html", "<!DOCTYPE html><title>ready</title>");
    InstalledExtension newerRecord;
    newerRecord.hosts = {"http://127.0.0.1/*"};
    newerRecord.permissions = {"scripting"};
    WebKitWebView* background = loadedBackground(runtime, newerRecord, newer);
    ASSERT_TRUE(titled(background, "ready"));
    // `target` is pasted in after the tab's number and may be empty. Each result becomes the
    // frame's id, the value and whether the document's id has its 32 characters; an error becomes
    // a text.
    auto execute = [&](const std::string& target, const std::string& function) {
        return call(background,
                    "try { const results = await chrome.scripting.executeScript({target: {tabId: 1, " +
                        target + "}, func: " + function +
                        "}); return results.map((r) => r.frameId + ' ' + r.result + ' ' + "
                        "(typeof r.documentId === 'string' && r.documentId.length === 32)).join(', '); } "
                        "catch (e) { return 'error: ' + e.message; }");
    };
    // All three frames, the main one first with id 0.
    const std::string where = "() => location.port + (location.search || ' top')";
    std::string all = execute("allFrames: true", where);
    // The ports tell the two servers apart in the results, as both are on the same host.
    std::string otherPort = std::to_string(other.port()), ownPort = std::to_string(server.port());
    // Two commas separate three results. With port 8080 for the page's server the first would read
    // "0 8080 top true".
    ASSERT_EQ(std::count(all.begin(), all.end(), ','), 2) << all;
    EXPECT_EQ(all.substr(0, all.find(',')), "0 " + otherPort + " top true") << all;
    // The order of the two sub-frames isn't fixed here, so they are looked for anywhere in the
    // text.
    EXPECT_NE(all.find(otherPort + "?same true"), std::string::npos) << all;
    EXPECT_NE(all.find(ownPort + "?cross true"), std::string::npos) << all;
    // The frames' ids, as the results name them.
    std::string ids = call(background, R"(
        const results = await chrome.scripting.executeScript({target: {tabId: 1, allFrames: true},
            func: () => location.search || 'top'});
        return JSON.stringify(Object.fromEntries(results.map((r) => [r.result, r.frameId]))))");
    auto frames = parseJson(ids);
    // The ids differ from run to run, so the cases below are built from what the results named.
    std::string cross = std::to_string(frames["?cross"].asInteger());
    std::string same = std::to_string(frames["?same"].asInteger());
    EXPECT_NE(cross, "0");
    EXPECT_NE(cross, same);
    struct Case {
        const char* name;
        std::string target;
        std::string expected;
    };
    // Without either option only the main frame is reached. Named frames answer in the order
    // given, so the cross-origin one comes before frame 0 here. An id with a 7 added finds no
    // frame, and asking for all frames while naming some is a contradiction.
    const Case cases[] = {
        {"the main frame alone", "", "0 " + otherPort + " top true"},
        {"the cross-origin frame", "frameIds: [" + cross + "]", cross + " " + ownPort + "?cross true"},
        {"two named, in their order", "frameIds: [" + cross + ", 0]",
         cross + " " + ownPort + "?cross true, 0 " + otherPort + " top true"},
        {"an unknown frame", "frameIds: [" + cross + "7]",
         "error: No frame with id " + cross + "7 in tab 1."},
        {"both ways", "allFrames: true, frameIds: [0]",
         "error: Cannot specify both 'allFrames' and 'frameIds'."},
    };
    for (const auto& c : cases) EXPECT_EQ(execute(c.target, where), c.expected) << c.name;

    // A style goes into the frame named and out again; the others keep their colours.
    auto colour = [&](const std::string& target) {
        // Gives the computed text colour with the frame's id, through the same function as the
        // other cases.
        return execute(target, "() => getComputedStyle(document.body).color");
    };
    const std::string green = "body { color: rgb(0, 128, 0) }";
    EXPECT_EQ(call(background, "await chrome.scripting.insertCSS({target: {tabId: 1, frameIds: [" + cross +
                                   "]}, css: '" + green + "'}); return 'in';"),
              "in");
    // Only the named frame turns green; the page and the frame between them keep black, though the
    // style went into a frame inside theirs.
    EXPECT_EQ(colour("frameIds: [" + cross + "]"), cross + " rgb(0, 128, 0) true");
    EXPECT_EQ(colour("frameIds: [" + same + "]"), same + " rgb(0, 0, 0) true");
    EXPECT_EQ(colour(""), "0 rgb(0, 0, 0) true");
    EXPECT_EQ(call(background, "await chrome.scripting.removeCSS({target: {tabId: 1, frameIds: [" + cross +
                                   "]}, css: '" + green + "'}); return 'out';"),
              "out");
    EXPECT_EQ(colour("frameIds: [" + cross + "]"), cross + " rgb(0, 0, 0) true");
    runtime.unload(newerRecord.id);

    // Granted the page's own origin only: the other origin's frame is left out, and refused by name.
    InstalledExtension narrower = newerRecord;
    // The pattern carries the port, so the grant covers the page and its own frame but not the
    // other server. The record is a copy and keeps its id, which is free again after the unload.
    narrower.hosts = {"http://127.0.0.1:" + otherPort + "/*"};
    background = loadedBackground(runtime, narrower, newer);
    ASSERT_TRUE(titled(background, "ready"));
    all = execute("allFrames: true", where);
    // One comma means two results: the frame without a grant is passed over in silence when all
    // are asked for.
    EXPECT_EQ(std::count(all.begin(), all.end(), ','), 1) << all;
    EXPECT_EQ(all.find("?cross"), std::string::npos) << all;
    // Named by its id, the same frame fails the call, and the error gives the address that isn't
    // granted.
    EXPECT_EQ(execute("frameIds: [" + cross + "]", where),
              "error: Cannot access contents of url \"" + server.url("/page?cross") +
                  "\". Extension manifest must request permission to access this host.");
    runtime.unload(narrower.id);

    auto older = temp / "older";
    write(older / "manifest.json", R"({"manifest_version": 2, "name": "t", "version": "1",
        "background": {"page": "bg.html"}, "permissions": ["<all_urls>"]})");
    write(older / "bg.html", "<!DOCTYPE html><title>ready</title>");
    InstalledExtension olderRecord;
    olderRecord.hosts = {"http://127.0.0.1/*"};
    background = loadedBackground(runtime, olderRecord, older);
    ASSERT_TRUE(titled(background, "ready"));
    // Version 2 answers each frame's result, the main frame's first.
    std::string results = call(background,
                               "return JSON.stringify(await chrome.tabs.executeScript(1, {allFrames: true, "
                               "code: 'location.search || \"top\"'}))");
    // Version 2 returns the plain values in a list, without the frames' ids, so their order is
    // what tells them apart; the main frame is first.
    auto list = parseJson(results);
    ASSERT_TRUE(list.isArray()) << results;
    ASSERT_EQ(list.size(), 3u) << results;
    EXPECT_EQ(list[0].asString(), "top");
    EXPECT_EQ(call(background, "return JSON.stringify(await chrome.tabs.executeScript(1, {frameId: " + cross +
                                   ", code: 'location.search'}))"),
              R"(["?cross"])");
    // A frame named with all frames: it and the frames in it.
    EXPECT_EQ(call(background, "return JSON.stringify(await chrome.tabs.executeScript(1, {frameId: " + same +
                                   ", allFrames: true, code: 'location.search'}))"),
              R"(["?same","?cross"])");
    // A frame without children gives itself alone, so "allFrames" beside a frame's id doesn't
    // widen the call to the whole page.
    EXPECT_EQ(call(background, "return JSON.stringify(await chrome.tabs.executeScript(1, {frameId: " + cross +
                                   ", allFrames: true, code: 'location.search'}))"),
              R"(["?cross"])");
    EXPECT_EQ(call(background,
                   "try { await chrome.tabs.executeScript(1, {frameId: 99, code: '1'}); } "
                   "catch (e) { return e.message; }"),
              "No frame with id 99 in tab 1.");
    // A frame the page writes itself is reached only where the call asks for such frames.
    EXPECT_EQ(call(background, R"(
        await chrome.tabs.executeScript(1, {code:
            'const made = document.createElement("iframe"); made.srcdoc = "<p>made</p>"; ' +
            'document.body.appendChild(made); 1'});
        for (;;) {
            const found = await chrome.tabs.executeScript(1, {allFrames: true, matchAboutBlank: true,
                code: 'location.href'});
            if (found.includes('about:srcdoc')) break;
            await new Promise((done) => setTimeout(done, 10));
        }
        return (await chrome.tabs.executeScript(1, {allFrames: true, code: 'location.search'})).join())"),
              ",?same,?cross");
    // A frame the page takes away is no longer among all frames, nor found by its id.
    EXPECT_EQ(call(background, "return JSON.stringify(await chrome.tabs.executeScript(1, {frameId: " + same +
                                   ", code: 'document.querySelector(\"iframe\").remove(); window.length'}))"),
              "[0]");
    // The removed frame held the cross-origin one... so what is left is the page, whose empty
    // query gives the leading comma, and "?same". The frame that the page wrote itself stays out,
    // as the call doesn't ask for it.
    EXPECT_EQ(
        call(
            background,
            "return (await chrome.tabs.executeScript(1, {allFrames: true, code: 'location.search'})).join()"),
        ",?same");
    // Its id was valid until its element was removed and now finds nothing.
    EXPECT_EQ(call(background, "try { await chrome.tabs.executeScript(1, {frameId: " + cross +
                                   ", code: '1'}); } catch (e) { return e.message; }"),
              "No frame with id " + cross + " in tab 1.");

    // While the document is still loading, a script for its start runs before the page's own; one
    // for its end waits for the page to be read.
    tab->load(other.url("/slow"));
    // Once the tab shows the new document, as its title tells. An injection that meets the old
    // document on its way out fails as a removed frame and is asked again.
    EXPECT_EQ(call(background, R"(
        for (;;) {
            let state = 'not yet';
            try {
                [state] = await chrome.tabs.executeScript(1, {runAt: 'document_start', code:
                    'document.title === "slow" ? (document.documentElement.dataset.injected = "yes", ' +
                    'document.readyState) : "not yet"'});
            } catch (e) {
                if (e.message !== 'Frame with ID 0 was removed.') throw e;
            }
            if (state !== 'not yet') return state;
            await new Promise((done) => setTimeout(done, 10));
        })"),
              "loading");
    // The script for the document's end is asked for while the page's own script is still held.
    // The promise is kept in a global and not awaited here, since awaiting it before the release
    // would never end.
    call(background,
         "globalThis.ended = chrome.tabs.executeScript(1, {runAt: 'document_end', code: 'document.title'}); "
         "return 'asked';");
    // Lets the held script arrive, upon which the document is read to its end and the waiting
    // injection gets its turn.
    letGo.now();
    // The held script set this title because it found the mark left by the earlier injection.
    // Seeing it here also shows that the script for the end ran after the page's own.
    EXPECT_EQ(call(background, "return JSON.stringify(await ended)"), R"(["after injection"])");
}

// An extension's kept storage that can't be read is set aside as it loads, and the browser is
// told where it was kept.
TEST_F(ExtensionRuntimeWebTest, AnUnreadableKeptFileIsToldToTheBrowser) {
    // The folder is "ext" directly below the temporary one, so the temporary folder itself is the
    // record folder and holds the storage's file.
    auto folder = pageExtension(temp / "ext");
    // Broken JSON: the text and the list are opened and not closed, so it can't be read as a kept
    // area.
    write(temp / "storage-local.json", "[{\"damaged");
    std::vector<std::string> told;
    ExtensionRuntime::BrowserCalls calls;
    // Takes the text that the browser would show to the user. It is set before the load, as the
    // problem is found while loading.
    calls.fileProblem = [&](const std::string& text) { told.push_back(text); };
    runtime.setBrowserCalls(calls);
    loadedBackground(runtime, record, folder);
    // The extension still loads, and the problem is told once and not again for each area or page.
    ASSERT_EQ(told.size(), 1u);
    // Only the beginning is compared, because the rest of the backup's name isn't known to the
    // test.
    EXPECT_TRUE(
        told[0].starts_with("The extension’s local storage couldn’t be read. A backup was retained: " +
                            (temp / "storage-local-unreadable-").string()))
        << told[0];
    // The damaged file was moved and not copied: the old name is free, and the extension can store
    // anew without writing over the backup.
    EXPECT_FALSE(fs::exists(temp / "storage-local.json"));
}
