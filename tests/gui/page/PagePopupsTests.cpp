#include <gdk/gdkkeysyms.h>
#include <gtest/gtest.h>

#include <atomic>

#include "gui/page/ShellPageFixture.h"
#include "support/xinput/XPointer.h"

using namespace mirl;

namespace {

// A page that opens a window when the user clicks anywhere on it, and one that tries to open a
// window by itself as it loads.
constexpr const char* openerPage = R"(<html><head><title>opener</title></head><body>
<button id="b" style="position:fixed;left:0;top:0;width:100%;height:100%">open</button>
<script>b.onclick = () => { window.clicks = (window.clicks || 0) + 1; window.open('/child'); };</script>
</body></html>)";
constexpr const char* pushyPage = R"(<html><head><title>pushy</title></head><body>
<script>window.open('/child');</script></body></html>)";
constexpr const char* childPage = "<html><head><title>child</title></head><body>child</body></html>";

class PagePopupsTest : public test::ShellPageTest {
protected:
    PagePopupsTest() {
        pages_["/opener"] = openerPage;
        pages_["/pushy"] = pushyPage;
        // The child counts the requests for it.
        server.server.Get("/child", [this](const httplib::Request&, httplib::Response& res) {
            ++childRequests;
            res.set_content(childPage, "text/html");
        });
    }
    std::size_t tabCount() { return state().tabs().size(); }
    // The child's page has loaded in its own tab, and the page was asked for once.
    void expectChildLoadedOnce(BrowserTab& child) {
        ASSERT_TRUE(test::waitForPage(child, "child"));
        EXPECT_EQ(pageValue(child, "document.readyState"), "complete");
        EXPECT_EQ(childRequests.load(), 1);
    }
    std::atomic<int> childRequests{0};
};

}  // namespace

TEST_F(PagePopupsTest, AClickThatOpensAWindowOpensALinkedTabThatCanCloseItself) {
    openPage("/opener", "opener");
    auto opener = state().selectedTab();
    ASSERT_TRUE(opener && test::waitForPage(*opener, "opener"));
    std::size_t before = tabCount();
    clickPage(*opener);
    if (!test::runMainLoopUntil([&] { return tabCount() == before + 1; })) {
        // Whether the click reached the page, and whether the window was refused, tell where it was lost.
        const auto& notice = state().feedback.notice.get();
        FAIL() << "no tab opened; the page counted " << pageValue(*opener, "String(window.clicks || 0)")
               << " click(s); the window's notice: " << (notice ? notice->text : "none");
    }
    auto child = state().selectedTab();
    ASSERT_TRUE(child && child != opener);
    ASSERT_TRUE(test::waitForPage(*child, "child"));
    EXPECT_EQ(child->url.get(), Url::parse(server.url("/child")));
    // The engine knows the two pages belong together, and so does the tab.
    EXPECT_EQ(pageValue(*child, "String(window.opener !== null)"), "true");
    EXPECT_TRUE(child->hasOpenerTrail());
    screenshotIfAsked("popup-opened-tab");

    // A window a script opened may close itself: the tab goes.
    pageValue(*child, "window.close(); ''");
    ASSERT_TRUE(test::runMainLoopUntil([&] { return child->isDisposed.get(); }));
    EXPECT_EQ(tabCount(), before);
}

TEST_F(PagePopupsTest, AWindowOpenedWithoutAGestureIsBlockedAndTheNoticeOpensItAfterAll) {
    openPage("/pushy", "pushy");
    ASSERT_TRUE(test::runMainLoopUntil([&] { return state().feedback.notice.get().has_value(); }));
    const auto& notice = *state().feedback.notice.get();
    EXPECT_EQ(notice.kind, BrowserNotice::Kind::popupBlocked);
    EXPECT_EQ(notice.text, "pop-up blocked from 127.0.0.1");
    EXPECT_EQ(notice.actionTitle, std::optional<std::string>("open pop-up"));
    // The report belongs to the tab the user sees.
    auto tab = state().selectedTab();
    ASSERT_TRUE(tab && tab->blockedPopup);
    std::size_t before = tabCount();
    screenshotIfAsked("popup-blocked-notice");

    // The user's press of the notice's action opens the refused window.
    EXPECT_TRUE(state().feedback.performAction());
    ASSERT_TRUE(test::runMainLoopUntil([&] { return tabCount() == before + 1; }));
    auto child = state().selectedTab();
    ASSERT_TRUE(child && child != tab);
    expectChildLoadedOnce(*child);
    EXPECT_FALSE(tab->blockedPopup);
}

TEST_F(PagePopupsTest, ASiteThatMayOpenWindowsByItselfOpensItsWindowWithOneRequest) {
    changeSite([](SiteSettings& site) { site.automaticPopups = true; });
    auto tab = state().openTab(Url::parse(server.url("/pushy")), profileID, false, nullptr, true);
    std::size_t before = tabCount();
    ASSERT_TRUE(test::runMainLoopUntil([&] { return tabCount() == before + 1; }));
    auto child = state().selectedTab();
    ASSERT_TRUE(child && child != tab);
    expectChildLoadedOnce(*child);
    EXPECT_FALSE(state().feedback.notice.get().has_value());
}

TEST_F(PagePopupsTest, CtrlShiftKOnTheKeyboardOpensTheBlockedPopUp) {
    openPage("/pushy", "pushy");
    ASSERT_TRUE(test::runMainLoopUntil([&] { return state().feedback.notice.get().has_value(); }));
    ASSERT_EQ(state().feedback.notice.get()->kind, BrowserNotice::Kind::popupBlocked);
    auto tab = state().selectedTab();
    std::size_t before = tabCount();

    // Without Shift the key is not the notice's.
    test::XPointer::typeKey(GDK_KEY_k, true);
    test::XPointer::settle();
    ASSERT_TRUE(state().feedback.notice.get().has_value());
    test::XPointer::control(true);
    test::XPointer::shift(true);
    test::XPointer::typeKey(GDK_KEY_k);
    test::XPointer::shift(false);
    test::XPointer::control(false);
    ASSERT_TRUE(test::runMainLoopUntil([&] { return tabCount() == before + 1; }));
    EXPECT_FALSE(state().feedback.notice.get().has_value());
    auto child = state().selectedTab();
    ASSERT_TRUE(child && child != tab);
    EXPECT_TRUE(test::waitForPage(*child, "child"));
}

TEST_F(PagePopupsTest, TheContextMenusNewWindowCommandOpensAPopupWindowWhosePageKnowsItsOpener) {
    openPage("/opener", "opener");
    auto opener = state().selectedTab();
    ASSERT_TRUE(opener && test::waitForPage(*opener, "opener"));
    std::size_t windows = app.windows->size();
    opener->openInNewWindowFromMenu(server.url("/child"));
    ASSERT_TRUE(test::runMainLoopUntil([&] { return app.windows->size() == windows + 1; }));
    BrowserWindowState& popup = *app.windows->back();
    EXPECT_TRUE(popup.isPopupWindow);
    auto child = popup.selectedTab();
    ASSERT_TRUE(child);
    ASSERT_TRUE(test::waitForPage(*child, "child"));
    EXPECT_EQ(child->url.get(), Url::parse(server.url("/child")));
    EXPECT_EQ(pageValue(*child, "String(window.opener !== null)"), "true");
    // The link is used up, and the window holds only the page.
    ASSERT_TRUE(test::runMainLoopUntil([&] { return !opener->contextMenuWindowURL; }));
    EXPECT_EQ(popup.tabs().size(), 1u);
}
