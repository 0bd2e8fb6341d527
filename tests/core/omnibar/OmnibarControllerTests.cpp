/*
 * Drives a window's address bar through its controller and checks what gets opened, searched,
 * copied or left alone. The fixture's type() shows the bar on a text and publishes fixed rows for
 * it, so the outcome does not hang on what the engine would have found. A capture taken from the
 * controller then goes along with the key or click; it ties the call to the showing of the bar it
 * was taken from. Results are read back from the window's tabs, page loads and bar state, while
 * copied text lands in a vector through the controller's callback.
 */
#include <gtest/gtest.h>

#include "core/omnibar/SuggestionEngine.h"
#include "core/omnibar/window/OmnibarController.h"
#include "core/windows/WindowPalette.h"
#include "support/WindowFixture.h"

using namespace mirl;
using test::savedPage;

namespace {

// The title is derived from the id, so rows with different ids can be told apart. Ids for tabs,
// closed tabs, pins and commands stay unset here; a test that needs one fills it in before
// publishing.
Suggestion rowTo(std::string id, std::string destination, SuggestionKind kind = SuggestionKind::history) {
    Suggestion row;
    row.id = std::move(id);
    row.title = "row " + row.id;
    row.destination = std::move(destination);
    row.kind = kind;
    return row;
}

}  // namespace

class Omnibar : public test::WindowTest {
protected:
    void SetUp() override {
        page = showPages(1)[0];
        finishLoading(*page, "page");
    }
    // Opens the bar on `text` with these rows published for it.
    void type(const std::string& text, const std::vector<Suggestion>& rows) {
        // Keep this order. update() makes `text` the engine's current query and publish() then
        // supplies its rows; with update() alone, earlier rows would count as belonging to an
        // older text and Return would open the typed text.
        window->showOmnibar(false, text);
        auto& engine = window->suggestionEngine();
        engine.update(text, window->suggestionStore());
        engine.publish(rows, false);
    }
    // Declared before the controller, whose callback appends here, so it outlives that callback.
    // It gathers over the whole test, so a check compares everything copied so far.
    std::vector<std::string> copied;
    // This initializer dereferences `window` while the fixture is being constructed, so the base
    // class must have created it by then; SetUp() would be too late.
    OmnibarController controller{*window, [this](const std::string& text) { copied.push_back(text); }};
    std::shared_ptr<BrowserTab> page;
};

TEST_F(Omnibar, ReturnOpensTheSelectedRowAndRecordsTheChoice) {
    type("exa", {rowTo("history-a", "https://example.org/a"), rowTo("history-b", "https://example.org/b")});
    auto capture = controller.capture();
    controller.moveSelection(1, capture);
    // No row is passed, so the selected one is used. The selection starts at the first row and the
    // move by 1 puts it on history-b, which is why the /b address loads.
    controller.commit({}, std::nullopt, capture);
    EXPECT_FALSE(window->omnibar.visible.get());
    EXPECT_EQ(pageOf(*page).loads.back(), "https://example.org/b");
}

TEST_F(Omnibar, ReturnOnAnOlderListOpensTheTypedText) {
    type("exa", {rowTo("history-a", "https://example.org/a")});
    window->omnibar.setQuery("example.net");
    auto& engine = window->suggestionEngine();
    engine.update("example.net", window->suggestionStore());  // running, rows still the old ones
    controller.submit(std::nullopt, controller.capture());
    EXPECT_EQ(pageOf(*page).loads.back(), "https://example.net");
}

TEST_F(Omnibar, ASuggestedQueryThatReadsLikeAnAddressSearches) {
    // The kind decides here, not the look of the destination: as a history row "example.com" would
    // be opened, as a search row it becomes the query.
    Suggestion remote = rowTo("search-example.com", "example.com", SuggestionKind::search);
    remote.title = "example.com";
    type("exam", {remote});
    controller.submit(std::nullopt, controller.capture());
    EXPECT_EQ(pageOf(*page).loads.back(), "https://www.google.com/search?q=example.com");

    Suggestion internal = rowTo("search-mirl", "mirl://history", SuggestionKind::search);
    internal.title = "mirl://history";
    type("mirl", {internal});
    controller.commit(OmnibarKeys{.shift = true}, std::nullopt, controller.capture());
    EXPECT_EQ(window->selectedTab()->url.get()->absoluteString(),
              "https://www.google.com/search?q=mirl%3A%2F%2Fhistory");
    EXPECT_EQ(window->selectedTab()->page.get(), BrowserPage::web);
}

// The four steps share one window, so tabs opened by earlier steps remain. Later checks therefore
// look at the selected tab rather than at a tab count.
TEST_F(Omnibar, ModifiedReturnOpensCopiesOrSearchesElsewhere) {
    const auto rows = std::vector<Suggestion>{rowTo("history-a", "https://example.org/a")};
    type("exa", rows);
    controller.commit(OmnibarKeys{.option = true}, std::nullopt, controller.capture());  // Alt
    ASSERT_EQ(window->tabs().size(), 2u);
    EXPECT_EQ(window->selectedTab(), page);  // opened behind
    // Takes whichever of the two tabs is not the original page, so the test does not depend on
    // where a background tab is inserted.
    auto opened = window->tabs()[0] == page ? window->tabs()[1] : window->tabs()[0];
    EXPECT_EQ(opened->url.get()->absoluteString(), "https://example.org/a");
    EXPECT_FALSE(window->omnibar.visible.get());

    // The step before closed the bar, so it has to be shown again, which also makes the next
    // capture a current one.
    type("exa", rows);
    controller.commit(OmnibarKeys{.control = true}, std::nullopt, controller.capture());  // Ctrl+Alt
    EXPECT_EQ(copied, (std::vector<std::string>{"https://example.org/a"}));
    EXPECT_EQ(window->feedback.notice.get()->text, "address copied");
    EXPECT_TRUE(window->omnibar.visible.get());

    // Without rows there is no destination to fall back on, so the typed words themselves are
    // sent, with the space encoded as %20.
    type("two words", {});
    controller.commit(OmnibarKeys{.command = true}, std::nullopt, controller.capture());  // Ctrl
    EXPECT_EQ(window->selectedTab()->url.get()->absoluteString(), "https://www.perplexity.ai/search?s=o&q=two%20words");

    type("exa", rows);
    controller.commit(OmnibarKeys{.shift = true}, std::nullopt, controller.capture());
    EXPECT_EQ(window->selectedTab()->url.get()->absoluteString(), "https://example.org/a");
}

TEST_F(Omnibar, StaleCallbacksDoNothing) {
    type("exa", {rowTo("history-a", "https://example.org/a")});
    // Taken from the first showing. The bar is then dismissed and shown again with the same text
    // and row, so only the capture can tell the two showings apart.
    auto old = controller.capture();
    window->dismissOmnibar();
    type("exa", {rowTo("history-a", "https://example.org/a")});
    controller.cancel(old);
    controller.submit(std::nullopt, old);
    controller.moveSelection(1, old);
    EXPECT_TRUE(window->omnibar.visible.get());
    // The single load is the page's own from SetUp(); a submit that got through would have made it
    // two.
    EXPECT_EQ(pageOf(*page).loads.size(), 1u);
    // A click on a row shown for other text is dropped.
    EXPECT_TRUE(controller.alternateSubmit(OmnibarKeys{.shift = true}, rowTo("history-a", "https://example.org/a"),
                                           controller.capture(), std::string("ex")));
    // The capture is current this time, but the row was shown for "ex" while the bar holds "exa".
    // The alternate form still returns true for such a dropped click.
    controller.submit(rowTo("history-a", "https://example.org/a"), controller.capture(), std::string("ex"));
    EXPECT_TRUE(window->omnibar.visible.get());
    controller.cancel(controller.capture());
    EXPECT_FALSE(window->omnibar.visible.get());
    EXPECT_EQ(window->omnibar.editing.query.get(), "exa");  // Escape keeps the text
}

TEST_F(Omnibar, MovingWrapsAndTabCompletes) {
    type("exa", {rowTo("history-a", "https://example.org/a"), rowTo("history-b", "https://example.org/b")});
    auto capture = controller.capture();
    // With two rows, one step up from index 0 wraps to index 1, and one step down from there wraps
    // back to 0.
    controller.moveSelection(-1, capture);
    EXPECT_EQ(window->suggestionEngine().selectedIndex(), 1u);
    controller.moveSelection(1, capture);
    EXPECT_EQ(window->suggestionEngine().selectedIndex(), 0u);
    controller.complete(capture);
    EXPECT_EQ(window->omnibar.editing.query.get(), "example.org/a");
}

TEST_F(Omnibar, TabOnAScopeRowNarrowsThePalette) {
    Suggestion scope = rowTo("command-scope-bookmarks", "", SuggestionKind::command);
    scope.command = WonderbarCommand::scope(WonderbarScope::bookmarks);
    type("@b", {scope});
    // The row has an empty destination, so the new text comes from its scope command. The trailing
    // space is part of the result, leaving the bar ready for the words to look for.
    controller.complete(controller.capture());
    EXPECT_EQ(window->omnibar.editing.query.get(), "@bookmarks ");
}

TEST_F(Omnibar, PaletteTextWithoutARowDoesNothingAndACommandRuns) {
    type(">zzz", {});
    // The same key sends ordinary text to a search, as with "two words" above. Text starting with
    // > must not leak out that way, so the bar stays open and no tab appears.
    controller.commit(OmnibarKeys{.command = true}, std::nullopt, controller.capture());
    EXPECT_TRUE(window->omnibar.visible.get());
    EXPECT_EQ(window->tabs().size(), 1u);

    auto rows = paletteCommandRows(*window);
    // Stops the test if the first palette row is another command, since the checks below only make
    // sense for this one.
    ASSERT_EQ(rows[0].title, "new tab");
    type(">new", {rows[0]});
    controller.commit({}, std::nullopt, controller.capture());
    EXPECT_EQ(window->tabs().size(), 2u);
    EXPECT_TRUE(window->omnibar.visible.get());  // the new tab opens the bar again
    EXPECT_EQ(window->omnibar.editing.query.get(), "");
}

TEST_F(Omnibar, ThePaletteCopiesTheAddressAndSwitchesProfile) {
    // Built once and used for both steps; the iterators found below point into this vector, so it
    // must not be changed while they are in use.
    auto rows = paletteCommandRows(*window);
    auto copy = std::find_if(rows.begin(), rows.end(), [](const Suggestion& r) { return r.title == "copy current URL"; });
    ASSERT_NE(copy, rows.end());
    type(">copy", {*copy});
    controller.submit(std::nullopt, controller.capture());
    EXPECT_EQ(copied, (std::vector<std::string>{"https://example.com/0"}));
    EXPECT_FALSE(window->omnibar.visible.get());

    auto change = std::find_if(rows.begin(), rows.end(), [](const Suggestion& r) { return r.title.starts_with("switch to"); });
    ASSERT_NE(change, rows.end());
    type(">switch", {*change});
    controller.submit(std::nullopt, controller.capture());
    // `second` is the fixture's other profile, so the first "switch to" row has to be the one
    // leading there.
    EXPECT_EQ(window->selectedProfileID.get(), second);
}

TEST_F(Omnibar, AnOpenTabRowSwitchesToTheTab) {
    auto other = window->openTab(*Url::parse("https://example.com/1"), std::nullopt, false, nullptr, false);
    // Guards the premise: the new tab was opened in the background, so the selection seen after
    // the submit must come from the row.
    ASSERT_EQ(window->selectedTab(), page);
    Suggestion row = rowTo("tab-1", "https://example.com/1", SuggestionKind::tab);
    // Ties the row to the tab that is already open, beyond merely sharing its address.
    row.tabID = other->id;
    type("page", {row});
    controller.submit(std::nullopt, controller.capture());
    EXPECT_EQ(window->selectedTab(), other);
    EXPECT_FALSE(window->omnibar.visible.get());
}

TEST_F(Omnibar, AClosedTabRowReopensIt) {
    auto other = window->openTab(*Url::parse("https://example.com/1"), std::nullopt, false, nullptr, false);
    window->closeTab(*other);
    auto closed = window->recentlyClosedTabs();
    ASSERT_FALSE(closed.empty());
    Suggestion row = rowTo("closed-x", "https://example.com/1", SuggestionKind::closed);
    // The id comes from the window's own list of closed tabs, so the row refers to a real entry.
    // One tab is left after the close, and reopening brings the count back to 2.
    row.closedTabID = closed[0].id;
    type("page", {row});
    controller.submit(std::nullopt, controller.capture());
    EXPECT_EQ(window->tabs().size(), 2u);
    EXPECT_FALSE(window->omnibar.visible.get());
    EXPECT_EQ(window->omnibar.editing.query.get(), "");
}

TEST_F(Omnibar, APinnedShortcutOpensOnlyWhenItsPageMatches) {
    window->togglePinned(*page);
    // The id is dereferenced below, so the test has to stop here if pinning did not set it.
    ASSERT_TRUE(page->pinnedShortcutID);
    Suggestion row = rowTo("pin-x", "HTTPS://Example.com:443/0", SuggestionKind::favorite);
    row.pinnedShortcutID = page->pinnedShortcutID;
    type("exa", {row});
    EXPECT_TRUE(openPinnedShortcut(*window, *page->pinnedShortcutID, *Url::parse("HTTPS://Example.com:443/0")));
    EXPECT_FALSE(openPinnedShortcut(*window, *page->pinnedShortcutID, *Url::parse("https://example.com/other")));
}
