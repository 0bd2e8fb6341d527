/*
 * Runs an extension's background page in a real WebKit view and checks that its sessions, topSites
 * and search calls come back with what the browser side supplies. Two fake hosts stand in for the
 * browser's tabs and search, while topSites reads a local profile and catalogue. Calls go from
 * page script through the API table to the hosts, and events come back through the runtime's
 * dispatchEvent. The steps share state, so their order matters: the restore leaves nothing for
 * later calls to reopen.
 */
#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <webkit/webkit.h>

#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "core/base/UrlValue.h"
#include "core/extensions/api/ExtensionApi.h"
#include "core/extensions/api/SearchApi.h"
#include "core/extensions/api/SessionsApi.h"
#include "core/extensions/api/TopSitesApi.h"
#include "core/model/Profile.h"
#include "core/network/TopLevelDomains.h"
#include "core/sites/PopularSites.h"
#include "platform/GLibMainQueue.h"
#include "support/MainLoop.h"
#include "support/TempDir.h"
#include "support/WebViewScript.h"
#include "web/extensions/WebKitExtensionRuntime.h"

using namespace mirl;
namespace fs = std::filesystem;

namespace {

constexpr const char* browsingKey = "abcdefghijklmnopabcdefghijklmnop";

void writeBrowsingFile(const fs::path& file, const std::string& text) {
    fs::create_directories(file.parent_path());
    // The temporary stream closes at the end of this statement, so the text is on disk before the
    // runtime loads the folder.
    std::ofstream(file, std::ios::binary) << text;
}

// One closed tab, reopened as the live tab 41.
class OneClosedTab final : public SessionsHost {
public:
    std::vector<ClosedSession> recentlyClosed() override {
        if (reopened) return {};
        ExtensionTabFacts tab;
        tab.windowID = 2;
        tab.url = "https://closed.example/";
        tab.title = "closed";
        // The tab's id is left unset, since a closed tab has none; the page later checks that no
        // 'id' key appears. The session's own "s1" is what the page sees as tab.sessionId.
        return {{"s1", Date::fromUnixSeconds(1'700'000'000), tab, std::nullopt}};
    }
    std::optional<RestoredSession> restore(const std::optional<std::string>& sessionID) override {
        // A missing ID matches the one closed tab too. Once it is reopened every request gets
        // nullopt, which the page sees as an error.
        if (reopened || (sessionID && *sessionID != "s1")) return std::nullopt;
        reopened = true;
        ExtensionTabFacts tab;
        tab.id = 41;
        tab.windowID = 2;
        tab.url = "https://closed.example/";
        return RestoredSession{Date::fromUnixSeconds(1'700'000'100), tab, std::nullopt};
    }
    std::vector<SyncedDevice> devices() override { return {}; }

    bool reopened = false;
};

// Keeps the address of each search in call order, with " new tab" appended only for that
// disposition, so one string comparison covers both.
class RecordedSearch final : public SearchHost {
public:
    SearchSettings settings() override { return {SearchEngine::duckduckgo, std::nullopt}; }
    void open(const Url& results, std::optional<std::int64_t>, SearchDisposition disposition) override {
        opened.push_back(results.absoluteString() +
                         (disposition == SearchDisposition::newTab ? " new tab" : ""));
    }
    std::vector<std::string> opened;
};

// An extension's page lists the closed tab and restores it, hears a change, reads the frequent
// sites and searches with the default engine: its calls reach the browser's handlers.
TEST(BrowsingNamespacesWeb, AnExtensionPageReachesSessionsTopSitesAndSearch) {
    ASSERT_TRUE(gtk_init_check()) << "no display";
    test::TempDir temp;
    // Declared before the runtime, so the queue it is given outlives it.
    GLibMainQueue queue;
    WebKitExtensionRuntime runtime{nullptr, queue};
    const fs::path folder = temp / "ext";
    writeBrowsingFile(folder / "manifest.json", R"({"manifest_version": 3, "name": "t", "version": "1",
        "background": {"page": "bg.html"}, "permissions": ["sessions", "topSites", "search", "tabs"]})");
    writeBrowsingFile(folder / "bg.html", "<!DOCTYPE html><script src=\"bg.js\"></script>");
    writeBrowsingFile(folder / "bg.js", R"(
        globalThis.changes = 0;
        chrome.sessions.onChanged.addListener(() => changes++);
        document.title = 'ready';)");
    InstalledExtension record;
    // The record is built by hand and repeats the manifest's permissions, as no install step fills
    // it in here.
    record.permissions = {"sessions", "topSites", "search", "tabs"};

    auto sessions = std::make_shared<OneClosedTab>();
    auto search = std::make_shared<RecordedSearch>();
    // The fetcher never calls its completion, so no downloaded list arrives during the test.
    TopLevelDomains domains{[](const Url&, AssetTransfer::Completion) {}};
    const std::vector<PopularSite> catalogue = {{"Alpha", "https://alpha.com/"},
                                                {"Beta", "https://beta.com/"}};
    Profile profile;
    // Three visits fall on alpha.com and one on beta.com. The topSites check below expects Alpha
    // alone, so a single visit is not enough to be listed.
    for (const char* address :
         {"https://alpha.com/", "https://alpha.com/a", "https://alpha.com/b", "https://beta.com/"}) {
        Visit visit;
        visit.address = address;
        profile.history.push_back(visit);
    }
    ExtensionRuntime::BrowserCalls calls;
    calls.namespaces = std::make_shared<ExtensionApiTable>();
    calls.namespaces->add(makeSessionsApi(sessions, [&](const std::string& name, const auto& arguments) {
        runtime.dispatchEvent(name, arguments);
    }));
    calls.namespaces->add(makeTopSitesApi(
        {[&] { return &profile; }, [&](const std::function<void(Profile&)>& change) { change(profile); }},
        [&]() -> const std::vector<PopularSite>& { return catalogue; }, domains));
    calls.namespaces->add(makeSearchApi(search));
    runtime.setBrowserCalls(calls);

    // Empty until the load calls back; after that, a null pointer inside means success and a
    // non-null one holds the failure.
    std::optional<std::exception_ptr> done;
    runtime.load(record, folder, browsingKey, [&](std::exception_ptr failure) { done = failure; });
    ASSERT_TRUE(test::runMainLoopUntil([&] { return done.has_value(); }));
    ASSERT_FALSE(done.value_or(nullptr));
    WebKitWebView* background = runtime.backgroundView(record.id);
    ASSERT_TRUE(background);
    // The script sets this title on its last line, so seeing it proves the onChanged listener is
    // registered before any event is sent. The title can be null until then.
    ASSERT_TRUE(test::runMainLoopUntil([&] {
        const char* title = webkit_web_view_get_title(background);
        return title && std::string(title) == "ready";
    }));
    auto call = [&](const std::string& body) { return test::runInView(background, body); };

    EXPECT_EQ(call("const s = await chrome.sessions.getRecentlyClosed({maxResults: 5});"
                   "return [s.length, s[0].lastModified, s[0].tab.url, s[0].tab.sessionId, 'id' in s[0].tab,"
                   " chrome.sessions.MAX_SESSION_RESULTS].join(' ');"),
              "1 1700000000 https://closed.example/ s1 false 25");
    // Uses the callback form, where the other calls use promises, and sets the host's reopened
    // flag.
    EXPECT_EQ(call("const s = await new Promise((done) => chrome.sessions.restore('s1', done));"
                   "return s.tab.id + ' ' + s.tab.url;"),
              "41 https://closed.example/");
    // The tab is already reopened, so even a restore without an ID finds nothing and the promise
    // rejects.
    EXPECT_EQ(
        call("try { await chrome.sessions.restore(); return 'restored'; } catch (e) { return e.message; }"),
        "There are no recently closed sessions.");
    // The fake host does not emit by itself when it restores, so this is the one change the page
    // counts. It arrives asynchronously, hence the polling.
    sessions->changed.emit();
    EXPECT_TRUE(test::runMainLoopUntil([&] { return call("return String(changes);") == "1"; }));

    EXPECT_EQ(call("return (await chrome.topSites.get()).map((s) => s.url + ' ' + s.title).join();"),
              "https://alpha.com/ Alpha");

    EXPECT_EQ(call("return String(await chrome.search.query({text: 'red fox'}));"), "undefined");
    EXPECT_EQ(
        call("await browser.search.query({text: 'red', disposition: chrome.search.Disposition.NEW_TAB});"
             "return 'asked';"),
        "asked");
    // The first query named no disposition and carries no suffix; its space is encoded as %20.
    EXPECT_EQ(search->opened, (std::vector<std::string>{"https://duckduckgo.com/?q=red%20fox",
                                                        "https://duckduckgo.com/?q=red new tab"}));
    EXPECT_EQ(
        call("try { await chrome.search.query({}); return 'searched'; } catch (e) { return e.message; }"),
        "Empty text parameter.");
}

}  // namespace
