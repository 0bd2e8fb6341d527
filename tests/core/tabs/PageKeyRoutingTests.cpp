#include <gtest/gtest.h>

#include <set>

#include "core/tabs/PageKeyRouting.h"
#include "support/TabFixture.h"

using namespace mirl;
using namespace std::chrono_literals;

namespace {

class FakeKeyWindow final : public PageKeyRouting::Window {
public:
    bool onboardingVisible() const override { return onboarding; }
    bool hasAttachedSheet() const override { return sheet; }
    bool isKeyWindow() const override { return key; }
    bool omnibarVisible() const override { return omnibar; }
    bool findVisible() const override { return find; }
    bool sidebarVisible() const override { return sidebar; }
    std::shared_ptr<BrowserTab> selectedTab() const override { return tab; }
    bool pageHasFocus() const override { return focus; }
    void sendToPage(const PageKey& k) override {
        sent.push_back((k.type == PageKey::Type::down ? "down " : "up ") + (k.escape ? std::string("escape") : k.key));
    }
    bool offerToMenus(const PageKey& k) override {
        offered.push_back(k.key);
        return menuCommands.count(k.key) > 0;
    }
    void performBrowserShortcut(const std::string& k, const PageKey&) override { performed.push_back(k); }
    void postNotice(Notice kind, const std::string& text, std::chrono::nanoseconds) override {
        notices.push_back(text);
        noticeKinds.push_back(kind);
    }

    bool onboarding = false, sheet = false, key = true, omnibar = false, find = false, sidebar = true, focus = true;
    std::shared_ptr<BrowserTab> tab;
    std::set<std::string> menuCommands;
    std::vector<std::string> sent, offered, performed, notices;
    std::vector<Notice> noticeKinds;
};

class PageKeyRoutingTest : public test::TabTest {
protected:
    PageKeyRoutingTest() : routing(window, clock, queue) {
        tab = openTab("https://game.test/");
        window.tab = tab;
    }
    test::FakeWebPage& page() { return TabTest::page(*tab); }
    PageKey ctrl(const std::string& key, bool repeat = false) {
        PageKey k;
        k.key = key;
        k.modifiers.command = true;
        k.repeat = repeat;
        k.identity = &identities[next++ % 64];
        return k;
    }
    PageKey escape(PageKey::Type type, double time, bool repeat = false) {
        PageKey k;
        k.type = type;
        k.escape = true;
        k.time = time;
        k.repeat = repeat;
        return k;
    }
    std::size_t forwardedEscapes() {
        std::size_t n = 0;
        for (const auto& script : page().frameScripts) n += script.source.find("'Escape'") != std::string::npos;
        for (auto* script : page().scriptsBesidesIconQuery()) n += script->source.find("'Escape'") != std::string::npos;
        return n;
    }

    FakeKeyWindow window;
    PageKeyRouting routing;
    std::shared_ptr<BrowserTab> tab;
    int identities[64] = {};
    int next = 0;
};

}  // namespace

TEST_F(PageKeyRoutingTest, ASiteShortcutGoesToThePageAndRunsWhenThePageLetsItGoOrStaysSilent) {
    EXPECT_TRUE(routing.route(ctrl("f")));
    EXPECT_EQ(window.sent, std::vector<std::string>{"down f"});
    EXPECT_TRUE(window.performed.empty());
    routing.handleSiteShortcutReply("f", tab->id, false);
    EXPECT_EQ(window.performed, std::vector<std::string>{"f"});
    // The pending wait finds nothing left to do.
    clock.advance(1s);
    queue.runUntilIdle();
    EXPECT_EQ(window.performed.size(), 1u);

    // No answer: the command runs after 0.35 s, unless the tab navigated or the window is not key.
    routing.route(ctrl("r"));
    clock.advance(340ms);
    queue.runUntilIdle();
    EXPECT_EQ(window.performed.size(), 1u);
    clock.advance(10ms);
    queue.runUntilIdle();
    EXPECT_EQ(window.performed, (std::vector<std::string>{"f", "r"}));
    routing.route(ctrl("r"));
    tab->currentNavigation.id = Uuid::make();
    clock.advance(400ms);
    queue.runUntilIdle();
    routing.route(ctrl("r"));
    window.key = false;
    clock.advance(400ms);
    queue.runUntilIdle();
    EXPECT_EQ(window.performed.size(), 2u);
}

TEST_F(PageKeyRoutingTest, AnAnswerWhileAnotherTabIsInFrontLeavesThePressToTheWait) {
    auto other = openTab("https://other.test/");
    routing.route(ctrl("r"));
    window.tab = other;
    routing.handleSiteShortcutReply("r", tab->id, true);
    EXPECT_TRUE(window.notices.empty());
    // Back in front before the wait ends: the unanswered press runs the browser's command.
    window.tab = tab;
    clock.advance(350ms);
    queue.runUntilIdle();
    EXPECT_EQ(window.performed, std::vector<std::string>{"r"});
    // A key that is no site shortcut is no answer.
    routing.route(ctrl("f"));
    routing.handleSiteShortcutReply("x", tab->id, false);
    routing.handleSiteShortcutReply("f", tab->id, true);
    EXPECT_EQ(window.notices.size(), 1u);
}

TEST_F(PageKeyRoutingTest, AClaimedShortcutArmsForThreeSecondsInTheSameTabAndNavigation) {
    routing.route(ctrl("f"));
    routing.handleSiteShortcutReply("f", tab->id, true);
    EXPECT_EQ(window.notices, std::vector<std::string>{"press Ctrl+F again to search this page"});
    EXPECT_EQ(window.noticeKinds, std::vector<FakeKeyWindow::Notice>{FakeKeyWindow::Notice::shortcut});
    clock.advance(2s);
    window.sent.clear();
    EXPECT_TRUE(routing.route(ctrl("f")));
    EXPECT_EQ(window.performed, std::vector<std::string>{"f"});
    EXPECT_TRUE(window.sent.empty());

    // After more than three seconds the page gets it again.
    routing.route(ctrl("s"));
    routing.handleSiteShortcutReply("s", tab->id, true);
    EXPECT_EQ(window.notices.back(), "press Ctrl+S again to hide the sidebar");
    clock.advance(3100ms);
    queue.runUntilIdle();
    routing.route(ctrl("s"));
    EXPECT_EQ(window.sent.back(), "down s");
    EXPECT_EQ(window.performed.size(), 1u);

    // Claimed a or d: kept by the page, no notice.
    auto notices = window.notices.size();
    routing.route(ctrl("a"));
    routing.handleSiteShortcutReply("a", tab->id, true);
    EXPECT_EQ(window.notices.size(), notices);

    // Armed in one navigation, not in the next.
    routing.route(ctrl("l"));
    routing.handleSiteShortcutReply("l", tab->id, true);
    tab->currentNavigation.id = Uuid::make();
    window.sent.clear();
    routing.route(ctrl("l"));
    EXPECT_EQ(window.sent, std::vector<std::string>{"down l"});
}

TEST_F(PageKeyRoutingTest, RepeatsOtherCtrlKeysAndHandedBackKeysTakeTheirOwnRoads) {
    // Holding Ctrl+S: the repeats are consumed and reach nobody.
    routing.route(ctrl("s"));
    EXPECT_TRUE(routing.route(ctrl("s", true)));
    EXPECT_EQ(window.sent.size(), 1u);

    // Ctrl+Shift+S is no site shortcut: the menus first.
    window.menuCommands = {"s"};
    auto shifted = ctrl("s");
    shifted.modifiers.shift = true;
    EXPECT_TRUE(routing.route(shifted));
    EXPECT_EQ(window.offered, std::vector<std::string>{"s"});
    EXPECT_EQ(window.sent.size(), 1u);

    // Ctrl+C goes to the page before any menu; handed back, it goes on to the menus.
    window.menuCommands = {"c"};
    auto copy = ctrl("c");
    EXPECT_TRUE(routing.route(copy));
    EXPECT_EQ(window.offered.size(), 1u);
    EXPECT_EQ(window.sent.back(), "down c");
    EXPECT_FALSE(routing.route(copy));
    // A handed-back site shortcut stays with its pending answer.
    auto find = ctrl("f");
    routing.route(find);
    EXPECT_TRUE(routing.route(find));

    // Ctrl+Tab and other keys without a character keep their own road (the tab switcher).
    PageKey switcher;
    switcher.modifiers.command = true;
    EXPECT_FALSE(routing.route(switcher));

    // With the address bar, the find bar or a sheet up, or the focus elsewhere, the normal road.
    for (bool* flag : {&window.omnibar, &window.find, &window.sheet}) {
        *flag = true;
        EXPECT_FALSE(routing.route(ctrl("f")));
        *flag = false;
    }
    window.focus = false;
    EXPECT_FALSE(routing.route(ctrl("f")));
}

TEST_F(PageKeyRoutingTest, EscapeInAFocusedPageGoesStraightToItAndItsCopyIsDropped) {
    EXPECT_TRUE(routing.route(escape(PageKey::Type::down, 10.0)));
    EXPECT_EQ(window.sent, std::vector<std::string>{"down escape"});
    // The copy the page hands back, within 3 ms.
    EXPECT_TRUE(routing.route(escape(PageKey::Type::down, 10.002)));
    EXPECT_EQ(window.sent.size(), 1u);
    EXPECT_TRUE(routing.route(escape(PageKey::Type::up, 10.1)));
    EXPECT_EQ(window.sent.back(), "up escape");
    EXPECT_TRUE(routing.route(escape(PageKey::Type::down, 11.0)));
    EXPECT_EQ(window.sent.size(), 3u);
    window.omnibar = true;
    EXPECT_FALSE(routing.route(escape(PageKey::Type::down, 12.0)));
}

TEST_F(PageKeyRoutingTest, EscapeTwiceWithinSixTenthsReleasesAPointerThePageHolds) {
    tab->pointerCaptureChanged(true, 4);
    EXPECT_TRUE(routing.route(escape(PageKey::Type::down, 20.0)));
    EXPECT_EQ(window.notices, std::vector<std::string>{"press escape again to release the cursor"});
    EXPECT_EQ(window.noticeKinds, std::vector<FakeKeyWindow::Notice>{FakeKeyWindow::Notice::pointer});
    EXPECT_TRUE(window.sent.empty());
    EXPECT_EQ(forwardedEscapes(), 1u);
    // The real release is swallowed, and the page gets its own.
    EXPECT_TRUE(routing.route(escape(PageKey::Type::up, 20.1)));
    EXPECT_EQ(forwardedEscapes(), 2u);
    EXPECT_TRUE(routing.route(escape(PageKey::Type::down, 20.6)));
    ASSERT_FALSE(page().frameScripts.empty());
    EXPECT_EQ(page().frameScripts.back().source, "document.exitPointerLock()");
    EXPECT_EQ(page().frameScripts.back().frameID, 4u);
    EXPECT_EQ(window.notices.size(), 1u);
    routing.route(escape(PageKey::Type::up, 20.7));

    // 0.61 s apart starts a new gesture each time.
    page().frameScripts.clear();
    routing.route(escape(PageKey::Type::down, 30.0));
    routing.route(escape(PageKey::Type::up, 30.1));
    routing.route(escape(PageKey::Type::down, 30.61));
    routing.route(escape(PageKey::Type::up, 30.7));
    EXPECT_EQ(forwardedEscapes(), 4u);
    EXPECT_EQ(page().frameScripts.size(), 4u);
}

TEST_F(PageKeyRoutingTest, HoldingEscapeSendsRepeatsAndLeavingTheWindowReleasesIt) {
    tab->pointerCaptureChanged(true, 4);
    routing.route(escape(PageKey::Type::down, 40.0));
    routing.route(escape(PageKey::Type::down, 40.3, true));
    routing.route(escape(PageKey::Type::down, 40.35, true));
    ASSERT_EQ(page().frameScripts.size(), 3u);
    EXPECT_NE(page().frameScripts[2].source.find("repeatKey: true"), std::string::npos);
    routing.resignKey();
    ASSERT_EQ(page().frameScripts.size(), 4u);
    EXPECT_NE(page().frameScripts[3].source.find("type: 'keyup'"), std::string::npos);

    // Escape with Ctrl held is not the gesture's and resets it.
    routing.route(escape(PageKey::Type::down, 50.0));
    routing.route(escape(PageKey::Type::up, 50.1));
    auto withCtrl = escape(PageKey::Type::down, 50.2);
    withCtrl.modifiers.command = true;
    EXPECT_FALSE(routing.handlePointerLockEscape(withCtrl));
    auto before = page().frameScripts.size();
    routing.route(escape(PageKey::Type::down, 50.3));
    EXPECT_EQ(page().frameScripts.back().source.find("exitPointerLock"), std::string::npos);
    EXPECT_EQ(page().frameScripts.size(), before + 1);
}
