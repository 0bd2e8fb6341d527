#include <gio/gio.h>
#include <giomm/init.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "gui/ui/DemandMenuModel.h"

using namespace mirl;

namespace {

std::vector<std::string> labels(GMenuModel* model) {
    std::vector<std::string> out;
    for (int i = 0; i < g_menu_model_get_n_items(model); ++i) {
        gchar* label = nullptr;
        g_menu_model_get_item_attribute(model, i, G_MENU_ATTRIBUTE_LABEL, "s", &label);
        out.push_back(label ? label : "");
        g_free(label);
    }
    return out;
}

// A fill that puts these entries in the model's contents, noting that it ran.
std::function<void()> filling(DemandMenuModel& menu, std::vector<std::string> entries, bool& ran) {
    return [&menu, entries, &ran] {
        ran = true;
        menu.contents()->remove_all();
        for (const auto& entry : entries) menu.contents()->append(entry, "app.open");
    };
}

struct Change {
    int position, removed, added;
    bool operator==(const Change&) const = default;
};

void noteChange(GMenuModel*, gint position, gint removed, gint added, gpointer changes) {
    static_cast<std::vector<Change>*>(changes)->push_back({position, removed, added});
}

class DemandMenuModelTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { Gio::init(); }
};

}  // namespace

TEST_F(DemandMenuModelTest, FillsWhenReadAndOnlyWithTheLatestRequest) {
    DemandMenuModel menu;
    bool first = false, second = false;
    menu.fillOnRead(filling(menu, {"one"}, first));
    menu.fillOnRead(filling(menu, {"two", "three"}, second));
    EXPECT_FALSE(second);
    EXPECT_TRUE(menu.fillPending());
    auto* model = menu.model()->gobj();
    EXPECT_EQ(labels(model), (std::vector<std::string>{"two", "three"}));
    EXPECT_FALSE(first);
    EXPECT_TRUE(second);
    EXPECT_FALSE(menu.fillPending());
    // Read again, it shows the same without filling anew.
    second = false;
    EXPECT_EQ(labels(model), (std::vector<std::string>{"two", "three"}));
    EXPECT_FALSE(second);
}

TEST_F(DemandMenuModelTest, AWithdrawnRequestLeavesWhatItShows) {
    DemandMenuModel menu;
    menu.contents()->append("kept", "app.open");
    bool ran = false;
    menu.fillOnRead(filling(menu, {"new"}, ran));
    menu.fillOnRead({});
    EXPECT_EQ(labels(menu.model()->gobj()), (std::vector<std::string>{"kept"}));
    EXPECT_FALSE(ran);
}

// A watcher hears of what changes in the contents, except what a fill for a read made: it
// reads those in its answer.
TEST_F(DemandMenuModelTest, AWatcherHearsOfChangesButNotOfAFillForARead) {
    DemandMenuModel menu;
    auto* model = menu.model()->gobj();
    EXPECT_FALSE(menu.watched());
    std::vector<Change> changes;
    const gulong handler = g_signal_connect(model, "items-changed", G_CALLBACK(noteChange), &changes);
    EXPECT_TRUE(menu.watched());
    menu.contents()->append("direct", "app.open");
    EXPECT_EQ(changes, (std::vector<Change>{{0, 0, 1}}));
    bool ran = false;
    menu.fillOnRead(filling(menu, {"a", "b"}, ran));
    EXPECT_EQ(g_menu_model_get_n_items(model), 2);
    EXPECT_EQ(changes.size(), 1u);
    g_signal_handler_disconnect(model, handler);
    EXPECT_FALSE(menu.watched());
}

// Menus may keep the model after its owner went: it shows what it had and fills no more.
TEST_F(DemandMenuModelTest, OutlivesItsOwnerWithWhatItShowed) {
    GMenuModel* held = nullptr;
    bool ran = false;
    {
        auto menu = std::make_unique<DemandMenuModel>();
        menu->contents()->append("shown", "app.open");
        menu->fillOnRead(filling(*menu, {"late"}, ran));
        held = G_MENU_MODEL(g_object_ref(menu->model()->gobj()));
    }
    EXPECT_EQ(labels(held), (std::vector<std::string>{"shown"}));
    EXPECT_FALSE(ran);
    g_object_unref(held);
}

// The links of the entries it shows are read through it as well.
TEST_F(DemandMenuModelTest, ShowsTheContentsLinks) {
    DemandMenuModel menu;
    bool ran = false;
    menu.fillOnRead([&] {
        ran = true;
        auto submenu = Gio::Menu::create();
        submenu->append("inside", "app.open");
        menu.contents()->append_submenu("group", submenu);
    });
    GMenuModel* linked = g_menu_model_get_item_link(menu.model()->gobj(), 0, G_MENU_LINK_SUBMENU);
    ASSERT_TRUE(linked);
    EXPECT_TRUE(ran);
    EXPECT_EQ(labels(linked), (std::vector<std::string>{"inside"}));
    g_object_unref(linked);
}
