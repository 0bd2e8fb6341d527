#include <gtest/gtest.h>

#include "core/base/Resources.h"
#include "core/web/PointerLockOffer.h"
#include "gui/app/MirlMainMenus.h"
#include "gui/omnibar/OmnibarTextField.h"
#include "gui/page/PageArea.h"
#include "gui/page/PageFindBar.h"
#include "gui/page/PointerLockPrompt.h"
#include "gui/page/ShellPageFixture.h"
#include "gui/windows/WindowRootView.h"
#include "support/WindowPicture.h"
#include "support/gui/MenuBarItems.h"
#include "support/xinput/XPointer.h"
#include "web/WebKitAdapter.h"

// After the toolkit and the test server: the key symbols' names.
#include <X11/keysym.h>

using namespace mirl;

namespace {

// A page that records the keys it sees, claims Ctrl+D, and can lock the pointer.
constexpr const char* gamePage = R"(<html><head><title>game</title></head><body style="height:2000px">
<input id="field">
<script>
window.keys = [];
addEventListener('keydown', (e) => {
  keys.push('down ' + e.key + (e.ctrlKey ? ' ctrl' : '') + (e.isTrusted ? '' : ' synthetic'));
  if (e.ctrlKey && e.key === 'd') e.preventDefault();
});
addEventListener('keyup', (e) => { keys.push('up ' + e.key + (e.isTrusted ? '' : ' synthetic')); });
</script></body></html>)";

// Three needles in the hay, for finding.
constexpr const char* haystackPage = R"(<html><head><title>haystack</title></head><body>
<p>hay needle hay</p><p>needle</p><p>more hay, one needle</p></body></html>)";

// A real key through the X server's test extension, with Ctrl held when asked.
void typeKey(unsigned long key, bool control = false) { test::XPointer::typeKey(key, control); }

GtkWidget* firstBarItem(Gtk::Window& window) { return test::firstBarItem(GTK_WIDGET(window.gobj())); }
bool barMenuOpen(Gtk::Window& window) { return test::openBarMenu(GTK_WIDGET(window.gobj())) != nullptr; }

class PageKeysTest : public test::ShellPageTest {
protected:
    PageKeysTest() {
        pages_["/game"] = gamePage;
        pages_["/haystack"] = haystackPage;
    }
    std::shared_ptr<BrowserTab> openGame() { return openPage("/game", "game", true); }
    std::string keysSeen(BrowserTab& tab) { return pageValue(tab, "keys.join(', ')"); }
    void setSite(const std::string& pointerLock) {
        changeSite([&](SiteSettings& site) { site.pointerLock = pointerLock; });
    }
};

}  // namespace

TEST_F(PageKeysTest, APageAskingForThePointerGetsThePromptAndAllowLocksIt) {
    auto tab = openGame();
    setSite("ask");
    auto& prompt = window().rootView().pageArea().pointerLockPrompt();
    EXPECT_FALSE(prompt.get_visible());
    tab->existingWebView()->evaluateScript("document.body.requestPointerLock()", ScriptWorld::page,
                                           [](const ScriptResult&) {});
    ASSERT_TRUE(test::runMainLoopUntil([&] { return state().pointerLock.offer.get() != nullptr; }));
    ASSERT_TRUE(test::runMainLoopUntil([&] { return prompt.get_visible(); }));
    ASSERT_TRUE(prompt.offer());
    EXPECT_EQ(prompt.offer()->host, "127.0.0.1");
    screenshotIfAsked("pointer-lock-prompt");

    // A button's activation clicks it after showing it pressed for a moment.
    prompt.allowButton().activate();
    ASSERT_TRUE(test::runMainLoopUntil([&] { return !state().pointerLock.offer.get(); }));
    ASSERT_TRUE(test::runMainLoopUntil([&] { return tab->pointerCapturePosition.captured; }));
    EXPECT_EQ(pageValue(*tab, "String(document.pointerLockElement === document.body)"), "true");
    ASSERT_TRUE(test::runMainLoopUntil([&] { return !prompt.get_visible(); }));

    // The first Escape is the page's, as a stand-in, and says how to get the pointer back.
    typeKey(XK_Escape);
    ASSERT_TRUE(test::runMainLoopUntil(
        [&] { return keysSeen(*tab).find("up Escape synthetic") != std::string::npos; }));
    EXPECT_EQ(keysSeen(*tab), "down Escape synthetic, up Escape synthetic");
    ASSERT_TRUE(state().feedback.notice.get());
    EXPECT_EQ(state().feedback.notice.get()->text, "press escape again to release the cursor");
    EXPECT_TRUE(tab->pointerCapturePosition.captured);

    // Two presses in quick succession, as a user gives them (the events' own times count, not
    // how long the page took to answer): the first is the page's again, the second releases.
    pageValue(*tab, "keys = []; ''");
    typeKey(XK_Escape);
    typeKey(XK_Escape);
    ASSERT_TRUE(test::runMainLoopUntil([&] { return !tab->pointerCapturePosition.captured; }));
    EXPECT_EQ(pageValue(*tab, "String(document.pointerLockElement)"), "null");
    EXPECT_EQ(keysSeen(*tab), "down Escape synthetic, up Escape synthetic");
}

TEST_F(PageKeysTest, NotNowAndADeniedSiteRefuseTheLock) {
    auto tab = openGame();
    setSite("ask");
    tab->existingWebView()->evaluateScript(
        "document.addEventListener('pointerlockerror', () => { document.title = 'refused'; });"
        "document.body.requestPointerLock()",
        ScriptWorld::page, [](const ScriptResult&) {});
    auto& prompt = window().rootView().pageArea().pointerLockPrompt();
    ASSERT_TRUE(test::runMainLoopUntil([&] { return prompt.get_visible(); }));
    prompt.notNowButton().activate();
    ASSERT_TRUE(test::runMainLoopUntil([&] { return tab->title.get() == "refused"; }));
    EXPECT_FALSE(tab->pointerCapturePosition.captured);

    setSite("deny");
    tab->existingWebView()->evaluateScript("document.title = 'again'; document.body.requestPointerLock()",
                                           ScriptWorld::page, [](const ScriptResult&) {});
    ASSERT_TRUE(test::runMainLoopUntil([&] { return tab->title.get() == "refused"; }));
    EXPECT_FALSE(state().pointerLock.offer.get());
    EXPECT_EQ(pageValue(*tab, "String(document.pointerLockElement)"), "null");
}

TEST_F(PageKeysTest, SiteShortcutsReachThePageFirst) {
    auto tab = openGame();
    // Ctrl+F that the page lets go: the page saw it, and the find bar opens. The page's record of
    // the key can reach the test after the bar shows: the view follows before the next frame.
    typeKey(XK_f, true);
    ASSERT_TRUE(test::runMainLoopUntil([&] { return state().find.visible.get(); }));
    EXPECT_TRUE(
        test::runMainLoopUntil([&] { return keysSeen(*tab).find("down f ctrl") != std::string::npos; }, 30))
        << keysSeen(*tab);
    state().find.visible = false;
    state().focusPage();
    ASSERT_TRUE(test::runMainLoopUntil([&] { return window().pageHasFocus(*tab->existingWebView()); }));

    // Ctrl+D the page keeps: no bookmark editor, no notice.
    pageValue(*tab, "keys = []; ''");
    typeKey(XK_d, true);
    // The page's answers come in order: once Ctrl+F has opened the find bar, Ctrl+D's is in.
    typeKey(XK_f, true);
    ASSERT_TRUE(test::runMainLoopUntil([&] { return state().find.visible.get(); })) << keysSeen(*tab);
    EXPECT_TRUE(
        test::runMainLoopUntil([&] { return keysSeen(*tab).find("down d ctrl") != std::string::npos; }, 30))
        << keysSeen(*tab);
    EXPECT_FALSE(state().bookmarkDraft.get());
    state().find.visible = false;
    state().focusPage();
    ASSERT_TRUE(test::runMainLoopUntil([&] { return window().pageHasFocus(*tab->existingWebView()); }));

    // Escape in a focused page goes to the page, trusted. The last Ctrl+F's own keys may still be
    // on their way to the page: they are in once its Control key went up.
    ASSERT_TRUE(test::runMainLoopUntil([&] { return keysSeen(*tab).ends_with("up Control"); }))
        << keysSeen(*tab);
    pageValue(*tab, "keys = []; ''");
    typeKey(XK_Escape);
    ASSERT_TRUE(
        test::runMainLoopUntil([&] { return keysSeen(*tab).find("up Escape") != std::string::npos; }));
    EXPECT_EQ(keysSeen(*tab), "down Escape, up Escape");
}

TEST_F(PageKeysTest, RealKeysOpenTheFindBarFindAndStep) {
    auto tab = openPage("/haystack", "haystack", true);
    typeKey(XK_f, true);
    ASSERT_TRUE(test::runMainLoopUntil([&] { return state().find.visible.get(); }));
    PageFindBar* bar = nullptr;
    ASSERT_TRUE(
        test::runMainLoopUntil([&] { return (bar = window().rootView().pageArea().findBar()) != nullptr; }));
    auto& entry = bar->field().entry();
    ASSERT_TRUE(test::runMainLoopUntil([&] { return entry.has_focus(); }));
    for (unsigned long key : {XK_n, XK_e, XK_e, XK_d, XK_l, XK_e}) typeKey(key);
    auto status = [&] { return std::string(bar->status().get_text()); };
    ASSERT_TRUE(test::runMainLoopUntil([&] { return status() == "1 of 3"; })) << status();
    EXPECT_EQ(tab->finder.query.get(), "needle");
    typeKey(XK_Return);
    ASSERT_TRUE(test::runMainLoopUntil([&] { return status() == "2 of 3"; })) << status();
    screenshotIfAsked("find-bar-real-keys");
    typeKey(XK_Escape);
    ASSERT_TRUE(test::runMainLoopUntil([&] { return !state().find.visible.get(); }));
}

// The keys Linux users reach for first do what the menus' own keys do, from a focused page too:
// Alt+Left and Alt+Right go back and forward, F5 reloads, F6 opens the address bar, Ctrl+Page Up
// and Ctrl+Page Down pick the tab before and after.
TEST_F(PageKeysTest, TheDesktopsUsualKeysGoBackAndForwardReloadFocusTheAddressAndSwitchTabs) {
    auto first = openPage("/haystack", "haystack");
    auto tab = openPage("/haystack", "haystack", true);
    tab->load(*Url::parse(server.url("/game")));
    ASSERT_TRUE(test::waitForPage(*tab, "game"));
    state().focusPage();
    ASSERT_TRUE(test::runMainLoopUntil([&] { return window().pageHasFocus(*tab->existingWebView()); }));
    auto withAlt = [](unsigned long key) {
        test::XPointer::alt(true);
        typeKey(key);
        test::XPointer::alt(false);
    };
    withAlt(XK_Left);
    ASSERT_TRUE(
        test::runMainLoopUntil([&] { return tab->title.get() == "haystack" && !tab->loading.get(); }));
    // The chord shows no menu bar.
    EXPECT_FALSE(window().get_show_menubar());
    withAlt(XK_Right);
    ASSERT_TRUE(test::runMainLoopUntil([&] { return tab->title.get() == "game" && !tab->loading.get(); }));

    pageValue(*tab, "window.marked = 'yes'; ''");
    ASSERT_EQ(pageValue(*tab, "String(window.marked)"), "yes");
    typeKey(XK_F5);
    ASSERT_TRUE(test::runMainLoopUntil(
        [&] { return !tab->loading.get() && pageValue(*tab, "String(window.marked)") == "undefined"; }));

    ASSERT_EQ(state().selectedTab(), tab);
    typeKey(XK_Page_Up, true);
    ASSERT_TRUE(test::runMainLoopUntil([&] { return state().selectedTab() == first; }));
    typeKey(XK_Page_Down, true);
    ASSERT_TRUE(test::runMainLoopUntil([&] { return state().selectedTab() == tab; }));

    typeKey(XK_F6);
    EXPECT_TRUE(test::runMainLoopUntil([&] { return state().omnibar.visible.get(); }));
}

TEST_F(PageKeysTest, KeysLetGoForThePageReachItsListenersAsKeyUps) {
    // What the window sends when a held key's release can't reach the page: the page's own
    // listeners hear a key-up for each key, from the browser's world.
    auto tab = openPage("/game", "game");
    std::optional<ScriptResult> done;
    JsonValue keys = JsonValue::array();
    keys.push_back(JsonValue::object({{"key", "a"}, {"code", "KeyA"}}));
    keys.push_back(JsonValue::object({{"key", "Shift_L"}, {"code", ""}}));
    tab->existingWebView()->callAsyncScript(pageScript("release-keys.js"),
                                            JsonValue::object({{"keys", keys}}), ScriptWorld::client,
                                            [&](const ScriptResult& result) { done = result; });
    ASSERT_TRUE(test::runMainLoopUntil([&] { return done.has_value(); }));
    EXPECT_FALSE(done->error) << *done->error;
    EXPECT_EQ(keysSeen(*tab), "up a synthetic, up Shift_L synthetic");
}

TEST_F(PageKeysTest, CtrlSInTheDockedInspectorShowsAndHidesTheSidebar) {
    // Pages made from now on can be inspected.
    auto preferences = app.preferences();
    preferences.developerMenu = true;
    app.setPreferences(preferences);
    auto tab = openGame();
    ASSERT_TRUE(test::runMainLoopUntil([&] {
        auto action = gtkApp->lookup_action("inspector");
        return action && action->get_enabled();
    }));
    gtkApp->activate_action("inspector");
    WebKitWebView* view = static_cast<WebKitPage*>(tab->existingWebView().get())->view();
    GtkWidget* inspector = nullptr;
    ASSERT_TRUE(test::runMainLoopUntil(
        [&] {
            inspector = WebKitAdapter::inspectorWebView(view);
            return inspector && WebKitAdapter::isInspectorAttached(view) && gtk_widget_get_mapped(inspector);
        },
        60));
    gtk_widget_grab_focus(inspector);
    ASSERT_TRUE(test::runMainLoopUntil([&] {
        GtkWidget* focus = gtk_root_get_focus(GTK_ROOT(window().gobj()));
        return focus && (focus == inspector || gtk_widget_is_ancestor(focus, inspector));
    }));
    // The inspector docks inside the page's view, but its keys are not the page's.
    EXPECT_FALSE(window().pageHasFocus(*tab->existingWebView()));

    int changes = 0;
    auto counted = state().sidebar.sidebarVisible.changed().connect([&] { ++changes; });
    const bool shown = state().sidebar.sidebarVisible.get();
    pageValue(*tab, "keys = []; ''");
    typeKey(XK_s, true);
    ASSERT_TRUE(test::runMainLoopUntil([&] { return state().sidebar.sidebarVisible.get() != shown; }));
    typeKey(XK_s, true);
    ASSERT_TRUE(test::runMainLoopUntil([&] { return state().sidebar.sidebarVisible.get() == shown; }));
    // Each press toggled it once, and the page saw neither.
    EXPECT_EQ(changes, 2);
    EXPECT_EQ(keysSeen(*tab), "");
    counted.disconnect();
}

// The bar's item keeps the focus after its menu closed; the bar goes all the same once the menu
// has done its work (chosen from or closed), and the page has the keys again.
TEST_F(PageKeysTest, TheMenuBarGoesOnceItsMenuClosesAndThePageHasTheKeysAgain) {
    auto tab = openPage("/haystack", "haystack", true);
    state().focusPage();
    auto pageFocused = [&] { return window().pageHasFocus(*tab->existingWebView()); };
    ASSERT_TRUE(test::runMainLoopUntil(pageFocused));
    for (const char* closing : {"a click on its item", "Escape"}) {
        SCOPED_TRACE(closing);
        test::XPointer::alt(true);
        test::XPointer::alt(false);
        auto item = [&] { return firstBarItem(window()); };
        ASSERT_TRUE(test::runMainLoopUntil([&] {
            return window().get_show_menubar() && item() && gtk_widget_get_mapped(item()) &&
                   gtk_widget_get_width(item()) > 0;
        }));
        // The bar makes its items again as the menus refresh: the item is found once they no
        // longer change, the same item shown at the start of two frames in a row with no
        // refresh between.
        GtkWidget* shownItem = nullptr;
        int refreshes = shell->menus().refreshCount();
        ASSERT_TRUE(test::waitForSteadyFrames(GTK_WIDGET(window().gobj()), [&] {
            GtkWidget* now = item();
            const bool same = now && now == shownItem && shell->menus().refreshCount() == refreshes &&
                              gtk_widget_get_mapped(now) && gtk_widget_get_width(now) > 0;
            shownItem = now;
            refreshes = shell->menus().refreshCount();
            return same;
        }));
        test::XPointer::move(test::XPointer::at(*Glib::wrap(item()), 5, 5));
        test::XPointer::settle();
        test::XPointer::click();
        ASSERT_TRUE(test::runMainLoopUntil([&] { return barMenuOpen(window()); }, 30));
        if (std::string(closing) == "Escape")
            typeKey(XK_Escape);
        else
            test::XPointer::click();
        ASSERT_TRUE(test::runMainLoopUntil([&] { return !barMenuOpen(window()); }, 30));
        EXPECT_TRUE(test::runMainLoopUntil([&] { return !window().get_show_menubar(); }, 10));
        EXPECT_TRUE(test::runMainLoopUntil(pageFocused, 10));
    }
}
