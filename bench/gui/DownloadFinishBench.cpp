// A 100 MB and a 1 GB download from a loopback server in a real web view, timed from the
// moment the server handed its last byte to the socket: until the engine reports every byte
// written, until it reports the transfer finished (it closes its file and renames it onto the
// transfer's name first), and until the file is in its place in the downloads folder. A rename
// over a file makes ext4 write the whole file out before it returns (1.4 s for 1 GB here), so
// neither rename may land on a file: the engine's empty reservation goes while it writes, and
// the move onto the reserved name in the downloads folder is an exchange. Goal: the program's
// own part, after_engine_ms (from the engine's report of the finished transfer to the file in
// place, on the background queue), under 5 ms. The engine's part, engine_finished_ms (some
// 50 ms here: its network process tells of the last bytes that long after the server sent
// them), is the engine's own wait, outside what the program controls: it is shown beside
// the goal, and bench/download-cost sets the whole wait against GNOME Web's on the same engine.
#include <benchmark/benchmark.h>
#include <gtk/gtk.h>

#include <atomic>
#include <chrono>
#include <filesystem>

#include "core/downloads/DownloadManager.h"
#include "core/tabs/BrowserTab.h"
#include "platform/GLibMainQueue.h"
#include "platform/SystemClock.h"
#include "platform/ThreadBackgroundQueue.h"
#include "support/FakeDownloads.h"
#include "support/FakeTabHost.h"
#include "support/LoopbackServer.h"
#include "support/MainLoop.h"
#include "support/TempDir.h"
#include "web/WebKitDataStore.h"
#include "web/WebKitPage.h"

namespace {

using namespace mirl;
using Instant = std::chrono::steady_clock::time_point;

constexpr std::size_t chunkSize = 256 * 1024;

double millisecondsBetween(Instant from, Instant to) {
    return std::chrono::duration<double, std::milli>(to - from).count();
}

// One profile's tab in a shown window, its downloads kept by a manager of their own.
struct DownloadPlace {
    test::TempDir folder;
    std::filesystem::path saved = folder / "Downloads";
    SystemClock clock;
    GLibMainQueue queue;
    ThreadBackgroundQueue background;
    WebKitPageFactory factory{background, queue};
    WebKitDataStores stores{folder / "data", folder / "caches"};
    test::FakeTabHost host{factory, stores, clock};
    test::FakeDownloadHost downloadHost;
    std::shared_ptr<test::FakeDownloadWindow> downloadWindow;
    DownloadManager manager{queue, clock, background};
    std::shared_ptr<BrowserTab> tab;
    GtkWidget* window = nullptr;
    test::LoopbackServer server;
    const std::size_t fileSize;
    const std::string body = std::string(chunkSize, 'm');
    std::atomic<std::int64_t> lastByte{0};

    explicit DownloadPlace(std::size_t size) : fileSize(size) {
        std::filesystem::create_directories(saved);
        Profile profile;
        host.profiles[profile.id] = profile;
        host.selectedProfile = profile.id;
        server.server.Get("/page", [](const httplib::Request&, httplib::Response& res) {
            res.set_content("<html><head><title>page</title></head><body>page</body></html>", "text/html");
        });
        server.server.Get("/file", [this](const httplib::Request&, httplib::Response& res) {
            res.set_header("Content-Disposition", "attachment; filename=\"big.bin\"");
            res.set_content_provider(fileSize, "application/octet-stream",
                                     [this](std::size_t offset, std::size_t length, httplib::DataSink& sink) {
                                         auto count = std::min({length, chunkSize, fileSize - offset});
                                         if (!sink.write(body.data(), count)) return false;
                                         if (offset + count == fileSize)
                                             lastByte =
                                                 std::chrono::steady_clock::now().time_since_epoch().count();
                                         return true;
                                     });
        });
        server.start();
        window = gtk_window_new();
        gtk_window_present(GTK_WINDOW(window));
        tab = BrowserTab::make(SavedTab{}, profile.id, host, clock, queue);
        host.members.insert(tab.get());
        downloadHost.profiles[profile.id] = false;
        downloadHost.asks = false;
        downloadWindow = std::make_shared<test::FakeDownloadWindow>(queue, profile.id);
        downloadWindow->id = host.windowID();
        downloadHost.windows.push_back(downloadWindow);
        manager.host = &downloadHost;
        manager.setup(folder / "mirl");
        manager.destinationChooser = [this](DownloadItem& item, auto answer) { answer(saved / item.name); };
        host.downloads = &manager;
        tab->load(*Url::parse(server.url("/page")));
        gtk_window_set_child(GTK_WINDOW(window), static_cast<WebKitPage*>(tab->webView())->widget());
        test::runMainLoopUntil([&] { return tab->title.get() == "page" && !tab->loading; });
        downloadWindow->page = tab->existingWebView();
    }

    ~DownloadPlace() {
        host.downloads = nullptr;
        host.members.clear();
        tab.reset();
        gtk_window_destroy(GTK_WINDOW(window));
    }

    Instant lastByteSent() const { return Instant(Instant::duration(lastByte.load())); }
};

void BM_DownloadLastByteToFileInPlace(benchmark::State& state) {
    DownloadPlace place(static_cast<std::size_t>(state.range(0)) * 1'000'000);
    const std::size_t fileSize = place.fileSize;
    std::vector<double> toWritten, toEngine, toPlace, afterEngine;
    for (auto _ : state) {
        std::filesystem::remove(place.saved / "big.bin");
        place.lastByte = 0;
        const auto before = place.manager.items().size();
        place.tab->load(*Url::parse(place.server.url("/file")));
        if (!test::runMainLoopUntil([&] { return place.manager.items().size() > before; })) {
            state.SkipWithError("the download didn’t start");
            return;
        }
        auto item = place.manager.items().front();
        std::optional<Instant> written, engineDone;
        bool settled = test::runMainLoopUntil([&] {
            const auto now = std::chrono::steady_clock::now();
            if (!written && item->download && item->download->receivedBytes() >= std::int64_t(fileSize))
                written = now;
            if (!engineDone && item->transferComplete) engineDone = now;
            return item->finished || (item->error && !item->isActive());
        });
        const auto inPlace = std::chrono::steady_clock::now();
        if (!settled || !item->finished || std::filesystem::file_size(place.saved / "big.bin") != fileSize) {
            state.SkipWithError("the download failed");
            return;
        }
        const auto last = place.lastByteSent();
        toWritten.push_back(millisecondsBetween(last, written.value_or(engineDone.value_or(inPlace))));
        toEngine.push_back(millisecondsBetween(last, engineDone.value_or(inPlace)));
        toPlace.push_back(millisecondsBetween(last, inPlace));
        afterEngine.push_back(millisecondsBetween(engineDone.value_or(inPlace), inPlace));
        state.SetIterationTime(toPlace.back() / 1000.0);
        place.manager.remove(*item);
    }
    auto median = [](std::vector<double> values) {
        std::sort(values.begin(), values.end());
        return values.empty() ? 0.0 : values[values.size() / 2];
    };
    state.counters["engine_written_ms"] = median(toWritten);
    state.counters["engine_finished_ms"] = median(toEngine);
    state.counters["in_place_ms"] = median(toPlace);
    state.counters["after_engine_ms"] = median(afterEngine);
}
BENCHMARK(BM_DownloadLastByteToFileInPlace)
    ->ArgName("megabytes")
    ->Arg(100)
    ->Arg(1000)
    ->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace
