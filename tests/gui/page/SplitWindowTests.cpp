#include "gui/page/ShellPageFixture.h"

#include "core/web/SplitLayout.h"
#include "gui/sidebar/PinnedTabGrid.h"
#include "gui/sidebar/SidebarView.h"

using namespace mirl;

namespace {

Gtk::Widget* findNamed(Gtk::Widget& root, const std::string& name) {
    if (root.get_name().raw() == name) return &root;
    for (auto* child = root.get_first_child(); child; child = child->get_next_sibling())
        if (auto* found = findNamed(*child, name)) return found;
    return nullptr;
}

class SplitWindowTest : public test::ShellPageTest {
protected:
    SplitWindowTest() {
        pages_["/one"] = "<html><head><title>one</title></head><body>one</body></html>";
        pages_["/two"] = "<html><head><title>two</title></head><body>two</body></html>";
    }
    PinnedTabGrid& pinGrid() {
        return dynamic_cast<SidebarDock*>(findNamed(window(), "mirl-sidebar-dock"))->sidebar().pinGrid();
    }
};

// "split with…" on a pinned tab's row: the split shows the pinned tab's page, and the sidebar's
// pinned area still shows the pin.
TEST_F(SplitWindowTest, APinnedTabPutIntoASplitKeepsItsPinInTheSidebar) {
    auto pinned = openPage("/one", "one");
    auto other = openPage("/two", "two");
    ASSERT_TRUE(state().pinTab(*pinned, false));
    const Uuid pinID = *pinned->pinnedShortcutID;
    ASSERT_TRUE(test::runMainLoopUntil([&] { return pinGrid().tileOf(pinned->id) != nullptr; }));

    state().split.show(*pinned, *other);
    ASSERT_TRUE(state().split.active());
    auto pins = state().pinnedTabs();
    ASSERT_EQ(pins.size(), 1u);
    EXPECT_EQ(pins[0]->pinnedShortcutID, pinID);
    EXPECT_EQ(state().split.active()->left, pinned->id);
    // The pin's tile stands in the pinned area, for the tab that now stands for the pin.
    ASSERT_TRUE(test::runMainLoopUntil([&] {
        auto* tile = pinGrid().tileOf(pins[0]->id);
        return tile && tile->get_mapped() && pinGrid().get_visible();
    }));
    EXPECT_EQ(pinGrid().tileOf(pinned->id), nullptr);
    screenshotIfAsked("split-of-a-pin");
}

TEST_F(SplitWindowTest, ASplitWidensANarrowWindowAndItsEndKeepsTheWidth) {
    // A wide sidebar makes the split need more than the window's own least width.
    auto preferences = app.preferences();
    preferences.sidebarWidth = 460;
    app.setPreferences(preferences);
    auto left = openPage("/one", "one");
    auto right = openPage("/two", "two");
    ASSERT_TRUE(state().sidebar.sidebarPresented.get());
    auto before = window().minimumSize();
    ASSERT_TRUE(before);
    const double needed = SplitLayout::minimumWindowWidth + 460;
    ASSERT_LT(before->width, needed);
    window().set_default_size(static_cast<int>(before->width) + 10, 700);
    ASSERT_TRUE(test::runMainLoopUntil([&] { return window().get_width() < needed; }));
    const int height = window().get_height();

    state().split.show(*left, *right);
    ASSERT_TRUE(state().split.browserSplit.get());
    EXPECT_GE(window().minimumSize()->width, needed);
    ASSERT_TRUE(test::runMainLoopUntil([&] { return window().get_width() >= needed; }));
    EXPECT_EQ(window().get_height(), height);

    // The window keeps its width; only its least width goes back.
    state().split.end();
    ASSERT_TRUE(test::runMainLoopUntil([&] { return window().minimumSize()->width < needed; }));
    EXPECT_EQ(window().minimumSize()->width, before->width);
    EXPECT_GE(window().get_width(), needed);
}

}  // namespace
