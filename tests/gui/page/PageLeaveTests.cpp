#include <gtest/gtest.h>

#include "gui/page/ShellPageFixture.h"
#include "gui/tabs/PageSheets.h"
#include "support/ChildProcesses.h"
#include "support/ToolkitWarnings.h"

using namespace mirl;

namespace {

// A page that holds unsaved work: it asks before it is left, which the engine lets it do only
// once the user has touched it.
constexpr const char* draftPage = R"(<html><head><title>draft</title></head><body>
<textarea id="t" style="position:fixed;left:0;top:0;width:100%;height:100%"></textarea>
<script>
addEventListener('beforeunload', (e) => { e.preventDefault(); e.returnValue = ''; });
addEventListener('mousedown', () => { document.title = 'touched'; });
</script></body></html>)";
constexpr const char* elsewherePage =
    "<html><head><title>elsewhere</title></head><body>elsewhere</body></html>";

Gtk::Widget* findIn(Gtk::Widget& root, const std::function<bool(Gtk::Widget&)>& match) {
    if (match(root)) return &root;
    for (auto* child = root.get_first_child(); child; child = child->get_next_sibling())
        if (auto* found = findIn(*child, match)) return found;
    return nullptr;
}

// Counts the engine's own close signals of a tab's view.
struct EngineCloses {
    explicit EngineCloses(BrowserTab& tab)
        : view(static_cast<WebKitPage*>(tab.existingWebView().get())->widget()) {
        handler = g_signal_connect(view, "close", G_CALLBACK(+[](GtkWidget*, gpointer count) {
                                       ++*static_cast<int*>(count);
                                   }),
                                   &count);
    }
    ~EngineCloses() {
        if (GTK_IS_WIDGET(view)) g_signal_handler_disconnect(view, handler);
    }
    GtkWidget* view;
    gulong handler = 0;
    int count = 0;
};

class PageLeaveTest : public test::ShellPageTest {
protected:
    PageLeaveTest() {
        pages_["/draft"] = draftPage;
        pages_["/elsewhere"] = elsewherePage;
    }

    void SetUp() override {
        // Whatever the question leaves behind trips the toolkit late, in the teardown's main loop.
        warnings.emplace();
        test::ShellPageTest::SetUp();
        // The program's own presenter, on the window's sheet queue, as the program wires it.
        sheets = std::make_unique<GtkPageSheets>(
            [this](const Uuid& windowID) -> Gtk::Window* {
                return windowID == state().id ? coordinator->windowFor(state()) : nullptr;
            },
            [this](const Uuid&, SheetQueue::Start start, std::function<void()> cancel) {
                coordinator->enqueueSheet(state(), std::move(start), std::move(cancel));
            });
        app.pageSheets = sheets.get();
    }
    void TearDown() override {
        app.pageSheets = nullptr;
        test::ShellPageTest::TearDown();
        sheets.reset();
        expectNoToolkitWarnings();
        warnings.reset();
    }

    void expectNoToolkitWarnings() {
        std::string all;
        for (const auto& line : warnings->logged) all += "\n  " + line;
        EXPECT_TRUE(warnings->logged.empty()) << "the toolkit warned:" << all;
        warnings->logged.clear();
    }

    // Opens the draft and presses in it with the real pointer, so the page may ask.
    std::shared_ptr<BrowserTab> openTouchedDraft() {
        auto tab = openPage("/draft", "draft");
        if (!tab) return nullptr;
        clickPage(*tab);
        EXPECT_TRUE(test::runMainLoopUntil([&] { return tab->title.get() == "touched"; }));
        return tab;
    }

    // The leave-page question once it is on screen over the window.
    Gtk::Window* question() {
        Gtk::Window* found = nullptr;
        test::runMainLoopUntil([&] {
            for (auto* top : Gtk::Window::list_toplevels())
                if (top->get_transient_for() == &window() && top->get_visible() &&
                    button(*top, "keep page open"))
                    found = top;
            return found != nullptr;
        });
        return found;
    }
    static Gtk::Button* button(Gtk::Window& dialog, const std::string& label) {
        return dynamic_cast<Gtk::Button*>(findIn(dialog, [&](Gtk::Widget& widget) {
            auto* b = dynamic_cast<Gtk::Button*>(&widget);
            return b && b->get_label().raw() == label;
        }));
    }
    static bool says(Gtk::Window& dialog, const std::string& text) {
        return findIn(dialog, [&](Gtk::Widget& widget) {
                   auto* label = dynamic_cast<Gtk::Label*>(&widget);
                   return label && label->get_text().raw() == text;
               }) != nullptr;
    }
    void press(Gtk::Window& dialog, const std::string& label) {
        auto* b = button(dialog, label);
        ASSERT_TRUE(b) << label;
        g_signal_emit_by_name(b->gobj(), "clicked");
    }
    bool questionGone() {
        return test::runMainLoopUntil([&] {
            for (auto* top : Gtk::Window::list_toplevels())
                if (top->get_transient_for() == &window() && top->get_visible()) return false;
            return true;
        });
    }
    // Any window over the browser window, shown or hidden.
    bool anyQuestionWindow() {
        for (auto* top : Gtk::Window::list_toplevels())
            if (top->get_transient_for() == &window()) return true;
        return false;
    }
    bool holds(const std::shared_ptr<BrowserTab>& tab) {
        for (const auto& t : state().tabs())
            if (t == tab) return true;
        return false;
    }

    std::unique_ptr<GtkPageSheets> sheets;
    std::optional<test::ToolkitWarnings> warnings;
};

}  // namespace

TEST_F(PageLeaveTest, ClosingAPageThatAsksShowsTheQuestionAndStayingKeepsItOpenToAskAgain) {
    auto tab = openTouchedDraft();
    ASSERT_TRUE(tab);

    state().requestCloseTab(*tab);
    auto* asked = question();
    ASSERT_TRUE(asked) << "the page's leave-page question never showed";
    EXPECT_TRUE(says(*asked, "close this tab?"));
    EXPECT_TRUE(says(*asked, "changes on this page may not be saved."));
    EXPECT_TRUE(button(*asked, "close tab"));
    screenshotIfAsked("leave-page-close");
    press(*asked, "keep page open");
    ASSERT_TRUE(questionGone());
    ASSERT_TRUE(test::runMainLoopUntil([&] { return !tab->closeRequested; }));
    EXPECT_TRUE(holds(tab));
    EXPECT_FALSE(tab->isDisposed.get());
    EXPECT_EQ(tab->title.get(), "touched");

    // Stayed, the tab can still be closed: it asks again (the user touches the page in between,
    // as between two real closes).
    clickPage(*tab);
    state().requestCloseTab(*tab);
    asked = question();
    ASSERT_TRUE(asked) << "the second close did not ask";
    EXPECT_TRUE(says(*asked, "close this tab?"));
    press(*asked, "keep page open");
    ASSERT_TRUE(questionGone());
    ASSERT_TRUE(test::runMainLoopUntil([&] { return !tab->closeRequested; }));
    EXPECT_TRUE(holds(tab));
}

// The engine gives a page only a moment to answer a close, and closes anyway when the answer is
// late, even after the user chose to stay; the tab must keep the user's choice.
TEST_F(PageLeaveTest, AnEngineCloseAfterTheUserStayedKeepsTheTab) {
    auto tab = openTouchedDraft();
    ASSERT_TRUE(tab);
    EngineCloses closes(*tab);
    state().requestCloseTab(*tab);
    auto* asked = question();
    ASSERT_TRUE(asked);
    {
        test::StalledWebProcesses stalled;
        ASSERT_TRUE(stalled.any());
        press(*asked, "keep page open");
        ASSERT_TRUE(test::runMainLoopUntil([&] { return closes.count > 0; }))
            << "the engine waited for the stalled page after all";
    }
    ASSERT_TRUE(holds(tab)) << "the tab closed though the user chose to stay";
    EXPECT_EQ(pageValue(*tab, "document.title"), "touched");
    ASSERT_TRUE(questionGone());
    EXPECT_TRUE(holds(tab));
    EXPECT_FALSE(tab->isDisposed.get());
    EXPECT_FALSE(tab->closeRequested);
}

TEST_F(PageLeaveTest, AnEngineCloseBeforeThePageCouldAskWaitsForItsQuestion) {
    auto tab = openTouchedDraft();
    ASSERT_TRUE(tab);
    EngineCloses closes(*tab);
    {
        test::StalledWebProcesses stalled;
        ASSERT_TRUE(stalled.any());
        state().requestCloseTab(*tab);
        ASSERT_TRUE(test::runMainLoopUntil([&] { return closes.count > 0; }))
            << "the engine waited for the stalled page after all";
        ASSERT_TRUE(holds(tab)) << "closed before the page could ask";
    }
    auto* asked = question();
    ASSERT_TRUE(asked) << "the page's question never showed";
    EXPECT_TRUE(says(*asked, "close this tab?"));
    press(*asked, "keep page open");
    ASSERT_TRUE(questionGone());
    EXPECT_EQ(pageValue(*tab, "document.title"), "touched");
    EXPECT_TRUE(holds(tab));
    EXPECT_FALSE(tab->isDisposed.get());
}

TEST_F(PageLeaveTest, NavigatingAwayAsksAndStayingKeepsThePage) {
    auto tab = openTouchedDraft();
    ASSERT_TRUE(tab);

    tab->load(*Url::parse(server.url("/elsewhere")));
    auto* asked = question();
    ASSERT_TRUE(asked) << "leaving the page did not ask";
    EXPECT_TRUE(says(*asked, "leave this page?"));
    EXPECT_TRUE(button(*asked, "leave page"));
    press(*asked, "keep page open");
    ASSERT_TRUE(questionGone());
    EXPECT_EQ(pageValue(*tab, "document.title"), "touched");
    EXPECT_TRUE(holds(tab));
    EXPECT_FALSE(tab->closeRequested);
}

TEST_F(PageLeaveTest, AfterStayingOnceChoosingToCloseClosesTheTab) {
    auto tab = openTouchedDraft();
    ASSERT_TRUE(tab);
    state().requestCloseTab(*tab);
    auto* asked = question();
    ASSERT_TRUE(asked) << "the page's leave-page question never showed";
    press(*asked, "keep page open");
    ASSERT_TRUE(questionGone());
    ASSERT_TRUE(test::runMainLoopUntil([&] { return !tab->closeRequested; }));
    ASSERT_TRUE(holds(tab));

    clickPage(*tab);
    state().requestCloseTab(*tab);
    asked = question();
    ASSERT_TRUE(asked) << "the second close did not ask";
    press(*asked, "close tab");
    ASSERT_TRUE(questionGone());
    ASSERT_TRUE(test::runMainLoopUntil([&] { return tab->isDisposed.get(); }))
        << "the page let the close go but the tab stayed";
    EXPECT_FALSE(holds(tab));
}

// Answered, the question is gone at once, not only hidden: a hidden one would be torn down
// with its browser window, after that window's own surface, and leave the toolkit a stale window.
TEST_F(PageLeaveTest, AnAnsweredQuestionIsGoneNotOnlyHidden) {
    auto tab = openTouchedDraft();
    ASSERT_TRUE(tab);
    for (const std::string answer : {"keep page open", "close tab"}) {
        SCOPED_TRACE(answer);
        if (answer == "close tab") clickPage(*tab);
        state().requestCloseTab(*tab);
        auto* asked = question();
        ASSERT_TRUE(asked);
        press(*asked, answer);
        EXPECT_FALSE(anyQuestionWindow()) << "the answered question is still a window";
        ASSERT_TRUE(test::runMainLoopUntil(
            [&] { return answer == "close tab" ? tab->isDisposed.get() : !tab->closeRequested; }));
    }
}

// The browser window goes while its question still shows (a quit): the question answers and goes
// with it, and nothing of it is left for the toolkit to lay out.
TEST_F(PageLeaveTest, AQuestionStillShowingWhenItsWindowGoesGoesWithIt) {
    auto tab = openTouchedDraft();
    ASSERT_TRUE(tab);
    state().requestCloseTab(*tab);
    ASSERT_TRUE(question());
    tab.reset();
    shell.reset();
    coordinator.reset();
    EXPECT_TRUE(test::runMainLoopUntil([] { return Gtk::Window::list_toplevels().empty(); }));
    test::runMainLoopUntil([] { return false; }, 0);
    expectNoToolkitWarnings();
}

TEST_F(PageLeaveTest, StayingOnANavigationShowsThePageStayedOnNotLoading) {
    auto tab = openTouchedDraft();
    ASSERT_TRUE(tab);
    const auto draftAddress = tab->url.get();

    // Both the address bar's load and a reload ask; staying leaves the tab as it was.
    for (bool reload : {false, true}) {
        SCOPED_TRACE(reload ? "reload" : "load");
        if (reload)
            tab->reload();
        else
            tab->load(*Url::parse(server.url("/elsewhere")));
        auto* asked = question();
        ASSERT_TRUE(asked) << "leaving the page did not ask";
        EXPECT_TRUE(says(*asked, reload ? "reload this page?" : "leave this page?"));
        press(*asked, "keep page open");
        ASSERT_TRUE(questionGone());
        EXPECT_TRUE(test::runMainLoopUntil([&] { return !tab->loading.get() && tab->url.get() == draftAddress; }))
            << "the tab shows " << (tab->url.get() ? tab->url.get()->absoluteString() : "nothing")
            << (tab->loading.get() ? ", loading" : "");
        EXPECT_EQ(tab->title.get(), "touched");
        EXPECT_FALSE(tab->currentNavigation.reloadRequested);
        EXPECT_EQ(pageValue(*tab, "document.title"), "touched");
    }

    // And a page-made navigation afterwards still counts for the tab.
    pageValue(*tab, "location.href = '/elsewhere'; ''");
    auto* asked = question();
    ASSERT_TRUE(asked);
    press(*asked, "leave page");
    ASSERT_TRUE(test::runMainLoopUntil([&] { return tab->title.get() == "elsewhere"; }));
    EXPECT_EQ(tab->url.get(), Url::parse(server.url("/elsewhere")));
}

TEST_F(PageLeaveTest, ChoosingToLeaveGoesOnWithTheNavigation) {
    auto tab = openTouchedDraft();
    ASSERT_TRUE(tab);
    tab->load(*Url::parse(server.url("/elsewhere")));
    auto* asked = question();
    ASSERT_TRUE(asked) << "leaving the page did not ask";
    press(*asked, "leave page");
    ASSERT_TRUE(questionGone());
    ASSERT_TRUE(test::runMainLoopUntil([&] { return tab->title.get() == "elsewhere" && !tab->loading.get(); }));
    EXPECT_EQ(tab->url.get(), Url::parse(server.url("/elsewhere")));
    EXPECT_EQ(pageValue(*tab, "document.title"), "elsewhere");
    EXPECT_TRUE(holds(tab));
}

TEST_F(PageLeaveTest, ChoosingToCloseClosesTheTab) {
    auto tab = openTouchedDraft();
    ASSERT_TRUE(tab);
    state().requestCloseTab(*tab);
    auto* asked = question();
    ASSERT_TRUE(asked) << "the page's leave-page question never showed";
    press(*asked, "close tab");
    ASSERT_TRUE(questionGone());
    ASSERT_TRUE(test::runMainLoopUntil([&] { return tab->isDisposed.get(); }));
    EXPECT_FALSE(holds(tab));
    EXPECT_FALSE(tab->closeRequested);
}

TEST_F(PageLeaveTest, APageStayedOnFromALoadIsIdleAndCanSleepInTheBackground) {
    auto tab = openTouchedDraft();
    ASSERT_TRUE(tab);
    const auto draftAddress = tab->url.get();
    tab->load(*Url::parse(server.url("/elsewhere")));
    auto* asked = question();
    ASSERT_TRUE(asked) << "leaving the page did not ask";
    press(*asked, "keep page open");
    ASSERT_TRUE(questionGone());
    ASSERT_TRUE(test::runMainLoopUntil([&] { return !tab->loading.get(); }));

    // The page itself reports what it shows, not the load it dropped.
    auto view = tab->existingWebView();
    ASSERT_TRUE(view);
    EXPECT_FALSE(view->isLoading());
    EXPECT_EQ(Url::parse(view->address()), draftAddress);

    // In the background and idle long enough, the tab may sleep.
    // (Opened without waiting for the window to be active again: the question had the focus.)
    auto other = state().openTab(Url::parse(server.url("/elsewhere")), profileID, false, nullptr, true);
    ASSERT_TRUE(other);
    ASSERT_TRUE(test::waitForPage(*other, "elsewhere"));
    ASSERT_EQ(state().selectedTab(), other);
    tab->lastActivated = clock.now().addingSeconds(-3600);
    // The check the tab makes itself; whether the page's content lets it sleep is the page's.
    EXPECT_TRUE(tab->canUnload(std::chrono::minutes(30), true));
}
