#include "gui/page/ShellPageFixture.h"

#include "core/web/SplitLayout.h"

using namespace mirl;

namespace {

class SplitWindowTest : public test::ShellPageTest {
protected:
    SplitWindowTest() {
        pages_["/one"] = "<html><head><title>one</title></head><body>one</body></html>";
        pages_["/two"] = "<html><head><title>two</title></head><body>two</body></html>";
    }
};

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
