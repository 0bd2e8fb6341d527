#include "core/ai/ChatProviders.h"
#include "core/ai/tab/TabChatContextReading.h"
#include "gui/page/ShellPageFixture.h"
#include "support/PdfDocuments.h"

using namespace mirl;

namespace {

struct Reading {
    bool finished = false;
    std::optional<TabChatContext> context;
    std::string failure;
};

// A chat reading the tab's page on real WebKit, from pages of a loopback server.
class PageContextReadingTest : public test::ShellPageTest {
protected:
    PageContextReadingTest() {
        pages_["/story"] =
            "<html><head><title>story</title></head><body>"
            "<nav aria-label='site'><a href='/a'>home</a> <a href='/b'>settings</a></nav>"
            "<article><h1>Kestrels</h1><p>Kestrels hover by facing into the wind.</p>"
            "<ol start='5'><li>wings</li><li>tail</li></ol>"
            "<p hidden>a hidden note</p><textarea>a draft in a field</textarea></article>"
            "<footer>the footer</footer></body></html>";
        pages_["/paragraphs"] =
            "<html><head><title>paragraphs</title></head><body>"
            "<p id='one'>first paragraph</p><p>second paragraph</p><p id='three'>third paragraph</p>"
            "<textarea id='field'>typed in a field</textarea></body></html>";
        // Captions added by the page as a text track of a video.
        pages_["/video"] =
            "<html><head><title>loading</title></head><body><p>a video page</p><video id='v'></video><script>"
            "const track = document.getElementById('v').addTextTrack('captions', 'English', 'en');"
            "track.mode = 'hidden';"
            "track.addCue(new VTTCue(65.4, 67, 'hello kestrel'));"
            "document.title = 'video';</script></body></html>";
        pages_["/silent-video"] =
            "<html><head><title>silent</title></head><body><p>no captions "
            "here</p><audio></audio></body></html>";
        // A page at a PDF's address that is the viewer, not the document's bytes.
        pages_["/viewer.pdf"] =
            "<html><head><title>viewer</title></head><body><p>the text the viewer shows</p></body></html>";
        pages_["/other"] = "<html><head><title>other</title></head><body><p>another page</p></body></html>";
    }

    void SetUp() override {
        std::vector<std::vector<std::string>> many(201, std::vector<std::string>{"a page of the report"});
        const std::pair<const char*, std::string> documents[] = {
            {"/report.pdf", test::pdfDocument({{"the first page"}, {"the second page"}})},
            {"/long.pdf", test::pdfDocument(many)},
        };
        for (const auto& [path, bytes] : documents)
            server.server.Get(path, [bytes](const httplib::Request&, httplib::Response& res) {
                res.set_content(bytes, "application/pdf");
            });
        ShellPageTest::SetUp();
    }

    // A PDF document shown in a tab, once it has loaded.
    std::shared_ptr<BrowserTab> openDocument(const std::string& path) {
        auto tab = state().openTab(Url::parse(server.url(path)), profileID, false, nullptr, true);
        EXPECT_TRUE(test::runMainLoopUntil(
            [&] {
                return !tab->loading.get() && tab->existingWebView() &&
                       tab->existingWebView()->address() == server.url(path);
            },
            60));
        return tab;
    }

    Reading read(BrowserTab& tab, std::optional<std::string> selection, std::optional<std::string> question,
                 const std::function<void()>& meanwhile = {}) {
        Reading reading;
        readTabChatContext(tab, selection, question, PageContextServices{background, queue, clock},
                           [&](std::optional<TabChatContext> context, std::exception_ptr error) {
                               reading.finished = true;
                               reading.context = std::move(context);
                               if (error) try {
                                       std::rethrow_exception(error);
                                   } catch (const std::exception& e) {
                                       reading.failure = e.what();
                                   }
                           });
        if (meanwhile) meanwhile();
        // A PDF's text is taken out on the background queue, which the test runs.
        EXPECT_TRUE(test::runMainLoopUntil(
            [&] {
                background.runAll();
                return reading.finished;
            },
            60));
        return reading;
    }
    std::optional<std::string> selection(BrowserTab& tab) {
        bool finished = false;
        std::optional<std::string> text;
        readTabSelection(tab, [&](std::optional<std::string> found) {
            finished = true;
            text = std::move(found);
        });
        EXPECT_TRUE(test::runMainLoopUntil([&] { return finished; }, 60));
        return text;
    }
};

TEST_F(PageContextReadingTest, AnArticleGivesItsMainTextAndAQuestionAboutSettingsTheWholePage) {
    auto tab = openPage("/story", "story");
    auto main = read(*tab, std::nullopt, std::string("why do kestrels hover?"));
    ASSERT_TRUE(main.context) << main.failure;
    const auto& text = main.context->text;
    EXPECT_NE(text.find("# Kestrels"), std::string::npos) << text;
    EXPECT_NE(text.find("facing into the wind"), std::string::npos) << text;
    EXPECT_NE(text.find("5. wings"), std::string::npos) << text;
    EXPECT_NE(text.find("6. tail"), std::string::npos) << text;
    for (const char* hidden : {"home", "the footer", "a hidden note", "a draft in a field"})
        EXPECT_EQ(text.find(hidden), std::string::npos) << hidden << " in " << text;
    EXPECT_EQ(main.context->coverage, "main/article text; navigation and editable fields excluded");
    EXPECT_EQ(main.context->url, server.url("/story"));
    EXPECT_EQ(main.context->title, "story");
    EXPECT_EQ(main.context->tabID, tab->id);
    EXPECT_EQ(main.context->navigationID, tab->currentNavigation.id);
    EXPECT_FALSE(main.context->contentKind);

    auto whole = read(*tab, std::nullopt, std::string("where are the Settings?"));
    ASSERT_TRUE(whole.context) << whole.failure;
    EXPECT_NE(whole.context->text.find("[navigation: site]"), std::string::npos) << whole.context->text;
    EXPECT_NE(whole.context->text.find("the footer"), std::string::npos);
    EXPECT_FALSE(whole.context->coverage);
    EXPECT_NE(whole.context->id, main.context->id);

    // A selection stands for the page: no script, its own text.
    auto chosen = read(*tab, std::string("facing into the wind"), std::nullopt);
    ASSERT_TRUE(chosen.context);
    EXPECT_EQ(chosen.context->text, "facing into the wind");
    EXPECT_EQ(chosen.context->selection, "facing into the wind");
    EXPECT_FALSE(chosen.context->truncated);
    EXPECT_FALSE(chosen.context->coverage);
}

TEST_F(PageContextReadingTest, ASelectionOfThreeParagraphsIsThreeLinesAndOneInAFieldIsNone) {
    auto tab = openPage("/paragraphs", "paragraphs");
    pageValue(*tab,
              "const range = document.createRange();"
              "range.setStart(document.getElementById('one').firstChild, 0);"
              "range.setEnd(document.getElementById('three').firstChild, 5);"
              "getSelection().removeAllRanges(); getSelection().addRange(range); ''");
    EXPECT_EQ(selection(*tab), "first paragraph\nsecond paragraph\nthird");
    pageValue(*tab, "const field = document.getElementById('field'); field.focus(); field.select(); ''");
    EXPECT_EQ(selection(*tab), std::nullopt);
}

TEST_F(PageContextReadingTest, ACaptionCueAt65SecondsReadsOneOFiveAndMediaWithoutOneIsSaid) {
    auto tab = openPage("/video", "video");
    auto captioned = read(*tab, std::nullopt, std::nullopt);
    ASSERT_TRUE(captioned.context) << captioned.failure;
    EXPECT_NE(captioned.context->text.find("\n\n## loaded media captions\n1:05 hello kestrel"),
              std::string::npos)
        << captioned.context->text;
    EXPECT_EQ(captioned.context->contentKind, "page and video transcript");
    EXPECT_TRUE(captioned.context->truncated);

    auto silentTab = openPage("/silent-video", "silent");
    auto silent = read(*silentTab, std::nullopt, std::nullopt);
    ASSERT_TRUE(silent.context) << silent.failure;
    EXPECT_NE(silent.context->text.find("no captions here"), std::string::npos);
    EXPECT_EQ(silent.context->contentKind, "video page without transcript");
}

TEST_F(PageContextReadingTest, APageThatIsntReadyOrChangesWhileItIsReadIsRefused) {
    auto tab = openPage("/story", "story");
    tab->load(*Url::parse(server.url("/other")));
    auto loading = read(*tab, std::nullopt, std::nullopt);
    EXPECT_FALSE(loading.context);
    EXPECT_EQ(loading.failure, pageContextNotReadyText);
    ASSERT_TRUE(test::waitForPage(*tab, "other"));

    auto changed =
        read(*tab, std::nullopt, std::nullopt, [&] { tab->load(*Url::parse(server.url("/story"))); });
    EXPECT_FALSE(changed.context);
    EXPECT_EQ(changed.failure, pageContextChangedText);
    ASSERT_TRUE(test::waitForPage(*tab, "story"));

    // A page whose own scripts try to answer for the reading can't: it runs in the browser's world.
    pageValue(*tab, "window.mainContentOnly = false; document.title = 'story'; ''");
    auto again = read(*tab, std::nullopt, std::string("kestrels"));
    ASSERT_TRUE(again.context) << again.failure;
    EXPECT_EQ(again.context->coverage, "main/article text; navigation and editable fields excluded");
}

TEST_F(PageContextReadingTest, APdfTabGivesItsPagesAndALongOneTwoHundredOfThem) {
    auto tab = openDocument("/report.pdf");
    auto report = read(*tab, std::nullopt, std::nullopt);
    ASSERT_TRUE(report.context) << report.failure;
    EXPECT_EQ(report.context->contentKind, "PDF");
    EXPECT_EQ(report.context->text.rfind("## PDF page 1\n", 0), 0u) << report.context->text;
    EXPECT_NE(report.context->text.find("the second page"), std::string::npos);
    EXPECT_EQ(report.context->coverage, "loaded PDF text; images and scanned pages excluded");

    auto longTab = openDocument("/long.pdf");
    auto partial = read(*longTab, std::nullopt, std::nullopt);
    ASSERT_TRUE(partial.context) << partial.failure;
    EXPECT_TRUE(partial.context->truncated);
    EXPECT_EQ(partial.context->coverage->rfind("partial PDF text", 0), 0u) << *partial.context->coverage;
}

TEST_F(PageContextReadingTest, APdfTabWhoseBytesArentTheDocumentIsReadFromWhatItShowsPrinted) {
    // The toolkit lists what it prints to among the recent files, under the program's name.
    if (!g_get_prgname()) g_set_prgname("mirl-tests");
    int recentChanges = 0;
    const gulong counting = g_signal_connect(
        gtk_recent_manager_get_default(), "changed",
        G_CALLBACK(+[](GtkRecentManager*, gpointer data) { ++*static_cast<int*>(data); }), &recentChanges);
    auto tab = openDocument("/viewer.pdf");
    auto printed = read(*tab, std::nullopt, std::nullopt);
    ASSERT_TRUE(printed.context) << printed.failure;
    EXPECT_EQ(printed.context->contentKind, "PDF");
    EXPECT_EQ(printed.context->text.rfind("## rendered PDF segment 1\n", 0), 0u) << printed.context->text;
    EXPECT_NE(printed.context->text.find("the text the viewer shows"), std::string::npos)
        << printed.context->text;
    EXPECT_TRUE(printed.context->truncated);
    EXPECT_EQ(printed.context->coverage->rfind("visible rendered PDF text only;", 0), 0u)
        << *printed.context->coverage;
    // The printed file was the reading's own: nothing of it is left, not even among the recent files.
    for (const auto& entry : std::filesystem::directory_iterator(std::filesystem::temp_directory_path()))
        EXPECT_NE(entry.path().filename().string().rfind("mirl-printed-", 0), 0u) << entry.path();
    // The toolkit adds it there a moment after the print; it goes again.
    EXPECT_TRUE(test::runMainLoopUntil([&] {
        if (recentChanges == 0) return false;
        GList* recent = gtk_recent_manager_get_items(gtk_recent_manager_get_default());
        bool listed = false;
        for (GList* item = recent; item; item = item->next)
            if (std::string(gtk_recent_info_get_uri(static_cast<GtkRecentInfo*>(item->data)))
                    .find("mirl-printed-") != std::string::npos)
                listed = true;
        g_list_free_full(recent, reinterpret_cast<GDestroyNotify>(gtk_recent_info_unref));
        return !listed;
    }));
    g_signal_handler_disconnect(gtk_recent_manager_get_default(), counting);
}

}  // namespace
