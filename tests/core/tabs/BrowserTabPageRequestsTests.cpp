/*
 * Plays the web page's side of a tab: script messages, dialogs, sign-in challenges, device
 * permissions and upload panels go in, and the tab's state, the window's notices and the recorded
 * sheets are checked. A question passes from the tab through the window's sheet queue to a fake
 * presenter, and the test's answer travels back through the stored callback to the page's own
 * callback. Time and the main queue are moved by hand, so work that the tab posts for later runs
 * when a test calls `runUntilIdle`. Many cases hinge on who is asking, since a page the tab has
 * let go of, or a tab not on screen, gets a refusal or no effect.
 */
#include <gtest/gtest.h>

#include <map>

#include "core/tabs/BrowserTab.h"
#include "core/tabs/PageUserScripts.h"
#include "support/FakeTabHost.h"
#include "support/FakeWebPage.h"
#include "support/FakeWebsiteDataStores.h"
#include "support/ManualClock.h"
#include "support/ManualMainQueue.h"
#include "support/NlohmannJson.h"

using namespace mirl;
using namespace std::chrono_literals;

namespace {

// Sheets the test answers by hand; each one remembers what it showed.
class FakeSheets final : public PageSheetPresenter {
public:
    // Shared by the presenter's list and the sheet handle given to the tab, so a test can still
    // read it after the tab has dropped the handle.
    struct Shown {
        std::string kind;
        SiteJavaScriptDialog dialog;
        std::string title;
        Answered answered;
        bool ended = false;
        // Written by `end` alone. It stays 0 when the user answers, which tells a sheet taken down
        // by the program from one that was answered.
        int endedWith = 0;
    };
    class Sheet final : public PresentedSheet {
    public:
        explicit Sheet(std::shared_ptr<Shown> shown) : shown_(std::move(shown)) {}
        void end(int response) override {
            // Each sheet answers once: ending one that the user has already answered, or ending it
            // twice, does nothing.
            if (shown_->ended) return;
            // Set before the callback runs, so a callback that ends the same sheet again returns
            // at the check above.
            shown_->ended = true;
            shown_->endedWith = response;
            shown_->answered(SheetAnswer(response));
        }

    private:
        std::shared_ptr<Shown> shown_;
    };

    // Sheets still open go with their window, and their answers with them: an answer holds
    // what waits for it, which holds the sheet.
    ~FakeSheets() override {
        for (auto& shown : sheets) shown->answered = nullptr;
    }

    // All windows share one queue here, so sheets of different tabs wait for each other.
    SheetQueue& sheetQueue(const Uuid&) override { return queue; }
    std::unique_ptr<PresentedSheet> showDialog(const Uuid&, const SiteJavaScriptDialog& dialog,
                                               Answered answered) override {
        return add("dialog", dialog, dialog.title, std::move(answered));
    }
    std::unique_ptr<PresentedSheet> showSignIn(const Uuid&, const std::string& title,
                                               Answered answered) override {
        return add("sign-in", {}, title, std::move(answered));
    }
    std::unique_ptr<PresentedSheet> showPermission(const Uuid&, const PermissionQuestion& question,
                                                   Answered answered) override {
        return add("permission", {}, question.title, std::move(answered));
    }
    std::unique_ptr<PresentedSheet> showOpenPanel(const Uuid&, const OpenPanelOptions&,
                                                  Answered answered) override {
        return add("open", {}, "", std::move(answered));
    }
    // The user answers the newest sheet.
    void answer(SheetAnswer answer) {
        // Copied out of the list on purpose. The callback may let the next sheet in, which grows
        // the vector and would leave a reference into it dangling. There must be at least one
        // sheet, since `back()` on an empty vector is undefined.
        auto shown = sheets.back();
        // A failed assertion leaves this helper but not the calling test, which carries on with
        // its next line.
        ASSERT_FALSE(shown->ended);
        shown->ended = true;
        shown->answered(answer);
    }

    SheetQueue queue;
    std::vector<std::shared_ptr<Shown>> sheets;

private:
    // Records the sheet before handing out its handle, so the newest entry is the one last shown.
    // Nothing is answered here; the callback waits in the record for `answer` or `end`.
    std::unique_ptr<PresentedSheet> add(std::string kind, SiteJavaScriptDialog dialog, std::string title,
                                        Answered answered) {
        auto shown = std::make_shared<Shown>(
            Shown{std::move(kind), std::move(dialog), std::move(title), std::move(answered)});
        sheets.push_back(shown);
        return std::make_unique<Sheet>(shown);
    }
};

// Gives each test a window with one selected profile and a sheet presenter. The clock is declared
// before the queue, and the factory and stores before the host, because members are built in
// declaration order and the later ones take the earlier ones in their constructors. A test that
// wants a window with nobody to ask sets `host.sheets` to null.
class BrowserTabPageRequestsTest : public ::testing::Test {
protected:
    BrowserTabPageRequestsTest() : queue(clock), host(factory, stores, clock) {
        Profile profile;
        profileID = profile.id;
        host.profiles[profileID] = profile;
        host.selectedProfile = profileID;
        host.sheets = &sheets;
    }
    // Returns a tab whose first load has finished with the title "page". The tab is put among the
    // window's members, and selected if asked, before it loads. `finishLoad` needs the handle of
    // the navigation that `load` has just begun, so the two cannot be swapped. With `select` false
    // the window's selection stays as it was. The address must parse, because the result is
    // dereferenced unchecked.
    std::shared_ptr<BrowserTab> openTab(const std::string& address, bool select = true) {
        auto tab = BrowserTab::make(SavedTab{}, profileID, host, clock, queue);
        host.members.insert(tab.get());
        if (select) host.selected = tab.get();
        tab->load(*Url::parse(address));
        page(*tab).finishLoad(tab->currentNavigation.handle, address, "page");
        queue.runUntilIdle();
        return tab;
    }
    // The cast holds because the window's pages come from the fake factory. The tab must have a
    // web view: after `releaseWebView` there is nothing to dereference.
    test::FakeWebPage& page(BrowserTab& tab) {
        return static_cast<test::FakeWebPage&>(*tab.existingWebView());
    }
    // Calls the tab directly with its current page as the source, passing by the page's registered
    // handlers. Tests about an old page therefore call `handleScriptMessage` themselves with the
    // pointer they kept.
    void post(BrowserTab& tab, std::string_view name, const test::Json& body,
              ScriptMessageSender sender = mainFrame()) {
        tab.handleScriptMessage(name, test::jsonValue(body), sender, tab.existingWebView().get());
    }
    // Frame 1 is the main frame in these tests; `frame` builds a sub-frame of another site with
    // the number a test picks.
    static ScriptMessageSender mainFrame() { return {true, 1, true, "https://a.test"}; }
    static ScriptMessageSender frame(std::uint64_t id) { return {true, id, false, "https://b.test"}; }

    test::ManualClock clock;
    test::ManualMainQueue queue;
    test::FakePageFactory factory;
    test::FakeWebsiteDataStores stores;
    test::FakeTabHost host;
    FakeSheets sheets;
    Uuid profileID;
};

}  // namespace

TEST_F(BrowserTabPageRequestsTest, MessagesFromAReleasedPageOrABuiltInPageChangeNothing) {
    auto tab = openTab("https://a.test/");
    auto revision = tab->pageRevision;
    // Holding the page keeps it alive after the release, so the pointer passed below stays valid
    // and no new page can share its address.
    auto released = tab->existingWebView();
    tab->releaseWebView();
    tab->handleScriptMessage("mirlPageRevision", JsonValue::object({{"edited", true}}), mainFrame(), released.get());
    EXPECT_EQ(tab->pageRevision, revision);

    auto builtIn = openTab("https://a.test/");
    auto page = builtIn->existingWebView();
    // The page is fetched before this call, so the message below comes from the page that was
    // current when the built-in one was shown.
    builtIn->showBuiltInPage(BrowserPage::history);
    auto builtInRevision = builtIn->pageRevision;
    builtIn->handleScriptMessage("mirlPageRevision", JsonValue::object({{"edited", true}}), mainFrame(), page.get());
    EXPECT_EQ(builtIn->pageRevision, builtInRevision);

    // The counterpart to the two refusals: the same message in a live tab, even from a sub-frame,
    // must move the revision. Without it, a handler that ignored everything would pass.
    auto live = openTab("https://a.test/");
    auto before = live->pageRevision;
    post(*live, "mirlPageRevision", {{"edited", true}}, frame(7));
    EXPECT_NE(live->pageRevision, before);
}

TEST_F(BrowserTabPageRequestsTest, ANewPageGetsTheBrowsersScriptsAndItsMessagesReachTheTab) {
    auto tab = openTab("https://a.test/");
    auto& made = page(*tab);
    // The extension store's page script follows the browser's others, in the browser's world of
    // the top document; the password script comes last, in its own world and the top document only.
    ASSERT_EQ(made.userScripts.size(), pageUserScripts().size() + 2);
    const auto& store = made.userScripts[made.userScripts.size() - 2];
    EXPECT_EQ(store.world, ScriptWorld::client);
    EXPECT_TRUE(store.mainFrameOnly);
    EXPECT_EQ(store.injectionTime, ScriptInjectionTime::documentEnd);
    EXPECT_NE(store.source.find("mirlStoreState"), std::string::npos);
    EXPECT_EQ(made.userScripts.back().world, ScriptWorld::credentials);
    EXPECT_TRUE(made.userScripts.back().mainFrameOnly);
    EXPECT_EQ(made.userScripts.back().injectionTime, ScriptInjectionTime::documentEnd);
    for (auto name : pageScriptMessageNames()) EXPECT_TRUE(made.messageHandlers.count(std::string(name))) << name;

    // Through the page's own handler, with the frame the web process reported.
    auto before = tab->pageRevision;
    // Frame 3 is not the main frame, so this also shows that the registered handler accepts
    // reports from sub-frames.
    ASSERT_TRUE(made.postMessage("mirlPageRevision", JsonValue::object({{"edited", true}}), FrameInfo{3, false, "https://a.test"}));
    EXPECT_NE(tab->pageRevision, before);
    // A malformed body changes nothing.
    before = tab->pageRevision;
    made.postMessage("mirlPageRevision", JsonValue::array(), FrameInfo{3, false, "https://a.test"});
    EXPECT_EQ(tab->pageRevision, before);

    // A page the tab let go of reports nothing more.
    auto released = tab->existingWebView();
    tab->releaseWebView();
    before = tab->pageRevision;
    static_cast<test::FakeWebPage&>(*released).postMessage("mirlPageRevision", JsonValue::object({{"edited", true}}),
                                                            FrameInfo{1, true, "https://a.test"});
    EXPECT_EQ(tab->pageRevision, before);
}

TEST_F(BrowserTabPageRequestsTest, AnEmptyLinkReportClearsOnlyWhatItsFrameSet) {
    auto tab = openTab("https://a.test/");
    post(*tab, "mirlLinkPreview", {{"frame", "A"}, {"address", "https://u:p@b.test/x"}}, frame(2));
    EXPECT_EQ(tab->hoveredLink.get(), "https://b.test/x");
    // Frame B never set the link, so its empty report must leave A's in place. Otherwise a pointer
    // moving between frames could lose the new link to a late report from the old frame.
    post(*tab, "mirlLinkPreview", {{"frame", "B"}, {"address", ""}}, frame(3));
    EXPECT_EQ(tab->hoveredLink.get(), "https://b.test/x");
    post(*tab, "mirlLinkPreview", {{"frame", "A"}, {"address", ""}}, frame(2));
    EXPECT_FALSE(tab->hoveredLink.get());
    post(*tab, "mirlLinkPreview", {{"frame", "A"}, {"address", "https://b.test/"}}, frame(2));
    // An address that may not be shown counts as no link, and clears the one the same frame set
    // just before.
    post(*tab, "mirlLinkPreview", {{"frame", "A"}, {"address", "javascript:alert(1)"}}, frame(2));
    EXPECT_FALSE(tab->hoveredLink.get());
    // The link is already clear at this point, so what follows shows that a report sets nothing
    // while the preference is off.
    host.prefs.showLinkPreview = false;
    post(*tab, "mirlLinkPreview", {{"frame", "A"}, {"address", "https://b.test/"}}, frame(2));
    EXPECT_FALSE(tab->hoveredLink.get());
}

TEST_F(BrowserTabPageRequestsTest, WheelClaimsLastOneSecondFromTheLatest) {
    auto tab = openTab("https://a.test/");
    post(*tab, "mirlPageRevision", {{"wheelClaimed", true}});
    clock.advance(500ms);
    post(*tab, "mirlPageRevision", {{"wheelClaimed", true}});
    // Now 1400ms after the first claim but 900ms after the second, so the claim holds because the
    // second one renewed it. The next 200ms make it 1100ms, past the limit.
    clock.advance(900ms);
    EXPECT_TRUE(tab->wheelClaimed());
    clock.advance(200ms);
    EXPECT_FALSE(tab->wheelClaimed());
}

TEST_F(BrowserTabPageRequestsTest, PointerAndMediaReportsReachTheTab) {
    auto tab = openTab("https://a.test/");
    // Opened without being selected, so its pointer report below can be told apart from that of
    // the tab on screen.
    auto background = openTab("https://a.test/", false);
    host.selected = tab.get();
    test::Json body = {
        {"pointer", true}, {"frame", "F"}, {"sources", test::Json::array({{{"id", "1"}, {"title", "song"}}})}};
    post(*tab, "mirlMedia", body, frame(9));
    // The number is the one the sender carries, not the name "F" in the body. The media source is
    // tied to frame 9 in the same way.
    EXPECT_EQ(tab->pointerCaptureFrame, 9u);
    EXPECT_EQ(host.notices, std::vector<std::string>{"your cursor is hidden. press escape twice to show it"});
    ASSERT_EQ(tab->mediaSources.media->size(), 1u);
    EXPECT_EQ(tab->mediaSources.media.get()[0].frame, 9u);
    // This tab never held the pointer, so its release must not put up a second notice.
    post(*background, "mirlMedia", {{"pointer", false}}, frame(9));
    EXPECT_EQ(host.notices.size(), 1u);
    post(*tab, "mirlMedia", {{"pointer", false}}, frame(9));
    EXPECT_EQ(host.notices.back(), "cursor released");
    // A new navigation forgets the page's media.
    tab->load(*Url::parse("https://a.test/next"));
    EXPECT_TRUE(tab->mediaSources.media->empty());
    // The page left may still report before the new one takes its place: its report goes with it.
    page(*tab).emitStarted(tab->currentNavigation.handle);
    post(*tab, "mirlMedia", body, frame(9));
    ASSERT_EQ(tab->mediaSources.media->size(), 1u);
    page(*tab).emitCommitted(tab->currentNavigation.handle);
    EXPECT_TRUE(tab->mediaSources.media->empty());
    // A report of the page left that comes after the new one took its place lists nothing.
    post(*tab, "mirlMedia", body, frame(9));
    EXPECT_TRUE(tab->mediaSources.media->empty());
    // The new page's own reports count: its media script reports under a name of its own.
    body["frame"] = "G";
    post(*tab, "mirlMedia", body, frame(9));
    EXPECT_EQ(tab->mediaSources.media->size(), 1u);
}

TEST_F(BrowserTabPageRequestsTest, MediaCommandsRunInTheReportingFrameOnlyForListedSourcesAndFiniteValues) {
    auto tab = openTab("https://a.test/");
    post(*tab, "mirlMedia", {{"frame", "F"}, {"sources", test::Json::array({{{"id", "1"}, {"title", "song"}}})}},
         frame(9));
    ASSERT_EQ(tab->mediaSources.media->size(), 1u);
    MediaSource source = tab->mediaSources.media.get()[0];
    // Differs from the listed source in its id alone, so its refusal must come from looking up the
    // list.
    MediaSource gone = source;
    gone.id = "G:1";
    // The three refused commands come first, so one check for an empty script list covers them
    // all: a volume that is not a number, an endless seek and a source that is not listed.
    tab->controlMedia(source, "volume", std::nan(""));
    tab->controlMedia(source, "seek", INFINITY);
    tab->controlMedia(gone, "toggle", 0);
    EXPECT_TRUE(page(*tab).frameScripts.empty());
    tab->controlMedia(source, "toggle", 0);
    tab->controlMedia(source, "volume", 0.5);
    ASSERT_EQ(page(*tab).frameScripts.size(), 2u);
    EXPECT_EQ(page(*tab).frameScripts[0].frameID, 9u);
    // The script gets the id as the page reported it, "1", in quotes, and the value as a plain
    // number.
    EXPECT_EQ(page(*tab).frameScripts[0].source, "globalThis.mirlMediaControl?.(\"1\", \"toggle\", 0)");
    EXPECT_EQ(page(*tab).frameScripts[1].source, "globalThis.mirlMediaControl?.(\"1\", \"volume\", 0.5)");
}

TEST_F(BrowserTabPageRequestsTest, DialogsOfATabThatIsNotSelectedWhenTheirTurnComesAreDismissed) {
    auto first = openTab("https://a.test/");
    // Not selected, yet it may still ask. Its dialog joins the queue behind the first tab's alert,
    // and whether it may be shown is settled when its turn comes.
    auto second = openTab("https://a.test/", false);
    std::vector<std::string> answers;
    first->runJavaScriptDialog(first->existingWebView().get(), SiteJavaScriptDialog::Kind::alert, "one",
                               DialogFrame{"https://a.test", true}, std::nullopt,
                               [&](int, std::optional<std::string>) { answers.push_back("alert done"); });
    second->runJavaScriptDialog(second->existingWebView().get(), SiteJavaScriptDialog::Kind::confirm, "two",
                                DialogFrame{"https://a.test", true}, std::nullopt,
                                [&](int response, std::optional<std::string>) {
                                    // Anything but the first button counts as "no", so a dismissal
                                    // and a refusal look alike to the page.
                                    answers.push_back(response == sheetResponse::first ? "yes" : "no");
                                });
    ASSERT_EQ(sheets.sheets.size(), 1u);
    EXPECT_EQ(sheets.sheets[0]->title, "a.test says");
    // Answering the alert frees the queue, and the second dialog is settled before this call
    // returns. The main queue need not run.
    sheets.answer({sheetResponse::first});
    // The second tab was not selected when its turn came: never shown, answered false.
    EXPECT_EQ(sheets.sheets.size(), 1u);
    EXPECT_EQ(answers, (std::vector<std::string>{"alert done", "no"}));
}

TEST_F(BrowserTabPageRequestsTest, SwitchingTabsTakesTheDialogDownAndAPromptAnswersItsText) {
    auto tab = openTab("https://a.test/");
    auto other = openTab("https://a.test/", false);
    // Two layers, for two questions: the outer one tells whether the callback ran, the inner one
    // whether it brought a text. A dismissed prompt gives an outer value with nothing inside.
    std::optional<std::optional<std::string>> answer;
    tab->runJavaScriptDialog(tab->existingWebView().get(), SiteJavaScriptDialog::Kind::prompt, "name?",
                             DialogFrame{"https://a.test", true}, std::nullopt,
                             [&](int, std::optional<std::string> text) { answer = text; });
    ASSERT_EQ(sheets.sheets.size(), 1u);
    host.selectTab(*other);
    // The dialog is checked after the main queue has run, which gives work left by the tab switch
    // its chance.
    queue.runUntilIdle();
    EXPECT_TRUE(sheets.sheets[0]->ended);
    ASSERT_TRUE(answer);
    EXPECT_FALSE(*answer);

    // The tab must be selected again, as a prompt of a tab off screen would be dismissed without
    // being shown.
    host.selectTab(*tab);
    answer.reset();
    tab->runJavaScriptDialog(tab->existingWebView().get(), SiteJavaScriptDialog::Kind::prompt, "name?",
                             DialogFrame{"https://a.test", true}, std::nullopt,
                             [&](int, std::optional<std::string> text) { answer = text; });
    SheetAnswer empty(sheetResponse::first);
    // Accepting an empty field must reach the page as "", which is not the same as the missing
    // text of a dismissed prompt.
    empty.text = "";
    sheets.answer(empty);
    ASSERT_TRUE(answer && *answer);
    EXPECT_EQ(**answer, "");
}

TEST_F(BrowserTabPageRequestsTest, StayingOnAPageLetsTheTabBeClosedAgain) {
    auto tab = openTab("https://a.test/");
    auto other = openTab("https://a.test/", false);
    // Puts the other tab on screen, so that the question has to bring this one back.
    host.selected = other.get();
    tab->closeRequested = true;
    std::optional<bool> leave;
    tab->askToLeavePage(tab->existingWebView().get(), DialogFrame{"https://a.test", true},
                        [&](bool answer) { leave = answer; });
    // The tab being closed is brought on screen for the question.
    EXPECT_EQ(host.selected, tab.get());
    ASSERT_EQ(sheets.sheets.size(), 1u);
    EXPECT_EQ(sheets.sheets[0]->dialog.title, "close this tab?");
    EXPECT_EQ(sheets.sheets[0]->dialog.firstButton, "close tab");
    // The second button means stay. The close request must be dropped with it, or the tab would go
    // on counting as being closed.
    sheets.answer({sheetResponse::second});
    EXPECT_EQ(leave, false);
    EXPECT_FALSE(tab->closeRequested);

    // With the close request gone, the pending reload picks the wording. This time the user
    // agrees, and the request is cleared all the same.
    tab->currentNavigation.reloadRequested = true;
    tab->askToLeavePage(tab->existingWebView().get(), DialogFrame{"https://a.test", true},
                        [&](bool answer) { leave = answer; });
    EXPECT_EQ(sheets.sheets.back()->dialog.title, "reload this page?");
    sheets.answer({sheetResponse::first});
    EXPECT_EQ(leave, true);
    EXPECT_FALSE(tab->currentNavigation.reloadRequested);
}

TEST_F(BrowserTabPageRequestsTest, WithNobodyToAskThePageStaysAsIfTheUserChoseIt) {
    auto tab = openTab("https://a.test/");
    host.sheets = nullptr;
    // Taken before the load below, as the address the tab must return to.
    const auto shown = tab->url.get();

    // The tab's own load: answered "stay", and the tab shows the page it stayed on.
    tab->load(*Url::parse("https://b.test/"));
    // Counted after `load`, so the one extra stop expected below belongs to the answer "stay".
    const int stops = page(*tab).stops;
    std::optional<bool> leave;
    tab->askToLeavePage(tab->existingWebView().get(), std::nullopt, [&](bool answer) { leave = answer; });
    EXPECT_EQ(leave, false);
    EXPECT_EQ(page(*tab).stops, stops + 1);
    EXPECT_FALSE(tab->currentNavigation.requestedURL);
    EXPECT_FALSE(tab->loading);
    // Handle 0 stands for no navigation awaited: staying drops the new load's handle as well as
    // its address.
    EXPECT_EQ(tab->currentNavigation.handle, 0u);
    EXPECT_EQ(tab->url.get(), shown);
    EXPECT_EQ(tab->title.get(), "page");

    // A reload and a close stay too, and neither is left pending.
    for (bool close : {false, true}) {
        SCOPED_TRACE(close ? "close" : "reload");
        (close ? tab->closeRequested : tab->currentNavigation.reloadRequested) = true;
        leave.reset();
        tab->askToLeavePage(tab->existingWebView().get(), std::nullopt, [&](bool answer) { leave = answer; });
        EXPECT_EQ(leave, false);
        EXPECT_FALSE(tab->closeRequested);
        EXPECT_FALSE(tab->currentNavigation.reloadRequested);
        EXPECT_EQ(tab->url.get(), shown);
    }
    EXPECT_TRUE(sheets.sheets.empty());
}

TEST_F(BrowserTabPageRequestsTest, AnOpenerApprovalSkipsTheQuestionOnceWithinTwoSeconds) {
    auto tab = openTab("https://a.test/");
    std::optional<bool> leave;
    // The approval is given for the navigation the tab is on now, named by its id.
    tab->approveOpenerRestore(tab->currentNavigation.id);
    clock.advance(1500ms);
    tab->askToLeavePage(tab->existingWebView().get(), std::nullopt, [&](bool answer) { leave = answer; });
    EXPECT_EQ(leave, true);
    EXPECT_TRUE(sheets.sheets.empty());
    // The clock has not moved since the last question, so the approval is still 1500ms old and
    // within its two seconds. The sheet appears because the first question used it up.
    tab->askToLeavePage(tab->existingWebView().get(), std::nullopt, [&](bool answer) { leave = answer; });
    ASSERT_EQ(sheets.sheets.size(), 1u);
    EXPECT_EQ(sheets.sheets[0]->dialog.title, "leave this page?");
    // The engine names no frame for this question: it names the page's own site.
    EXPECT_EQ(sheets.sheets[0]->dialog.originLine, "website · https://a.test");

    // From a page the tab let go: no.
    leave.reset();
    // Answered at once, although the sheet of the question before is still open.
    tab->askToLeavePage(nullptr, std::nullopt, [&](bool answer) { leave = answer; });
    EXPECT_EQ(leave, false);
}

TEST_F(BrowserTabPageRequestsTest, SignInSheetsForTheAwaitedNavigationOnly) {
    auto tab = openTab("https://a.test/");
    // Marks the navigation whose challenges may be put to the user.
    tab->currentNavigation.authenticationURL = Url::parse("https://a.test/secret");
    AuthenticationChallenge basic{AuthenticationChallenge::Method::httpBasic, false, "https", "a.test", 443};
    std::optional<SignInResult> result;
    // Clears the last result first, so each check reads the answer to its own challenge and not a
    // leftover.
    auto ask = [&] {
        result.reset();
        tab->handleAuthenticationChallenge(tab->existingWebView().get(), basic,
                                           [&](const SignInResult& a) { result = a; });
    };
    ask();
    ASSERT_EQ(sheets.sheets.size(), 1u);
    EXPECT_EQ(sheets.sheets[0]->title, "sign in to a.test");
    SheetAnswer typed{sheetResponse::first};
    typed.user = "ann";
    typed.password = "pw";
    sheets.answer(typed);
    ASSERT_TRUE(result && result->credential);
    EXPECT_EQ(result->credential->first, "ann");
    ask();
    // The second button cancels the challenge. It also counts as a sheet shown, which is why the
    // next challenge finds both tries used.
    sheets.answer({sheetResponse::second});
    EXPECT_TRUE(result->cancel);
    // A third challenge for the same navigation is refused without a sheet.
    ask();
    EXPECT_EQ(sheets.sheets.size(), 2u);
    EXPECT_EQ(result->answer, ChallengeAnswer::rejectProtectionSpace);
}

TEST_F(BrowserTabPageRequestsTest, NavigatingAwayTakesTheSignInSheetDown) {
    auto tab = openTab("https://a.test/");
    tab->currentNavigation.authenticationURL = Url::parse("https://a.test/");
    std::optional<SignInResult> result;
    tab->handleAuthenticationChallenge(
        tab->existingWebView().get(),
        {AuthenticationChallenge::Method::httpBasic, false, "https", "a.test", 443},
        [&](const SignInResult& a) { result = a; });
    // The new load leaves the challenge without its navigation. The callback must still run, once
    // the main queue has, with a cancel and no credential, or the engine would wait for it.
    tab->load(*Url::parse("https://b.test/"));
    queue.runUntilIdle();
    ASSERT_TRUE(result);
    EXPECT_TRUE(result->cancel);
    EXPECT_FALSE(result->credential);
}

TEST_F(BrowserTabPageRequestsTest, DevicesFollowTheSiteSettingsOfTheCurrentPage) {
    SiteSettings site;
    site.camera = "allow";
    site.location = "ask";
    // Keyed by the origin as text, without a port. The `OriginParts` below carries 443, the usual
    // port of https, and still has to find this entry.
    host.profiles[profileID].siteSettings = std::map<std::string, SiteSettings>{{"https://a.test", site}};
    auto tab = openTab("https://a.test/");
    OriginParts origin{"https", "a.test", 443};
    EXPECT_EQ(tab->decideMediaCapture(tab->existingWebView().get(), origin, MediaCaptureKind::camera),
              PermissionDecision::grant);
    // A missing page is denied even though the site's setting allows the camera.
    EXPECT_EQ(tab->decideMediaCapture(nullptr, origin, MediaCaptureKind::camera), PermissionDecision::deny);
    // "ask" settles nothing by itself: it answers prompt, and the question is then put through
    // `askPermission`.
    EXPECT_EQ(tab->decideLocation(tab->existingWebView().get(), origin), PermissionDecision::prompt);
    std::optional<bool> allowed;
    tab->askPermission(tab->existingWebView().get(), origin, std::nullopt, [&](bool a) { allowed = a; });
    ASSERT_EQ(sheets.sheets.size(), 1u);
    EXPECT_EQ(sheets.sheets[0]->title, "allow a.test to use your location?");
    sheets.answer({sheetResponse::first});
    EXPECT_EQ(allowed, true);
}

TEST_F(BrowserTabPageRequestsTest, UploadPanelsWaitTheirTurnAndAnswerNothingWhenCancelled) {
    auto tab = openTab("https://a.test/");
    std::vector<std::optional<std::vector<std::string>>> chosen;
    // Both panels are asked for before either is answered, so the second has to wait in the queue
    // and one sheet is up.
    tab->runOpenPanel({}, [&](auto files) { chosen.push_back(files); });
    tab->runOpenPanel({true, true}, [&](auto files) { chosen.push_back(files); });
    ASSERT_EQ(sheets.sheets.size(), 1u);
    // Cancelling the first panel brings up the second without a run of the main queue.
    sheets.answer({sheetResponse::second});
    ASSERT_EQ(sheets.sheets.size(), 2u);
    SheetAnswer picked{sheetResponse::first};
    picked.files = std::vector<std::string>{"/tmp/a", "/tmp/b"};
    sheets.answer(picked);
    ASSERT_EQ(chosen.size(), 2u);
    // Cancelled means no value at all, not an empty list of files.
    EXPECT_FALSE(chosen[0]);
    EXPECT_EQ(chosen[1]->size(), 2u);
    // A window without sheets answers nothing chosen at once.
    host.sheets = nullptr;
    tab->runOpenPanel({}, [&](auto files) { chosen.push_back(files); });
    EXPECT_EQ(chosen.size(), 3u);
    EXPECT_FALSE(chosen[2]);
}

// An upload panel stays up while the user looks at other tabs; once its tab is closed, or goes
// altogether, it ends with nothing chosen and lets go of the page's request its answer holds.
TEST_F(BrowserTabPageRequestsTest, AnUploadPanelOutlivesTabSwitchesButEndsWithItsTab) {
    // The two ways a tab can go: disposed while the test still holds it, or destroyed as the test
    // lets go of it.
    enum class Going { disposed, destroyed };
    for (auto going : {Going::disposed, Going::destroyed}) {
        auto tab = openTab("https://a.test/");
        auto other = openTab("https://a.test/", false);
        auto request = std::make_shared<int>(0);
        std::weak_ptr<int> held = request;
        std::vector<std::optional<std::vector<std::string>>> chosen;
        // The callback takes over the test's strong pointer, so `held` expires when the last copy
        // of this callback is gone.
        tab->runOpenPanel({}, [&chosen, request = std::move(request)](auto files) { chosen.push_back(files); });
        // The presenter keeps its sheets over both rounds, so this round's panel is the last in
        // the list, not the first.
        auto shown = sheets.sheets.back();
        ASSERT_EQ(shown->kind, "open");
        host.selectTab(*other);
        queue.runUntilIdle();
        EXPECT_FALSE(shown->ended) << "a tab switch took the upload panel down";

        if (going == Going::disposed) {
            tab->dispose();
        } else {
            // The members hold plain pointers, so the tab is taken out while `tab.get()` still
            // gives its address.
            host.members.erase(tab.get());
            tab.reset();
        }
        queue.runUntilIdle();
        EXPECT_TRUE(shown->ended);
        // Abort shows that the program ended the panel; a user's answer would have left this at 0.
        EXPECT_EQ(shown->endedWith, sheetResponse::abort);
        ASSERT_EQ(chosen.size(), 1u);
        EXPECT_FALSE(chosen[0]);
        // The record still has its own callback at this point, so expiry means that callback no
        // longer reaches the page's request.
        EXPECT_TRUE(held.expired()) << "the ended panel still holds the page's request";
        // The window's next sheet gets its turn.
        EXPECT_FALSE(sheets.queue.showing());
        // The record outlives this round, while `chosen`, which the callback refers to, does not.
        shown->answered = nullptr;
    }
}
