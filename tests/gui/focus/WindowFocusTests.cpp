#include <gtkmm/button.h>
#include <gtkmm/label.h>
#include <gtkmm/popover.h>

#include "gui/page/PageArea.h"
#include "gui/page/ShellPageFixture.h"
#include "gui/start/StartPage.h"
#include "gui/start/StartWidgetCard.h"
#include "gui/start/StartWidgetGrid.h"
#include "gui/windows/WindowRootView.h"
#include "support/ToolkitWarnings.h"

using namespace mirl;

namespace {

class WindowFocusTest : public test::ShellPageTest {
protected:
    WindowFocusTest() { pages_["/one"] = "<html><head><title>one</title></head><body>one</body></html>"; }

    GtkRoot* root() { return GTK_ROOT(window().gobj()); }

    // Opens an autohide pop-over (the toolkit's default) from a control that takes no focus, as
    // a menu button's pop-over does; whether it came up and went again without the toolkit
    // complaining.
    bool popOverOpensAndCloses() {
        test::ToolkitWarnings warnings;
        auto* control = Gtk::make_managed<Gtk::Label>("control");
        control->set_focusable(false);
        window().rootView().pageArea().add_overlay(*control);
        Gtk::Popover popover;
        popover.set_child(*Gtk::make_managed<Gtk::Label>("menu"));
        popover.set_parent(*control);
        popover.popup();
        const bool shown = test::runMainLoopUntil([&] { return popover.get_mapped(); });
        popover.popdown();
        const bool gone = test::runMainLoopUntil([&] { return !popover.get_mapped(); });
        popover.unparent();
        window().rootView().pageArea().remove_overlay(*control);
        for (const auto& line : warnings.logged) ADD_FAILURE() << line;
        return shown && gone && warnings.logged.empty();
    }
};

// The toolkit checks the window's focus against an opening pop-over without asking whether it has
// one: with the focus nowhere that is a critical, which fails these tests.
TEST_F(WindowFocusTest, APopOverOpensAfterTheFocusedStartPageWasReplaced) {
    // A tab without an address shows the start page; its search bar takes the focus.
    state().openTab(std::nullopt, profileID, false, nullptr, true);
    StartPage* start = nullptr;
    ASSERT_TRUE(test::runMainLoopUntil([&] {
        start = window().rootView().pageArea().startPage();
        return start && start->grid().card("search") && start->grid().card("search")->get_mapped();
    }));
    Gtk::Widget* search = nullptr;
    std::vector<Gtk::Widget*> pending{start->grid().card("search")};
    while (!pending.empty() && !search) {
        auto* widget = pending.back();
        pending.pop_back();
        if (dynamic_cast<Gtk::Button*>(widget)) search = widget;
        for (auto* child = widget->get_first_child(); child; child = child->get_next_sibling())
            pending.push_back(child);
    }
    ASSERT_TRUE(search);
    search->grab_focus();
    ASSERT_TRUE(search->has_focus());
    // A page in its place: the start page goes with the focused bar.
    openPage("/one", "one");
    ASSERT_TRUE(test::runMainLoopUntil([&] { return !window().rootView().pageArea().startPage(); }));
    EXPECT_TRUE(popOverOpensAndCloses());
}

TEST_F(WindowFocusTest, AFocusLetGoStaysInTheWindow) {
    openPage("/one", "one", true);
    gtk_root_set_focus(root(), nullptr);
    EXPECT_TRUE(popOverOpensAndCloses());
    // The page takes the keys again when asked.
    state().focusPage();
    EXPECT_TRUE(test::runMainLoopUntil(
        [&] { return window().pageHasFocus(*state().selectedTab()->existingWebView()); }));
}

}  // namespace
