/*
 * Follows reader mode from the extraction script's answer to the page that shows the article. The
 * answer is turned into a document, the document writes its own HTML, and a separate reader page
 * loads that HTML and puts its navigations through a policy. The first tests check those steps on
 * plain values. The fixture tests then drive a tab with fake pages, where a test plays the web
 * page by calling the stored script callbacks itself. The tab holds the article state, and
 * toggling the reader or loading another address clears it.
 */
#include <gtest/gtest.h>

#include "core/tabs/ReaderPage.h"
#include "support/TabFixture.h"

namespace mirl {
namespace {

using test::FakeWebPage;

// The title holds an ampersand, both kinds of quotes and angle brackets, so each of the expected
// escapes is exercised. The body is markup and must come through unchanged. The address has to
// parse, since the result is dereferenced at once.
ReaderDocument article(const std::string& address = "https://news.example.com/story?id=7") {
    ReaderDocument document;
    document.id = Uuid::make();
    document.originalURL = *Url::parse(address);
    document.title = "Tom & \"Jerry\" <b>'s</b>";
    document.text = "text";
    document.body = "<p>kept <em>as is</em></p>";
    return document;
}

TEST(ReaderDocumentTest, WritesAScriptFreeDocumentWithTheTitleEscaped) {
    std::string html = article().html(false);
    // Searching backwards from position 0 can match only at the very start, so this is a prefix
    // check. It pins the policy that forbids everything but images, inline styles and data
    // addresses, and the position of that policy ahead of the title and styles.
    EXPECT_EQ(
        html.rfind(
            "<!doctype html><html data-theme=\"light\"><head><meta charset=\"utf-8\">\n"
            "<meta http-equiv=\"Content-Security-Policy\" content=\"default-src 'none'; img-src https: "
            "data:; style-src 'unsafe-inline'; base-uri 'none'; form-action 'none'; frame-src 'none'; "
            "object-src 'none'\">\n<meta name=\"viewport\" content=\"width=device-width,initial-scale=1\">"
            "<title>Tom &amp; &quot;Jerry&quot; &lt;b&gt;&#39;s&lt;/b&gt;</title>\n<style>\n:root{",
            0),
        0u)
        << html;
    // The title is escaped a second time for the heading, while the body goes into the article
    // element as it is.
    EXPECT_NE(
        html.find("}\n</style></head><body><main><header><small>news.example.com</small><h1>Tom &amp; "
                  "&quot;Jerry&quot; &lt;b&gt;&#39;s&lt;/b&gt;</h1></header><article><p>kept <em>as is</em>"
                  "</p></article></main></body></html>"),
        std::string::npos)
        << html;
    EXPECT_NE(html.find("header small{font:12px system-ui;color:var(--muted)}"), std::string::npos);
    EXPECT_NE(article().html(true).find("data-theme=\"dark\""), std::string::npos);
    // A file address has no host, so the site line is present but empty.
    EXPECT_NE(article("file:///tmp/a.html").html(false).find("<small></small>"), std::string::npos);
}

// The header names the site as the page names itself, else by its host.
TEST(ReaderDocumentTest, TheHeaderNamesTheSiteAsThePageDoesElseByItsHost) {
    struct Case {
        const char* declared;
        const char* shown;
    };
    // Runs of spaces, tabs and line breaks become one space and the ends are trimmed. A name that
    // is blank, or that holds a control character or a text-direction override, is dropped as a
    // whole instead of being repaired, and the host takes its place.
    const Case cases[] = {
        {"The Harbour Times", "The Harbour Times"},
        {"  The \t Harbour\n Times  ", "The Harbour Times"},
        {"", "news.example.com"},
        {" \n ", "news.example.com"},
        {"Bank\u202e of Mirl", "news.example.com"},
        {"Bell\x07", "news.example.com"},
        {"Caf\u00e9 & <Bar>", "Caf\u00e9 &amp; &lt;Bar&gt;"},
    };
    for (const auto& c : cases) {
        ReaderDocument document = article();
        // Cleaning the name doesn't escape it. That happens when the HTML is written, which is why
        // the row with an ampersand expects entities in the output.
        document.siteName = readerSiteName(c.declared);
        EXPECT_NE(document.html(false).find(std::string("<header><small>") + c.shown + "</small>"),
                  std::string::npos)
            << c.declared;
    }
    // Names are cut to 100 characters.
    EXPECT_EQ(readerSiteName(std::string(150, 'n')), std::string(100, 'n'));
    // The hundredth character is the space after the 99 letters. Trimming follows the cut, so 99
    // characters remain.
    EXPECT_EQ(readerSiteName(std::string(99, 'n') + " and more"), std::string(99, 'n'));
    // The limit counts characters, not bytes: the accented letter takes two bytes in UTF-8 but
    // counts once, so 99 more letters fit and the result is 101 bytes long.
    EXPECT_EQ(readerSiteName("\u00e9" + std::string(120, 'e')), "\u00e9" + std::string(99, 'e'));

    // The extraction's answer carries the name; an answer without one keeps the host.
    const auto page = *Url::parse("https://news.example.com/story");
    std::string text(150, 'a');
    auto named = readerDocumentFrom(
        JsonValue::object({{"text", text}, {"body", "<p>a</p>"}, {"siteName", "  Harbour   Times "}}), page,
        "tab");
    ASSERT_TRUE(named);
    EXPECT_EQ(named->siteName, "Harbour Times");
    EXPECT_EQ(named->site(), "Harbour Times");
    // Neither a title nor a site name is required for a document; the text and the body are.
    auto unnamed = readerDocumentFrom(JsonValue::object({{"text", text}, {"body", "<p>a</p>"}}), page, "tab");
    ASSERT_TRUE(unnamed);
    EXPECT_EQ(unnamed->site(), "news.example.com");
}

TEST(ReaderDocumentTest, TakesOnlyAnAnswerOfStringsWithEnoughText) {
    const auto page = *Url::parse("https://news.example.com/story");
    std::string text(150, 'a');
    struct Case {
        const char* name;
        JsonValue answer;
        std::optional<std::string> title;
    };
    // An expected title also means that a document is expected, and no title means that the answer
    // is refused. An empty title falls back to the tab's, but a title of the wrong type refuses
    // the whole answer. The text has a lower bound, which 5 characters miss and 150 meet, and a
    // body of 600,001 characters is too long.
    const Case cases[] = {
        {"an article", JsonValue::object({{"title", "Title"}, {"text", text}, {"body", "<p>a</p>"}}),
         "Title"},
        {"no title: the tab's", JsonValue::object({{"title", ""}, {"text", text}, {"body", "<p>a</p>"}}),
         "tab"},
        {"null", JsonValue(), std::nullopt},
        {"a number among them", JsonValue::object({{"title", 3}, {"text", text}, {"body", "b"}}),
         std::nullopt},
        {"no body", JsonValue::object({{"text", text}}), std::nullopt},
        {"too little text", JsonValue::object({{"text", "short"}, {"body", "b"}}), std::nullopt},
        {"too much HTML", JsonValue::object({{"text", text}, {"body", std::string(600'001, 'b')}}),
         std::nullopt},
    };
    for (const auto& c : cases) {
        auto document = readerDocumentFrom(c.answer, page, "tab");
        // Ends the test on a mismatch, because the expected title is dereferenced below whenever
        // there is a document.
        ASSERT_EQ(document.has_value(), c.title.has_value()) << c.name;
        if (document) {
            EXPECT_EQ(document->title, *c.title) << c.name;
            EXPECT_EQ(document->originalURL, page);
            EXPECT_FALSE(document->id.isNil());
        }
    }
}

TEST(ReaderNavigationTest, ScrollsWithinTheArticleAndOpensOnlyWebLinksThroughTheWindow) {
    const auto page = *Url::parse("https://news.example.com/story?id=7");
    // The address in `opened` is the one handed to the window, and none means that the click leads
    // nowhere. The tab flag matters only when there is such an address.
    struct Case {
        const char* name;
        bool current;
        bool initializing;
        NavigationType type;
        std::optional<std::string> address;
        NavigationTarget target;
        NavigationPolicy policy;
        std::optional<std::string> opened;
        bool newTab;
    };
    using T = NavigationType;
    using P = NavigationPolicy;
    const auto frame = NavigationTarget::frame;
    // Two things are allowed inside the reader: its own load, while it is both current and
    // initializing, and a jump to a reader fragment on the article's exact path and query. With
    // story?id=8 the same fragment counts as an ordinary link, so it is cancelled here and opened
    // through the window. Only activated http and https links without user information get that
    // far; forms, mail and script are cancelled and open nothing.
    const Case cases[] = {
        {"the document's own load",
         true,
         true,
         T::other,
         "https://news.example.com/story?id=7",
         frame,
         P::allow,
         {},
         false},
        {"a later load",
         true,
         false,
         T::other,
         "https://news.example.com/story?id=7",
         frame,
         P::cancel,
         {},
         false},
        {"an old view",
         false,
         true,
         T::other,
         "https://news.example.com/story?id=7",
         frame,
         P::cancel,
         {},
         false},
        {"a jump in the article",
         true,
         false,
         T::linkActivated,
         "https://news.example.com/story?id=7#mirl-reader-3",
         frame,
         P::allow,
         {},
         false},
        {"the fragment on another path", true, false, T::linkActivated,
         "https://news.example.com/other#mirl-reader-3", frame, P::cancel,
         "https://news.example.com/other#mirl-reader-3", false},
        {"another query", true, false, T::linkActivated, "https://news.example.com/story?id=8#mirl-reader-3",
         frame, P::cancel, "https://news.example.com/story?id=8#mirl-reader-3", false},
        {"an https link", true, false, T::linkActivated, "https://elsewhere.example.org/", frame, P::cancel,
         "https://elsewhere.example.org/", false},
        {"a link for a new window", true, false, T::linkActivated, "http://elsewhere.example.org/",
         NavigationTarget::newWindow, P::cancel, "http://elsewhere.example.org/", true},
        {"mail", true, false, T::linkActivated, "mailto:someone@example.com", frame, P::cancel, {}, false},
        {"script", true, false, T::linkActivated, "javascript:alert(1)", frame, P::cancel, {}, false},
        {"user information",
         true,
         false,
         T::linkActivated,
         "https://user:pw@example.org/",
         frame,
         P::cancel,
         {},
         false},
        {"a form",
         true,
         false,
         T::formSubmitted,
         "https://elsewhere.example.org/",
         frame,
         P::cancel,
         {},
         false},
        {"a click while not current",
         false,
         false,
         T::linkActivated,
         "https://elsewhere.example.org/",
         frame,
         P::cancel,
         {},
         false},
        {"no address", true, false, T::linkActivated, std::nullopt, frame, P::cancel, {}, false},
    };
    for (const auto& c : cases) {
        NavigationAction action;
        action.type = c.type;
        action.address = c.address;
        action.target = c.target;
        auto decision = decideReaderNavigation(c.current, c.initializing, action, page);
        EXPECT_EQ(decision.policy, c.policy) << c.name;
        EXPECT_EQ(decision.open, c.opened) << c.name;
        if (c.opened) {
            EXPECT_EQ(decision.newTab, c.newTab) << c.name;
        }
    }
}

// Supplies a tab whose extraction script has been answered. Fake pages collect the callbacks of
// asynchronous scripts, and nothing happens in the reader until a test calls one.
class ReaderModeTest : public test::TabTest {
protected:
    static JsonValue articleAnswer() {
        // The 130 characters are enough text to count as an article, and the tests compare the
        // shown article with the same string.
        return JsonValue::object(
            {{"title", "The story"}, {"text", std::string(130, 'w')}, {"body", "<p>words</p>"}});
    }
    // Opens the reader on a tab of `address` with the extraction's answer.
    std::shared_ptr<BrowserTab> readerTab(const std::string& address = "https://news.example.com/story") {
        auto tab = openTab(address);
        tab->showReader();
        auto& answers = page(*tab).asyncAnswers;
        // A fatal assertion can't be used in a function that returns a value, so the failure is
        // recorded and the check below keeps back() off an empty list.
        EXPECT_FALSE(answers.empty());
        if (!answers.empty()) answers.back()(ScriptResult{articleAnswer(), std::nullopt});
        return tab;
    }
};

TEST_F(ReaderModeTest, ShowsTheArticleAndLeavesItOnTheSecondToggle) {
    auto tab = readerTab();
    ASSERT_TRUE(tab->readerDocument.get());
    EXPECT_EQ(tab->readerDocument.get()->title, "The story");
    EXPECT_EQ(tab->readerArticle.get(), std::string(130, 'w'));
    EXPECT_EQ(tab->readerDocument.get()->originalURL.absoluteString(), "https://news.example.com/story");

    // With an article showing, the same call closes the reader and needs no answer from the page.
    tab->showReader();
    EXPECT_FALSE(tab->readerArticle.get());
    EXPECT_FALSE(tab->readerDocument.get());
    // Find in page has to point at the tab's own page again once the reader is gone.
    EXPECT_EQ(tab->finder.webView(), tab->existingWebView().get());
}

TEST_F(ReaderModeTest, TellsTheWindowWhenThereIsNoArticleOrTheScriptFailed) {
    auto tab = openTab("https://news.example.com/");
    tab->showReader();
    // A null value without an error means that the script ran and found no article, which gets the
    // fixed message. A script error is passed on in its own words instead.
    page(*tab).asyncAnswers.back()(ScriptResult{JsonValue(), std::nullopt});
    tab->showReader();
    page(*tab).asyncAnswers.back()(ScriptResult{std::nullopt, std::string("the page broke")});
    EXPECT_EQ(host.errors,
              (std::vector<std::string>{"No readable article was found on this page.", "the page broke"}));
    EXPECT_FALSE(tab->readerArticle.get());
}

TEST_F(ReaderModeTest, DropsAnAnswerForAPageTheTabNoLongerShows) {
    auto tab = openTab("https://news.example.com/story");
    tab->showReader();
    // Takes a copy of the callback, so that it can still be called after the tab has moved on.
    auto answer = page(*tab).asyncAnswers.back();
    tab->load(*Url::parse("https://news.example.com/next"));
    // A late answer is dropped silently: it opens no reader on the new page and reports no error
    // either.
    answer(ScriptResult{articleAnswer(), std::nullopt});
    EXPECT_FALSE(tab->readerDocument.get());
    EXPECT_TRUE(host.errors.empty());
}

TEST_F(ReaderModeTest, TheReadingPageKeepsNothingRunsNoScriptAndBlocksAsTheProfileDoes) {
    auto list = std::make_shared<ContentRuleList>();
    host.ruleLists = {list};
    auto tab = readerTab();
    // The zoom is set before the reader page is made, because the reader takes it over from the
    // tab's page at that point.
    page(*tab).zoom = 1.25;
    ReaderPage reader(*tab, *tab->readerDocument.get(), true);
    auto& made = static_cast<FakeWebPage&>(*reader.page());
    const auto& configuration = factory.configurations.back();
    // The article is shown from a page of its own that stores nothing and runs no scripts of its
    // content, whatever the tab's page may do.
    EXPECT_TRUE(configuration.ephemeralData);
    EXPECT_FALSE(configuration.allowsContentJavaScript);
    EXPECT_EQ(made.contentRuleLists, std::vector<ContentRuleListRef>{list});
    EXPECT_EQ(made.zoom, 1.25);
    ASSERT_EQ(made.htmlLoads.size(), 1u);
    EXPECT_EQ(made.htmlLoads[0].first, tab->readerDocument.get()->html(true));
    // The original address goes along as the base of the HTML, which is also the address the
    // navigation policy expects for the document's own load.
    EXPECT_EQ(made.htmlLoads[0].second, "https://news.example.com/story");
    // The tab refers to the reader's page weakly, so the reader object decides how long that page
    // lives.
    EXPECT_EQ(tab->readerWebView.lock(), reader.page());

    // A site the profile allows gets no rules.
    host.profiles[profileID].allowedSites = {"news.example.com"};
    // The rules are chosen when a reader page is made, so a second one is needed to see the
    // changed profile.
    ReaderPage allowed(*tab, *tab->readerDocument.get(), true);
    EXPECT_TRUE(static_cast<FakeWebPage&>(*allowed.page()).contentRuleLists.empty());
}

TEST_F(ReaderModeTest, ClicksOpenThroughTheWindowOnlyWhileTheReaderIsCurrent) {
    auto tab = readerTab();
    ReaderPage reader(*tab, *tab->readerDocument.get(), false);
    auto& made = static_cast<FakeWebPage&>(*reader.page());
    // Once the reader's load finishes, find in page moves to the reader and the window is asked
    // for focus a single time.
    made.emitFinished(made.lastHandle);
    EXPECT_EQ(tab->finder.webView(), reader.page().get());
    EXPECT_EQ(host.pageFocusRequests, 1);

    NavigationAction click;
    click.type = NavigationType::linkActivated;
    click.address = "https://elsewhere.example.org/";
    // The reader's page never follows the link itself. The navigation is cancelled and the address
    // goes to the window, here without asking for a new tab.
    EXPECT_EQ(made.delegate->decideNavigationPolicy(click), NavigationPolicy::cancel);
    EXPECT_EQ(host.openedAddresses,
              (std::vector<std::pair<std::string, bool>>{{"https://elsewhere.example.org/", false}}));

    // Another tab in front: the old reader opens nothing.
    auto other = openTab("https://other.example.com/");
    // The reader object still exists but no longer belongs to the tab in front, so the same click
    // is cancelled and the list of opened addresses stays at one.
    EXPECT_FALSE(reader.isCurrent());
    EXPECT_EQ(made.delegate->decideNavigationPolicy(click), NavigationPolicy::cancel);
    EXPECT_EQ(host.openedAddresses.size(), 1u);
}

TEST_F(ReaderModeTest, SwitchingTheSchemeOnlyChangesTheThemeAttribute) {
    auto tab = readerTab();
    ReaderPage reader(*tab, *tab->readerDocument.get(), false);
    auto& made = static_cast<FakeWebPage&>(*reader.page());
    // The page was made light, so asking for light again must send no script.
    reader.setDark(false);
    EXPECT_TRUE(made.scripts.empty());
    reader.setDark(true);
    ASSERT_EQ(made.scripts.size(), 1u);
    EXPECT_EQ(made.scripts[0].source, "document.documentElement.dataset.theme = 'dark'");
    // Still the first load: the theme changes in place and the article isn't loaded again.
    EXPECT_EQ(made.htmlLoads.size(), 1u);
}

TEST_F(ReaderModeTest, ANewLoadClosesTheReaderAndStopsItsPage) {
    auto tab = readerTab();
    ReaderPage reader(*tab, *tab->readerDocument.get(), false);
    auto& made = static_cast<FakeWebPage&>(*reader.page());
    tab->load(*Url::parse("https://news.example.com/next"));
    EXPECT_FALSE(tab->readerArticle.get());
    // The reader object outlives the reader mode here. Its page is stopped once and loses its
    // delegate, so later events from that page can't reach the reader.
    EXPECT_EQ(made.stops, 1);
    EXPECT_EQ(made.delegate, nullptr);
}

}  // namespace
}  // namespace mirl
