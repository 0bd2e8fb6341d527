/*
 * Checks when an open address bar is told that its rows may be out of date. The watch gets the
 * window's parts, a callback saying whether the text is palette text, and a callback to report
 * through. Between start() and stop() a relevant change leads to one report, delivered only once
 * the event loop has run, which env.settle() does here. The last test connects the report to the
 * suggestion engine, so that a closed tab shows up as a new row.
 */
#include <gtest/gtest.h>

#include "core/omnibar/SuggestionEngine.h"
#include "core/omnibar/window/OmnibarModelWatch.h"
#include "support/WindowFixture.h"

using namespace mirl;
using namespace mirl::test;

namespace mirl::test {

// The open bar follows the window: a change the rows are made of reports once, on a later turn.
class OmnibarModelWatchTest : public WindowTest {
protected:
    // Member initializers run before this body, so the watch already exists when the pages are
    // added. That is harmless because it follows nothing until start().
    OmnibarModelWatchTest() { tabs = showPages(3); }
    // Shows the bar before starting the watch. Pair it with watch.stop() before opening again, as
    // the tests do.
    void open(const std::string& text) {
        window->showOmnibar(false, text);
        watch.start();
    }

    std::vector<std::shared_ptr<BrowserTab>> tabs;
    int reports = 0;
    // Read through a callback, so a test can switch it after the watch was built. The tests set it
    // before start().
    bool palette = false;
    // The window's parts as the address bar hands them to its watch.
    OmnibarModelWatch::Window watched() {
        return {
            .context = *window,
            .split = window->split,
            .everyWindowsTabs = [this] { return window->everyWindowsTabs(); },
            .closedTabIDs =
                [this] {
                    // Only the ids are handed over, built afresh on each call, so a newly closed
                    // tab shows as a changed list.
                    std::vector<Uuid> ids;
                    for (const auto& closed : window->recentlyClosedTabs()) ids.push_back(closed.id);
                    return ids;
                },
        };
    }
    // Declared last on purpose: its initializer calls watched(), which needs `window`, and its
    // callbacks use `palette` and `reports`. Being destroyed first, it cannot call into members
    // that are already gone.
    OmnibarModelWatch watch{watched(), [this] { return palette; }, [this] { ++reports; }};
};

// Returns the same ids each time, so two sources made here differ only in what the caller changes,
// such as `muted`.
MediaSource playingSource() {
    MediaSource source;
    source.id = "main:a";
    source.elementID = "a";
    return source;
}

}  // namespace mirl::test

TEST_F(OmnibarModelWatchTest, EveryChangeTheRowsAreMadeOfReportsOnce) {
    struct Case {
        const char* name;
        std::function<void()> change;
    };
    // The cases run in order on one window and their effects add up. The split uses tabs 0 and 2
    // because tab 1 has been closed by then.
    const Case cases[] = {
        {"a tab is renamed", [this] { tabs[1]->customTitle = std::string("renamed"); }},
        {"a tab's page title changes", [this] { tabs[2]->title = "new title"; }},
        {"a tab navigates", [this] { tabs[1]->url = Url::parse("https://example.com/moved"); }},
        {"another tab is selected", [this] { window->selectTab(*tabs[2]); }},
        {"a tab closes", [this] { window->closeTab(*tabs[1]); }},
        {"a split starts", [this] { window->split.show(*tabs[0], *tabs[2]); }},
        {"a bookmark is added",
         [this] {
             window->updateProfile(first, [](Profile& p) {
                 Favorite favorite;
                 favorite.title = "docs";
                 favorite.address = "https://docs.example/";
                 p.favorites.push_back(favorite);
             });
         }},
        {"a tab opens in another window",
         [this] {
             // Two steps, a new window and a tab in it, still have to give a single report, since
             // both happen before the loop runs again.
             auto other = app.openWindow(first, std::nullopt, false);
             other->openTab(Url::parse("https://elsewhere.example/"), std::nullopt, false, nullptr, true);
         }},
    };
    for (const auto& c : cases) {
        open("example");
        // Clears the count from the previous case; settling next lets anything still pending
        // arrive, so the 1 expected below belongs to this change alone.
        reports = 0;
        env.settle();
        EXPECT_EQ(reports, 0) << c.name << ": nothing changed yet";
        c.change();
        EXPECT_EQ(reports, 0) << c.name << ": read on a later turn";
        env.settle();
        EXPECT_EQ(reports, 1) << c.name;
        watch.stop();
    }
}

TEST_F(OmnibarModelWatchTest, MuteAndProfileNamesCountOnlyForPaletteText) {
    auto tab = window->selectedTab();
    const auto rename = [&](const std::string& name) {
        window->updateProfile(second, [&](Profile& p) { p.name = name; });
    };
    open("exam");
    // The source is in place before the palette part begins, so that later only its mute state
    // differs.
    tab->mediaSources.media = {playingSource()};
    rename("work");
    env.settle();
    EXPECT_EQ(reports, 0) << "ordinary text: the rows do not show mute or profile names";
    watch.stop();

    palette = true;
    // Started anew after `palette` became true, so this run takes mute and profile names into
    // account.
    open(">");
    auto muted = playingSource();
    muted.muted = true;
    tab->mediaSources.media = {muted};
    env.settle();
    EXPECT_EQ(reports, 1);
    rename("office");
    env.settle();
    EXPECT_EQ(reports, 2);

    watch.stop();
    // The name does change, from "office" to "after", so the unchanged count is due to stop() and
    // not to an update without effect.
    rename("after");
    env.settle();
    EXPECT_EQ(reports, 2) << "a closed bar follows nothing";
}

TEST_F(OmnibarModelWatchTest, TheOpenPaletteListsATabClosedMeanwhile) {
    auto& engine = window->suggestionEngine();
    palette = true;
    window->showOmnibar(false, ">reopen");
    // A second watch with its own callbacks; the fixture's one is never started in this test. Its
    // report reruns the engine on the text now in the bar.
    OmnibarModelWatch following{
        watched(), [] { return true; },
        [&] { engine.update(window->omnibar.editing.query.get(), window->suggestionStore()); }};
    following.start();
    // The watch reports changes only, so the first list has to be asked for by hand.
    engine.update(">reopen", window->suggestionStore());
    env.settle();
    const auto titles = [&] {
        std::vector<std::string> out;
        for (const auto& row : engine.suggestions.get()) out.push_back(row.title);
        return out;
    };
    auto before = titles();
    // Nothing has been closed yet, so the row must be missing. Without this check, the 1 below
    // could be a row that was there all along.
    ASSERT_EQ(std::count(before.begin(), before.end(), "reopen last closed tab"), 0);

    window->closeTab(*tabs[2]);
    env.settle();
    auto after = titles();
    EXPECT_EQ(std::count(after.begin(), after.end(), "reopen last closed tab"), 1)
        << "no keystroke needed for the new row";
}
