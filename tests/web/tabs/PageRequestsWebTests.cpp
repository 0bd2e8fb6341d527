#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include "core/base/Base64.h"
#include "core/tabs/BrowserTab.h"
#include "platform/GLibMainQueue.h"
#include "platform/SystemClock.h"
#include "support/FakeTabHost.h"
#include "support/LoopbackServer.h"
#include "support/MainLoop.h"
#include "support/TempDir.h"
#include "web/WebKitPage.h"

using namespace mirl;

namespace {

// Sheets that the test answers: each one shown is recorded with the function that answers it.
class ScriptedSheets final : public PageSheetPresenter {
public:
    struct Shown {
        std::string kind;
        std::string title;
        SiteJavaScriptDialog dialog;
        Answered answered;
    };
    class Sheet final : public PresentedSheet {
    public:
        explicit Sheet(std::shared_ptr<Shown> shown) : shown_(std::move(shown)) {}
        void end(int response) override {
            if (auto answered = std::exchange(shown_->answered, nullptr)) answered(SheetAnswer(response));
        }

    private:
        std::shared_ptr<Shown> shown_;
    };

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

    bool waitFor(std::size_t count) {
        return test::runMainLoopUntil([&] { return shown.size() >= count; });
    }
    void answer(const SheetAnswer& answer) {
        if (auto answered = std::exchange(shown.back()->answered, nullptr)) answered(answer);
    }

    SheetQueue queue;
    std::vector<std::shared_ptr<Shown>> shown;

private:
    std::unique_ptr<PresentedSheet> add(Shown s) {
        auto kept = std::make_shared<Shown>(std::move(s));
        shown.push_back(kept);
        return std::make_unique<Sheet>(kept);
    }
};

std::string page(const std::string& title, const std::string& body) {
    return "<html><head><title>" + title + "</title></head><body>" + body + "</body></html>";
}

class PageRequestsWebTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { ASSERT_TRUE(gtk_init_check()) << "no display"; }

    PageRequestsWebTest() : stores(folder / "data", folder / "caches"), host(factory, stores, clock) {
        Profile profile;
        profileID = profile.id;
        host.profiles[profileID] = profile;
        host.selectedProfile = profileID;
        host.sheets = &sheets;
    }

    void serve(const std::string& path, const std::string& html) {
        server.server.Get(path, [html](const httplib::Request&, httplib::Response& res) {
            res.set_content(html, "text/html");
        });
    }

    void SetUp() override {
        serve("/alert", page("alert", "<script>alert('hello'); document.title = 'after alert';</script>"));
        serve("/confirm",
              page("confirm", "<script>document.title = 'confirm ' + confirm('sure?');</script>"));
        serve("/prompt",
              page("prompt", "<script>document.title = 'prompt ' + prompt('name?', 'x');</script>"));
        serve("/upload", page("upload",
                              "<input type=file multiple id=f><script>f.onchange = () => "
                              "document.title = 'files ' + f.files.length;</script>"));
        serve("/camera", page("camera", ""));
        server.server.Get("/secret", [](const httplib::Request& req, httplib::Response& res) {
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

    void TearDown() override { gtk_window_destroy(GTK_WINDOW(window)); }

    std::unique_ptr<BrowserTab> open(const std::string& path) {
        auto tab = std::make_unique<BrowserTab>(SavedTab{}, profileID, host, clock, queue);
        host.members.insert(tab.get());
        host.selected = tab.get();
        tab->load(*Url::parse(server.url(path)));
        gtk_window_set_child(GTK_WINDOW(window), static_cast<WebKitPage*>(tab->webView())->widget());
        return tab;
    }
    bool waitForTitle(BrowserTab& tab, const std::string& title) {
        return test::runMainLoopUntil([&] { return tab.title.get() == title; });
    }
    // Runs a script in the page; the engine counts it as the user's doing.
    void run(BrowserTab& tab, const std::string& script) {
        bool done = false;
        tab.existingWebView()->evaluateScript(script, ScriptWorld::page,
                                              [&](const ScriptResult&) { done = true; });
        ASSERT_TRUE(test::runMainLoopUntil([&] { return done; }));
    }

    test::TempDir folder;
    SystemClock clock;
    GLibMainQueue queue;
    WebKitPageFactory factory;
    WebKitDataStores stores;
    test::FakeTabHost host;
    ScriptedSheets sheets;
    Uuid profileID;
    test::LoopbackServer server;
    GtkWidget* window = nullptr;
};

}  // namespace

TEST_F(PageRequestsWebTest, AlertConfirmAndPromptShowTheSitesDialogAndReturnTheAnswer) {
    auto alert = open("/alert");
    ASSERT_TRUE(sheets.waitFor(1));
    EXPECT_EQ(sheets.shown[0]->dialog.message, "hello");
    EXPECT_FALSE(sheets.shown[0]->dialog.secondButton);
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
    SheetAnswer typed(sheetResponse::first);
    typed.text = "ann";
    sheets.answer(typed);
    EXPECT_TRUE(waitForTitle(*prompt, "prompt ann"));

    auto refused = open("/prompt");
    ASSERT_TRUE(sheets.waitFor(4));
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
    host.selected = nullptr;
    ASSERT_TRUE(waitForTitle(*tab, "refused"));
    EXPECT_TRUE(sheets.shown.empty());
}

TEST_F(PageRequestsWebTest, AnUploadHandsTheChosenFilesToThePage) {
    auto one = folder / "one.txt";
    auto two = folder / "two.txt";
    for (const auto& path : {one, two}) g_file_set_contents(path.c_str(), "x", 1, nullptr);
    auto tab = open("/upload");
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
    webkit_settings_set_enable_mock_capture_devices(settings, TRUE);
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
    EXPECT_EQ(sheets.shown.size(), 1u);
}
