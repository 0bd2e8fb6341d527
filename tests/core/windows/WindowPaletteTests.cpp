/*
 * Checks the command rows offered for a window and what running one does to its tabs, split,
 * bookmark draft and profile. The fixture shows three pages and opens the address bar with ">".
 * Tests look a row up by its title, run its command through performWonderbarCommand and read the
 * result from the window. The rows are built anew from the window's current state at every
 * question, so the same title can come and go within a test.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "core/windows/WindowPalette.h"
#include "support/WindowFixture.h"

using namespace mirl;
using namespace mirl::test;

namespace mirl::test {

// The palette on a real window: the rows it offers and what running one does to the window.
class WindowPaletteTest : public WindowTest {
protected:
    WindowPaletteTest() {
        tabs = showPages(3);
        // Running a command closes the bar, so a test that runs several opens it again in between.
        window->showOmnibar(false, ">");
    }
    std::vector<std::string> titles() {
        std::vector<std::string> out;
        for (const auto& row : paletteCommandRows(*window)) out.push_back(row.title);
        return out;
    }
    bool offers(const std::string& title) {
        auto all = titles();
        return std::find(all.begin(), all.end(), title) != all.end();
    }
    // Runs the command of the row with this title; false when no such row is offered.
    bool run(const std::string& title) {
        // Returns right after the first match, so the loop never goes on over rows made before the
        // command changed the window. A row without a command is passed over, and a command that
        // refuses also gives false.
        for (const auto& row : paletteCommandRows(*window))
            if (row.title == title && row.command) return performWonderbarCommand(*window, *row.command, copyText);
        return false;
    }
    void loadAll() {
        for (const auto& tab : tabs) {
            tab->load(*tab->url.get());
            finishLoading(*tab, "title of " + tab->url.get()->path());
        }
    }
    MediaSource source(const std::string& element, bool muted) {
        MediaSource s;
        s.id = "main:" + element;
        s.elementID = element;
        // All sources share frame 3, the frame in which the mute test expects its script.
        s.frame = 3;
        s.muted = muted;
        return s;
    }

    std::vector<std::shared_ptr<BrowserTab>> tabs;
    std::vector<std::string> clipboard;
    // Commands get this function for text to copy, so the copied texts collect in clipboard in the
    // order of the calls.
    std::function<void(const std::string&)> copyText = [this](const std::string& text) { clipboard.push_back(text); };
};

}  // namespace mirl::test

TEST_F(WindowPaletteTest, DuplicateOpensAnUnpinnedCopyWithTheRecordAndThePageHistory) {
    // The pages must be loaded first: the copy can take over a back and forward list only from a
    // page that has one.
    loadAll();
    auto original = tabs[0];
    ASSERT_TRUE(window->pinTab(*original, true));
    original->customTitle = std::string("my inbox");
    ASSERT_TRUE(run("duplicate tab"));

    auto copy = window->selectedTab();
    ASSERT_NE(copy, original);
    EXPECT_FALSE(window->omnibar.visible.get()) << "the bar closes";
    EXPECT_FALSE(copy->pinned.get());
    EXPECT_FALSE(copy->pinnedShortcutID);
    EXPECT_EQ(copy->customTitle.get(), "my inbox");
    EXPECT_EQ(copy->url.get(), original->url.get());
    EXPECT_TRUE(original->pinned.get()) << "the original keeps its pin";
    // The copy woke with the original's back and forward list rather than a fresh load.
    ASSERT_TRUE(copy->existingWebView());
    EXPECT_EQ(pageOf(*copy).restores, 1);
    ASSERT_TRUE(pageOf(*copy).list.current);
    EXPECT_EQ(pageOf(*copy).list.current->address(), "https://example.com/0");
}

TEST_F(WindowPaletteTest, PopOutIsOfferedOnceAPinLeftItsPageAndTurnsItIntoARegularTab) {
    auto pin = tabs[0];
    ASSERT_TRUE(window->pinTab(*pin, true));
    window->selectTab(*pin);
    EXPECT_FALSE(offers("pop out tab")) << "still on its pinned page";
    // Run directly, without its row, the command must refuse too and leave the pin alone.
    EXPECT_FALSE(performWonderbarCommand(*window, palette::popOut(pin->id), copyText));
    EXPECT_TRUE(pin->pinned.get());

    // Only the current address moves; the tab remains pinned to the page it was pinned on, and
    // that difference brings up the row.
    pin->url = Url::parse("https://example.com/elsewhere");
    ASSERT_TRUE(offers("pop out tab"));
    ASSERT_TRUE(run("pop out tab"));
    EXPECT_FALSE(pin->pinned.get());
    EXPECT_FALSE(pin->pinnedAddress);
    // The same tab object stays selected: the pin itself becomes regular, and no copy is made.
    EXPECT_EQ(window->selectedTab(), pin);
    EXPECT_FALSE(window->omnibar.visible.get());
    EXPECT_FALSE(offers("pop out tab"));
}

TEST_F(WindowPaletteTest, MuteAndUnmuteCommandOnlyTheSourcesThatDiffer) {
    auto tab = window->selectedTab();
    EXPECT_FALSE(offers("mute tab")) << "no media, no row";
    auto& page = pageOf(*tab);
    // One audible source among two is enough to offer muting. Unmuting is offered only when all
    // are muted, as further down.
    tab->mediaSources.media = {source("a", false), source("b", true)};
    ASSERT_TRUE(offers("mute tab"));
    EXPECT_FALSE(offers("unmute tab"));
    ASSERT_TRUE(run("mute tab"));
    // One script for two sources: "b" is muted already and must not be sent anything.
    ASSERT_EQ(page.frameScripts.size(), 1u);
    EXPECT_EQ(page.frameScripts[0].frameID, 3u);
    EXPECT_NE(page.frameScripts[0].source.find("(\"a\", \"mute\", 0)"), std::string::npos);
    EXPECT_FALSE(window->omnibar.visible.get());

    window->showOmnibar(false, ">");
    tab->mediaSources.media = {source("a", true), source("b", true)};
    ASSERT_TRUE(offers("unmute tab"));
    ASSERT_TRUE(run("unmute tab"));
    // The count rises from 1 to 3, one script for each muted source, with the same "mute" text
    // that muting sent.
    ASSERT_EQ(page.frameScripts.size(), 3u);
    EXPECT_NE(page.frameScripts[1].source.find("(\"a\", \"mute\", 0)"), std::string::npos);
    EXPECT_NE(page.frameScripts[2].source.find("(\"b\", \"mute\", 0)"), std::string::npos);
}

TEST_F(WindowPaletteTest, SplitGoesThroughTheWindowsSplitWithItsGroupAndPinRules) {
    auto left = tabs[0], right = tabs[2];
    const Uuid group = window->createGroup(left.get());
    ASSERT_TRUE(window->pinTab(*right, true));
    window->selectTab(*left);
    ASSERT_TRUE(run("split with " + right->displayTitle()));

    ASSERT_TRUE(window->split.browserSplit.get());
    const auto split = *window->split.browserSplit.get();
    EXPECT_EQ(split.left, left->id);
    // Looked up again through liveTab, so the checks hold whether the regular tab is the same
    // object or a new one.
    auto regular = window->liveTab(*right);
    ASSERT_TRUE(regular);
    EXPECT_EQ(split.right, regular->id);
    EXPECT_FALSE(regular->pinned.get()) << "a pinned tab joins as a regular one";
    EXPECT_EQ(regular->groupID, group) << "the right tab joins the left tab's group";
    EXPECT_EQ(window->selectedTab(), left);
    EXPECT_TRUE(window->split.active());
    EXPECT_FALSE(window->omnibar.visible.get());

    window->showOmnibar(false, ">");
    ASSERT_TRUE(run("end split view"));
    EXPECT_FALSE(window->split.browserSplit.get());
}

TEST_F(WindowPaletteTest, SaveSplitFillsTheDraft) {
    loadAll();
    // The first tab is the left half. Its address becomes the draft's own and the right one's goes
    // into draft.split, so the order matters below.
    window->split.show(*tabs[0], *tabs[1]);
    ASSERT_TRUE(window->split.canSaveAsBookmark());
    EXPECT_TRUE(offers("end split view"));
    ASSERT_TRUE(offers("save bookmark…"));
    ASSERT_TRUE(run("save split view…"));
    ASSERT_TRUE(window->bookmarkDraft.get());
    const auto draft = *window->bookmarkDraft.get();
    EXPECT_EQ(draft.address, "https://example.com/0");
    ASSERT_TRUE(draft.split);
    EXPECT_EQ(draft.split->address, "https://example.com/1");
    EXPECT_TRUE(window->split.active()) << "saving keeps the split";

    // A page of no http(s) address in the split: nothing to save.
    window->bookmarkDraft = std::nullopt;
    tabs[1]->url = Url::parse("file:///tmp/x.html");
    EXPECT_FALSE(offers("save split view…"));
}

TEST_F(WindowPaletteTest, MoveOpensTheRecordInTheOtherProfileAndClosesTheSource) {
    // Kept in a local because the selection moves on: the window shows the other profile after the
    // move, and selectedTab then gives the new tab.
    auto source = window->selectedTab();
    source->customTitle = std::string("kept");
    const std::string title = "move tab to " + app.profile(second)->name;
    ASSERT_TRUE(offers(title));
    ASSERT_TRUE(run(title));
    EXPECT_EQ(window->selectedProfileID.get(), second);
    auto moved = window->selectedTab();
    ASSERT_TRUE(moved);
    EXPECT_EQ(moved->profileID, second);
    EXPECT_EQ(moved->customTitle.get(), "kept");
    EXPECT_EQ(moved->url.get(), source->url.get());
    // Checks the request only, not that the source tab is gone already.
    EXPECT_TRUE(source->closeRequested) << "the source goes through the close request";
}

TEST_F(WindowPaletteTest, CopyAndPinActOnTheSelectedTab) {
    ASSERT_TRUE(run("copy current URL"));
    EXPECT_EQ(clipboard, std::vector<std::string>{"https://example.com/0"});
    EXPECT_EQ(window->feedback.notice.get()->text, "address copied");

    window->showOmnibar(false, ">");
    ASSERT_TRUE(run("pin tab"));
    EXPECT_TRUE(tabs[0]->pinned.get());
    EXPECT_EQ(tabs[0]->pinPresentation.get(), "row") << "into the pinned row";
    window->showOmnibar(false, ">");
    EXPECT_FALSE(offers("pin tab"));
    ASSERT_TRUE(run("unpin tab"));
    // Asks for the live tab again, because tabs[0] need not be the object in the strip once the
    // pin is undone.
    EXPECT_FALSE(window->liveTab(*tabs[0])->pinned.get());
}
