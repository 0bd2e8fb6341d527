#include <gtest/gtest.h>

#include "core/omnibar/SuggestionEngine.h"
#include "gui/omnibar/OmnibarOverlay.h"
#include "gui/page/ShellPageFixture.h"
#include "support/ScreenCapture.h"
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
        std::string zebras = "<html><head><title>zebras</title></head><body>";
        for (int n = 1; n <= 60; ++n)
            zebras +=
                "<p id='z" + std::to_string(n) + "'>zebra crossing number " + std::to_string(n) + "</p>";
        pages_["/zebras"] = zebras + "</body></html>";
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

// The find bar, open in one tab or in the tab itself, never takes the keys of an address typed
// in the address bar: Return loads it and Backspace edits it.
TEST_F(OmnibarKeysTest, AnAddressTypedWithTheFindBarOpenLoads) {
    auto tab = openPage("/one", "one", true);
    test::XPointer::typeKey(XK_f, true);
    ASSERT_TRUE(test::runMainLoopUntil([&] { return state().find.visible.get() && !pageFocused(*tab); }));
    test::XPointer::typeText("zebra");
    ASSERT_TRUE(test::runMainLoopUntil([&] { return tab->finder.query.get() == "zebra"; }));

    struct Case {
        const char* name;
        unsigned long openKey;
        const char* path;
        const char* title;
    };
    const Case cases[] = {
        {"a new tab", XK_t, "/two", "two"},
        // Not the address of an open tab, which the bar would switch to instead.
        {"the same tab", XK_l, "/one?again", "one"},
    };
    for (const auto& c : cases) {
        const auto before = state().tabs().size();
        test::XPointer::typeKey(c.openKey, true);
        ASSERT_TRUE(test::runMainLoopUntil([&] { return barOpenWithFocus(); })) << c.name;
        auto typing = state().selectedTab();
        ASSERT_TRUE(typing) << c.name;
        if (c.openKey == XK_t) {
            EXPECT_EQ(state().tabs().size(), before + 1) << c.name;
        }
        // Past the turns on which a find bar that maps would take the keys.
        bool turned = false;
        state().application.environment().mainQueue.post([&] { turned = true; });
        ASSERT_TRUE(test::runMainLoopUntil([&] { return turned; }));
        ASSERT_TRUE(barOpenWithFocus()) << c.name;

        // A mistyped last character, taken back.
        const std::string typed = server.url(c.path);
        test::XPointer::typeText(typed + "x");
        ASSERT_TRUE(test::runMainLoopUntil([&] { return field().text() == typed + "x"; }))
            << c.name << ": " << field().text();
        test::XPointer::typeKey(XK_BackSpace);
        ASSERT_TRUE(test::runMainLoopUntil([&] { return field().text() == typed; }))
            << c.name << ": " << field().text();
        test::XPointer::typeKey(XK_Return);
        ASSERT_TRUE(test::runMainLoopUntil([&] { return !state().omnibar.visible.get(); })) << c.name;
        ASSERT_TRUE(test::waitForPage(*typing, c.title)) << c.name;
        EXPECT_EQ(typing->url.get()->absoluteString(), typed) << c.name;
    }
}

// Find's counter names the match the page shows, which the page picks from its selection or
// caret: after a search, after Return, and after a click in the page.
TEST_F(OmnibarKeysTest, FindsCounterNamesTheMatchShown) {
    auto tab = openPage("/zebras", "zebras", true);
    // The number of the paragraph whose match the page has selected.
    auto shown = [&] {
        return pageValue(*tab,
                         "(() => { const s = getSelection(); const p = s.rangeCount && "
                         "s.getRangeAt(0).startContainer.parentElement; return p ? p.id.slice(1) : ''; })()");
    };
    auto status = [&] { return tab->finder.statusText(); };
    // `before` is the match shown before the key: the counter and the page must both have left it,
    // or the check could pass on the state the key has yet to change.
    auto namesShown = [&](const char* when, int before = 0) {
        std::string number;
        EXPECT_TRUE(test::runMainLoopUntil([&] {
            if (tab->finder.searching.get() || !tab->finder.count.get()) return false;
            number = shown();
            return std::atoi(number.c_str()) != before && status() == number + " of 60";
        })) << when
            << ": " << status() << ", the page shows " << number;
        return std::atoi(number.c_str());
    };

    // A selection far down the page: a new search starts from there.
    pageValue(*tab, "getSelection().selectAllChildren(document.getElementById('z30')); ''");
    test::XPointer::typeKey(XK_f, true);
    ASSERT_TRUE(test::runMainLoopUntil([&] { return state().find.visible.get() && !pageFocused(*tab); }));
    test::XPointer::typeText("zebra");
    const int searched = namesShown("after the search");
    EXPECT_GE(searched, 30);

    test::XPointer::typeKey(XK_Return);
    const int stepped = namesShown("after Return", searched);
    EXPECT_EQ(stepped, searched + 1);

    // A click higher up in the page moves the caret: the next match is found from there.
    pageValue(*tab, "scrollTo(0, 0); ''");
    ASSERT_TRUE(test::waitForFrames(static_cast<WebKitPage*>(tab->existingWebView().get())->widget(), 3));
    clickPage(*tab);
    int caret = 0;
    // The page takes the click in its own process, a little later.
    EXPECT_TRUE(test::runMainLoopUntil([&] {
        caret = std::atoi(shown().c_str());
        return caret > 0 && caret != stepped;
    }));
    ASSERT_LT(caret, searched - 1);
    test::XPointer::typeKey(XK_f, true);
    ASSERT_TRUE(test::runMainLoopUntil([&] { return !pageFocused(*tab); }));
    test::XPointer::typeKey(XK_Return);
    const int clicked = namesShown("after a click in the page");
    EXPECT_GE(clicked, caret);
    EXPECT_LE(clicked, caret + 1);
}
