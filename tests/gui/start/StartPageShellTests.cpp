/*
 * Follows one download from a clicked link to the percentage in the start page's downloads card. A
 * loopback server offers 100 MB but holds back what the test has not yet allowed, so a percentage
 * stands still until the test raises the allowance. The main loop's thread and the server's thread
 * share one mutex-guarded struct, and teardown stops it before the base fixture goes down, which
 * wakes a content callback that still waits.
 */
#include <condition_variable>
#include <mutex>

#include "core/app/ApplicationDownloads.h"
#include "core/downloads/DownloadManager.h"
#include "gui/downloads/GtkDownloadDialogs.h"
#include "gui/page/PageArea.h"
#include "gui/page/ShellPageFixture.h"
#include "gui/start/StartPage.h"
#include "gui/start/StartWidgetCard.h"
#include "gui/start/StartWidgetGrid.h"
#include "gui/windows/WindowRootView.h"

using namespace mirl;
using test::runMainLoopUntil;
using test::ShellPageTest;

namespace {

constexpr std::size_t megabyte = 1'000'000;
constexpr std::size_t fileSize = 100 * megabyte;

// A file of 100 MB that the server sends only as far as the test lets it, then holds.
struct HeldFile {
    // `lock` guards `allowed` and `stopped`; `moved` is signalled after a change to either.
    std::mutex lock;
    std::condition_variable moved;
    std::size_t allowed = 0;
    bool stopped = false;

    // Sets the total, not an increment: allow(20 MB) after allow(65536) lets the answer reach byte
    // 20,000,000 in all.
    void allow(std::size_t bytes) {
        std::lock_guard held(lock);
        allowed = bytes;
        moved.notify_all();
    }
    void stop() {
        std::lock_guard held(lock);
        stopped = true;
        moved.notify_all();
    }
};

// The real shell: a page's link starts a real download from a loopback server, and a new tab's
// start page shows it in its downloads card.
class StartPageShellTest : public ShellPageTest {
protected:
    StartPageShellTest() {
        pages_["/one"] =
            "<html><head><title>one</title></head><body style='margin:0'>"
            "<a id=get href='/big' style='display:block;width:100%;height:600px'>get</a></body></html>";
    }
    void SetUp() override {
        server.server.Get("/big", [this](const httplib::Request&, httplib::Response& res) {
            res.set_header("Content-Disposition", "attachment; filename=\"big.bin\"");
            res.set_content_provider(
                fileSize, "application/octet-stream",
                [this](std::size_t offset, std::size_t, httplib::DataSink& sink) {
                    std::unique_lock held(file.lock);
                    // The condition is tested before the first wait too, so an allowance raised
                    // before the server asked is not missed.
                    file.moved.wait(held, [&] { return file.stopped || file.allowed > offset; });
                    // Returning false makes the server give up the answer.
                    if (file.stopped) return false;
                    // The wait above ensures allowed > offset, so the difference cannot wrap. With
                    // 20,000,000 allowed, offset 65,536 gives a full 65,536 bytes, and offset
                    // 19,988,480 gives the last 11,520.
                    const std::size_t count = std::min<std::size_t>(file.allowed - offset, 65536);
                    // Released before the write, which may block on the socket, so that the test
                    // can still change the allowance.
                    held.unlock();
                    const std::string chunk(count, 'b');
                    return sink.write(chunk.data(), chunk.size());
                });
        });
        ShellPageTest::SetUp();
        background.runsAtOnce = true;
    }
    void TearDown() override {
        file.stop();
        ShellPageTest::TearDown();
    }

    // The status text of the download's row in the start page's downloads card; empty while there
    // is none.
    std::string cardStatus() {
        auto* page = window().rootView().pageArea().startPage();
        auto* card = page ? page->grid().card("downloads") : nullptr;
        if (!card) return "";
        std::vector<Gtk::Widget*> stack{card};
        while (!stack.empty()) {
            auto* widget = stack.back();
            stack.pop_back();
            // A mapped row is one on screen; its last child is the label with the status.
            if (widget->has_css_class("mirl-start-download") && widget->get_mapped())
                if (auto* status = dynamic_cast<Gtk::Label*>(widget->get_last_child()))
                    return status->get_text();
            for (auto* child = widget->get_first_child(); child; child = child->get_next_sibling())
                stack.push_back(child);
        }
        return "";
    }

    HeldFile file;
};

}  // namespace

TEST_F(StartPageShellTest, TheDownloadsCardsPercentageFollowsTheBytes) {
    auto preferences = app.preferences();
    preferences.asksBeforeDownloading = false;
    app.setPreferences(preferences);
    changeSite([](SiteSettings& site) { site.downloads = true; });
    auto& host = app.downloadHost();
    GtkDownloadDialogs dialogs([&](const Uuid&) -> Gtk::Window* { return &window(); });
    dialogs.chooseInstead = [&](const std::string& name) { return std::optional(folder / name); };
    host.dialogs = &dialogs;
    // `dialogs` lives on this stack frame while the host outlives the test. The guard is declared
    // after it and so runs first, also when an assertion returns early.
    struct Unhook {
        ApplicationDownloads& host;
        ~Unhook() { host.dialogs = nullptr; }
    } unhook{host};

    auto tab = openPage("/one", "one");
    // The first bytes, so that the engine knows the answer for a download.
    file.allow(65536);
    clickPage(*tab);
    ASSERT_TRUE(runMainLoopUntil([&] { return !app.downloads().items().empty(); })) << "no download";
    auto item = app.downloads().items().front();
    // A new tab's start page, with the download running in the card.
    state().openTab(std::nullopt, profileID, false, nullptr, true);
    // 65,536 of 100,000,000 bytes is about 0.07 %, shown as 0%.
    ASSERT_TRUE(runMainLoopUntil([&] { return cardStatus() == "0%"; })) << cardStatus();

    struct Step {
        std::size_t bytes;
        const char* shown;
    };
    for (const auto& step :
         {Step{20 * megabyte, "20%"}, Step{35 * megabyte, "35%"}, Step{60 * megabyte, "60%"}}) {
        file.allow(step.bytes);
        ASSERT_TRUE(runMainLoopUntil([&] { return cardStatus() == step.shown; }, 60))
            << "after " << step.bytes / megabyte << " MB the card shows " << cardStatus() << ", the download "
            << item->statusText();
    }
    screenshotIfAsked("start-downloads-card");
    // The last step allowed 60 MB, so 40 MB are still held back.
    EXPECT_FALSE(item->finished);
}
