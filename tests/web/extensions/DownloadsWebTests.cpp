#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <webkit/webkit.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "core/downloads/DownloadManager.h"
#include "core/extensions/api/DownloadsApi.h"
#include "core/model/InstalledExtension.h"
#include "platform/GLibMainQueue.h"
#include "platform/SystemClock.h"
#include "platform/ThreadBackgroundQueue.h"
#include "support/FakeDownloads.h"
#include "support/LoopbackServer.h"
#include "support/MainLoop.h"
#include "support/TempDir.h"
#include "support/WebViewScript.h"
#include "web/WebKitPage.h"
#include "web/extensions/WebKitExtensionRuntime.h"

using namespace mirl;
namespace fs = std::filesystem;

namespace {

constexpr const char* downloadsKey = "abcdefghijklmnopabcdefghijklmnop";

void writeDownloadsFile(const fs::path& file, const std::string& text) {
    fs::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary) << text;
}

std::string fileText(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Bytes that differ from place to place, so a piece in the wrong place shows.
std::string patterned(std::size_t size) {
    std::string out(size, '\0');
    unsigned state = 7;
    for (auto& c : out) {
        state = state * 1103515245u + 12345u;
        c = static_cast<char>(state >> 16);
    }
    return out;
}

// A profile's download manager with one window whose tab is a real page, and the downloads
// namespace over it for one extension loaded from `folder` by the real runtime.
struct DownloadsWebSetup {
    test::TempDir temp;
    fs::path saved = temp / "Downloads";
    GLibMainQueue queue;
    SystemClock clock;
    ThreadBackgroundQueue background{1};
    test::FakeDownloadHost host;
    Uuid profile = Uuid::make();
    std::shared_ptr<test::FakeDownloadWindow> window = std::make_shared<test::FakeDownloadWindow>(queue, profile);
    std::shared_ptr<WebKitPage> page = std::make_shared<WebKitPage>();
    DownloadManager manager{queue, clock, background};
    WebKitExtensionRuntime runtime{nullptr, queue};
    InstalledExtension record;
    WebKitWebView* background_ = nullptr;

    DownloadsWebSetup() {
        fs::create_directories(saved);
        fs::create_directories(temp / "mirl");
        host.profiles[profile] = false;
        window->page = page;
        host.windows.push_back(window);
        manager.host = &host;
        manager.setup(temp / "mirl");
        ExtensionRuntime::BrowserCalls calls;
        calls.namespaces = std::make_shared<ExtensionApiTable>();
        DownloadsApiServices services{manager, profile, [this] { return std::shared_ptr<DownloadWindow>(window); },
                                      [this] { return saved; }};
        services.installOrder = [this] { return std::vector<Uuid>{record.id}; };
        services.queue = &queue;
        calls.namespaces->add(makeDownloadsApi(
            std::move(services), clock,
            [this](const std::string& name, const auto& arguments) { runtime.dispatchEvent(name, arguments); }));
        runtime.setBrowserCalls(calls);
        record.permissions = {"downloads"};
    }
    ~DownloadsWebSetup() {
        if (background_) runtime.unload(record.id);
    }

    // Loads the extension whose background script is `script`, which sets the title "ready".
    void load(const std::string& script) {
        const fs::path folder = temp / "ext";
        writeDownloadsFile(folder / "manifest.json", R"({"manifest_version": 3, "name": "t", "version": "1",
            "background": {"page": "bg.html"}, "permissions": ["downloads"]})");
        writeDownloadsFile(folder / "bg.html", "<!DOCTYPE html><script src=\"bg.js\"></script>");
        writeDownloadsFile(folder / "bg.js", script);
        std::optional<std::exception_ptr> loaded;
        runtime.load(record, folder, downloadsKey, [&](std::exception_ptr failure) { loaded = failure; });
        ASSERT_TRUE(test::runMainLoopUntil([&] { return loaded.has_value(); }));
        ASSERT_FALSE(*loaded);
        background_ = runtime.backgroundView(record.id);
        ASSERT_TRUE(background_);
        ASSERT_TRUE(test::runMainLoopUntil([&] {
            const char* title = webkit_web_view_get_title(background_);
            return title && std::string(title) == "ready";
        }));
    }
    std::string call(const std::string& body) { return test::runInView(background_, body); }
};

}  // namespace

// An extension's background downloads from a loopback server through the profile's download
// manager, with a real tab's session: it hears the download come and end, finds it, and the
// file holds the server's bytes. A blob of its own page saves as the two Debian packages'
// extensions save theirs.
TEST(DownloadsWebTest, AnExtensionDownloadsSearchesAndHearsItsDownloadEnd) {
    ASSERT_TRUE(gtk_init_check()) << "no display";
    const std::string bytes = patterned(300'000);
    test::LoopbackServer server;
    server.server.Get("/file.bin", [&](const httplib::Request&, httplib::Response& res) {
        res.set_content(bytes, "application/octet-stream");
    });
    server.start();
    DownloadsWebSetup setup;
    const fs::path& saved = setup.saved;
    setup.load(R"(
        globalThis.created = [];
        globalThis.states = [];
        chrome.downloads.onCreated.addListener((item) => created.push(item.id + ' ' + item.state));
        chrome.downloads.onChanged.addListener((delta) => {
            if (delta.state) states.push(delta.id + ' ' + delta.state.previous + ' ' + delta.state.current);
        });
        document.title = 'ready';)");
    ASSERT_FALSE(HasFatalFailure());
    auto call = [&](const std::string& body) { return setup.call(body); };
    EXPECT_EQ(call("return String(await chrome.downloads.download({url: '" + server.url("/file.bin") +
                   "', filename: 'got/file.bin'}))"),
              "1");
    EXPECT_TRUE(test::runMainLoopUntil([&] {
        return call("return states.join(' | ')") == "1 in_progress complete";
    })) << call("return states.join(' | ')");
    EXPECT_EQ(call("return created.join(' | ')"), "1 in_progress");
    EXPECT_EQ(
        call("const [item] = await chrome.downloads.search({id: 1});"
             "return [item.state, item.filename, item.bytesReceived, item.fileSize, item.exists, item.danger,"
             "  item.url === item.finalUrl, typeof item.startTime].join(' ')"),
        "complete " + (saved / "got" / "file.bin").string() + " 300000 300000 true safe true string");
    EXPECT_EQ(fileText(saved / "got" / "file.bin"), bytes);

    // Lightbeam's way: its page's own blob, under a name it gives.
    EXPECT_EQ(call("const url = URL.createObjectURL(new Blob(['{\"a\": 1}'], {type: 'application/json'}));"
                   "return String(await browser.downloads.download({url, filename: 'lightbeamData.json',"
                   "  conflictAction: 'uniquify'}))"),
              "2");
    EXPECT_TRUE(test::runMainLoopUntil([&] { return call("return String(states.length)") == "2"; }))
        << call("return states.join(' | ')");
    EXPECT_EQ(call("return states[1]"), "2 in_progress complete");
    EXPECT_EQ(fileText(saved / "lightbeamData.json"), "{\"a\": 1}");
    EXPECT_EQ(call("const items = await chrome.downloads.search({filenameRegex: 'lightbeam'});"
                   "return items.map((i) => i.id + ' ' + i.url.slice(0, 5)).join()"),
              "2 blob:");
    // A name that climbs out of the downloads folder is refused.
    EXPECT_EQ(call("try { await chrome.downloads.download({url: '" + server.url("/file.bin") +
                   "', filename: '../x.bin'}); return 'saved'; } catch (e) { return e.message; }"),
              "Invalid filename");
}

// A listener of onDeterminingFilename hears the name the download would take, relative to the
// downloads folder, and renames it after a round trip of its own (returning true meanwhile): the
// file is saved under the name it suggests, which it finds in the item's filename afterwards.
TEST(DownloadsWebTest, AListenerRenamesADownloadLater) {
    ASSERT_TRUE(gtk_init_check()) << "no display";
    test::LoopbackServer server;
    server.server.Get("/file.bin", [&](const httplib::Request&, httplib::Response& res) {
        res.set_content("renamed bytes", "application/octet-stream");
    });
    server.start();
    DownloadsWebSetup setup;
    setup.load(R"(
        globalThis.seen = [];
        globalThis.states = [];
        chrome.downloads.onChanged.addListener((delta) => {
            if (delta.state) states.push(delta.id + ' ' + delta.state.current);
        });
        chrome.downloads.onDeterminingFilename.addListener((item, suggest) => {
            seen.push(item.id + ' ' + item.filename);
            chrome.downloads.search({id: item.id}).then(() =>
                suggest({filename: 'renamed/' + item.filename.split('/').pop(), conflictAction: 'overwrite'}));
            return true;
        });
        document.title = 'ready';)");
    ASSERT_FALSE(HasFatalFailure());
    EXPECT_EQ(setup.call("return String(await chrome.downloads.download({url: '" + server.url("/file.bin") +
                         "', filename: 'got/file.bin'}))"),
              "1");
    EXPECT_TRUE(test::runMainLoopUntil([&] { return setup.call("return states.join()") == "1 complete"; }))
        << setup.call("return states.join()");
    EXPECT_EQ(setup.call("return seen.join()"), "1 got/file.bin");
    EXPECT_EQ(fileText(setup.saved / "renamed" / "file.bin"), "renamed bytes");
    EXPECT_FALSE(fs::exists(setup.saved / "got" / "file.bin"));
    EXPECT_EQ(setup.call("const [item] = await chrome.downloads.search({id: 1}); return item.filename"),
              (setup.saved / "renamed" / "file.bin").string());
}
