/*
 * Drives real WebKit pages from a loopback server through the requests that need a user: script
 * dialogs, sign-in, uploads, camera, saving and printing. SetUp serves the pages, and open() loads
 * one in a tab that sits in a GTK window. When the page asks for something, the request arrives at
 * ScriptedSheets, which records it with its callback and draws nothing. The test waits for that
 * record, answers it, and reads the outcome mostly from the page's title, which the page's own
 * script sets. Waiting runs the main loop, so nothing asked for arrives between two waits.
 */
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <cstdio>
#include <filesystem>
#include <fstream>

#include "core/base/Base64.h"
#include "core/tabs/BrowserTab.h"
#include "platform/GLibMainQueue.h"
#include "platform/SystemClock.h"
#include "support/FakeTabHost.h"
#include "support/LoopbackServer.h"
#include "support/MainLoop.h"
#include "support/RealEngineTabHost.h"
#include "support/TempDir.h"
#include "support/WebApplication.h"
#include "web/WebKitPage.h"
#include "web/WebKitPrint.h"

using namespace mirl;

namespace {

// Sheets that the test answers: each one shown is recorded with the function that answers it.
class ScriptedSheets final : public PageSheetPresenter {
public:
    // One request for a sheet. The record stays in the list after it is answered, so a test can
    // still check its text; only the callback is taken out.
    struct Shown {
        std::string kind;
        std::string title;
        // Filled for script dialogs only; the other kinds leave it at its defaults.
        SiteJavaScriptDialog dialog;
        Answered answered;
    };
    class Sheet final : public PresentedSheet {
    public:
        // Shares the record with the list, so the record outlives this object when the code that
        // asked for the sheet drops it.
        explicit Sheet(std::shared_ptr<Shown> shown) : shown_(std::move(shown)) {}
        void end(int response) override {
            // The callback is moved out before it is called. A second end(), or an end() after
            // answer(), finds it empty and does nothing, so a request is answered at most once.
            if (auto answered = std::exchange(shown_->answered, nullptr)) answered(SheetAnswer(response));
        }

    private:
        std::shared_ptr<Shown> shown_;
    };

    // The same queue is returned whatever the window, as these tests have just one.
    SheetQueue& sheetQueue(const Uuid&) override { return queue; }
    std::unique_ptr<PresentedSheet> showDialog(const Uuid&, const SiteJavaScriptDialog& d,
                                               Answered a) override {
        return add({"dialog", d.title, d, std::move(a)});
    }
    std::unique_ptr<PresentedSheet> showSignIn(const Uuid&, const std::string& title, Answered a) override {
        return add({"sign-in", title, {}, std::move(a)});
    }
    std::unique_ptr<PresentedSheet> showPermission(const Uuid&, const PermissionQuestion& q,
                                                   Answered a) override {
        return add({"permission", q.title, {}, std::move(a)});
    }
    std::unique_ptr<PresentedSheet> showOpenPanel(const Uuid&, const OpenPanelOptions&, Answered a) override {
        return add({"open", "", {}, std::move(a)});
    }
    std::unique_ptr<PresentedSheet> showSavePanel(const Uuid&, const SavePanelOptions& o, Answered a) override {
        return add({"save", o.title + " | " + o.proposedName, {}, std::move(a)});
    }

    // Counts the sheets shown since the test began, not those still open, as the list never
    // shrinks. After one answered dialog, the next needs waitFor(2).
    bool waitFor(std::size_t count) {
        return test::runMainLoopUntil([&] { return shown.size() >= count; });
    }
    void answer(const SheetAnswer& answer) {
        // Answers the newest sheet, so wait for it first: back() on an empty list is undefined. An
        // answer to a sheet already ended is dropped.
        if (auto answered = std::exchange(shown.back()->answered, nullptr)) answered(answer);
    }

    SheetQueue queue;
    std::vector<std::shared_ptr<Shown>> shown;

private:
    std::unique_ptr<PresentedSheet> add(Shown s) {
        // One record with two holders: the list keeps it for the test, the returned Sheet for the
        // code that asked.
        auto kept = std::make_shared<Shown>(std::move(s));
        shown.push_back(kept);
        return std::make_unique<Sheet>(kept);
    }
};

std::string page(const std::string& title, const std::string& body) {
    return "<html><head><title>" + title + "</title></head><body>" + body + "</body></html>";
}

class PageRequestsWebTest : public ::testing::Test, protected test::RealEngineTabHost {
protected:
    // Runs once, before a test creates its window. gtk_init_check reports a missing display, where
    // gtk_init would end the whole program.
    static void SetUpTestSuite() { ASSERT_TRUE(gtk_init_check()) << "no display"; }

    PageRequestsWebTest() { host.sheets = &sheets; }

    void serve(const std::string& path, const std::string& html) {
        // The page is captured by value because the handler answers requests long after serve()
        // has returned.
        server.server.Get(path, [html](const httplib::Request&, httplib::Response& res) {
            res.set_content(html, "text/html");
        });
    }

    void SetUp() override {
        // The title is set after alert() returns, so "after alert" shows that the answer let the
        // blocked script go on.
        serve("/alert", page("alert", "<script>alert('hello'); document.title = 'after alert';</script>"));
        serve("/confirm",
              page("confirm", "<script>document.title = 'confirm ' + confirm('sure?');</script>"));
        serve("/prompt",
              page("prompt", "<script>document.title = 'prompt ' + prompt('name?', 'x');</script>"));
        serve("/upload", page("upload",
                              "<input type=file multiple id=f><script>f.onchange = () => "
                              "document.title = 'files ' + f.files.length;</script>"));
        serve("/camera", page("camera", ""));
        // The slash in the title is deliberate: it can't stand in a file name, and the save and
        // print tests check what takes its place.
        serve("/save", page("saving/here", "<p>saved text</p><img src='/dot.svg'>"));
        server.server.Get("/dot.svg", [](const httplib::Request&, httplib::Response& res) {
            res.set_content("<svg xmlns='http://www.w3.org/2000/svg' width='4' height='4'/>", "image/svg+xml");
        });
        server.server.Get("/secret", [](const httplib::Request& req, httplib::Response& res) {
            // The first request carries no Authorization header and gets the 401 with its
            // challenge, which makes the engine ask for a name and password. Only ann with pw then
            // gives "welcome"; without them the body titled "refused" is shown.
            if (req.get_header_value("Authorization") == "Basic " + base64Encode("ann:pw")) {
                res.set_content(page("welcome", "in"), "text/html");
                return;
            }
            res.status = 401;
            res.set_header("WWW-Authenticate", "Basic realm=\"mirl\"");
            res.set_content(page("refused", "no"), "text/html");
        });
        server.start();
        window = gtk_window_new();
        gtk_window_present(GTK_WINDOW(window));
    }

    // GTK itself holds a toplevel window, so it stays until it is destroyed here.
    void TearDown() override { gtk_window_destroy(GTK_WINDOW(window)); }

    std::shared_ptr<BrowserTab> open(const std::string& path) {
        auto tab = BrowserTab::make(SavedTab{}, profileID, host, clock, queue);
        host.members.insert(tab.get());
        // The tab is selected before its load starts, since a sign-in sheet is shown only for the
        // selected tab.
        host.selected = tab.get();
        tab->load(*Url::parse(server.url(path)));
        // A window has one child, so opening another page takes the earlier tab's view out of the
        // window.
        gtk_window_set_child(GTK_WINDOW(window), static_cast<WebKitPage*>(tab->webView())->widget());
        return tab;
    }
    bool waitForTitle(BrowserTab& tab, const std::string& title) { return test::waitForPage(tab, title); }
    // Runs a script in the page; the engine counts it as the user's doing.
    void run(BrowserTab& tab, const std::string& script) {
        bool done = false;
        tab.existingWebView()->evaluateScript(script, ScriptWorld::page,
                                              [&](const ScriptResult&) { done = true; });
        ASSERT_TRUE(test::runMainLoopUntil([&] { return done; }));
    }

    ScriptedSheets sheets;
    test::LoopbackServer server;
    GtkWidget* window = nullptr;
};

}  // namespace

TEST_F(PageRequestsWebTest, AlertConfirmAndPromptShowTheSitesDialogAndReturnTheAnswer) {
    auto alert = open("/alert");
    ASSERT_TRUE(sheets.waitFor(1));
    EXPECT_EQ(sheets.shown[0]->dialog.message, "hello");
    EXPECT_FALSE(sheets.shown[0]->dialog.secondButton);
    // The web process names the frame that asked: the site's own page speaks for the site.
    EXPECT_EQ(sheets.shown[0]->dialog.title, "127.0.0.1 says");
    EXPECT_EQ(sheets.shown[0]->dialog.originLine, "website · " + server.url(""));
    sheets.answer(SheetAnswer(sheetResponse::first));
    EXPECT_TRUE(waitForTitle(*alert, "after alert"));

    auto confirm = open("/confirm");
    ASSERT_TRUE(sheets.waitFor(2));
    EXPECT_EQ(sheets.shown[1]->dialog.message, "sure?");
    sheets.answer(SheetAnswer(sheetResponse::first));
    EXPECT_TRUE(waitForTitle(*confirm, "confirm true"));

    auto prompt = open("/prompt");
    ASSERT_TRUE(sheets.waitFor(3));
    EXPECT_EQ(sheets.shown[2]->dialog.defaultText, "x");
    // The typed text travels in the answer beside the button's response, and prompt() returns it
    // to the page.
    SheetAnswer typed(sheetResponse::first);
    typed.text = "ann";
    sheets.answer(typed);
    EXPECT_TRUE(waitForTitle(*prompt, "prompt ann"));

    auto refused = open("/prompt");
    ASSERT_TRUE(sheets.waitFor(4));
    // The second button makes prompt() return null, which the page's script joins to its title as
    // "prompt null".
    sheets.answer(SheetAnswer(sheetResponse::second));
    EXPECT_TRUE(waitForTitle(*refused, "prompt null"));
}

TEST_F(PageRequestsWebTest, ASignInSheetWithTheRightPasswordLoadsTheProtectedPage) {
    auto tab = open("/secret");
    ASSERT_TRUE(sheets.waitFor(1));
    EXPECT_EQ(sheets.shown[0]->kind, "sign-in");
    EXPECT_EQ(sheets.shown[0]->title, "sign in to 127.0.0.1");
    SheetAnswer typed(sheetResponse::first);
    typed.user = "ann";
    typed.password = "pw";
    sheets.answer(typed);
    EXPECT_TRUE(waitForTitle(*tab, "welcome"));
}

TEST_F(PageRequestsWebTest, ABackgroundTabGetsNoSignInSheet) {
    auto tab = open("/secret");
    // Deselected before the main loop runs again, so the server's challenge finds a background tab
    // and the 401's own page is shown.
    host.selected = nullptr;
    ASSERT_TRUE(waitForTitle(*tab, "refused"));
    EXPECT_TRUE(sheets.shown.empty());
}

TEST_F(PageRequestsWebTest, AnUploadHandsTheChosenFilesToThePage) {
    auto one = folder / "one.txt";
    auto two = folder / "two.txt";
    for (const auto& path : {one, two}) g_file_set_contents(path.c_str(), "x", 1, nullptr);
    auto tab = open("/upload");
    // The script below uses the page's input element f, so the page must be there first.
    ASSERT_TRUE(waitForTitle(*tab, "upload"));
    run(*tab, "f.click(); 1");
    ASSERT_TRUE(sheets.waitFor(1));
    EXPECT_EQ(sheets.shown[0]->kind, "open");
    SheetAnswer chosen(sheetResponse::first);
    chosen.files = std::vector<std::string>{one.string(), two.string()};
    sheets.answer(chosen);
    EXPECT_TRUE(waitForTitle(*tab, "files 2"));
}

TEST_F(PageRequestsWebTest, ACameraRequestIsAskedAndTheAnswerReachesThePage) {
    auto tab = open("/camera");
    ASSERT_TRUE(waitForTitle(*tab, "camera"));
    auto* view = static_cast<WebKitPage*>(tab->existingWebView().get())->view();
    WebKitSettings* settings = webkit_web_view_get_settings(view);
    webkit_settings_set_enable_media_stream(settings, TRUE);
    // Mock devices stand in for a camera, so the test runs on a machine that has none.
    webkit_settings_set_enable_mock_capture_devices(settings, TRUE);
    // The closing 1 is the script's result, so run() returns at once instead of depending on the
    // promise, which settles only after the sheet is answered.
    const std::string ask =
        "navigator.mediaDevices.getUserMedia({video: true}).then(() => document.title = 'granted', "
        "(e) => document.title = 'refused ' + e.name); 1";
    run(*tab, ask);
    ASSERT_TRUE(sheets.waitFor(1));
    EXPECT_EQ(sheets.shown[0]->kind, "permission");
    EXPECT_EQ(sheets.shown[0]->title, "allow 127.0.0.1 to use your camera?");
    sheets.answer(SheetAnswer(sheetResponse::second));
    EXPECT_TRUE(waitForTitle(*tab, "refused NotAllowedError"));

    SiteSettings allowed;
    allowed.camera = "allow";
    host.profiles[profileID].siteSettings =
        std::map<std::string, SiteSettings>{{"http://127.0.0.1:" + std::to_string(server.port()), allowed}};
    run(*tab, ask);
    EXPECT_TRUE(waitForTitle(*tab, "granted"));
    // Still the one sheet from the first request: the stored "allow" granted the second without
    // asking.
    EXPECT_EQ(sheets.shown.size(), 1u);
}

namespace {

// A file that can't be opened reads as empty, so this can be called while waiting for a file to
// appear.
std::string contents(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

}  // namespace

TEST_F(PageRequestsWebTest, SavingWritesTheHtmlOrAnArchiveWhereTheUserChose) {
    auto tab = open("/save");
    ASSERT_TRUE(test::waitForPage(*tab, "saving/here"));
    CommandTrigger keys;
    keys.kind = CommandTrigger::Kind::keyDown;
    keys.key = "s";
    keys.modifiers = ModifierKeys{.command = true, .shift = true};
    BrowserTab::SaveConditions ready{.windowReady = true};
    std::vector<std::string> errors;
    auto report = [&](const std::string& error) { errors.push_back(error); };

    // Plain Ctrl+S is no gesture for saving: nothing is asked.
    CommandTrigger plain = keys;
    plain.modifiers = ModifierKeys{.command = true};
    tab->savePage(plain, ready, report);
    // The right keys, but without windowReady set: this asks nothing either.
    tab->savePage(keys, BrowserTab::SaveConditions{}, report);

    tab->savePage(keys, ready, report);
    ASSERT_TRUE(sheets.waitFor(1));
    // Exactly one sheet shows that neither of the two calls before this one opened a panel.
    EXPECT_EQ(sheets.shown.size(), 1u);
    // The slash of "saving/here" becomes an underscore in the proposed name.
    EXPECT_EQ(sheets.shown[0]->title, "save page | saving_here.mhtml");
    auto html = folder / "page.html";
    SheetAnswer chosen(sheetResponse::first);
    chosen.files = std::vector<std::string>{html.string()};
    sheets.answer(chosen);
    ASSERT_TRUE(test::runMainLoopUntil([&] { return std::filesystem::exists(html); }));
    EXPECT_NE(contents(html).find("<p>saved text</p>"), std::string::npos);
    EXPECT_EQ(contents(html).find("<html>"), 0u) << contents(html);

    tab->savePage(keys, ready, report);
    ASSERT_TRUE(sheets.waitFor(2));
    // The ending picks the format and its case counts: .html above gave the page's HTML, .HTML
    // here gives an archive that also names the image.
    auto archive = folder / "page.HTML";
    chosen.files = std::vector<std::string>{archive.string()};
    sheets.answer(chosen);
    // The file may exist before its content is written, so the wait is for content too.
    ASSERT_TRUE(test::runMainLoopUntil([&] { return std::filesystem::exists(archive) && !contents(archive).empty(); }));
    std::string saved = contents(archive);
    EXPECT_NE(saved.find("multipart/related"), std::string::npos);
    EXPECT_NE(saved.find("saved text"), std::string::npos);
    EXPECT_NE(saved.find("dot.svg"), std::string::npos);

    // A folder that isn't there: the error reaches the window, nothing else is written.
    tab->writePage((folder / "missing" / "page.html").string(), report);
    ASSERT_TRUE(test::runMainLoopUntil([&] { return !errors.empty(); }));
    EXPECT_FALSE(std::filesystem::exists(folder / "missing"));
}

TEST_F(PageRequestsWebTest, PrintingToAFileGivesAPdfOfThePage) {
    auto tab = open("/save");
    ASSERT_TRUE(test::waitForPage(*tab, "saving/here"));
    auto pdf = folder / "page.pdf";
    bool finished = false;
    std::optional<std::string> failure;
    printWebPage(*static_cast<WebKitPage*>(tab->webView()), GTK_WINDOW(window), pdf.string(),
                 [&](std::optional<std::string> error) {
                     finished = true;
                     failure = error;
                 });
    ASSERT_TRUE(test::runMainLoopUntil([&] { return finished; }));
    // No error text means that the print succeeded.
    EXPECT_EQ(failure, std::nullopt);
    ASSERT_TRUE(std::filesystem::exists(pdf));
    EXPECT_EQ(contents(pdf).substr(0, 5), "%PDF-");
    // The text as a PDF reader sees it.
    std::string command = "pdftotext -q '" + pdf.string() + "' -";
    std::string text;
    // If the reader can't be run, text stays empty and the check below fails.
    if (FILE* reader = popen(command.c_str(), "r")) {
        char buffer[4096];
        while (std::size_t n = fread(buffer, 1, sizeof buffer, reader)) text.append(buffer, n);
        pclose(reader);
    }
    EXPECT_NE(text.find("saved text"), std::string::npos) << text;
}

// The print dialog proposes a PDF named after the page in the user's documents folder, not
// "output.pdf" in the folder the program was started from.
TEST_F(PageRequestsWebTest, ThePrintDialogProposesTheTitleInTheDocumentsFolder) {
    auto tab = open("/save");
    ASSERT_TRUE(test::waitForPage(*tab, "saving/here"));
    auto settings = printDialogSettings(*static_cast<WebKitPage*>(tab->webView()));
    // Here the slash becomes a hyphen, unlike the underscore of the save panel. The name has no
    // ending, as the format is a setting of its own.
    EXPECT_STREQ(gtk_print_settings_get(settings.get(), GTK_PRINT_SETTINGS_OUTPUT_BASENAME), "saving-here");
    EXPECT_STREQ(gtk_print_settings_get(settings.get(), GTK_PRINT_SETTINGS_OUTPUT_FILE_FORMAT), "pdf");
    // GTK's file printer takes the folder as a file name, never as an address.
    const char* folderPath = gtk_print_settings_get(settings.get(), GTK_PRINT_SETTINGS_OUTPUT_DIR);
    ASSERT_TRUE(folderPath);
    const char* documents = g_get_user_special_dir(G_USER_DIRECTORY_DOCUMENTS);
    const char* downloads = g_get_user_special_dir(G_USER_DIRECTORY_DOWNLOAD);
    // Documents first, then downloads, then home. Either special folder may be null or not exist
    // on disk, so both are tested; with no documents folder but an existing downloads one,
    // downloads is expected.
    const std::string expected = documents && std::filesystem::is_directory(documents)   ? documents
                                 : downloads && std::filesystem::is_directory(downloads) ? downloads
                                                                                         : g_get_home_dir();
    EXPECT_EQ(std::string(folderPath), expected);
}
