/*
 * Checks how a PaletteSituation, a picture of the window's tabs, profiles and split, becomes a
 * list of command rows, and how a command is then run. performWonderbarCommand tests the command
 * against the situation it is given, so one that the situation no longer offers returns false and
 * leaves the recorder's log empty. A command that runs reaches the browser through PaletteActions,
 * and the log shows which calls were made and in what order. Row order matters as well, because
 * several tests compare whole title lists or pick rows by index.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/omnibar/WonderbarCommands.h"

namespace mirl {
namespace {

std::vector<std::string> titles(const std::vector<Suggestion>& rows) {
    std::vector<std::string> out;
    for (const auto& row : rows) out.push_back(row.title);
    return out;
}

// These rows stand in the same order in both full lists below, after the tab rows and before the
// profile switches.
const std::vector<std::string> scopeAndPageTitles = {
    "search open tabs", "search history",  "search bookmarks", "search recently closed tabs",
    "open history",     "open bookmarks",  "open downloads",   "open cookies",
    "open settings",    "open profiles",   "open extensions"};

// Takes the first list by value, so it can grow without changing the caller's, and calls can be
// nested.
std::vector<std::string> concat(std::vector<std::string> a, const std::vector<std::string>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// Records what running a command did.
class RecordingActions final : public PaletteActions {
public:
    // Most entries leave out the ids they were called with, so the log proves which action ran,
    // not which tab or profile it ran on.
    std::vector<std::string> log;
    // Set to false to make popOutTab report failure after logging its call.
    bool popOutWorks = true;
    void dismissOmnibar() override { log.push_back("dismiss"); }
    void setOmnibarQuery(const std::string& text) override { log.push_back("query " + text); }
    void openNewTab() override { log.push_back("newTab"); }
    void openPage(BrowserPage page) override { log.push_back(std::string("page ") + toString(page)); }
    void reopenClosedTab(const Uuid&) override { log.push_back("reopen"); }
    void duplicateTab(const Uuid&) override { log.push_back("duplicate"); }
    void bookmarkTab(const Uuid&) override { log.push_back("bookmark"); }
    void copyTabAddress(const Uuid&) override { log.push_back("copy"); }
    bool popOutTab(const Uuid&) override {
        log.push_back("popOut");
        return popOutWorks;
    }
    void setPinned(const Uuid&, bool pinned) override { log.push_back(pinned ? "pin" : "unpin"); }
    void toggleMediaMuted(const Uuid&, std::size_t index) override { log.push_back("toggle " + std::to_string(index)); }
    void showSplit(const Uuid&, const Uuid&) override { log.push_back("split"); }
    void endSplit() override { log.push_back("endSplit"); }
    void saveSplitAsBookmark() override { log.push_back("saveSplit"); }
    void moveTab(const Uuid&, const Uuid&) override { log.push_back("move"); }
    void switchProfile(const Uuid&) override { log.push_back("switch"); }
};

// The situation starts with three profiles, personal being the current one, and no selected tab.
// It holds copies, so a test that changes tab has to assign it to selectedTab again before the
// change counts.
class Palette : public ::testing::Test {
protected:
    Palette() {
        situation.currentProfile = personal.id;
        situation.profiles = {personal, work, secret};
        tab.displayTitle = "Example";
        tab.hasAddress = true;
        other.displayTitle = "Other";
        other.hasAddress = true;
    }
    PaletteProfile personal{Uuid::make(), "personal", false};
    PaletteProfile work{Uuid::make(), "work", false};
    PaletteProfile secret{Uuid::make(), "secret", true};
    PaletteTab tab{Uuid::make()};
    PaletteTab other{Uuid::make()};
    PaletteSituation situation;
    RecordingActions actions;
};

TEST_F(Palette, WithoutASelectedTabListsTheWindowCommandsOnly) {
    situation.closedTabs = {{Uuid::make(), "closed page"}, {Uuid::make(), "older"}};
    auto rows = wonderbarCommandRows(situation);
    EXPECT_EQ(titles(rows), concat(concat({"new tab", "reopen last closed tab"}, scopeAndPageTitles),
                                   {"switch to work", "switch to secret"}));
    // Only the first closed tab gets a row, and its title becomes the detail.
    EXPECT_EQ(rows[1].detail, "closed page");
    for (const auto& row : rows) {
        EXPECT_EQ(row.kind, SuggestionKind::command);
        EXPECT_TRUE(row.destination.empty());
        EXPECT_TRUE(row.id.starts_with("command-"));
    }
    EXPECT_EQ(rows.back().detail, "profile");
    // Two rows come before the scope rows here, so index 2 is the first scope and index 6, four
    // further on, is "open history".
    EXPECT_EQ(rows[2].detail, "@tabs");
    EXPECT_EQ(rows[6].detail, "mirl://history");
}

TEST_F(Palette, ASelectedPageGetsItsTabCommands) {
    situation.selectedTab = tab;
    // The selected tab is in this list too, yet no row offers to split it with itself. The private
    // profile gets a switch row but no move row.
    situation.splittableTabs = {tab, other};
    auto rows = wonderbarCommandRows(situation);
    EXPECT_EQ(titles(rows),
              concat(concat({"new tab", "copy current URL", "save bookmark…", "duplicate tab", "pin tab",
                             "split with Other", "move tab to work"},
                            scopeAndPageTitles),
                     {"switch to work", "switch to secret"}));
    EXPECT_EQ(rows[1].detail, "Ctrl+Shift+C");
    EXPECT_EQ(rows[4].icon, MirlIcon::pinned);
}

TEST_F(Palette, TabRowsFollowTheTabsState) {
    tab.hasAddress = false;
    // The row says "unmute" only when all sources are muted; with one still audible, as further
    // down, it says "mute".
    tab.mediaMuted = {true, true};
    situation.selectedTab = tab;
    // There is a tab to split with, but the selected tab's missing address is enough to suppress
    // the row.
    situation.splittableTabs = {other};
    auto rows = wonderbarCommandRows(situation);
    // No address: no copy, pop-out, bookmark, duplicate, pin or split-with rows.
    EXPECT_EQ(titles(rows)[1], "unmute tab");
    EXPECT_EQ(rows[1].icon, MirlIcon::volume);
    EXPECT_EQ(titles(rows)[2], "move tab to work");

    tab.hasAddress = true;
    tab.pinned = true;
    tab.canPopOut = true;
    tab.mediaMuted = {true, false};
    situation.selectedTab = tab;
    situation.activeSplit = BrowserSplit{tab.id, other.id};
    situation.canSaveSplit = true;
    const auto all = titles(wonderbarCommandRows(situation));
    // An assertion, not an expectation, because the slice below reads up to index 10 and would run
    // past the end of a shorter list.
    ASSERT_GE(all.size(), 11u);
    EXPECT_EQ(std::vector<std::string>(all.begin() + 1, all.begin() + 11),
              (std::vector<std::string>{"copy current URL", "pop out tab", "save bookmark…", "duplicate tab",
                                        "unpin tab", "mute tab", "save split view…", "end split view",
                                        "split with Other", "move tab to work"}));
}

TEST_F(Palette, SavingASplitWaitsForPagesThatCanBeBookmarked) {
    situation.selectedTab = tab;
    situation.activeSplit = BrowserSplit{tab.id, other.id};
    situation.canSaveSplit = false;
    const auto all = titles(wonderbarCommandRows(situation));
    EXPECT_EQ(std::count(all.begin(), all.end(), "save bookmark…"), 1);
    EXPECT_EQ(std::count(all.begin(), all.end(), "save split view…"), 0);
    EXPECT_EQ(std::count(all.begin(), all.end(), "end split view"), 1);
    // Hiding the row isn't the only guard: the same command built by hand is refused too, without
    // even dismissing the omnibar.
    EXPECT_FALSE(performWonderbarCommand(palette::saveSplit(tab.id, other.id), situation, actions));
    EXPECT_TRUE(actions.log.empty());
}

TEST_F(Palette, PrivateProfilesGetNoMoveRowsButStillSwitch) {
    situation.currentProfile = secret.id;
    // Set along with currentProfile, since the situation carries the private state of the current
    // profile as a field of its own.
    situation.currentProfilePrivate = true;
    situation.selectedTab = tab;
    auto all = titles(wonderbarCommandRows(situation));
    EXPECT_EQ(std::count(all.begin(), all.end(), "move tab to work"), 0);
    EXPECT_EQ(std::count(all.begin(), all.end(), "switch to personal"), 1);
    EXPECT_EQ(std::count(all.begin(), all.end(), "switch to work"), 1);

    // With the current profile as the only one, nothing is left to switch to.
    situation.profiles = {secret};
    all = titles(wonderbarCommandRows(situation));
    EXPECT_TRUE(std::none_of(all.begin(), all.end(), [](const std::string& t) { return t.starts_with("switch"); }));
}

TEST_F(Palette, RunsOfferedCommandsAndRefusesStaleOnes) {
    situation.selectedTab = tab;
    situation.splittableTabs = {tab, other};
    const Uuid closed = Uuid::make(), older = Uuid::make();
    situation.closedTabs = {{closed, "a"}, {older, "b"}};
    // A command, whether it should run, and the exact calls it should make; refused commands
    // expect an empty log.
    struct Case {
        WonderbarCommand command;
        bool ran;
        std::vector<std::string> log;
    };
    // Refused cases ask for something this situation doesn't offer: the second closed tab, a tab
    // that isn't selected, unpinning a tab that isn't pinned, a move into a private profile, an
    // unknown profile, or a split when none is active. The scope command differs from the others
    // that run: it fills in the query and never dismisses the omnibar.
    const Case cases[] = {
        {WonderbarCommand::scope(WonderbarScope::history), true, {"query @history "}},
        {palette::newTab(), true, {"dismiss", "newTab"}},
        {palette::page(BrowserPage::downloads), true, {"dismiss", "page downloads"}},
        {palette::page(BrowserPage::about), false, {}},
        {palette::reopen(closed), true, {"dismiss", "reopen"}},
        {palette::reopen(older), false, {}},
        {palette::copyURL(tab.id), true, {"dismiss", "copy"}},
        {palette::copyURL(other.id), false, {}},
        {palette::pin(tab.id, true), true, {"dismiss", "pin"}},
        {palette::pin(tab.id, false), false, {}},
        {palette::split(tab.id, other.id), true, {"dismiss", "split"}},
        {palette::move(tab.id, work.id), true, {"dismiss", "move"}},
        {palette::move(tab.id, secret.id), false, {}},
        {palette::switchProfile(secret.id), true, {"dismiss", "switch"}},
        {palette::switchProfile(Uuid::make()), false, {}},
        {palette::endSplit(tab.id, other.id), false, {}},
        {palette::popOut(tab.id), false, {}},
    };
    for (const auto& c : cases) {
        // A new recorder for each case keeps the calls of earlier cases out of its log.
        RecordingActions recorded;
        EXPECT_EQ(performWonderbarCommand(c.command, situation, recorded), c.ran) << c.command.key();
        EXPECT_EQ(recorded.log, c.log) << c.command.key();
    }
}

TEST_F(Palette, MuteTouchesOnlySourcesNotYetInTheWantedState) {
    tab.mediaMuted = {true, false, false};
    situation.selectedTab = tab;
    EXPECT_TRUE(performWonderbarCommand(palette::mute(tab.id, true), situation, actions));
    // The action toggles, so calling it for source 0, which is already muted, would turn its sound
    // back on. Only 1 and 2 are touched.
    EXPECT_EQ(actions.log, (std::vector<std::string>{"dismiss", "toggle 1", "toggle 2"}));
}

TEST_F(Palette, PopOutClosesOnlyWhenTheTabWasTurnedBack) {
    tab.pinned = true;
    tab.canPopOut = true;
    situation.selectedTab = tab;
    actions.popOutWorks = false;
    EXPECT_FALSE(performWonderbarCommand(palette::popOut(tab.id), situation, actions));
    // The pop-out is tried before anything is dismissed; when it fails the omnibar stays open and
    // the command reports false.
    EXPECT_EQ(actions.log, (std::vector<std::string>{"popOut"}));
}

TEST_F(Palette, SplitCommandsNeedTheActiveSplit) {
    situation.selectedTab = tab;
    situation.activeSplit = BrowserSplit{tab.id, other.id};
    EXPECT_FALSE(performWonderbarCommand(palette::saveSplit(tab.id, other.id), situation, actions));
    // The order of the two tabs counts: the pair reversed doesn't match the active split, while
    // the same pair as stored does.
    EXPECT_FALSE(performWonderbarCommand(palette::endSplit(other.id, tab.id), situation, actions));
    EXPECT_TRUE(performWonderbarCommand(palette::endSplit(tab.id, other.id), situation, actions));
    EXPECT_EQ(actions.log, (std::vector<std::string>{"dismiss", "endSplit"}));
}

// The key has to include the arguments as well as the kind of command; otherwise pin and unpin of
// one tab, or two different pages, would share a key.
TEST(PaletteCommand, EqualCommandsShareTheirKey) {
    const Uuid id = Uuid::make();
    EXPECT_EQ(palette::pin(id, true), palette::pin(id, true));
    EXPECT_NE(palette::pin(id, true).key(), palette::pin(id, false).key());
    EXPECT_NE(palette::page(BrowserPage::history).key(), palette::page(BrowserPage::cookies).key());
}

}  // namespace
}  // namespace mirl
