/*
 * Drives the cookie list and the history clearing sheet on a real profile: each test seeds data,
 * opens the page, works its widgets, confirms the alert, then reads the profile and the cookie
 * store to see what is left. Waits come in two kinds. Where background jobs matter they go through
 * settled(), which runs those jobs; where only a window has to appear or be laid out, the plain
 * main loop is enough. Both tests end by checking that the profile is no longer marked busy.
 */
#include <gtest/gtest.h>

#include "LibraryPageFixture.h"
#include "core/privacy/window/CookieManagerModel.h"
#include "core/profiles/ProfileRuntime.h"
#include "gui/app/DestructiveAlert.h"
#include "gui/library/AboutPage.h"
#include "gui/library/HistoryView.h"
#include "gui/library/LibraryHeader.h"
#include "gui/page/PageArea.h"
#include "gui/page/ShellPageFixture.h"
#include "gui/privacy/ClearingView.h"
#include "gui/privacy/CookieManagerView.h"
#include "gui/windows/WindowRootView.h"
#include "support/WebKitCookies.h"

namespace mirl::test {
namespace {

class PrivacyPagesTest : public LibraryPageTest {
protected:
    // Clicks a button as its user would, without the pointer.
    static void press(Gtk::Button& button) { g_signal_emit_by_name(button.gobj(), "clicked"); }
    template <class Window>
    Window* toplevel() {
        // GTK lists hidden toplevels too, so the visibility check keeps out an alert that exists
        // but is not shown. The result is null until one appears, which is why callers poll this
        // instead of calling it once.
        for (auto* window : Gtk::Window::list_toplevels())
            if (auto* found = dynamic_cast<Window*>(window); found && found->get_visible()) return found;
        return nullptr;
    }
    void addCookie(const char* name, const char* domain, bool secure = false) {
        test::addCookie(*app.runtime(profileID)->dataStore(), name, domain, secure);
    }
    // Asks the data store itself, so the count checks the deletion and not what the page shows.
    std::size_t cookieCount() { return test::allCookies(*app.runtime(profileID)->dataStore()).size(); }
    // The background queue of the fixture runs its jobs when asked.
    bool settled(const std::function<bool()>& done, double seconds = 30) {
        // Queued jobs run before done() is asked, on every poll. A plain main loop wait would
        // leave them in the queue and time out on anything that needs one.
        return runMainLoopUntil(
            [&] {
                background.runAll();
                return done();
            },
            seconds);
    }
};

TEST_F(PrivacyPagesTest, TheCookiesPageListsByDomainSearchesAndDeletesADomain) {
    addCookie("session", "shop.example.test", true);
    // The leading dot makes this a domain of its own, so deleting shop.example.test later takes
    // one cookie, not two.
    addCookie("id", ".shop.example.test");
    addCookie("prefs", "news.example.test");
    auto* page = openLibraryPage<CookiePage>(BrowserPage::cookies);
    ASSERT_TRUE(page);
    auto& manager = page->manager();
    // Six items are three domains and their three cookies. isStale() is asked first so that a
    // count from before the load cannot pass.
    ASSERT_TRUE(settled([&] { return !manager.model().isStale() && manager.model().items().size() == 6u; }));
    EXPECT_EQ(std::string(manager.summary().get_text()), "3 cookies · " + app.profile(profileID)->name);
    EXPECT_TRUE(manager.footnote().get_visible());
    EXPECT_FALSE(manager.progress().get_visible());
    // The model fills before the list has widgets for it, so the rows get a wait of their own.
    EXPECT_TRUE(settled([&] { return manager.boundRows().size() == 6u; }));
    screenshotIfAsked("cookies-page");

    // Upper case finds the lower-case domain; the two items are news.example.test and its one
    // cookie.
    manager.searchField().set_text("NEWS");
    ASSERT_TRUE(settled([&] { return !manager.model().isStale(); }));
    EXPECT_EQ(manager.model().items().size(), 2u);
    manager.searchField().set_text("nothing here");
    ASSERT_TRUE(settled([&] { return !manager.model().isStale(); }));
    EXPECT_TRUE(manager.emptyState().get_visible());
    manager.searchField().set_text("");
    ASSERT_TRUE(settled([&] { return !manager.model().isStale() && manager.model().items().size() == 6u; }));

    manager.model().deleteDomain("shop.example.test");
    DestructiveAlert* alert = nullptr;
    // The assignment inside the condition keeps the pointer from the poll that succeeded.
    ASSERT_TRUE(runMainLoopUntil([&] { return (alert = toplevel<DestructiveAlert>()) != nullptr; }));
    EXPECT_EQ(alert->message(), "delete 1 cookies?");
    alert->respond(1000);
    ASSERT_TRUE(settled([&] { return !manager.model().deleting() && !manager.model().isStale(); }));
    // One of three cookies is gone, leaving two domains with a cookie each: 2 cookies, 4 items.
    EXPECT_EQ(cookieCount(), 2u);
    EXPECT_EQ(manager.model().items().size(), 4u);
    EXPECT_FALSE(app.busyProfileIDs->count(profileID));
}

TEST_F(PrivacyPagesTest, TheClearingSheetAsksThenClearsAndCloses) {
    Date now = Date::fromSystemTime(std::chrono::system_clock::now());
    // One visit is a minute old and the other two hours, so they fall on either side of the last
    // hour that the sheet clears.
    state().updateProfile(profileID, [&](Profile& p) {
        p.history = {*makeVisit("recent", server.url("/one"), now.addingSeconds(-60)),
                     *makeVisit("old", server.url("/two"), now.addingSeconds(-7200))};
    });
    addCookie("session", "shop.example.test");
    auto* page = openLibraryPage<HistoryView>(BrowserPage::history);
    ASSERT_TRUE(page);
    ASSERT_TRUE(page->clearButton().get_sensitive());
    press(page->clearButton());
    ClearingSheet* sheet = nullptr;
    ASSERT_TRUE(state().application.coordinator);
    ASSERT_TRUE(runMainLoopUntil([&] { return (sheet = page->clearingSheet()) && sheet->get_visible(); }, 20));
    auto& form = sheet->form();
    EXPECT_FALSE(form.cookiesCaptionShown());
    // A sheet not yet laid out has width 0, and a comparison with that would prove nothing.
    ASSERT_TRUE(runMainLoopUntil([&] { return sheet->get_width() > 0; }));
    const int width = sheet->get_width();
    const int clearX = XPointer::centreOf(form.clearButton()).first;
    form.cookiesBox().set_active(true);
    EXPECT_TRUE(form.cookiesCaptionShown());
    // The sheet keeps its width, and its button stays under the pointer.
    waitForFrames(*sheet, 3);
    EXPECT_EQ(sheet->get_width(), width);
    EXPECT_EQ(XPointer::centreOf(form.clearButton()).first, clearX);
    EXPECT_EQ(std::string(form.scopeCaption().get_text()),
              "scope: " + app.profile(profileID)->name + ". downloaded files and favorites are retained.");
    captureScreen(*sheet, "clearing-form");

    // With nothing chosen the form cannot ask.
    form.historyBox().set_active(false);
    form.cookiesBox().set_active(false);
    EXPECT_FALSE(form.clearButton().get_sensitive());
    form.historyBox().set_active(true);
    form.cookiesBox().set_active(true);

    press(form.clearButton());
    DestructiveAlert* alert = nullptr;
    ASSERT_TRUE(runMainLoopUntil([&] { return (alert = toplevel<DestructiveAlert>()) != nullptr; }));
    EXPECT_EQ(alert->message(), "clear data in " + app.profile(profileID)->name + "?");
    EXPECT_EQ(std::string(alert->informativeLabel().get_text()),
              "last hour. all cookies in this profile will be removed, which can sign you out. This cannot "
              "be undone. "
              "Downloaded files stay on disk.");
    captureScreen(*alert, "clearing-confirmation");
    // A change after asking does not reach the run.
    form.historyBox().set_active(false);
    alert->respond(1000);
    // The sheet is gone once this holds, so sheet and form must not be used after it.
    ASSERT_TRUE(settled([&] { return page->clearingSheet() == nullptr; }));
    // The visit of 60 seconds ago goes although its box was unticked after asking; the one of 7200
    // seconds ago lies outside the hour and stays. The cookies have no such limit.
    ASSERT_EQ(app.profile(profileID)->history.size(), 1u);
    EXPECT_EQ(app.profile(profileID)->history[0].title, "old");
    EXPECT_EQ(cookieCount(), 0u);
    EXPECT_FALSE(app.busyProfileIDs->count(profileID));
}

}  // namespace
}  // namespace mirl::test
