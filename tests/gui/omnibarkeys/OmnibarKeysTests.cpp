#include <gtest/gtest.h>

#include "core/omnibar/SuggestionEngine.h"
#include "gui/omnibar/OmnibarOverlay.h"
#include "gui/page/ShellPageFixture.h"
#include "support/xinput/XPointer.h"

// After the toolkit and the test server: the key symbols' names.
#include <X11/keysym.h>

using namespace mirl;

// The address bar and the command palette opened, filled and closed with real keys in the
// running program's window. Their own binary: keys go to whichever window holds the focus, and
// windows of earlier tests must not be it.
namespace {

// A page that records the keys it sees.
std::string keyPage(const std::string& title) {
    return "<html><head><title>" + title + "</title></head><body>" + title +
           "<script>window.keys = [];"
           "addEventListener('keydown', (e) => { keys.push(e.key + (e.ctrlKey ? ' ctrl' : '')); });"
           "</script></body></html>";
}

class OmnibarKeysTest : public test::ShellPageTest {
protected:
    OmnibarKeysTest() {
        pages_["/one"] = keyPage("one");
        pages_["/two"] = keyPage("two");
    }

    OmnibarTextField& field() { return window().omnibar().panel().field(); }
    bool barOpenWithFocus() { return state().omnibar.visible.get() && field().isFocused(); }
    bool pageFocused(BrowserTab& tab) { return window().pageHasFocus(*tab.existingWebView()); }
    // The field's selected range, [start, end), empty when nothing is selected.
    std::pair<int, int> selection() {
        int start = 0, end = 0;
        if (!field().entry().get_selection_bounds(start, end)) return {0, 0};
        return {start, end};
    }
    std::string keysSeen(BrowserTab& tab) { return pageValue(tab, "keys.join(', ')"); }
    void ctrlShift(unsigned long key) {
        test::XPointer::shift(true);
        test::XPointer::typeKey(key, true);
        test::XPointer::shift(false);
    }
};

}  // namespace

TEST_F(OmnibarKeysTest, CtrlLOpensTheBarOnTheSelectedAddressAndReturnLoadsWhatWasTyped) {
    auto tab = openPage("/one", "one", true);
    // The field shows the address without its web scheme.
    const std::string address = server.url("/one").substr(std::string("http://").size());

    test::XPointer::typeKey(XK_l, true);
    ASSERT_TRUE(test::runMainLoopUntil([&] { return barOpenWithFocus(); }));
    EXPECT_EQ(field().text(), address);
    EXPECT_EQ(state().omnibar.editing.query.get(), address);
    // The whole address is selected, so typing replaces it.
    EXPECT_EQ(selection(), std::make_pair(0, static_cast<int>(address.size())));
    screenshotIfAsked("omnibar-ctrl-l");

    const std::string typed = server.url("/two");
    test::XPointer::typeText(typed);
    ASSERT_TRUE(test::runMainLoopUntil([&] { return field().text() == typed; })) << field().text();
    EXPECT_EQ(state().omnibar.editing.query.get(), typed);
    test::XPointer::typeKey(XK_Return);
    ASSERT_TRUE(test::runMainLoopUntil([&] { return !state().omnibar.visible.get(); }));
    ASSERT_TRUE(test::waitForPage(*tab, "two"));
    EXPECT_EQ(tab->url.get()->absoluteString(), typed);
    EXPECT_EQ(state().selectedTab(), tab);
    // The page that came takes the keys again.
    ASSERT_TRUE(test::runMainLoopUntil([&] { return pageFocused(*tab); }));
}

TEST_F(OmnibarKeysTest, EscapeClosesTheBarAndGivesTheKeysBackToThePage) {
    auto tab = openPage("/one", "one", true);
    test::XPointer::typeKey(XK_l, true);
    ASSERT_TRUE(test::runMainLoopUntil([&] { return barOpenWithFocus(); }));
    test::XPointer::typeText("tw");
    ASSERT_TRUE(test::runMainLoopUntil([&] { return state().omnibar.editing.query.get() == "tw"; }));

    test::XPointer::typeKey(XK_Escape);
    ASSERT_TRUE(test::runMainLoopUntil([&] { return !state().omnibar.visible.get(); }));
    ASSERT_TRUE(test::runMainLoopUntil([&] { return pageFocused(*tab); }));
    EXPECT_FALSE(field().isFocused());
    // Nothing loaded, and the next key is the page's.
    EXPECT_EQ(tab->url.get()->absoluteString(), server.url("/one"));
    pageValue(*tab, "keys = []; ''");
    test::XPointer::typeText("k");
    ASSERT_TRUE(test::runMainLoopUntil([&] { return keysSeen(*tab) == "k"; })) << keysSeen(*tab);

    // Ctrl+L again opens on the page's address, not on what was left typed.
    test::XPointer::typeKey(XK_l, true);
    ASSERT_TRUE(test::runMainLoopUntil([&] { return barOpenWithFocus(); }));
    EXPECT_EQ(field().text(), server.url("/one").substr(std::string("http://").size()));
    test::XPointer::typeKey(XK_Escape);
    ASSERT_TRUE(test::runMainLoopUntil([&] { return !state().omnibar.visible.get() && pageFocused(*tab); }));
}

TEST_F(OmnibarKeysTest, CtrlShiftPOpensThePaletteWithTheCaretAfterItsMark) {
    auto tab = openPage("/one", "one", true);
    ctrlShift(XK_p);
    ASSERT_TRUE(test::runMainLoopUntil([&] { return barOpenWithFocus(); }));
    EXPECT_EQ(field().text(), "> ");
    // Nothing selected: typing goes after the mark.
    EXPECT_EQ(selection(), std::make_pair(0, 0));
    EXPECT_EQ(field().entry().get_position(), 2);
    ASSERT_TRUE(test::runMainLoopUntil([&] { return !window().omnibar().panel().rowViews().empty(); }));
    screenshotIfAsked("omnibar-ctrl-shift-p");

    test::XPointer::typeText("duplicate");
    ASSERT_TRUE(test::runMainLoopUntil([&] {
        const auto& rows = state().suggestionEngine().suggestions.get();
        return field().text() == "> duplicate" && !rows.empty() && rows.front().title == "duplicate tab" &&
               state().suggestionEngine().isCurrent("> duplicate", profileID);
    })) << field().text();
    const auto before = state().tabs().size();
    test::XPointer::typeKey(XK_Return);
    ASSERT_TRUE(test::runMainLoopUntil([&] { return state().tabs().size() == before + 1; }));
    EXPECT_FALSE(state().omnibar.visible.get());
    (void)tab;
}

TEST_F(OmnibarKeysTest, EscapeInTheFindBarGivesTheKeysBackToThePageToo) {
    auto tab = openPage("/one", "one", true);
    test::XPointer::typeKey(XK_f, true);
    ASSERT_TRUE(test::runMainLoopUntil([&] { return state().find.visible.get() && !pageFocused(*tab); }));
    test::XPointer::typeKey(XK_Escape);
    ASSERT_TRUE(test::runMainLoopUntil([&] { return !state().find.visible.get(); }));
    ASSERT_TRUE(test::runMainLoopUntil([&] { return pageFocused(*tab); }));
    pageValue(*tab, "keys = []; ''");
    test::XPointer::typeText("k");
    ASSERT_TRUE(test::runMainLoopUntil([&] { return keysSeen(*tab) == "k"; })) << keysSeen(*tab);
}

TEST_F(OmnibarKeysTest, SelectingAnotherTabGivesItsPageTheKeysButNotWhileTheBarIsOpen) {
    auto one = openPage("/one", "one", true);
    auto two = openPage("/two", "two", true);

    // Back to the first tab, with the keys nowhere in particular: its page takes them, and
    // the next key is its own.
    gtk_root_set_focus(GTK_ROOT(window().gobj()), nullptr);
    ASSERT_FALSE(pageFocused(*two));
    state().selectTab(*one);
    ASSERT_TRUE(test::runMainLoopUntil([&] { return pageFocused(*one); }));
    pageValue(*one, "keys = []; ''");
    test::XPointer::typeText("k");
    ASSERT_TRUE(test::runMainLoopUntil([&] { return keysSeen(*one) == "k"; })) << keysSeen(*one);

    // With the address bar open its field keeps the keys through a change of tab.
    test::XPointer::typeKey(XK_l, true);
    ASSERT_TRUE(test::runMainLoopUntil([&] { return barOpenWithFocus(); }));
    state().selectTab(*two);
    ASSERT_EQ(state().selectedTab(), two);
    // Past the turn on which the page would have taken the keys.
    bool turned = false;
    state().application.environment().mainQueue.post([&] { turned = true; });
    ASSERT_TRUE(test::runMainLoopUntil([&] { return turned; }));
    EXPECT_TRUE(barOpenWithFocus());
    EXPECT_FALSE(pageFocused(*two));
    test::XPointer::typeKey(XK_Escape);
    ASSERT_TRUE(test::runMainLoopUntil([&] { return !state().omnibar.visible.get() && pageFocused(*two); }));
}
