/*
 * Drives a context menu's search field and plain styling on a real GTK popover and checks the
 * result through the menu model the popover holds. The fixture builds a window, a menu and actions
 * that append their names to `ran`, so a test can tell which action ran and how often. A search
 * session is attached before the popover pops up, swaps in filtered models while text is typed,
 * and gives the original model back when the menu closes. Tests wait for that close before they
 * look at the restored model or open the menu again.
 */
#include <gtest/gtest.h>
#include <gtkmm.h>
#include <gtkmm/init.h>

#include <string>
#include <vector>

#include "gui/page/SearchableMenu.h"
#include "support/MainLoop.h"
#include "support/MenuModelItems.h"
#include "support/ScreenCapture.h"

using namespace mirl;

namespace {

// Labels of a popover's menu in order, sections flattened, submenu items prefixed with ">".
std::vector<std::string> labelsOf(GtkPopoverMenu* popover) {
    std::vector<std::string> out;
    // Reads the model the popover holds at this moment, so during a search it sees the filtered
    // items. Entries without a label are skipped. An item at depth 1, such as "mail" under
    // "share", comes out as ">mail".
    for (const auto& item : test::menuModelItems(gtk_popover_menu_get_menu_model(popover)))
        if (!item.label.empty()) out.push_back(std::string(item.depth, '>') + item.label);
    return out;
}

// A window with a button that holds a popover menu: a link group, a share submenu, a page group.
class SearchableMenuTest : public ::testing::Test {
protected:
    // No Gtk::Application is made here, so GTK and the gtkmm wrapper tables are set up by hand
    // before the first widget. The check form of init reports a missing display as a failed
    // assertion instead of ending the process.
    static void SetUpTestSuite() {
        ASSERT_TRUE(gtk_init_check()) << "no display";
        Gtk::init_gtkmm_internals();
    }

    SearchableMenuTest() {
        window.set_default_size(480, 560);
        box.set_valign(Gtk::Align::START);
        box.set_halign(Gtk::Align::START);
        box.set_margin(20);
        box.append(anchor);
        window.set_child(box);
        window.present();
        // A popover can only show over a parent that is itself on screen, so the anchor must be
        // mapped before a test pops the menu up.
        test::runMainLoopUntil([this] { return anchor.get_mapped(); });

        actions = Gio::SimpleActionGroup::create();
        // The loop's pointer is captured by value and points at a string literal, so it stays
        // valid for as long as the actions live.
        for (const char* name : {"newtab", "newwindow", "copy", "mail", "messages", "reload", "inspect"})
            actions->add_action(name, [this, name] { ran.push_back(name); });
        // One action is disabled so that tests can check that a matching but disabled item is not
        // run.
        std::dynamic_pointer_cast<Gio::SimpleAction>(actions->lookup_action("inspect"))->set_enabled(false);

        auto links = Gio::Menu::create();
        links->append("open link in new tab", "test.newtab");
        links->append("open link in new window", "test.newwindow");
        links->append("copy link", "test.copy");
        auto share = Gio::Menu::create();
        share->append("mail", "test.mail");
        share->append("messages", "test.messages");
        links->append_submenu("share", share);
        auto pageGroup = Gio::Menu::create();
        pageGroup->append("reload", "test.reload");
        pageGroup->append("inspect element", "test.inspect");
        model = Gio::Menu::create();
        model->append_section(links);
        model->append_section(pageGroup);

        popover = Gtk::make_managed<Gtk::PopoverMenu>();
        popover->set_menu_model(model);
        // The prefix given here is what ties the items to the actions: "test.copy" in the model
        // finds "copy" in the group.
        popover->insert_action_group("test", actions);
        popover->set_parent(anchor);
    }
    // Closes the menu and waits for its session to end while the model and actions still exist.
    // The popover was attached with `set_parent`, so it must be unparented by hand before its
    // anchor is destroyed.
    ~SearchableMenuTest() override {
        if (popover->get_visible()) {
            popover->popdown();
            test::runMainLoopUntil([this] { return !menuSearchSessionOf(popover->gobj()); }, 10);
        }
        popover->unparent();
        window.set_visible(false);
    }

    MenuActionEnabled enabledLookup() {
        return [this](const std::string& name) {
            // Drops the group prefix: in "test.mail" the dot is at 4, so the name starts at 5 and
            // is "mail". Without a dot, npos + 1 wraps to 0 and the whole name is looked up. An
            // unknown action counts as disabled.
            auto action = actions->lookup_action(name.substr(name.find('.') + 1));
            return action && action->get_enabled();
        };
    }
    // Attaches first and pops up second, so the menu already has its search when it appears. The
    // result may be null, which callers check. The pointer is not owned and must not be used once
    // the menu has closed and its session has ended.
    MenuSearchSession* openSearched() {
        auto* session = attachMenuSearch(popover->gobj(), MenuTrigger::secondaryClick, true, enabledLookup());
        popover->popup();
        test::runMainLoopUntil([this] { return popover->get_mapped(); });
        return session;
    }
    // Waits for both halves of closing: the popover hidden and its session gone. Checking only
    // visibility could read the model before it is put back.
    bool closedAndRestored() {
        return test::runMainLoopUntil(
            [this] { return !popover->get_visible() && !menuSearchSessionOf(popover->gobj()); }, 10);
    }

    Gtk::Window window;
    Gtk::Box box{Gtk::Orientation::VERTICAL};
    Gtk::Button anchor{"page"};
    Glib::RefPtr<Gio::SimpleActionGroup> actions;
    Glib::RefPtr<Gio::Menu> model;
    Gtk::PopoverMenu* popover = nullptr;
    std::vector<std::string> ran;
};

TEST_F(SearchableMenuTest, TypingFiltersTheMenuAndTheFieldTakesTheKeys) {
    auto* session = openSearched();
    ASSERT_TRUE(session);
    ASSERT_TRUE(test::runMainLoopUntil([&] { return session->fieldFocused(); }, 10));
    EXPECT_EQ(std::string(session->field().get_placeholder_text()), "search actions\u2026");
    const std::vector<std::string> everything{"open link in new tab", "open link in new window", "copy link", "share",
                                              ">mail", ">messages", "reload", "inspect element"};
    EXPECT_EQ(labelsOf(popover->gobj()), everything);
    test::captureScreen(window, "menu-search-open");

    using Labels = std::vector<std::string>;
    struct Case {
        const char* query;
        Labels labels;
    };
    // The words of a query match in any order and case, and each must be found. For "share mes",
    // "share" comes from the submenu's title and "mes" from "messages", so the parent stays as the
    // path to its item while "mail" drops out. The cases run in turn on one session, so each also
    // replaces the filter before it.
    const Case cases[] = {
        {"TAB open", {"open link in new tab"}},
        {"share mes", {"share", ">messages"}},
        {"link", {"open link in new tab", "open link in new window", "copy link"}},
        {"zebra", {"no matching actions"}},
        {"", everything},
    };
    for (const auto& c : cases) {
        session->field().set_text(c.query);
        EXPECT_EQ(labelsOf(popover->gobj()), c.labels) << c.query;
    }
    // The last case left the field empty, so text is typed again to give the first Escape
    // something to clear.
    session->field().set_text("zebra");
    test::captureScreen(window, "menu-search-nothing");

    // Escape clears the text first, then closes the menu, which gets its own items back.
    EXPECT_TRUE(session->handleCommand(MenuSearchSession::Command::escape));
    EXPECT_EQ(std::string(session->field().get_text()), "");
    EXPECT_EQ(labelsOf(popover->gobj()), everything);
    EXPECT_TRUE(session->handleCommand(MenuSearchSession::Command::escape));
    ASSERT_TRUE(closedAndRestored());
    // Compares pointers: the popover must hold the very model it was given, not an equal copy.
    EXPECT_EQ(popover->get_menu_model(), model);
    EXPECT_FALSE(popover->has_css_class("mirl-menu-searching"));
    EXPECT_TRUE(ran.empty());
}

TEST_F(SearchableMenuTest, ArrowsHighlightAndReturnRunsTheChosenAction) {
    auto* session = openSearched();
    ASSERT_TRUE(session);
    session->field().set_text("open");
    // Down three times over two actions ends on the second; Up from nothing starts at the last.
    for (int i = 0; i < 3; ++i) EXPECT_TRUE(session->handleCommand(MenuSearchSession::Command::down));
    EXPECT_EQ(session->highlightedTitle(), "open link in new window");
    ASSERT_TRUE(session->highlightedRow());
    EXPECT_TRUE(gtk_widget_has_css_class(session->highlightedRow(), "mirl-menu-highlight"));
    test::captureScreen(window, "menu-search-highlight");
    // Both rows still match "open li", yet the highlight is dropped: any edit of the text starts
    // the choice afresh.
    session->field().set_text("open li");
    EXPECT_EQ(session->highlightedTitle(), std::nullopt);
    EXPECT_TRUE(session->handleCommand(MenuSearchSession::Command::up));
    EXPECT_EQ(session->highlightedTitle(), "open link in new window");
    EXPECT_TRUE(session->handleCommand(MenuSearchSession::Command::enter));
    ASSERT_TRUE(closedAndRestored());
    // Comparing the whole list also proves that the action ran once and that nothing else ran.
    EXPECT_EQ(ran, std::vector<std::string>{"newwindow"});
}

TEST_F(SearchableMenuTest, ReturnRunsTheFirstShownEnabledActionEvenInASubmenu) {
    auto* session = openSearched();
    ASSERT_TRUE(session);
    // The disabled item is never chosen.
    session->field().set_text("inspect");
    // The key counts as handled even though there is nothing to run, and the menu stays open, so
    // the same session takes the next query.
    EXPECT_TRUE(session->handleCommand(MenuSearchSession::Command::enter));
    EXPECT_TRUE(ran.empty());
    session->field().set_text("mail");
    EXPECT_TRUE(session->handleCommand(MenuSearchSession::Command::enter));
    ASSERT_TRUE(closedAndRestored());
    EXPECT_EQ(ran, std::vector<std::string>{"mail"});
    // A later pop-up starts a fresh search.
    auto* again = openSearched();
    // The earlier session ended with the first pop-up, so only the new pointer may be used from
    // here.
    ASSERT_TRUE(again);
    EXPECT_EQ(std::string(again->field().get_text()), "");
}

TEST_F(SearchableMenuTest, OnlyContextPopUpsWithTheSettingOnGetTheSearch) {
    EXPECT_EQ(attachMenuSearch(popover->gobj(), MenuTrigger::primaryClick, true), nullptr);
    EXPECT_EQ(attachMenuSearch(popover->gobj(), MenuTrigger::secondaryClick, false), nullptr);
    // The last argument refuses the search by itself: the same key trigger is accepted further
    // down, where it is left out.
    EXPECT_EQ(attachMenuSearch(popover->gobj(), MenuTrigger::key, true, {}, true), nullptr);
    EXPECT_EQ(popover->get_menu_model(), model);
    // A menu with nothing to find stays as it is.
    auto empty = Gio::Menu::create();
    // The model has one top-level entry but no item inside it, so counting top-level entries would
    // not be enough to find it empty.
    empty->append_section(Gio::Menu::create());
    popover->set_menu_model(empty);
    EXPECT_EQ(attachMenuSearch(popover->gobj(), MenuTrigger::secondaryClick, true), nullptr);
    popover->set_menu_model(model);
    auto* first = attachMenuSearch(popover->gobj(), MenuTrigger::key, true);
    ASSERT_TRUE(first);
    // Attaching again while a session exists returns that session, so a popover does not get a
    // second one on top of the filtered model.
    EXPECT_EQ(attachMenuSearch(popover->gobj(), MenuTrigger::secondaryClick, true), first);
}

TEST_F(SearchableMenuTest, ThePlainStyleDropsIconsAndMarkupAtEveryDepth) {
    auto styled = Gio::Menu::create();
    // Tags and the mnemonic underscore both have to go from the label, leaving "open image".
    auto bold = Gio::MenuItem::create("<b>Open _Image</b>", "test.newtab");
    bold->set_attribute_value("use-markup", Glib::Variant<bool>::create(true));
    bold->set_icon(Gio::ThemedIcon::create("image-x-generic"));
    styled->append_item(bold);
    auto inner = Gio::Menu::create();
    inner->append("Copy to JavaScript Console", "test.copy");
    auto middle = Gio::Menu::create();
    middle->append_submenu("More", inner);
    styled->append_section(middle);
    popover->set_menu_model(styled);
    applyPlainMenuStyle(popover->gobj());

    // Capitalised words are lowered but "JavaScript" keeps its inner capitals. "More" sits in a
    // section, which adds no depth, while its submenu's item is one level down.
    EXPECT_EQ(labelsOf(popover->gobj()),
              (std::vector<std::string>{"open image", "more", ">copy to JavaScript console"}));
    GMenuModel* plain = gtk_popover_menu_get_menu_model(popover->gobj());
    EXPECT_EQ(g_menu_model_get_item_attribute_value(plain, 0, G_MENU_ATTRIBUTE_ICON, nullptr), nullptr);
    EXPECT_EQ(g_menu_model_get_item_attribute_value(plain, 0, "use-markup", nullptr), nullptr);
    char* action = nullptr;
    // The "s" format hands back a copy that the caller frees. Starting from null makes the
    // comparison fail plainly if the action was lost.
    g_menu_model_get_item_attribute(plain, 0, G_MENU_ATTRIBUTE_ACTION, "s", &action);
    EXPECT_STREQ(action, "test.newtab");
    g_free(action);
    EXPECT_TRUE(popover->has_css_class("mirl-plain-menu"));
    // An empty menu only gets the font.
    auto nothing = Gio::Menu::create();
    popover->set_menu_model(nothing);
    applyPlainMenuStyle(popover->gobj());
    EXPECT_EQ(g_menu_model_get_n_items(gtk_popover_menu_get_menu_model(popover->gobj())), 0);
}

}  // namespace
