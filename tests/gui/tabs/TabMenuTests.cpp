/*
 * Opens a tab's context menu on a button that stands in for the tab, and runs its commands the way
 * a choice in the menu would. open() shows the menu and records its entries from the menu model;
 * choose() looks up the action recorded for a label and activates it, so open() has to come first.
 * Commands that lead to the title editor open a dialog window, which the tests find among the
 * windows transient for the fixture's own. Results are read from the tab and from the window state
 * it belongs to.
 */
#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <gtkmm.h>
#include <gtkmm/init.h>

#include <cstdlib>
#include <functional>

#include "core/tabs/window/BackForwardMenu.h"
#include "gui/tabs/BackForwardMenu.h"
#include "gui/tabs/TabMenu.h"
#include "support/KeyPress.h"
#include "support/MainLoop.h"
#include "support/MenuModelItems.h"
#include "support/ScreenCapture.h"
#include "support/WindowFixture.h"
#include "support/WindowPicture.h"

namespace mirl::test {
namespace {

// Searches depth first, the root included, and returns the first match in child order, or null.
Gtk::Widget* findWidget(Gtk::Widget& root, const std::function<bool(Gtk::Widget&)>& match) {
    if (match(root)) return &root;
    for (auto* child = root.get_first_child(); child; child = child->get_next_sibling())
        if (auto* found = findWidget(*child, match)) return found;
    return nullptr;
}

// The visible dialog windows transient for `parent`.
std::vector<Gtk::Window*> dialogsOf(Gtk::Window& parent) {
    std::vector<Gtk::Window*> found;
    for (auto* window : Gtk::Window::list_toplevels())
        if (window->get_transient_for() == &parent && window->get_visible()) found.push_back(window);
    return found;
}

class TabMenuView : public WindowTest {
protected:
    static void SetUpTestSuite() {
        ASSERT_TRUE(gtk_init_check()) << "no display";
        Gtk::init_gtkmm_internals();
    }
    TabMenuView() {
        gtkWindow.set_default_size(420, 560);
        box.set_valign(Gtk::Align::START);
        box.set_halign(Gtk::Align::START);
        box.set_margin(20);
        box.append(anchor);
        gtkWindow.set_child(box);
        gtkWindow.present();
        // The menu is a popover on this button, and a popover can't be shown before the widget it
        // hangs on is mapped.
        runMainLoopUntil([this] { return anchor.get_mapped(); });
    }
    ~TabMenuView() override {
        // A test that stopped at a failed check may leave its editor open.
        for (auto* dialog : dialogsOf(gtkWindow)) dialog->set_visible(false);
        // The menus hang on the anchor; they go with it, before the window state they act on.
        for (auto* child = anchor.get_first_child(); child;) {
            // The next sibling is read before unparent(), which cuts the child out of the list and
            // may free it.
            auto* next = child->get_next_sibling();
            if (dynamic_cast<Gtk::Popover*>(child)) child->unparent();
            child = next;
        }
        gtkWindow.set_visible(false);
    }

    // Records the entries from the model instead of the widgets. Entries without a label are
    // skipped; those with a label but no action are kept in `order` alone, since there is nothing
    // to run for them.
    Gtk::PopoverMenu* open(BrowserTab& tab) {
        auto* popover = showTabMenu(*window, tab, anchor);
        labels.clear();
        order.clear();
        for (const auto& item : menuModelItems(popover->get_menu_model()->gobj())) {
            if (item.label.empty()) continue;
            order.push_back(item.label);
            if (!item.action.empty()) labels[item.label] = item.action;
        }
        runMainLoopUntil([popover] { return popover->get_mapped(); });
        return popover;
    }
    void choose(Gtk::PopoverMenu& popover, const std::string& label) {
        // Indexing the map with an unknown label would add an empty action, so the label is
        // checked first.
        ASSERT_TRUE(labels.contains(label)) << label;
        popover.popdown();
        popover.activate_action(labels[label]);
        // Waits until the menu is off the screen, so that what follows does not run against a menu
        // that is still closing.
        ASSERT_TRUE(runMainLoopUntil([&popover] { return !popover.get_mapped(); }, 10));
    }
    void screenshot(Gtk::Window& shown, const std::string& name) {
        if (g_getenv("MIRL_SCREENSHOTS")) waitForFrames(shown, 3);
        saveWindowPicture(GTK_WIDGET(shown.gobj()), name);
    }
    // Saves the screen when MIRL_SCREENSHOTS names a folder, for looking at.
    void screenshot(const std::string& name) { captureScreen(gtkWindow, name); }

    Gtk::Window gtkWindow;
    Gtk::Box box{Gtk::Orientation::VERTICAL};
    Gtk::Button anchor{"tab"};
    // Action names by label, refilled by open(); of two entries with the same label the later one
    // counts.
    std::map<std::string, std::string> labels;
    std::vector<std::string> order;
};

TEST_F(TabMenuView, ThePopoverListsTheTabsCommandsAndRunsThem) {
    auto tabs = showPages(2);
    auto* popover = open(*tabs[0]);
    EXPECT_EQ(order.front(), "pin tab");
    EXPECT_TRUE(labels.contains("duplicate tab"));
    EXPECT_TRUE(labels.contains(app.profile(second)->name));
    screenshot("tab-menu");
    choose(*popover, "duplicate tab");
    // Two pages plus the copy make three tabs, and the copy is the one selected, showing the same
    // address as its source.
    EXPECT_EQ(window->tabs().size(), 3u);
    EXPECT_EQ(window->selectedTab()->url.get(), tabs[0]->url.get());
}

TEST_F(TabMenuView, RenamingOpensTheEditorAndSavesTheName) {
    auto tabs = showPages(1);
    auto* popover = open(*tabs[0]);
    choose(*popover, "rename…");
    ASSERT_TRUE(runMainLoopUntil([this] { return !dialogsOf(gtkWindow).empty(); }));
    auto* dialog = dialogsOf(gtkWindow).front();
    auto* field = dynamic_cast<Gtk::Entry*>(
        findWidget(*dialog, [](Gtk::Widget& w) { return dynamic_cast<Gtk::Entry*>(&w) != nullptr; }));
    ASSERT_TRUE(field);
    // The editor starts from the title the tab shows, even though no name was given to it yet.
    EXPECT_EQ(field->get_text().raw(), tabs[0]->displayTitle());
    // The outer spaces are there to be dropped: "  my page " has to be saved as "my page", with
    // the inner space kept.
    field->set_text("  my page ");
    EXPECT_TRUE(runMainLoopUntil([dialog] { return dialog->get_mapped(); }));
    screenshot(*dialog, "tab-title-editor");
    auto* save = dynamic_cast<Gtk::Button*>(findWidget(*dialog, [](Gtk::Widget& w) {
        auto* b = dynamic_cast<Gtk::Button*>(&w);
        return b && b->get_label().raw() == "save";
    }));
    ASSERT_TRUE(save);
    save->activate();
    ASSERT_TRUE(runMainLoopUntil([this] { return dialogsOf(gtkWindow).empty(); }));
    EXPECT_EQ(tabs[0]->customTitle.get(), "my page");
    // The name has to reach the stored tab strip as well as the live tab.
    EXPECT_EQ(window->tabStrip.workspaces[first].tabs[0].customTitle, "my page");
}

TEST_F(TabMenuView, EscapeOrClosingTheEditorKeepsTheName) {
    auto tabs = showPages(1);
    // Both rounds use the same tab, so a name kept by mistake in the first would also show in the
    // second.
    for (bool escape : {true, false}) {
        SCOPED_TRACE(escape ? "escape" : "close");
        auto* popover = open(*tabs[0]);
        choose(*popover, "rename…");
        ASSERT_TRUE(runMainLoopUntil([this] { return !dialogsOf(gtkWindow).empty(); }));
        auto* dialog = dialogsOf(gtkWindow).front();
        // The key goes to the dialog's own widget, so the dialog has to be on screen first.
        ASSERT_TRUE(runMainLoopUntil([dialog] { return dialog->get_mapped(); }));
        auto* field = dynamic_cast<Gtk::Entry*>(
            findWidget(*dialog, [](Gtk::Widget& w) { return dynamic_cast<Gtk::Entry*>(&w) != nullptr; }));
        ASSERT_TRUE(field);
        field->set_text("not kept");
        if (escape)
            EXPECT_TRUE(pressWidgetKey(GTK_WIDGET(dialog->gobj()), GDK_KEY_Escape));
        else
            dialog->close();
        ASSERT_TRUE(runMainLoopUntil([this] { return dialogsOf(gtkWindow).empty(); }));
        // No name at all, which is not the same as an empty one.
        EXPECT_EQ(tabs[0]->customTitle.get(), std::nullopt);
    }
}

TEST_F(TabMenuView, TheHistoryButtonsExplainTheirMenu) {
    Gtk::Button back("back");
    attachBackForwardMenu(back, *window, true);
    // Compared with the function that supplies the texts, so a change of wording there does not
    // break this check.
    EXPECT_EQ(back.get_tooltip_text().raw(), historyButtonTexts(true).tooltip);
    EXPECT_EQ(historyButtonTexts(false).menuTitle, "forward history");
}

}  // namespace
}  // namespace mirl::test
