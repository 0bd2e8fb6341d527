#include <gdk/gdkkeysyms.h>

#include <fstream>
#include <mutex>
#include <sstream>

#include "core/app/ApplicationDownloads.h"
#include "core/base/HexDigest.h"
#include "core/downloads/DownloadManager.h"
#include "core/downloads/DownloadNames.h"
#include "core/downloads/DownloadRecord.h"
#include "core/windows/WindowDownloads.h"
#include "gui/app/DestructiveAlert.h"
#include "gui/downloads/DownloadControls.h"
#include "gui/downloads/DownloadFlightOverlay.h"
#include "gui/downloads/DownloadRow.h"
#include "gui/downloads/DownloadsView.h"
#include "gui/downloads/GtkDownloadDialogs.h"
#include "gui/page/PageArea.h"
#include "gui/page/ShellPageFixture.h"
#include "gui/sidebar/DownloadTrayButton.h"
#include "gui/sites/IconButton.h"
#include "gui/windows/WindowRootView.h"
#include "support/DroppingFileServer.h"
#include "support/FakeDownloads.h"
#include "support/ToolkitLeaks.h"

using namespace mirl;
using namespace mirl::test;

namespace {

class DownloadsPageTest : public ShellPageTest {
protected:
    DownloadsPageTest() {
        pages_["/one"] = "<html><head><title>one</title></head><body style='margin:0'>"
                         "<a id=get href='/file' style='display:block;width:100%;height:600px'>get</a></body></html>";
    }
    void SetUp() override {
        server.server.Get("/file", [this](const httplib::Request& req, httplib::Response& res) {
            {
                std::lock_guard guard(agentLock);
                fileAgents.push_back(req.get_header_value("User-Agent"));
            }
            res.set_header("Content-Disposition", "attachment; filename=\"report.pdf\"");
            res.set_content(std::string(50'000, 'r'), "application/pdf");
        });
        ShellPageTest::SetUp();
        background.runsAtOnce = true;
    }

    DownloadsView* page() { return window().rootView().pageArea().downloadsPage(); }
    std::vector<std::string> agentsAsked() {
        std::lock_guard guard(agentLock);
        return fileAgents;
    }

    std::mutex agentLock;
    // The user agent of every request of "/file", in order.
    std::vector<std::string> fileAgents;
    DownloadManager& downloads() { return app.downloads(); }

    // The five states a download's card can show.
    void addEveryState() {
        auto folder = this->folder / "Downloads";
        std::filesystem::create_directories(folder);
        std::ofstream(folder / "saved.pdf") << "pdf";
        addDownload(downloads(), profileID, [&](DownloadItem& d) {
            d.name = "deleted notes.txt";
            d.finished = true;
            d.fraction = 1;
            d.destination = folder / "gone.txt";
            d.fileMissing = true;
            d.statistics = {4'096, 4'096, 3, std::nullopt};
        });
        addDownload(downloads(), profileID, [&](DownloadItem& d) {
            d.name = "saved.pdf";
            d.finished = true;
            d.fraction = 1;
            d.destination = folder / "saved.pdf";
            d.statistics = {3'400'000, 3'400'000, 12, std::nullopt};
        });
        addDownload(downloads(), profileID, [](DownloadItem& d) {
            d.name = "archive.zip";
            d.error = "cancelled";
            d.sourceURL = "https://files.example/archive.zip";
            d.statistics = {120'000, 9'000'000, 2, std::nullopt};
        });
        addDownload(downloads(), profileID, [](DownloadItem& d) {
            d.name = "holiday video.mp4";
            d.error = "paused";
            d.resumeData = Bytes{"{}"};
            d.sourceURL = "https://files.example/video.mp4";
            d.fraction = 0.35;
            d.statistics = {35'000'000, 100'000'000, 95, std::nullopt};
        });
        addDownload(downloads(), profileID, [](DownloadItem& d) {
            d.name = "the quarterly report of the northern office.pdf";
            d.download = transferAt(1'200'000, 3'400'000);
            d.fraction = 1.2 / 3.4;
            d.sourceURL = "https://files.example/report.pdf";
            d.statistics = {1'200'000, 3'400'000, 185, 300'000.0};
        });
    }
};

}  // namespace

TEST_F(DownloadsPageTest, ThePageListsTheProfilesDownloadsAsCardsNewestFirst) {
    state().openPage(BrowserPage::downloads);
    ASSERT_TRUE(runMainLoopUntil([&] { return page() != nullptr; }));
    EXPECT_TRUE(page()->emptyState().get_visible());
    EXPECT_EQ(std::string(page()->profileLabel().get_text()), state().profileRecord(profileID).name);
    screenshotIfAsked("downloads-empty");

    // Another profile's downloads are never listed.
    addDownload(downloads(), Uuid::make(), [](DownloadItem& d) { d.name = "elsewhere.bin"; });
    addEveryState();
    ASSERT_EQ(page()->rows().size(), 5u);
    EXPECT_FALSE(page()->emptyState().get_visible());
    const std::vector<std::string> names{"the quarterly report of the northern office.pdf", "holiday video.mp4",
                                         "archive.zip", "saved.pdf", "deleted notes.txt"};
    for (std::size_t i = 0; i < names.size(); ++i) EXPECT_EQ(page()->rows()[i]->item().name, names[i]);

    auto& running = *page()->rows()[0];
    EXPECT_TRUE(running.progressBar().get_visible());
    EXPECT_FALSE(running.statusLabel().get_visible());
    EXPECT_EQ(running.sizeLabel().get_text(), "1.2\u00A0MB of 3.4\u00A0MB · 300.0\u00A0kB/s");
    EXPECT_EQ(running.timeLabel().get_text(), "3m 5s elapsed · about 8s remaining");
    ASSERT_EQ(running.controls().buttons().size(), 2u);
    auto& paused = *page()->rows()[1];
    EXPECT_EQ(paused.statusLabel().get_text(), "paused");
    ASSERT_EQ(paused.controls().buttons().size(), 2u);  // resume and cancel
    auto& cancelled = *page()->rows()[2];
    EXPECT_EQ(cancelled.statusLabel().get_text(), "cancelled");
    ASSERT_EQ(cancelled.controls().buttons().size(), 1u);  // restart
    auto& saved = *page()->rows()[3];
    EXPECT_EQ(saved.statusLabel().get_text(), "saved");
    EXPECT_EQ(saved.sizeLabel().get_text(), "3.4\u00A0MB");
    auto& deleted = *page()->rows()[4];
    EXPECT_EQ(deleted.statusLabel().get_text(), "deleted");
    for (auto* button : deleted.controls().buttons()) EXPECT_FALSE(button->get_sensitive());
    screenshotIfAsked("downloads-page");

    // "clear finished" takes the saved and the deleted ones off the list, never their files.
    page()->clearFinished();
    ASSERT_EQ(page()->rows().size(), 3u);
    EXPECT_TRUE(std::filesystem::exists(folder / "Downloads" / "saved.pdf"));
    EXPECT_EQ(downloads().items().size(), 4u);  // the other profile's stays
}

// A record that a damaged downloads.json gave a 10 MB name shows it shortened, as a server's
// name would be, and the page lays it out at once.
TEST_F(DownloadsPageTest, ANameReadBackFromTheFileIsShortenedAsAServersIs) {
    const auto data = folder / "data" / "mirl";
    DownloadRecord record;
    record.id = Uuid::make();
    record.profileID = profileID;
    record.windowID = state().id;
    record.name = std::string(10'000'000, 'n') + ".pdf";
    record.finished = true;
    record.destination = (folder / "report.pdf").string();
    writeDownloadRecords(data / "downloads.json", {record});
    downloads().setup(data);
    state().openPage(BrowserPage::downloads);
    ASSERT_TRUE(runMainLoopUntil([&] { return page() != nullptr && page()->rows().size() == 1; }));
    const std::string shortened = std::string(longestFileName - 4, 'n') + ".pdf";
    EXPECT_EQ(page()->rows()[0]->item().name, shortened);
    EXPECT_EQ(std::string(page()->rows()[0]->nameLabel().get_text()), shortened);
}

TEST_F(DownloadsPageTest, AClickedLinkIsAskedForFliesToTheTrayAndIsSaved) {
    auto& host = app.downloadHost();
    GtkDownloadDialogs dialogs([&](const Uuid&) -> Gtk::Window* { return &window(); });
    dialogs.chooseInstead = [&](const std::string& name) { return std::optional(folder / name); };
    host.dialogs = &dialogs;
    auto tab = openPage("/one", "one");

    // The question of a site with no stored choice; Escape answers "not now".
    clickPage(*tab);
    DestructiveAlert* alert = nullptr;
    ASSERT_TRUE(runMainLoopUntil([&] {
        for (auto* top : Gtk::Window::list_toplevels())
            if (auto* candidate = dynamic_cast<DestructiveAlert*>(top); candidate && candidate->get_visible())
                alert = candidate;
        return alert != nullptr;
    }));
    screenshotIfAsked("download-permission");
    EXPECT_EQ(alert->button(0).get_label(), "allow downloads");
    EXPECT_EQ(alert->button(2).get_label(), "not now");
    alert->respond(1002);
    ASSERT_TRUE(runMainLoopUntil([&] { return downloads().items().front()->error.has_value(); }));
    EXPECT_EQ(downloads().items().front()->error, std::optional<std::string>("cancelled"));
    EXPECT_FALSE(state().profileRecord(profileID).siteSettings);

    // Allowed, it flies from the click to the tray button and is saved where the user chose.
    auto preferences = app.preferences();
    preferences.asksBeforeDownloading = false;
    app.setPreferences(preferences);
    auto& flights = window().rootView().flights();
    clickPage(*tab);
    ASSERT_TRUE(runMainLoopUntil([&] { return flights.flightsInTheAir() > 0 || downloads().items().front()->finished; }));
    screenshotIfAsked("download-flight");
    auto item = downloads().items().front();
    ASSERT_TRUE(runMainLoopUntil([&] { return item->finished; }));
    EXPECT_EQ(std::filesystem::file_size(folder / "report.pdf"), 50'000u);
    ASSERT_TRUE(runMainLoopUntil([&] { return state().downloads->feedback().arrivals() >= 1; }));
    EXPECT_EQ(state().downloads->feedback().completions(), 1);
    host.dialogs = nullptr;
}

// A download read back at launch that never finished, restarted from its card on the downloads
// page: the selected tab shows the downloads page, whose view has an agent of its own. The
// request goes with the agent the file's site gets, and the file goes where it was to go first,
// without a dialog.
TEST_F(DownloadsPageTest, RestartFromTheCardAsksWithTheSitesAgentAndShowsNoDialog) {
    auto& host = app.downloadHost();
    GtkDownloadDialogs dialogs([&](const Uuid&) -> Gtk::Window* { return &window(); });
    int dialogsShown = 0;
    dialogs.chooseInstead = [&](const std::string& name) {
        ++dialogsShown;
        return std::optional(folder / name);
    };
    host.dialogs = &dialogs;
    auto preferences = app.preferences();
    preferences.asksBeforeDownloading = false;
    app.setPreferences(preferences);
    auto site = openPage("/one", "one");
    const std::string siteAgent = pageValue(*site, "navigator.userAgent");
    ASSERT_FALSE(siteAgent.empty());

    const auto destination = folder / "Downloads" / "report.pdf";
    std::filesystem::create_directories(destination.parent_path());
    auto item = addDownload(downloads(), profileID, [&](DownloadItem& d) {
        d.name = "report.pdf";
        d.error = "interrupted";
        d.sourceURL = server.url("/file");
        d.destination = destination;
    });
    state().openPage(BrowserPage::downloads);
    ASSERT_TRUE(runMainLoopUntil([&] { return page() != nullptr && !page()->rows().empty(); }));
    auto& card = *page()->rows().front();
    ASSERT_EQ(&card.item(), item.get());
    ASSERT_EQ(card.controls().buttons().size(), 1u);
    auto shownPage = state().downloads->selectedPage();
    ASSERT_TRUE(shownPage);
    ASSERT_NE(static_cast<WebKitPage*>(shownPage.get())->customUserAgent(), std::optional(siteAgent));

    // Activated as the keyboard does: the button clicks once it has shown itself pressed.
    card.controls().buttons().front()->activate();
    ASSERT_TRUE(runMainLoopUntil([&] { return item->isActive(); }));
    ASSERT_TRUE(runMainLoopUntil([&] { return item->finished || (item->error && !item->isActive()); }));
    ASSERT_TRUE(item->finished) << item->error.value_or("");
    EXPECT_EQ(agentsAsked(), std::vector<std::string>{siteAgent});
    EXPECT_EQ(dialogsShown, 0);
    EXPECT_EQ(item->destination, destination);
    EXPECT_EQ(std::filesystem::file_size(destination), 50'000u);
    host.dialogs = nullptr;
}

namespace {

std::string downloadedText(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Bytes that differ from place to place, so that a piece in the wrong place shows.
std::string patternedDownload(std::size_t size) {
    std::string out(size, '\0');
    unsigned state = 5;
    for (auto& c : out) {
        state = state * 1103515245u + 12345u;
        c = static_cast<char>(state >> 16);
    }
    return out;
}

// A page whose link downloads from a server that closes its socket at a fifth of the file.
class DroppedDownloadsPageTest : public DownloadsPageTest {
protected:
    DroppedDownloadsPageTest() {
        // As the program's pages do: a resume then asks for the rest with a ranged request.
        pages.setWorkQueues(background, queue);
        pages_["/drop"] = "<html><head><title>drop</title></head><body style='margin:0'><a href='" +
                          files.url() +
                          "' style='display:block;width:100%;height:600px'>get</a></body></html>";
    }

    const std::string body = patternedDownload(2'000'000);
    // A name of its own, which no older file in a folder of the dialog's has.
    const std::string name = "dropped-" + Uuid::make().toString() + ".bin";
    test::DroppingFileServer files{body, name, "\"v7\""};
};

}  // namespace

// The user's road: the save dialog is open while the server sends a fifth of the file and closes
// its socket; the user then confirms the dialog, the card says the connection was lost, and its
// resume button asks for the rest, which ends as the whole file.
TEST_F(DroppedDownloadsPageTest, ASocketClosedWhileTheDialogIsOpenResumesFromTheCardToTheWholeFile) {
    files.dropWholeAnswersAfter(409'600);
    auto& host = app.downloadHost();
    GtkDownloadDialogs dialogs([&](const Uuid&) -> Gtk::Window* { return &window(); });
    host.dialogs = &dialogs;
    auto preferences = app.preferences();
    preferences.asksBeforeDownloading = false;
    app.setPreferences(preferences);
    auto tab = openPage("/drop", "drop");
    // The dialog adds the chosen file to the desktop's recent files, under the program's name.
    if (!g_get_prgname()) g_set_prgname("mirl-tests");
    toolkitFileChooserShown();
    clickPage(*tab);
    // The toolkit's own dialog, looked at through the toolkit alone.
    GtkWindow* chooser = nullptr;
    ASSERT_TRUE(runMainLoopUntil([&] {
        GList* toplevels = gtk_window_list_toplevels();
        for (GList* entry = toplevels; entry; entry = entry->next) {
            auto* candidate = GTK_WINDOW(entry->data);
            const char* title = gtk_window_get_title(candidate);
            if (gtk_widget_get_visible(GTK_WIDGET(candidate)) && title &&
                std::string(title) == "save download")
                chooser = candidate;
        }
        g_list_free(toplevels);
        return chooser && gtk_window_is_active(chooser) && files.droppedAnswers() == 1;
    })) << "no save dialog had the keyboard while the server closed its socket";
    // The user types where the file goes (Control-L, the path) and confirms with Return.
    // The user types where the file goes over the proposed name and confirms with Return.
    const auto target = folder / name;
    XPointer::typeKey(GDK_KEY_a, true);
    XPointer::settle();
    XPointer::typeText(target.string());
    XPointer::settle();
    XPointer::typeKey(GDK_KEY_Return);
    ASSERT_FALSE(downloads().items().empty());
    auto item = downloads().items().front();
    ASSERT_TRUE(runMainLoopUntil([&] { return item->destination.has_value() || item->error.has_value(); }));
    ASSERT_TRUE(runMainLoopUntil([&] { return item->error && !item->isActive(); }));
    EXPECT_EQ(item->error, std::optional<std::string>("The network connection was lost."));
    EXPECT_EQ(item->destination, target);
    ASSERT_TRUE(item->canResume());
    ASSERT_TRUE(item->transfer);
    EXPECT_EQ(std::filesystem::file_size(item->transfer->string() + ".partial"), 409'600u);

    files.dropWholeAnswersAfter(std::nullopt);
    state().openPage(BrowserPage::downloads);
    ASSERT_TRUE(runMainLoopUntil([&] { return page() != nullptr && !page()->rows().empty(); }));
    auto& card = *page()->rows().front();
    ASSERT_EQ(&card.item(), item.get());
    EXPECT_EQ(card.statusLabel().get_text(), "The network connection was lost.");
    ASSERT_FALSE(card.controls().buttons().empty());
    ASSERT_EQ(card.controls().buttons().front()->get_tooltip_text(), "resume download");
    card.controls().buttons().front()->activate();
    ASSERT_TRUE(runMainLoopUntil([&] { return item->isActive(); }));
    ASSERT_TRUE(runMainLoopUntil([&] { return item->finished || (item->error && !item->isActive()); }));
    ASSERT_TRUE(item->finished) << item->error.value_or("");
    auto asked = files.requests();
    ASSERT_EQ(asked.size(), 2u);
    EXPECT_EQ(asked[1].range, "bytes=409600-");
    EXPECT_EQ(asked[1].ifRange, "\"v7\"");
    EXPECT_EQ(hexDigest(downloadedText(target)), hexDigest(body));
    host.dialogs = nullptr;
}
