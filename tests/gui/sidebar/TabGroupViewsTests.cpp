#include <giomm/menu.h>
#include <gtest/gtest.h>
#include <gtkmm.h>
#include <gtkmm/init.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <numbers>
#include <set>
#include <tuple>

#include "core/base/Desktop.h"
#include "core/profiles/ProfileTint.h"
#include "core/sidebar/HoverCardText.h"
#include "core/sidebar/TabDrag.h"
#include "core/sidebar/TabPreviewCache.h"
#include "core/tabs/BrowserTab.h"
#include "core/tabs/MediaSources.h"
#include "core/ui/WindowSurface.h"
#include "core/windows/BrowserWindowState.h"
#include "core/windows/TabSwitcher.h"
#include "gui/app/ApplicationKeyMonitor.h"
#include "gui/page/SearchableMenu.h"
#include "gui/profiles/TarnveldPicker.h"
#include "gui/sidebar/DownloadTrayButton.h"
#include "gui/sidebar/HoverCard.h"
#include "gui/sidebar/PinnedTabGrid.h"
#include "gui/sidebar/SidebarControls.h"
#include "gui/sidebar/SidebarView.h"
#include "gui/sidebar/TabClosingAnimation.h"
#include "gui/sidebar/TabDragSupport.h"
#include "gui/sidebar/TabGroupRow.h"
#include "gui/sidebar/TabListView.h"
#include "gui/sidebar/TabRow.h"
#include "gui/sidebar/TrayDownloadRow.h"
#include "gui/sidebar/TrayScrollDriverView.h"
#include "gui/sidebar/TrayView.h"
#include "gui/sites/ChromeSettings.h"
#include "gui/sites/IconButton.h"
#include "gui/ui/MotionClock.h"
#include "gui/windows/ContentStyles.h"
#include "gui/windows/MirlBrowserWindow.h"
#include "gui/windows/TabSwitcherOverlay.h"
#include "gui/windows/WindowRootView.h"
#include "support/FakeDownloads.h"
#include "support/LoopbackServer.h"
#include "support/MainLoop.h"
#include "support/ManualClock.h"
#include "support/ManualMainQueue.h"
#include "support/MenuModelItems.h"
#include "support/ScreenCapture.h"
#include "support/ViewChanges.h"
#include "support/WebApplication.h"
#include "support/WindowPicture.h"
#include "support/xinput/XPointer.h"
#include "web/WebKitPage.h"

// After the toolkit: the key symbols' names.
#include <X11/keysym.h>

using namespace mirl;

namespace {

SidebarDock* groupViewsDock(Gtk::Widget& root) {
    if (auto* dock = dynamic_cast<SidebarDock*>(&root)) return dock;
    for (auto* child = root.get_first_child(); child; child = child->get_next_sibling())
        if (auto* found = groupViewsDock(*child)) return found;
    return nullptr;
}

std::string page(const std::string& title, const std::string& colour) {
    return "<html><head><title>" + title + "</title></head><body style=\"margin:0;background:" + colour +
           "\"><h1 style=\"font:bold 64px sans-serif;color:white;padding:40px\">" + title + "</h1></body></html>";
}

// The texts of the shown labels under `widget`, in order.
void collectTexts(Gtk::Widget& widget, std::vector<std::string>& out) {
    if (!widget.get_visible()) return;
    if (auto* label = dynamic_cast<Gtk::Label*>(&widget)) out.push_back(label->get_text());
    for (auto* child = widget.get_first_child(); child; child = child->get_next_sibling()) collectTexts(*child, out);
}
std::vector<std::string> textsOf(Gtk::Widget& widget) {
    std::vector<std::string> out;
    collectTexts(widget, out);
    return out;
}
bool shows(Gtk::Widget& widget, const std::string& text) {
    auto texts = textsOf(widget);
    return std::find(texts.begin(), texts.end(), text) != texts.end();
}

// The toolkit's own accessibility backend for tests, chosen before it starts, so that the
// tests can read the states the views give their widgets.
[[maybe_unused]] const bool testAccessibility = g_setenv("GTK_A11Y", "test", TRUE);

class TabGroupViewsTest : public test::WebApplicationTest<> {
protected:
    static void SetUpTestSuite() {
        ASSERT_TRUE(gtk_init_check()) << "no display";
        Gtk::init_gtkmm_internals();
    }

    void SetUp() override {
        for (auto [path, title, colour] :
             {std::tuple{"/red", "red page", "#b03030"}, {"/green", "green page", "#2f8f4f"},
              {"/blue", "blue page", "#3050b0"}, {"/gold", "gold page", "#b08a20"}}) {
            std::string body = page(title, colour);
            server.server.Get(path, [body](const httplib::Request&, httplib::Response& res) {
                res.set_content(body, "text/html");
            });
        }
        server.start();
        auto preferences = app.preferences();
        preferences.sidebarOnlyChrome = false;
        app.setPreferences(preferences);
        state = app.openWindow(profileID, std::nullopt, false);
        state->restoreProfileTabs(profileID);
        window = std::make_unique<MirlBrowserWindow>(*state);
        window->set_default_size(1100, 720);
        window->present();
        root = &window->rootView();
    }

    void TearDown() override {
        // Deleting the window destroys it, as the program's windows go.
        window.reset();
        state->windowWillClose();
    }

    SidebarView& sidebar() { return groupViewsDock(*window)->sidebar(); }
    TabListView& list() { return sidebar().tabList(); }
    // The rows the list has built now.
    TabGroupRow* groupRow(const Uuid& groupID) {
        const auto& rows = list().mountedRows();
        auto found = rows.find(groupID);
        return found == rows.end() ? nullptr : dynamic_cast<TabGroupRow*>(found->second);
    }
    std::vector<TabGroupRow*> groupRows() {
        std::vector<TabGroupRow*> rows;
        for (const auto& [id, row] : list().mountedRows())
            if (auto* group = dynamic_cast<TabGroupRow*>(row)) rows.push_back(group);
        return rows;
    }
    TabRow* tabRow(const Uuid& tabID) { return list().rowOf(tabID); }
    // Opens the sidebar's tray on a section, at once.
    TrayView& openTray(TraySection section) {
        sidebar().settleTray(section, 0);
        sidebar().finishTraySettle();
        return sidebar().tray();
    }

    std::shared_ptr<BrowserTab> open(const std::string& path) {
        auto tab = state->openTab(Url::parse(server.url(path)), profileID, false, nullptr, true);
        EXPECT_TRUE(test::runMainLoopUntil([&] { return !tab->loading.get() && tab->title.get().ends_with("page"); }))
            << path;
        return tab;
    }
    // The sidebar and the root view read the window now, and draw.
    void settle() {
        sidebar().update();
        list().refresh();
        root->update();
        test::runMainLoopUntil([&] { return root->get_width() > 0 && list().get_width() > 0; });
        test::waitForFrames(*window, 2, 5);
    }
    void screenshot(const std::string& name) { test::saveWindowPicture(GTK_WIDGET(window->gobj()), name); }

    test::LoopbackServer server;
    std::shared_ptr<BrowserWindowState> state;
    std::unique_ptr<MirlBrowserWindow> window;
    WindowRootView* root = nullptr;
};


TEST_F(TabGroupViewsTest, AGroupMadeOfTwoSelectedTabsShowsItsRowFoldsAndPicksAColour) {
    auto red = open("/red"), green = open("/green"), blue = open("/blue");
    state->selectSidebarTab(*red, false, false);
    state->selectSidebarTab(*green, false, true);
    state->groupSelectedTabs(green.get());
    settle();
    ASSERT_EQ(groupRows().size(), 1u);
    auto* row = groupRows().front();
    const Uuid groupID = row->group().id;
    EXPECT_EQ(row->group().color, 2);
    EXPECT_EQ(row->nameLabel().get_text(), "untitled group");
    // The new group opens its name field; Return names it.
    ASSERT_NE(row->nameField(), nullptr);
    EXPECT_EQ(row->nameField()->get_text(), "");
    row->nameField()->set_text("colours");
    // Return in the field emits the entry's activation (activating the entry widget does not).
    g_signal_emit_by_name(row->nameField()->gobj(), "activate");
    ASSERT_TRUE(test::runMainLoopUntil([&] { return !state->tabList.editingGroupID.get(); }, 10));
    settle();
    row = groupRow(groupID);
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(row->nameLabel().get_text(), "colours");
    EXPECT_NE(tabRow(red->id), nullptr);
    EXPECT_NE(tabRow(green->id), nullptr);
    screenshot("group-row");

    // A click on the name folds the group: its members have no rows.
    row->clickName(1);
    settle();
    EXPECT_EQ(tabRow(red->id), nullptr);
    EXPECT_EQ(tabRow(green->id), nullptr);
    EXPECT_NE(tabRow(blue->id), nullptr);
    groupRow(groupID)->clickName(1);
    settle();

    // (A tab dragged onto the row: ATabDraggedWithThePointerOntoAGroupRowJoinsIt.)
    // The colour picker stores the chosen swatch.
    settle();
    groupRow(groupID)->openStylePicker();
    settle();
    screenshot("group-picker");
    state->updateGroup(groupID, std::nullopt, [](TabGroup& g) { g.color = 4; });
    // The row follows its group once the main loop is idle.
    EXPECT_TRUE(test::runMainLoopUntil([&] { return groupRow(groupID)->group().color == 4; }, 10));
}

TEST_F(TabGroupViewsTest, AGroupRowShowsMoreOnItsIconAndPicksAnIconBySearch) {
    auto red = open("/red"), green = open("/green");
    state->selectSidebarTab(*red, false, false);
    state->selectSidebarTab(*green, false, true);
    state->groupSelectedTabs(green.get());
    state->tabList.editingGroupID = std::nullopt;
    settle();
    ASSERT_EQ(groupRows().size(), 1u);
    const Uuid groupID = groupRows().front()->group().id;
    // A click on the name folds and unfolds the group.
    groupRow(groupID)->clickName(1);
    settle();
    EXPECT_TRUE(state->currentGroups().front().collapsed);
    groupRow(groupID)->clickName(1);
    settle();

    // The pointer on the icon puts "more" in the emoji's place.
    auto* row = groupRow(groupID);
    EXPECT_FALSE(row->moreGlyph().get_parent()->get_parent()->get_parent()->has_css_class("icon-hovered"));
    row->hoverIcon(true);
    EXPECT_TRUE(row->moreGlyph().get_parent()->get_parent()->get_parent()->has_css_class("icon-hovered"));
    settle();
    screenshot("group-row-icon-hovered");
    row->hoverIcon(false);

    // The picker searches the icons by their words and stores the one picked.
    row->openStylePicker();
    settle();
    auto* picker = row->glyphPicker();
    ASSERT_NE(picker, nullptr);
    ASSERT_EQ(row->swatches().size(), 6u);
    EXPECT_TRUE(row->swatches()[2]->has_css_class("chosen"));
    ASSERT_FALSE(personalIconCatalogue().empty());
    EXPECT_EQ(picker->countLabel().get_text().raw(), availableIconsText(personalIconCatalogue().size()));
    picker->setQuery("seedling");
    ASSERT_FALSE(picker->visibleIcons().empty());
    EXPECT_EQ(picker->visibleIcons().front()->glyph, "🌱");
    EXPECT_EQ(picker->countLabel().get_text().raw(), availableIconsText(picker->visibleIcons().size()));
    settle();
    test::saveWidgetPicture(GTK_WIDGET(row->stylePicker()->gobj()), "group-picker-search");
    picker->pick("🌱");
    EXPECT_EQ(state->currentGroups().front().icon, "🌱");
    picker->setQuery("   ");
    picker->setCategory("weather");
    for (const auto* icon : picker->visibleIcons()) EXPECT_EQ(icon->category, "weather") << icon->glyph;
    // The category menu is as wide as its chosen title, and choosing from it filters.
    auto& categories = picker->categoryMenu();
    EXPECT_EQ(categories.label().get_text().raw(), "weather");
    const int weatherWidth = categories.preferredWidth();
    picker->setCategory("all");
    EXPECT_LT(categories.preferredWidth(), weatherWidth);
    EXPECT_EQ(picker->visibleIcons().size(), personalIconCatalogue().size());
    const auto& items = categories.items();
    auto weather = std::find_if(items.begin(), items.end(), [](const auto& item) { return item.title == "weather"; });
    ASSERT_NE(weather, items.end());
    categories.button().activate_action("popup.choose",
                                        Glib::Variant<int>::create(static_cast<int>(weather - items.begin())));
    EXPECT_EQ(categories.label().get_text().raw(), "weather");
    ASSERT_FALSE(picker->visibleIcons().empty());
    for (const auto* icon : picker->visibleIcons()) EXPECT_EQ(icon->category, "weather") << icon->glyph;
    // A swatch stores its index, and the ring follows it while the picker stays open.
    row->swatches()[4]->activate();
    ASSERT_TRUE(test::runMainLoopUntil([&] { return state->currentGroups().front().color == 4; }, 10));
    ASSERT_TRUE(test::runMainLoopUntil([&] { return row->swatches()[4]->has_css_class("chosen"); }, 10));
    EXPECT_FALSE(row->swatches()[2]->has_css_class("chosen"));
    EXPECT_EQ(row->glyphPicker(), picker);
}

TEST_F(TabGroupViewsTest, ATabDraggedWithThePointerOntoAGroupRowJoinsIt) {
    using Pointer = test::XPointer;
    Pointer::ignoreServerErrors();
    auto red = open("/red"), blue = open("/blue");
    const Uuid groupID = state->createGroup(red.get());
    state->tabList.editingGroupID = std::nullopt;
    settle();
    ASSERT_NE(groupRow(groupID), nullptr);
    ASSERT_NE(tabRow(blue->id), nullptr);
    ASSERT_FALSE(blue->groupID);
    ASSERT_TRUE(test::runMainLoopUntil([&] { return !list().animating(); }, 10));

    auto start = Pointer::centreOf(*tabRow(blue->id));
    Pointer::move(start);
    Pointer::settle();
    Pointer::button(true);
    Pointer::settle();
    Pointer::glide(start, {start.first + 12, start.second + 6}, 3);
    ASSERT_TRUE(test::runMainLoopUntil([] { return activeTabDrag() != nullptr; }, 30)) << "no drag";
    // The pin area opens with the drag and moves the list down.
    ASSERT_TRUE(test::runMainLoopUntil([&] { return sidebar().pinGrid().get_height() > 0; }, 30));
    Pointer::settle();
    auto onRow = [&] { return Pointer::centreOf(*groupRow(groupID)); };
    Pointer::glide({start.first + 12, start.second + 6}, onRow());
    // The row lights while the tab would drop into its group.
    bool lit = false;
    for (int i = 0; i < 400 && !lit; ++i) {
        auto to = onRow();
        Pointer::move({to.first + i % 2, to.second});
        Pointer::settle();
        lit = state->tabList.draggedGroupTargetID.get() == groupID &&
              groupRow(groupID)->has_css_class("drop-target");
    }
    EXPECT_TRUE(lit) << "the row never showed the drop";
    Pointer::button(false);
    ASSERT_TRUE(test::runMainLoopUntil([] { return activeTabDrag() == nullptr; }, 30)) << "the drag never ended";
    Pointer::settle();

    EXPECT_TRUE(test::runMainLoopUntil([&] { return blue->groupID == groupID; }, 30)) << "the tab stayed out";
    EXPECT_FALSE(state->tabList.draggedTabID.get());
    EXPECT_FALSE(state->tabList.draggedGroupTargetID.get());
    settle();
    ASSERT_NE(groupRow(groupID), nullptr);
    EXPECT_FALSE(groupRow(groupID)->has_css_class("drop-target"));
}

TEST_F(TabGroupViewsTest, AGroupDraggedByItsNameWithThePointerMovesInTheSidebarOrder) {
    using Pointer = test::XPointer;
    // Without a window manager the drag protocol can address a drag window that is gone.
    Pointer::ignoreServerErrors();
    auto red = open("/red"), green = open("/green"), blue = open("/blue");
    const Uuid first = state->createGroup(red.get());
    state->createGroup(green.get());
    state->tabList.editingGroupID = std::nullopt;
    settle();
    auto orderable = [&] {
        std::vector<Uuid> ids;
        for (const auto& entry : list().layout().entries)
            if ((entry.kind == SidebarEntry::Kind::group && !entry.pinnedGroup) ||
                (entry.kind == SidebarEntry::Kind::tab && !entry.pinned && !entry.groupID))
                ids.push_back(entry.id);
        return ids;
    };
    // The two groups, the blue tab and the window's first tab.
    const auto before = orderable();
    ASSERT_GE(before.size(), 3u);
    ASSERT_NE(groupRow(first), nullptr);
    ASSERT_NE(tabRow(blue->id), nullptr);
    ASSERT_TRUE(test::runMainLoopUntil([&] { return !list().animating(); }, 10));

    auto start = Pointer::centreOf(groupRow(first)->nameArea());
    Pointer::move(start);
    Pointer::settle();
    Pointer::button(true);
    Pointer::settle();
    Pointer::glide(start, {start.first + 12, start.second + 6}, 3);
    ASSERT_TRUE(test::runMainLoopUntil([&] { return state->tabList.draggedFolderID.get() == first; }, 30))
        << "no drag";
    // The list shows where the group lands: below the ungrouped tab's row.
    auto expected = before;
    expected.erase(std::find(expected.begin(), expected.end(), first));
    expected.insert(std::find(expected.begin(), expected.end(), blue->id) + 1, first);
    ASSERT_NE(expected, before);
    auto placed = [&](const TabDropPosition& position) {
        auto order = before;
        order.erase(std::find(order.begin(), order.end(), first));
        auto at = std::find(order.begin(), order.end(), position.target);
        if (at == order.end()) return before;
        order.insert(at + (position.after ? 1 : 0), first);
        return order;
    };
    auto below = [&] {
        auto* row = tabRow(blue->id);
        return Pointer::at(*row, row->get_width() / 2.0, row->get_height() - 4.0);
    };
    Pointer::glide({start.first + 12, start.second + 6}, below());
    bool seen = false;
    for (int i = 0; i < 400 && !seen; ++i) {
        auto to = below();
        Pointer::move({to.first + i % 2, to.second});
        Pointer::settle();
        auto shown = list().dropPosition();
        seen = shown && placed(*shown) == expected;
    }
    EXPECT_TRUE(seen) << "the list never showed the drop";
    Pointer::button(false);
    ASSERT_TRUE(test::runMainLoopUntil([&] { return !state->tabList.draggedFolderID.get(); }, 30))
        << "the drag never ended";
    Pointer::settle();

    EXPECT_EQ(state->tabStrip.workspaces[profileID].sidebarOrder.value_or(std::vector<Uuid>{}), expected);
    settle();
    EXPECT_EQ(orderable(), expected);
    // The drag is no click: the group stays open.
    for (const auto& group : state->currentGroups()) {
        if (group.id == first) {
            EXPECT_FALSE(group.collapsed);
        }
    }
    EXPECT_FALSE(list().dropPosition());
}

// The group row, its icon and a pinned tile take their hover from the real pointer through the
// hover tracker: lit under it, put out by the next, and never while a menu is up.
TEST_F(TabGroupViewsTest, AGroupRowItsIconAndAPinnedTileLightUnderThePointerButNotUnderAMenu) {
    using Pointer = test::XPointer;
    Pointer::ignoreServerErrors();
    auto red = open("/red"), gold = open("/gold");
    const Uuid groupID = state->createGroup(red.get());
    state->tabList.editingGroupID = std::nullopt;
    ASSERT_TRUE(state->pinTab(*gold, false));
    settle();
    ASSERT_TRUE(test::runMainLoopUntil(
        [&] {
            auto* tile = sidebar().pinGrid().tileOf(gold->id);
            return groupRow(groupID) && tile && tile->get_width() > 0 && window->is_active();
        },
        30));
    auto* tile = sidebar().pinGrid().tileOf(gold->id);
    auto lit = [&] { return groupRow(groupID)->has_css_class("hovered"); };
    auto until = [](auto condition) { return test::runMainLoopUntil(condition, 5); };
    auto pointAt = [](Gtk::Widget& widget) {
        Pointer::move(Pointer::centreOf(widget));
        Pointer::settle();
    };

    pointAt(groupRow(groupID)->nameArea());
    EXPECT_TRUE(until([&] { return lit(); }));
    EXPECT_FALSE(groupRow(groupID)->iconHovered());
    EXPECT_FALSE(tile->isHovered());
    // The icon lies in the row: both are lit.
    pointAt(groupRow(groupID)->moreGlyph());
    EXPECT_TRUE(until([&] { return groupRow(groupID)->iconHovered(); }));
    EXPECT_TRUE(lit());
    pointAt(*tile);
    EXPECT_TRUE(until([&] { return tile->isHovered() && !lit() && !groupRow(groupID)->iconHovered(); }));

    // The group's menu up: the row under the pointer is not lit; once it went, it is again.
    pointAt(groupRow(groupID)->nameArea());
    EXPECT_TRUE(until([&] { return lit() && !tile->isHovered(); }));
    groupRow(groupID)->openMenu();
    auto* menu = groupRow(groupID)->menu();
    ASSERT_TRUE(menu);
    ASSERT_TRUE(until([&] { return menu->get_mapped(); }));
    EXPECT_TRUE(until([&] { return !lit(); }));
    menu->popdown();
    EXPECT_TRUE(until([&] { return lit(); }));
}

// A tab row takes its hover (its fill and its close button) from the real pointer through the
// hover tracker: lit under it, put out by the next row, never while a menu is up, and the row
// that moves up under a resting pointer when the hovered tab closes lights at the next sample.
TEST_F(TabGroupViewsTest, ATabRowLightsUnderThePointerAndTheRowMovingUnderItLightsToo) {
    using Pointer = test::XPointer;
    Pointer::ignoreServerErrors();
    auto red = open("/red"), green = open("/green"), blue = open("/blue");
    settle();
    ASSERT_TRUE(test::runMainLoopUntil(
        [&] {
            auto* row = tabRow(blue->id);
            return tabRow(red->id) && tabRow(green->id) && row && row->get_width() > 0 && window->is_active();
        },
        30));
    auto until = [](auto condition) { return test::runMainLoopUntil(condition, 5); };
    auto lit = [&](const std::shared_ptr<BrowserTab>& tab) {
        auto* row = tabRow(tab->id);
        return row && row->hovered() && row->closeButton()->get_visible();
    };
    auto pointAt = [](Gtk::Widget& widget) {
        Pointer::move(Pointer::centreOf(widget));
        Pointer::settle();
    };

    pointAt(*tabRow(red->id));
    EXPECT_TRUE(until([&] { return lit(red); }));
    EXPECT_FALSE(lit(green));
    pointAt(*tabRow(green->id));
    EXPECT_TRUE(until([&] { return lit(green) && !lit(red); }));
    pointAt(*tabRow(red->id));
    EXPECT_TRUE(until([&] { return lit(red) && !lit(green); }));

    // A menu up: the row under the pointer is not lit; once it went, it is again.
    auto model = Gio::Menu::create();
    model->append("one", "none.one");
    Gtk::PopoverMenu menu{model};
    menu.set_parent(sidebar());
    menu.popup();
    ASSERT_TRUE(until([&] { return menu.get_mapped(); }));
    EXPECT_TRUE(until([&] { return !tabRow(red->id)->hovered(); }));
    menu.popdown();
    ASSERT_TRUE(until([&] { return !menu.get_mapped(); }));
    EXPECT_TRUE(until([&] { return lit(red); }));
    menu.unparent();

    // The hovered tab closes: the row below takes its place under the still pointer and lights.
    // (Newer tabs stand higher: blue, green, red.)
    pointAt(*tabRow(green->id));
    ASSERT_TRUE(until([&] { return lit(green) && !lit(red); }));
    const int restingY = Pointer::centreOf(*tabRow(green->id)).second;
    state->closeTab(*green);
    EXPECT_TRUE(test::runMainLoopUntil(
        [&] {
            auto* row = tabRow(red->id);
            return !tabRow(green->id) && row && std::abs(Pointer::centreOf(*row).second - restingY) < 4 && lit(red);
        },
        10))
        << "red at " << (tabRow(red->id) ? Pointer::centreOf(*tabRow(red->id)).second : -1) << " for " << restingY;
    EXPECT_FALSE(lit(blue));
    // Off the sidebar, where the next window's rows will be.
    Pointer::move(Pointer::at(*root, root->get_width() - 20.0, root->get_height() - 20.0));
    Pointer::settle();
}

TEST_F(TabGroupViewsTest, APressOnTheNameDragsTheGroupFromFourPointsAndClicksShortOfThem) {
    using Pointer = test::XPointer;
    Pointer::ignoreServerErrors();
    auto red = open("/red");
    const Uuid groupID = state->createGroup(red.get());
    state->tabList.editingGroupID = std::nullopt;
    settle();
    auto collapsed = [&] {
        for (const auto& group : state->currentGroups())
            if (group.id == groupID) return group.collapsed;
        return false;
    };
    ASSERT_NE(groupRow(groupID), nullptr);
    // A row that is still coming in would move under the press.
    ASSERT_TRUE(test::runMainLoopUntil([&] { return !list().animating(); }, 10));

    // Three points and back: a click, which folds the group.
    auto start = Pointer::centreOf(groupRow(groupID)->nameArea());
    Pointer::move(start);
    Pointer::settle();
    Pointer::button(true);
    Pointer::settle();
    Pointer::glide(start, {start.first + 3, start.second}, 3);
    Pointer::settle();
    EXPECT_FALSE(state->tabList.draggedFolderID.get());
    Pointer::button(false);
    ASSERT_TRUE(test::runMainLoopUntil(collapsed, 10)) << "the short press was no click";
    EXPECT_FALSE(state->tabList.draggedFolderID.get());

    // Five points (short of the desktop's own drag distance): the group is dragged, not folded.
    ASSERT_TRUE(test::runMainLoopUntil([&] { return !list().animating(); }, 10));
    start = Pointer::centreOf(groupRow(groupID)->nameArea());
    Pointer::move(start);
    Pointer::settle();
    Pointer::button(true);
    Pointer::settle();
    Pointer::glide(start, {start.first + 5, start.second}, 5);
    ASSERT_TRUE(test::runMainLoopUntil([&] { return state->tabList.draggedFolderID.get() == groupID; }, 30))
        << "no drag";
    Pointer::button(false);
    ASSERT_TRUE(test::runMainLoopUntil([&] { return !state->tabList.draggedFolderID.get(); }, 30))
        << "the drag never ended";
    Pointer::settle();
    EXPECT_TRUE(collapsed());
    // Off the sidebar, where the next window's rows will be.
    Pointer::move(Pointer::at(*root, root->get_width() - 20.0, root->get_height() - 20.0));
    Pointer::settle();
}

TEST_F(TabGroupViewsTest, TheGroupsNameIsAButtonThatFoldsTheGroup) {
    auto red = open("/red");
    const Uuid groupID = state->createGroup(red.get());
    state->renameGroup(groupID, "reading");
    state->tabList.editingGroupID = std::nullopt;
    settle();
    auto* row = groupRow(groupID);
    ASSERT_NE(row, nullptr);
    auto& name = row->nameButton();
    EXPECT_EQ(name.get_accessible_role(), Gtk::Accessible::Role::BUTTON);
    EXPECT_TRUE(name.is_ancestor(row->nameArea()));
    // The name starts right after the 24-point icon and takes the rest of the row.
    double nameX = 0, nameY = 0;
    ASSERT_TRUE(row->nameArea().translate_coordinates(*row, 0, 0, nameX, nameY));
    EXPECT_LE(nameX, 6 + 24 + 4 + 1);
    // The pointer goes to the name's area (clicks and drags), the press to the button.
    EXPECT_FALSE(name.get_can_target());
    EXPECT_TRUE(name.activate());
    ASSERT_TRUE(test::runMainLoopUntil([&] { return state->currentGroups().front().collapsed; }, 10));
    name.activate();
    EXPECT_TRUE(test::runMainLoopUntil([&] { return !state->currentGroups().front().collapsed; }, 10));
    // Renaming shows the field in its place.
    state->beginRenamingGroup(groupID);
    row = groupRow(groupID);
    ASSERT_TRUE(test::runMainLoopUntil([&] { return row->nameField() != nullptr; }, 10));
    EXPECT_FALSE(row->nameButton().get_visible());
}

// The angle in degrees by which `widget` is drawn turned within `parent`.
double turnOf(Gtk::Widget& widget, Gtk::Widget& parent) {
    graphene_point_t origin{0, 0}, unit{1, 0}, a, b;
    if (!gtk_widget_compute_point(widget.gobj(), parent.gobj(), &origin, &a) ||
        !gtk_widget_compute_point(widget.gobj(), parent.gobj(), &unit, &b))
        return std::nan("");
    return std::atan2(b.y - a.y, b.x - a.x) * 180 / std::numbers::pi;
}

TEST_F(TabGroupViewsTest, TheDisclosureTurnsAndTheOpenedGroupsRowsFadeInUnlessMotionIsReduced) {
    Desktop desktop;
    ChromeSettings::Scope motion(nullptr, &desktop);
    auto settings = Gtk::Settings::get_default();
    const bool animations = settings->property_gtk_enable_animations().get_value();
    auto red = open("/red"), green = open("/green"), blue = open("/blue");
    const Uuid groupID = state->createGroup(red.get());
    state->moveTab(*green, groupID);
    state->tabList.editingGroupID = std::nullopt;
    settle();
    auto collapsed = [&] {
        for (const auto& group : state->currentGroups())
            if (group.id == groupID) return group.collapsed;
        return false;
    };
    auto turn = [&] {
        auto& disclosure = groupRow(groupID)->disclosure();
        return turnOf(*disclosure.get_child(), disclosure);
    };
    auto expanded = [&](bool value) {
        auto& name = groupRow(groupID)->nameButton();
        char* stateError = gtk_test_accessible_check_state(GTK_ACCESSIBLE(name.gobj()), GTK_ACCESSIBLE_STATE_EXPANDED,
                                                      value ? TRUE : FALSE);
        char* description = gtk_test_accessible_check_property(
            GTK_ACCESSIBLE(name.gobj()), GTK_ACCESSIBLE_PROPERTY_DESCRIPTION, value ? "expanded" : "collapsed");
        const bool matches = !stateError && !description;
        g_free(stateError);
        g_free(description);
        return matches;
    };
    auto unfolding = [&](const std::shared_ptr<BrowserTab>& tab) {
        return tabRow(tab->id) && tabRow(tab->id)->has_css_class("mirl-row-unfolding");
    };
    ASSERT_NE(groupRow(groupID), nullptr);
    EXPECT_NEAR(turn(), 0, 0.5);
    EXPECT_TRUE(expanded(true));

    struct Case {
        bool reduced;
    };
    for (auto [reduced] : {Case{false}, Case{true}}) {
        SCOPED_TRACE(reduced ? "reduced motion" : "full motion");
        desktop.reduceMotion = reduced;
        desktop.reduceMotionChanged.emit();
        settings->property_gtk_enable_animations() = !reduced;
        EXPECT_EQ(groupRow(groupID)->disclosure().has_css_class("reduce-motion"), reduced);

        groupRow(groupID)->disclosure().activate();
        ASSERT_TRUE(test::runMainLoopUntil(collapsed, 10));
        settle();
        EXPECT_EQ(tabRow(red->id), nullptr);
        EXPECT_TRUE(expanded(false));
        if (reduced) {
            // No turn to watch: the chevron stands at its end at the next frame.
            EXPECT_NEAR(turn(), -90, 0.5);
        } else {
            EXPECT_TRUE(test::runMainLoopUntil([&] { return std::abs(turn() + 90) < 0.5; }, 10)) << turn();
        }

        groupRow(groupID)->disclosure().activate();
        ASSERT_TRUE(test::runMainLoopUntil([&] { return !collapsed(); }, 10));
        settle();
        ASSERT_NE(tabRow(red->id), nullptr);
        ASSERT_NE(tabRow(green->id), nullptr);
        EXPECT_TRUE(expanded(true));
        // The opened group's rows fade in as they come; the others were there already.
        EXPECT_EQ(unfolding(red), !reduced);
        EXPECT_EQ(unfolding(green), !reduced);
        EXPECT_FALSE(unfolding(blue));
        if (reduced) EXPECT_NEAR(turn(), 0, 0.5);
        else EXPECT_TRUE(test::runMainLoopUntil([&] { return std::abs(turn()) < 0.5; }, 10)) << turn();
    }
    settings->property_gtk_enable_animations() = animations;
}

TEST_F(TabGroupViewsTest, HoveringARowShowsItsCardWithThePagesPicture) {
    auto red = open("/red");
    settle();
    ASSERT_TRUE(test::runMainLoopUntil([&] { return red->existingWebView() && red->existingWebView()->isInWindow(); }));
    // Let the page paint before it is left.
    test::waitForFrames(*window, 3);
    auto green = open("/green");
    ASSERT_TRUE(test::runMainLoopUntil([&] { return static_cast<bool>(app.tabPreviews().image(*red)); }, 30));
    settle();

    ASSERT_NE(tabRow(red->id), nullptr);
    tabRow(red->id)->hoverAnchor().pointerEntered();
    ASSERT_TRUE(test::runMainLoopUntil([&] { return root->hoverCards().popover() && root->hoverCards().popover()->get_visible(); }, 10));
    auto* card = root->hoverCards().card();
    ASSERT_NE(card, nullptr);
    std::function<bool(Gtk::Widget&)> hasPicture = [&](Gtk::Widget& widget) {
        if (dynamic_cast<Gtk::Picture*>(&widget)) return true;
        for (auto* child = widget.get_first_child(); child; child = child->get_next_sibling())
            if (hasPicture(*child)) return true;
        return false;
    };
    EXPECT_TRUE(hasPicture(*card));
    settle();
    screenshot("hover-card");
    // Leaving the row takes the card away: it fades, then goes.
    tabRow(red->id)->hoverAnchor().pointerLeft();
    EXPECT_TRUE(test::runMainLoopUntil([&] { return !root->hoverCards().popover(); }, 10));
    auto* fading = root->hoverCards().fadingPopover();
    ASSERT_NE(fading, nullptr);
    EXPECT_TRUE(test::runMainLoopUntil([&] { return !root->hoverCards().fadingPopover() || fading->get_opacity() < 1; }, 10));
    EXPECT_TRUE(test::runMainLoopUntil([&] { return !root->hoverCards().fadingPopover(); }, 10));
}

// A card stays by the row under the pointer: when the list scrolls, the card, any card still
// fading and one about to show go at once (the row may now be out of sight, where no card can
// be placed).
TEST_F(TabGroupViewsTest, ScrollingTheListTakesTheCardsAwayAtOnce) {
    std::vector<std::shared_ptr<BrowserTab>> tabs;
    for (int i = 0; i < 40; ++i) tabs.push_back(state->openTab(std::nullopt, std::nullopt, false));
    state->omnibar.visible = false;
    settle();
    auto adjustment = list().get_vadjustment();
    ASSERT_TRUE(test::runMainLoopUntil([&] {
        return adjustment->get_upper() > adjustment->get_page_size() + 200 && tabRow(tabs[0]->id);
    }, 10));
    adjustment->set_value(0);
    settle();
    // The tabs whose rows stand in sight, as only those can be under the pointer.
    auto inSight = [&] {
        std::vector<Uuid> out;
        for (const auto& tab : tabs) {
            auto* row = tabRow(tab->id);
            double x = 0, y = 0;
            if (row && row->get_height() > 0 && row->translate_coordinates(list(), 0, 0, x, y) && y >= 0 &&
                y + row->get_height() <= list().get_height())
                out.push_back(tab->id);
        }
        return out;
    };
    ASSERT_GE(inSight().size(), 2u);
    auto showCard = [&](const Uuid& id) {
        tabRow(id)->hoverAnchor().pointerEntered();
        return test::runMainLoopUntil([&] { return root->hoverCards().popover() && root->hoverCards().popover()->get_visible(); }, 10);
    };
    auto scrollBy = [&](double distance) {
        adjustment->set_value(adjustment->get_value() + distance);
        EXPECT_EQ(root->hoverCards().popover(), nullptr);
        EXPECT_EQ(root->hoverCards().fadingPopover(), nullptr);
        EXPECT_FALSE(state->tabHover.shown.get());
    };

    // A card that shows.
    const auto first = inSight()[0], second = inSight()[1];
    ASSERT_TRUE(showCard(first));
    scrollBy(adjustment->get_page_size());
    settle();
    // A card that fades.
    adjustment->set_value(0);
    settle();
    ASSERT_TRUE(showCard(second));
    tabRow(second)->hoverAnchor().pointerLeft();
    ASSERT_TRUE(test::runMainLoopUntil([&] { return root->hoverCards().fadingPopover() != nullptr; }, 10));
    scrollBy(adjustment->get_page_size());
    settle();
    // A card about to show: its delay ends after the list moved, and nothing shows.
    adjustment->set_value(0);
    settle();
    tabRow(first)->hoverAnchor().pointerEntered();
    scrollBy(adjustment->get_page_size());
    state->tabHover.show();
    EXPECT_FALSE(state->tabHover.shown.get());
    settle();
    EXPECT_EQ(root->hoverCards().popover(), nullptr);
}

// The icon button under `widget` whose label is `label`.
IconButton* iconButtonLabelled(Gtk::Widget& widget, const std::string& label) {
    if (auto* button = dynamic_cast<IconButton*>(&widget); button && button->get_tooltip_text().raw() == label)
        return button;
    for (auto* child = widget.get_first_child(); child; child = child->get_next_sibling())
        if (auto* found = iconButtonLabelled(*child, label)) return found;
    return nullptr;
}

TEST_F(TabGroupViewsTest, APrivateWindowsCardAndGroupPickerTakeItsTintAndAreDark) {
    Profile secret;
    secret.name = "secret";
    secret.privateMode = true;
    secret.tint = 3;
    app.profiles.modify([&](auto& all) { all.push_back(secret); });
    const RgbaColor tint = tintColor(secret);

    // The card and the picker of a window's group, in that window, which has the keyboard (cards
    // show only there): dark and in the tint when private, the desktop's own look elsewhere.
    auto check = [&](BrowserWindowState& window, Gtk::Window& gtkWindow, bool isPrivate) {
        SCOPED_TRACE(isPrivate ? "private" : "regular");
        auto& windowList = groupViewsDock(gtkWindow)->sidebar().tabList();
        auto& windowRoot = static_cast<MirlBrowserWindow&>(gtkWindow).rootView();
        auto tab = window.openTab(std::nullopt, std::nullopt, true);
        ASSERT_TRUE(tab);
        const Uuid groupID = window.createGroup(tab.get());
        // A new tab opens the address bar, which keeps cards away.
        window.tabList.editingGroupID = std::nullopt;
        window.omnibar.visible = false;
        windowList.refresh();
        windowRoot.update();
        test::waitForFrames(gtkWindow, 2, 5);
        ASSERT_TRUE(test::runMainLoopUntil([&] { return gtkWindow.is_active(); }, 10));

        ASSERT_TRUE(test::runMainLoopUntil([&] { return windowList.rowOf(tab->id) != nullptr; }, 10));
        windowList.rowOf(tab->id)->hoverAnchor().pointerEntered();
        ASSERT_TRUE(test::runMainLoopUntil(
            [&] { return windowRoot.hoverCards().popover() && windowRoot.hoverCards().popover()->get_visible(); }, 10));
        auto* card = windowRoot.hoverCards().card();
        ASSERT_NE(card, nullptr);
        EXPECT_EQ(windowRoot.hoverCards().popover()->has_css_class("dark"), isPrivate);
        ASSERT_EQ(card->accent().has_value(), isPrivate);
        if (isPrivate) {
            EXPECT_DOUBLE_EQ(card->accent()->red, tint.red);
            EXPECT_DOUBLE_EQ(card->accent()->green, tint.green);
            EXPECT_DOUBLE_EQ(card->accent()->blue, tint.blue);
        }
        windowList.rowOf(tab->id)->hoverAnchor().pointerLeft();
        window.tabHover.dismiss();

        // Six swatches: all in the tint, on a dark popover, when private.
        ASSERT_TRUE(test::runMainLoopUntil([&] { return windowList.mountedRows().contains(groupID); }, 10));
        auto* row = dynamic_cast<TabGroupRow*>(windowList.mountedRows().at(groupID));
        ASSERT_NE(row, nullptr);
        row->openStylePicker();
        ASSERT_NE(row->stylePicker(), nullptr);
        EXPECT_EQ(row->stylePicker()->has_css_class("dark"), isPrivate);
        ASSERT_EQ(row->swatches().size(), 6u);
        test::waitForFrames(GTK_WIDGET(row->stylePicker()->gobj()), 2, 5);
        std::set<std::array<int, 3>> colours;
        for (auto* swatch : row->swatches()) {
            auto pixels = test::widgetPixels(GTK_WIDGET(swatch->gobj()));
            ASSERT_GT(pixels.width, 0);
            auto [r, g, b, a] = pixels.at(pixels.width / 2, pixels.height / 2);
            colours.insert({r, g, b});
            if (isPrivate) {
                EXPECT_NEAR(r, tint.red * 255, 2);
                EXPECT_NEAR(g, tint.green * 255, 2);
                EXPECT_NEAR(b, tint.blue * 255, 2);
            }
        }
        EXPECT_EQ(colours.size(), isPrivate ? 1u : 6u);
        if (isPrivate) test::saveWidgetPicture(GTK_WIDGET(row->stylePicker()->gobj()), "private-group-picker");
        row->stylePicker()->popdown();
    };
    check(*state, *window, false);

    // A new window takes the keyboard as it comes up.
    auto privateState = app.openWindow(secret.id, std::nullopt, false);
    privateState->restoreProfileTabs(secret.id);
    auto privateWindow = std::make_unique<MirlBrowserWindow>(*privateState);
    privateWindow->set_default_size(900, 600);
    privateWindow->present();
    check(*privateState, *privateWindow, true);
    privateWindow->destroy();
    privateWindow.reset();
    privateState->windowWillClose();
}

TEST_F(TabGroupViewsTest, AHoverCardsActionsWorkOnItsOwnTabAndFollowItWhileUp) {
    auto red = open("/red"), green = open("/green");
    ASSERT_EQ(state->selectedTab(), green);
    settle();
    ASSERT_NE(tabRow(red->id), nullptr);
    tabRow(red->id)->hoverAnchor().pointerEntered();
    ASSERT_TRUE(test::runMainLoopUntil([&] { return root->hoverCards().popover() && root->hoverCards().card(); }, 10));
    auto* card = root->hoverCards().card();
    auto button = [&](const std::string& label) { return iconButtonLabelled(*card, label); };

    // The favourite button works on the card's tab, also when another tab is selected, and the
    // card shows the new state while it is up.
    ASSERT_NE(button("bookmark this page"), nullptr);
    EXPECT_TRUE(button("bookmark this page")->get_sensitive());
    auto* favourite = button("bookmark this page");
    g_signal_emit_by_name(favourite->gobj(), "clicked");
    EXPECT_TRUE(state->library.isFavorite(*red));
    EXPECT_FALSE(state->library.isFavorite(*green));
    EXPECT_TRUE(test::runMainLoopUntil([&] { return button("remove favorite") != nullptr; }, 10));
    EXPECT_EQ(root->hoverCards().card(), card);
    // The card changes its widgets in place: the same button, now with the other icon and label.
    EXPECT_EQ(button("remove favorite"), favourite);
    EXPECT_EQ(favourite->iconView().icon(), MirlIcon::favoriteFilled);
    auto* title = [&]() -> Gtk::Label* {
        std::function<Gtk::Label*(Gtk::Widget&)> find = [&](Gtk::Widget& widget) -> Gtk::Label* {
            if (auto* label = dynamic_cast<Gtk::Label*>(&widget);
                label && label->has_css_class("mirl-card-title"))
                return label;
            for (auto* child = widget.get_first_child(); child; child = child->get_next_sibling())
                if (auto* found = find(*child)) return found;
            return nullptr;
        };
        return find(*card);
    }();
    ASSERT_NE(title, nullptr);
    red->title = "renamed page";
    EXPECT_TRUE(test::runMainLoopUntil([&] { return title->get_text() == "renamed page"; }, 10));

    // The sound button follows the tab's media: disabled without any, the volume icon while one
    // plays unmuted, the muted icon when all are muted.
    ASSERT_NE(button("toggle tab sound"), nullptr);
    EXPECT_FALSE(button("toggle tab sound")->get_sensitive());
    MediaSource playing, quiet;
    playing.id = "main:a";
    quiet.id = "main:b";
    quiet.muted = true;
    red->mediaSources.media = std::vector<MediaSource>{playing, quiet};
    auto sound = [&] { return button("toggle tab sound"); };
    EXPECT_TRUE(test::runMainLoopUntil([&] { return sound()->get_sensitive(); }, 10));
    EXPECT_EQ(sound()->iconView().icon(), MirlIcon::volume);
    playing.muted = true;
    red->mediaSources.media = std::vector<MediaSource>{playing, quiet};
    EXPECT_TRUE(test::runMainLoopUntil([&] { return sound()->iconView().icon() == MirlIcon::muted; }, 10));
    EXPECT_TRUE(sound()->get_sensitive());

    // "tab actions" opens the tab's menu at the card; the card stays up for it and goes once the
    // menu closes with the pointer away.
    state->tabHover.cardHovered(true);
    ASSERT_NE(card->menuButton(), nullptr);
    EXPECT_TRUE(card->menuButton()->get_sensitive());
    g_signal_emit_by_name(card->menuButton()->gobj(), "clicked");
    ASSERT_NE(card->tabMenu(), nullptr);
    EXPECT_TRUE(test::runMainLoopUntil([&] { return card->tabMenu()->get_visible(); }, 10));
    auto labels = test::menuModelLabels(card->tabMenu()->get_menu_model()->gobj());
    EXPECT_NE(std::find(labels.begin(), labels.end(), "close tab"), labels.end()) << "not the tab's menu";
    state->tabHover.cardHovered(false);
    tabRow(red->id)->hoverAnchor().pointerLeft();
    EXPECT_TRUE(root->hoverCards().popover());
    card->tabMenu()->popdown();
    EXPECT_TRUE(test::runMainLoopUntil([&] { return !root->hoverCards().popover(); }, 10));
}

TEST_F(TabGroupViewsTest, ATabsCardRefreshesForWhatItShowsOfTheTabAndTheWindowAndForNothingElse) {
    auto red = open("/red"), green = open("/green");
    settle();
    HoverCard card(*state, TabHoverController::Target{red->id, std::nullopt});
    ASSERT_FALSE(card.refreshPending());
    MediaSource playing;
    playing.id = "main:a";

    const std::vector<test::ViewChange> changes = {
        {"its title", [&] { red->title = "renamed page"; }, true},
        {"the name the user gave it", [&] { red->customTitle = std::string("mine"); }, true},
        {"its address", [&] { red->url = Url::parse(server.url("/gold")); }, true},
        {"its history", [&] { red->canGoBack = !red->canGoBack.get(); }, true},
        {"its media", [&] { red->mediaSources.media = std::vector<MediaSource>{playing}; }, true},
        {"a favourite of it", [&] { state->library.toggleFavorite(*red); }, true},
        {"the tabs' order", [&] { state->moveTab(green->id, red->id, false); }, true},
        {"a pin of it", [&] { state->pinTab(*red, false); }, true},
        {"its load's progress", [&] { red->progress = 0.5; }, false},
        {"a hovered link", [&] { red->hoveredLink = std::string("http://127.0.0.1/x"); }, false},
        {"its security", [&] { red->secure = !red->secure.get(); }, false},
        {"another tab's title", [&] { green->title = "another title"; }, false},
        {"another tab's load", [&] { green->loading = !green->loading.get(); }, false},
        {"a multi-selection", [&] { state->tabList.selectedTabIDs = std::set<Uuid>{red->id, green->id}; }, false},
        {"the tray's swipe", [&] { state->traySwipeDistance = 12; }, false},
        {"the window buttons' height", [&] { state->chrome.controlsCenterY = 20; }, false},
        {"the find bar", [&] { state->find.visible = true; }, false},
    };
    test::expectUpdatesFor(changes, [&] { return card.refreshPending(); });
    // What it heard shows: the name the user gave, the filled favourite, the pin.
    EXPECT_TRUE(shows(card, "mine"));
    EXPECT_NE(iconButtonLabelled(card, "remove favorite"), nullptr);
    EXPECT_NE(iconButtonLabelled(card, "unpin tab"), nullptr);
}

TEST_F(TabGroupViewsTest, AGroupsCardRefreshesForTheGroupAndItsPagesAndForNothingElseOfTheWindow) {
    auto red = open("/red"), green = open("/green");
    const Uuid groupID = state->createGroup(red.get());
    settle();
    HoverCard card(*state, TabHoverController::Target{std::nullopt, groupID});
    ASSERT_FALSE(card.refreshPending());

    const std::vector<test::ViewChange> changes = {
        {"its name", [&] { state->renameGroup(groupID, "reading"); }, true},
        {"a page moved into it", [&] { state->moveTab(*green, groupID); }, true},
        {"its folding", [&] { state->toggleGroupCollapsed(groupID); }, true},
        {"a page's load", [&] { red->loading = !red->loading.get(); }, false},
        {"a page's progress", [&] { red->progress = 0.5; }, false},
        {"a hovered link", [&] { red->hoveredLink = std::string("http://127.0.0.1/x"); }, false},
        {"a multi-selection", [&] { state->tabList.selectedTabIDs = std::set<Uuid>{red->id, green->id}; }, false},
        {"the tray's swipe", [&] { state->traySwipeDistance = 12; }, false},
        {"the window buttons' height", [&] { state->chrome.controlsCenterY = 20; }, false},
    };
    test::expectUpdatesFor(changes, [&] { return card.refreshPending(); });
    // What it heard shows: the new name, both pages, the folded group's action.
    EXPECT_TRUE(shows(card, "reading"));
    EXPECT_TRUE(shows(card, groupCountLine(2, false)));
    EXPECT_NE(iconButtonLabelled(card, "expand group"), nullptr);
}

// The card's "tab actions" clicked with the real pointer open the tab's menu, and once it closes
// the window answers clicks as before.
TEST_F(TabGroupViewsTest, TheCardsTabActionsOpenTheMenuUnderTheRealPointerAndTheWindowAnswersAfter) {
    using Pointer = test::XPointer;
    auto red = open("/red"), green = open("/green");
    settle();
    ASSERT_TRUE(test::runMainLoopUntil([&] { return window->is_active() && tabRow(red->id); }, 10));
    Pointer::move(Pointer::centreOf(*tabRow(red->id)));
    Pointer::settle();
    // Red's own card: the pointer may have rested on another row before the window came, and
    // that row's card goes once the pointer is on red.
    const TabHoverController::Target redCard{red->id, std::nullopt};
    ASSERT_TRUE(test::runMainLoopUntil(
        [&] {
            return state->tabHover.shown.get() == redCard && root->hoverCards().card() &&
                   root->hoverCards().popover()->get_mapped();
        },
        10));
    auto* card = root->hoverCards().card();
    auto* more = card->menuButton();
    ASSERT_TRUE(more);
    ASSERT_TRUE(test::runMainLoopUntil([&] { return more->get_mapped() && more->get_width() > 0; }, 10));
    Pointer::glide(Pointer::centreOf(*tabRow(red->id)), Pointer::centreOf(*more));
    Pointer::click();
    Pointer::settle();
    ASSERT_TRUE(test::runMainLoopUntil([&] { return root->hoverCards().card() == card && card->tabMenu() && card->tabMenu()->get_mapped(); }, 10));
    // The card stays under its menu, though the menu's grab told the card the pointer left and
    // took the keyboard from the window: it is the card's own menu.
    Pointer::settle();
    EXPECT_TRUE(state->tabHover.tracksMenu());
    EXPECT_TRUE(state->tabHover.canShow());
    ASSERT_EQ(root->hoverCards().card(), card);
    ASSERT_TRUE(card->tabMenu() && card->tabMenu()->get_mapped());

    // Escape closes it; the card goes once the pointer is elsewhere, and a click on the other
    // row selects it.
    Pointer::typeKey(GDK_KEY_Escape);
    ASSERT_TRUE(test::runMainLoopUntil([&] { return !root->hoverCards().card() || !card->tabMenu(); }, 10));
    Pointer::glide(Pointer::centreOf(*more), Pointer::centreOf(*tabRow(green->id)));
    Pointer::settle();
    state->selectTab(*red);
    ASSERT_NE(state->selectedTab(), green);
    Pointer::click();
    EXPECT_TRUE(test::runMainLoopUntil([&] { return state->selectedTab() == green; }, 10));
}

namespace {

// A menu attached under `widget`, shown or (with `mapped` false) still attached though hidden.
Gtk::PopoverMenu* menuUnder(Gtk::Widget& widget, bool mapped = true) {
    if (auto* menu = dynamic_cast<Gtk::PopoverMenu*>(&widget); menu && (menu->get_mapped() || !mapped)) return menu;
    for (auto* child = widget.get_first_child(); child; child = child->get_next_sibling())
        if (auto* found = menuUnder(*child, mapped)) return found;
    return nullptr;
}

}  // namespace

// A right click with the real pointer on a tab row or a pinned tile opens the tab's own menu
// there, with no hover card over it; a middle click on a row closes its tab.
TEST_F(TabGroupViewsTest, ARightClickOpensTheTabsMenuOnRowsAndTilesAndAMiddleClickClosesARow) {
    using Pointer = test::XPointer;
    auto red = open("/red"), green = open("/green"), gold = open("/gold");
    ASSERT_TRUE(state->pinTab(*gold, false));
    settle();
    ASSERT_TRUE(test::runMainLoopUntil(
        [&] {
            auto* tile = sidebar().pinGrid().tileOf(gold->id);
            return tile && tile->get_width() > 0 && tabRow(red->id) && tabRow(green->id) && window->is_active();
        },
        30));
    struct Case {
        const char* name;
        Gtk::Widget* target;
        const char* item;
    };
    const Case cases[] = {
        {"tab row", tabRow(red->id), "close tab"},
        {"pinned tile", sidebar().pinGrid().tileOf(gold->id), "unpin tab"},
    };
    for (const auto& c : cases) {
        Pointer::move(Pointer::centreOf(*c.target));
        Pointer::settle();
        Pointer::click(3);
        Gtk::PopoverMenu* menu = nullptr;
        ASSERT_TRUE(test::runMainLoopUntil([&] { return (menu = menuUnder(*c.target)) != nullptr; }, 10))
            << c.name;
        auto labels = test::menuModelLabels(menu->get_menu_model()->gobj());
        EXPECT_NE(std::find(labels.begin(), labels.end(), c.item), labels.end()) << c.name;
        // The card that would have come for the row under the pointer does not come over it.
        Pointer::settle();
        EXPECT_FALSE(state->tabHover.showScheduled()) << c.name;
        EXPECT_FALSE(root->hoverCards().popover()) << c.name;
        menu->popdown();
        // The closed menu leaves the widget tree in a later turn, and until then the toolkit may
        // aim the next press by what the menu left behind rather than where the pointer moved:
        // the next step starts once it is gone.
        ASSERT_TRUE(test::runMainLoopUntil([&] { return !menuUnder(*c.target, false); }, 10)) << c.name;
    }

    // A middle click closes the row's tab, given once the row knows the pointer is on it (no
    // menu left holding the pointer).
    Pointer::move(Pointer::centreOf(*tabRow(green->id)));
    Pointer::settle();
    ASSERT_TRUE(test::runMainLoopUntil([&] { return tabRow(green->id) && tabRow(green->id)->hovered(); }, 10));
    Pointer::click(2);
    EXPECT_TRUE(test::runMainLoopUntil([&] { return green->isDisposed.get(); }, 10));
    EXPECT_FALSE(red->isDisposed.get());
}

TEST_F(TabGroupViewsTest, AClickOnTheListsEmptyBackgroundEndsTheMultiSelection) {
    using Pointer = test::XPointer;
    auto red = open("/red"), green = open("/green");
    settle();
    auto selectBoth = [&] {
        state->selectSidebarTab(*red, false, false);
        state->selectSidebarTab(*green, false, true);
        return state->tabList.selectedTabIDs.get().size() == 2;
    };
    ASSERT_TRUE(selectBoth());
    // Below the last row the list is empty.
    const double below = list().layout().layout.totalHeight() + 12 - list().get_vadjustment()->get_value();
    ASSERT_LT(below + 20, list().get_height());
    // The press goes only once the list itself saw the pointer there: on a busy machine the
    // window manager may still be framing or moving the window when its place on the screen is
    // read, and a press aimed by that lands on the last row instead.
    std::optional<std::pair<double, double>> seen;
    auto motion = Gtk::EventControllerMotion::create();
    motion->signal_motion().connect([&](double x, double y) { seen = {x, y}; });
    list().add_controller(motion);
    auto there = [&] {
        return seen && std::abs(seen->first - list().get_width() / 2.0) < 2 &&
               std::abs(seen->second - below) < 2;
    };
    for (int step = 0; step < 20 && !there(); ++step) {
        seen.reset();
        Pointer::move(Pointer::at(list(), list().get_width() / 2.0, below + (step % 2)));
        Pointer::settle();
        test::runMainLoopUntil([&] { return seen.has_value(); }, 2);
    }
    list().remove_controller(motion);
    ASSERT_TRUE(there()) << "the list saw the pointer at " << (seen ? seen->second : -1) << ", not " << below;
    Pointer::click();
    EXPECT_TRUE(test::runMainLoopUntil([&] { return state->tabList.selectedTabIDs.get().empty(); }, 10));
}

TEST_F(TabGroupViewsTest, APressOnBareSidebarEndsTheMultiSelectionWhileRowsAndControlsKeepIt) {
    using Pointer = test::XPointer;
    auto red = open("/red"), green = open("/green"), blue = open("/blue");
    settle();
    state->selectSidebarTab(*red, false, false);
    state->selectSidebarTab(*green, false, true);
    ASSERT_EQ(state->tabList.selectedTabIDs.get().size(), 2u);
    auto selected = [&] { return state->tabList.selectedTabIDs.get().size(); };

    // A Control-click on a row is the row's: it joins the selection.
    Pointer::move(Pointer::centreOf(*tabRow(blue->id)));
    Pointer::settle();
    Pointer::control(true);
    Pointer::click();
    Pointer::control(false);
    Pointer::settle();
    ASSERT_TRUE(test::runMainLoopUntil([&] { return selected() == 3; }, 10));

    // A press on a control of the sidebar is the control's.
    auto& controls = sidebar().controls();
    auto& trayButton = controls.trayButton();
    Pointer::move(Pointer::centreOf(trayButton));
    Pointer::settle();
    Pointer::click();
    Pointer::settle();
    EXPECT_EQ(selected(), 3u);

    // The margin beside the controls row is bare sidebar.
    double x = 0, y = 0;
    ASSERT_TRUE(controls.translate_coordinates(sidebar(), -2.0, controls.get_height() / 2.0, x, y));
    auto* picked = sidebar().pick(x, y);
    ASSERT_NE(picked, nullptr);
    EXPECT_FALSE(picked == &controls || picked->is_ancestor(controls));
    Pointer::move(Pointer::at(sidebar(), x, y));
    Pointer::settle();
    Pointer::click();
    EXPECT_TRUE(test::runMainLoopUntil([&] { return selected() == 0; }, 10));
    EXPECT_FALSE(state->tabList.selectionAnchor);
}

TEST_F(TabGroupViewsTest, ControlTabCyclesThroughTheTabsWithTheOverlay) {
    auto red = open("/red"), green = open("/green"), blue = open("/blue"), gold = open("/gold");
    state->selectTab(*green);
    settle();
    auto& switcher = state->tabSwitcher();
    SwitcherKey tab;
    tab.key = TabSwitcher::tabKey;
    tab.control = true;
    EXPECT_TRUE(switcher.handle(tab));
    EXPECT_TRUE(switcher.handle(tab));
    // Two steps on from the shown tab, in the window's order.
    auto order = state->tabs();
    const auto at = std::find(order.begin(), order.end(), green) - order.begin();
    const auto expected = order[static_cast<std::size_t>(at + 2) % order.size()];
    EXPECT_EQ(switcher.selectedID.get(), expected->id);
    ASSERT_TRUE(test::runMainLoopUntil([&] { return switcher.visible.get(); }, 10));
    root->switcherOverlay().update();
    settle();
    EXPECT_EQ(root->switcherOverlay().cards().size(), order.size());
    screenshot("tab-switcher");
    SwitcherKey release;
    release.type = SwitcherKey::Type::modifiers;
    switcher.handle(release);
    EXPECT_EQ(state->selectedTab().get(), expected.get());
    root->switcherOverlay().update();
    // The panel fades away, then goes.
    EXPECT_TRUE(test::runMainLoopUntil([&] { return !root->switcherOverlay().get_visible(); }, 10));
}

TEST_F(TabGroupViewsTest, TheSwitcherPanelFollowsTheSwitchAndWhileUpThePicturesAndNothingElseOfTheWindow) {
    auto red = open("/red"), green = open("/green"), blue = open("/blue");
    settle();
    auto& switcher = state->tabSwitcher();
    auto& overlay = root->switcherOverlay();
    ASSERT_FALSE(overlay.updatePending());
    auto* previews = state->application.previewCache();
    ASSERT_NE(previews, nullptr);
    auto storePicture = [&](const BrowserTab& tab) {
        auto entries = previews->entries.get();
        entries[tab.id] = TabPreviewCache::Entry{nullptr, profileID, Uuid::make()};
        previews->entries = entries;
    };
    // A switch through the window's tabs, as Control-Tab begins one.
    switcher.profileID = profileID;
    switcher.ids = {red->id, green->id, blue->id};
    switcher.active = true;

    const std::vector<test::ViewChange> changes = {
        {"a picture stored while the panel is away", [&] { storePicture(*red); }, false},
        {"the highlight", [&] { switcher.selectedID = green->id; }, true},
        {"the panel up", [&] { switcher.visible = true; }, true},
        {"the highlight moved", [&] { switcher.selectedID = blue->id; }, true},
        {"a picture stored while up", [&] { storePicture(*green); }, true},
        {"a page's progress", [&] { red->progress = 0.5; }, false},
        {"a hovered link", [&] { red->hoveredLink = std::string("http://127.0.0.1/x"); }, false},
        {"a multi-selection", [&] { state->tabList.selectedTabIDs = std::set<Uuid>{red->id, green->id}; }, false},
        {"the tray's swipe", [&] { state->traySwipeDistance = 12; }, false},
        {"the window buttons' height", [&] { state->chrome.controlsCenterY = 20; }, false},
        {"the panel away", [&] { switcher.finish(false); }, true},
    };
    test::expectUpdatesFor(changes, [&] { return overlay.updatePending(); });
    // What it heard shows: the panel goes.
    EXPECT_TRUE(test::runMainLoopUntil([&] { return !overlay.get_visible(); }, 10));
}

TEST_F(TabGroupViewsTest, ControlTabFromTheKeyboardCyclesInWindowOrderUnlessAFieldIsComposing) {
    using Pointer = test::XPointer;
    ApplicationKeyMonitor::attach(*window);
    auto red = open("/red"), green = open("/green"), blue = open("/blue");
    state->selectTab(*red);
    settle();
    window->present();
    ASSERT_TRUE(test::runMainLoopUntil([&] { return window->is_active(); }, 10));
    // Without a window manager the keys go to the window under the pointer: here over the page.
    Pointer::move(Pointer::at(*root, root->get_width() - 60.0, root->get_height() / 2.0));
    Pointer::settle();
    auto& switcher = state->tabSwitcher();
    const auto order = state->tabs();
    const auto at = std::find(order.begin(), order.end(), red) - order.begin();
    const auto expected = order[static_cast<std::size_t>(at + 2) % order.size()];

    // Control held over two Tabs, then let go, in one burst: a Control held longer repeats on the
    // test server as a press without Control, which reads as letting go.
    Pointer::control(true);
    Pointer::typeKey(XK_Tab);
    Pointer::typeKey(XK_Tab);
    Pointer::control(false);
    // Two steps on from the shown tab in the window's order, and there on letting go.
    EXPECT_TRUE(test::runMainLoopUntil([&] { return state->selectedTab() == expected; }, 10));
    EXPECT_FALSE(switcher.active);
    EXPECT_FALSE(switcher.selectedID.get());

    // A field whose input method is composing keeps Control+Tab.
    const Uuid groupID = state->createGroup(red.get());
    // The group's name field, focused and followed by the key monitor from the first key it sees.
    auto followedField = [&]() -> GtkWidget* {
        state->beginRenamingGroup(groupID);
        if (!test::runMainLoopUntil([&] { return groupRow(groupID) && groupRow(groupID)->nameField(); }, 10))
            return nullptr;
        groupRow(groupID)->nameField()->grab_focus();
        auto* gtkWindow = GTK_WINDOW(window->gobj());
        if (!test::runMainLoopUntil([&] { return GTK_IS_TEXT(gtk_window_get_focus(gtkWindow)); }, 10)) return nullptr;
        Pointer::typeKey(XK_a);
        Pointer::settle();
        return gtk_window_get_focus(gtkWindow);
    };
    GtkWidget* text = followedField();
    ASSERT_NE(text, nullptr);
    const auto shown = state->selectedTab();
    g_signal_emit_by_name(text, "preedit-changed", "ka");
    Pointer::typeKey(XK_Tab, true);
    // The keys have been handled once the server's events are in.
    Pointer::settle();
    EXPECT_FALSE(switcher.selectedID.get());
    EXPECT_FALSE(switcher.visible.get());
    EXPECT_EQ(state->selectedTab(), shown);

    // Once the composition ends, the switcher takes the keys again.
    text = followedField();
    ASSERT_NE(text, nullptr);
    g_signal_emit_by_name(text, "preedit-changed", "ka");
    g_signal_emit_by_name(text, "preedit-changed", "");
    Pointer::typeKey(XK_Tab, true);
    EXPECT_TRUE(test::runMainLoopUntil([&] { return state->selectedTab() != shown; }, 10));
}

TEST_F(TabGroupViewsTest, SwitcherCardsShowTheirGroupSiteAndPagesGroundAndThePanelComesUpAndGoes) {
    auto red = open("/red"), green = open("/green"), blue = open("/blue");
    state->selectSidebarTab(*red, false, false);
    state->selectSidebarTab(*green, false, true);
    state->groupSelectedTabs(green.get());
    state->tabList.editingGroupID = std::nullopt;
    ASSERT_EQ(state->currentGroups().size(), 1u);
    const auto group = state->currentGroups().front();
    state->updateGroup(group.id, std::nullopt, [](TabGroup& g) {
        g.name = "colours";
        g.color = 3;
    });
    // A tab without a page keeps only the window's ground behind its card.
    blue->releaseWebView();
    state->selectTab(*red);
    settle();

    auto& switcher = state->tabSwitcher();
    auto& overlay = root->switcherOverlay();
    SwitcherKey step;
    step.key = TabSwitcher::tabKey;
    step.control = true;
    ASSERT_TRUE(switcher.handle(step));
    {
        // The panel's motion reads a clock of the test's, so a slow machine can't carry it on.
        test::ManualClock motionClock;
        MotionClockScope motion(motionClock);
        // Shown at once rather than after the switcher's delay, so the panel is read as it starts up.
        switcher.visible = true;
        overlay.update();
        EXPECT_TRUE(overlay.get_visible());
        // It comes up from nothing, partway after a tenth of a second, and stands fully there once its
        // spring settles.
        EXPECT_EQ(overlay.presence(), 0);
        motionClock.advance(std::chrono::milliseconds(100));
        EXPECT_GT(overlay.presence(), 0);
        EXPECT_LT(overlay.presence(), 1);
        motionClock.advance(std::chrono::seconds(2));
        ASSERT_TRUE(test::runMainLoopUntil([&] { return overlay.presence() == 1; }, 10));
        settle();
    }

    const auto order = switcher.tabOrder();
    const auto& cards = overlay.shownCards();
    ASSERT_EQ(cards.size(), order.size());
    Gdk::RGBA windowGround;
    ASSERT_TRUE(overlay.get_style_context()->lookup_color("theme_bg_color", windowGround));
    for (std::size_t i = 0; i < cards.size(); ++i) {
        const auto& card = cards[i];
        const auto& tab = order[i];
        SCOPED_TRACE(tab->title.get());
        EXPECT_EQ(card.box->get_name().raw(), tab->id.toString());
        EXPECT_EQ(card.box->has_css_class("highlighted"), tab->id == switcher.selectedID.get());
        // The group's badge on its members' cards only, with the group's name and icon.
        const bool member = tab == red || tab == green;
        EXPECT_EQ(card.badge->get_visible(), member);
        if (member) {
            EXPECT_EQ(card.badgeName->get_text(), "colours");
            EXPECT_NE(card.badgeIcon, nullptr);
            EXPECT_NE(card.badgeCss.find("linear-gradient"), std::string::npos);
        }
        // A small site icon before the title.
        ASSERT_NE(card.siteIcon->get_first_child(), nullptr);
        EXPECT_EQ(card.siteIcon->get_next_sibling(), card.title);
        // The page's own ground, or the window's for a tab without a page.
        RgbaColor expected{windowGround.get_red(), windowGround.get_green(), windowGround.get_blue(),
                           windowGround.get_alpha()};
        if (tab->existingWebView()) expected = *tab->existingWebView()->underPageBackgroundColor();
        EXPECT_EQ(card.ground->color(), expected);
    }
    // The badge's tint follows the group's colour.
    std::size_t redAt = 0;
    while (order[redAt] != red) ++redAt;
    const auto before = cards[redAt].badgeCss;
    state->updateGroup(group.id, std::nullopt, [](TabGroup& g) { g.color = 0; });
    overlay.update();
    EXPECT_NE(cards[redAt].badgeCss, before);
    settle();
    screenshot("tab-switcher-cards");

    // Escape: the panel fades and goes.
    SwitcherKey escape;
    escape.key = TabSwitcher::escapeKey;
    EXPECT_TRUE(switcher.handle(escape));
    overlay.update();
    EXPECT_TRUE(overlay.get_visible());
    EXPECT_TRUE(test::runMainLoopUntil([&] { return !overlay.get_visible(); }, 10));
    EXPECT_EQ(overlay.presence(), 0);
}

TEST_F(TabGroupViewsTest, AnUnloadedTabComesBackWithItsPageAndHistory) {
    auto red = open("/red");
    red->load(*Url::parse(server.url("/green")));
    ASSERT_TRUE(test::runMainLoopUntil([&] { return red->title.get() == "green page" && !red->loading.get(); }));
    open("/blue");
    ASSERT_TRUE(test::runMainLoopUntil([&] { return red->canGoBack.get(); }, 10));
    red->lastActivated = clock.now().addingSeconds(-3600);
    std::optional<bool> slept;
    red->unloadIfEligible(std::chrono::seconds(60), true, [&](bool result) { slept = result; });
    ASSERT_TRUE(test::runMainLoopUntil([&] { return slept.has_value(); }, 30));
    ASSERT_TRUE(*slept);
    EXPECT_TRUE(red->sleeping.get());
    EXPECT_FALSE(red->existingWebView());

    state->selectTab(*red);
    ASSERT_TRUE(test::runMainLoopUntil(
        [&] { return red->existingWebView() && red->title.get() == "green page" && !red->loading.get(); }, 60));
    EXPECT_FALSE(red->sleeping.get());
    EXPECT_TRUE(test::runMainLoopUntil([&] { return red->canGoBack.get(); }, 10));
    EXPECT_EQ(red->url.get()->path(), "/green");
}

TEST_F(TabGroupViewsTest, TheTrayShowsEachSectionOfTheWindowsProfile) {
    auto red = open("/red");
    auto* tray = &openTray(TraySection::downloads);
    settle();
    EXPECT_TRUE(shows(*tray, "no recent downloads"));
    EXPECT_TRUE(shows(*tray, "all downloads"));

    ASSERT_TRUE(test::runMainLoopUntil([&] { return !state->profileRecord(profileID).history.empty(); }, 10));
    openTray(TraySection::history);
    settle();
    // The indicator slides under the history segment and the page fades in.
    ASSERT_TRUE(test::runMainLoopUntil(
        [&] { return tray->pageOpacity() == 1 && std::abs(tray->indicatorX() - trayIndicatorX(tray->get_width(), 1, 0)) < 0.01; },
        10));
    // Each row shows its site's icon, the globe while none is known.
    ASSERT_FALSE(tray->linkIcons().empty());
    for (auto* icon : tray->linkIcons()) EXPECT_NE(icon, nullptr);
    settle();
    screenshot("tray-history");
    const auto links = trayBody(TraySection::history, state->profileRecord(profileID), {}).links;
    ASSERT_FALSE(links.empty());
    EXPECT_TRUE(shows(*tray, links.front().title));
    EXPECT_TRUE(shows(*tray, "all history"));
    const auto before = state->tabs().size();
    // The first row of the body opens its page in a new tab and keeps the tray.
    Gtk::Button* row = nullptr;
    std::function<void(Gtk::Widget&)> find = [&](Gtk::Widget& w) {
        if (auto* b = dynamic_cast<Gtk::Button*>(&w); b && !row && b->has_css_class("mirl-tray-row") &&
                                                      shows(*b, links.front().title))
            row = b;
        for (auto* c = w.get_first_child(); c; c = c->get_next_sibling()) find(*c);
    };
    find(*tray);
    ASSERT_NE(row, nullptr);
    // A button's activation plays its press before it clicks.
    row->activate();
    EXPECT_TRUE(test::runMainLoopUntil([&] { return state->tabs().size() == before + 1; }, 10));
    // The tray stays open.
    EXPECT_EQ(sidebar().trayProgress(), 1);

    openTray(TraySection::more);
    settle();
    EXPECT_TRUE(shows(*tray, "cookies and site data"));
    EXPECT_TRUE(shows(*tray, "about mirl"));
}

TEST_F(TabGroupViewsTest, TheTrayPickerSlidesAndFadesUnlessMotionIsReduced) {
    Desktop desktop;
    ChromeSettings::Scope motion(nullptr, &desktop);
    auto settings = Gtk::Settings::get_default();
    const bool animations = settings->property_gtk_enable_animations().get_value();
    settings->property_gtk_enable_animations() = true;
    auto* tray = &openTray(TraySection::downloads);
    settle();
    struct Case {
        bool reduced;
        TraySection section;
        double index;
    };
    for (auto [reduced, section, index] : {Case{false, TraySection::history, 1}, Case{true, TraySection::favorites, 2},
                                           Case{true, TraySection::downloads, 0}}) {
        SCOPED_TRACE(reduced ? "reduced motion" : "full motion");
        desktop.reduceMotion = reduced;
        desktop.reduceMotionChanged.emit();
        const double target = trayIndicatorX(tray->get_width(), index, 0);
        openTray(section);
        tray->update();
        auto arrived = [&] { return tray->pageOpacity() == 1 && std::abs(tray->indicatorX() - target) < 0.01; };
        // Reduced, the new section stands at once; else the page starts hidden and fades in.
        EXPECT_EQ(arrived(), reduced);
        if (!reduced) {
            EXPECT_LT(tray->pageOpacity(), 1);
        }
        EXPECT_TRUE(test::runMainLoopUntil(arrived, 10));
    }
    settings->property_gtk_enable_animations() = animations;
}

TEST_F(TabGroupViewsTest, ClosingATabLeavesAPictureOfItsRowThatClicksPassThrough) {
    auto red = open("/red"), green = open("/green");
    settle();
    auto* redRow = tabRow(red->id);
    ASSERT_NE(redRow, nullptr);
    graphene_rect_t bounds;
    ASSERT_TRUE(gtk_widget_compute_bounds(GTK_WIDGET(redRow->gobj()), GTK_WIDGET(root->gobj()), &bounds));
    auto& ghosts = root->closingGhosts();
    const auto before = ghosts.ghosts().size();

    state->closeTab(*red);
    ASSERT_EQ(ghosts.ghosts().size(), before + 1);
    const auto& ghost = ghosts.ghosts().back();
    EXPECT_EQ((std::array{ghost.frame.get_x(), ghost.frame.get_y(), ghost.frame.get_width(), ghost.frame.get_height()}),
              (std::array{static_cast<int>(bounds.origin.x), static_cast<int>(bounds.origin.y),
                          static_cast<int>(bounds.size.width), static_cast<int>(bounds.size.height)}));
    EXPECT_GE(ghost.picture->get_width(), static_cast<int>(bounds.size.width));
    EXPECT_EQ(ghost.pose, TabClosingPose{});
    settle();
    screenshot("closing-ghost");
    // The row has gone; a click where its picture fades reaches the view beneath.
    EXPECT_EQ(tabRow(red->id), nullptr);
    auto* picked = root->pick(bounds.origin.x + bounds.size.width / 2, bounds.origin.y + bounds.size.height / 2);
    EXPECT_NE(picked, &ghosts);

    // Less motion: no picture. A tab whose row never showed: none either.
    EXPECT_FALSE(TabClosingAnimation::play(*green, true));
    auto unseen = state->openTab(Url::parse(server.url("/blue")), profileID, false, nullptr, false);
    EXPECT_FALSE(TabClosingAnimation::play(*unseen, false));
    EXPECT_TRUE(TabClosingAnimation::play(*green, false));
}

TEST_F(TabGroupViewsTest, ClosingPicturesFadeOnTheirClockOneForEachTab) {
    using namespace std::chrono_literals;
    test::ManualClock manualClock;
    test::ManualMainQueue manualQueue{manualClock};
    TabClosingGhosts layer(manualQueue, manualClock);
    auto pixels = Gdk::Pixbuf::create(Gdk::Colorspace::RGB, true, 8, 200, 32);
    pixels->fill(0x3050b0ff);
    auto picture = Gdk::Texture::create_for_pixbuf(pixels);

    layer.add(picture, Gdk::Rectangle(8, 40, 200, 32));
    manualQueue.advance(80ms);
    layer.add(picture, Gdk::Rectangle(8, 76, 200, 32));
    ASSERT_EQ(layer.ghosts().size(), 2u);
    const auto first = layer.ghosts()[0].pose;
    EXPECT_GT(first.opacity, 0.2);
    EXPECT_LT(first.opacity, 0.4);
    EXPECT_LT(first.offsetX, -6);
    manualQueue.advance(80ms);
    ASSERT_EQ(layer.ghosts().size(), 1u);
    EXPECT_EQ(layer.ghosts()[0].frame.get_y(), 76);
    manualQueue.advance(80ms);
    EXPECT_TRUE(layer.ghosts().empty());
    // Nothing left to fade: the layer asks for no more frames.
    EXPECT_EQ(manualQueue.pendingCount(), 0u);
}

TEST_F(TabGroupViewsTest, AWheelNearTheSidebarsBottomPullsTheTrayAndReachesNothingElse) {
    using namespace std::chrono_literals;
    open("/red");
    settle();
    test::ManualClock manualClock;
    test::ManualMainQueue manualQueue{manualClock};
    TrayScrollDriverView pull(list(), manualQueue, manualClock);
    auto& driver = pull.driver();
    std::vector<double> steps;
    std::optional<bool> settledOpen;
    driver.changed = [&](double progress) {
        steps.push_back(progress);
        driver.progress = progress;
    };
    driver.settled = [&](bool open, double) { settledOpen = open; };
    // What reaches the rows of the list.
    int reachedRows = 0;
    auto rows = Gtk::EventControllerScroll::create();
    rows->set_flags(Gtk::EventControllerScroll::Flags::VERTICAL);
    rows->signal_scroll().connect(
        [&](double, double) {
            ++reachedRows;
            return false;
        },
        false);
    // Below the list's own scrolling, where the rows are.
    auto& content = *list().get_child();
    content.add_controller(rows);

    window->present();
    ASSERT_TRUE(test::runMainLoopUntil([&] { return window->is_active(); }, 10)) << "the window has no keyboard";
    const int height = list().get_height();
    // High above the bottom edge the wheel scrolls the list, as always.
    test::XPointer::move(test::XPointer::at(list(), 100, height - 100));
    test::XPointer::settle();
    test::XPointer::wheel(false);
    test::XPointer::settle();
    EXPECT_TRUE(steps.empty());
    EXPECT_TRUE(test::runMainLoopUntil([&] { return reachedRows > 0; }, 5));
    const int reached = reachedRows;

    // Near the bottom edge, each notch up pulls the tray 12 points and the list sees none.
    test::XPointer::move(test::XPointer::at(list(), 100, height - 20));
    test::XPointer::settle();
    for (int notch = 0; notch < 12; ++notch) {
        test::XPointer::wheel(false);
        test::XPointer::settle();
        manualQueue.advance(50ms);
    }
    ASSERT_EQ(steps.size(), 12u);
    EXPECT_NEAR(steps.back(), 144.0 / 226, 1e-9);
    EXPECT_EQ(reachedRows, reached);
    EXPECT_FALSE(settledOpen);
    manualQueue.advance(90ms);
    ASSERT_TRUE(settledOpen.has_value());
    EXPECT_TRUE(*settledOpen);
    content.remove_controller(rows);
}

TEST_F(TabGroupViewsTest, TheTraysDownloadRowsFollowTheirDownloads) {
    auto& downloads = app.downloads();
    auto transfer = test::transferAt(40, 100);
    auto failed = test::addDownload(downloads, profileID, [](DownloadItem& d) {
        d.name = "archive.zip";
        d.error = "the network connection was lost";
        d.sourceURL = "https://files.example/archive.zip";
    });
    auto missing = test::addDownload(downloads, profileID, [&](DownloadItem& d) {
        d.name = "notes.txt";
        d.finished = true;
        d.destination = folder / "notes.txt";
        d.fileMissing = true;
    });
    auto running = test::addDownload(downloads, profileID, [&](DownloadItem& d) {
        d.name = "the quarterly report of the northern office with every appendix.pdf";
        d.download = transfer;
        d.fraction = 0.4;
        d.sourceURL = "https://files.example/report.pdf";
    });
    auto* tray = &openTray(TraySection::downloads);
    settle();
    screenshot("tray-downloads");
    ASSERT_EQ(tray->downloadRows().size(), 3u);

    // A running download: its progress and the pause and stop buttons; the long name stops
    // short of them.
    auto* row = tray->downloadRows().at(running->id).get();
    ASSERT_NE(row->progressBar(), nullptr);
    EXPECT_DOUBLE_EQ(row->progressBar()->get_fraction(), 0.4);
    ASSERT_EQ(row->controls().size(), 2u);
    EXPECT_EQ(std::string(row->name().get_tooltip_text()), running->name);
    graphene_rect_t name, controls;
    ASSERT_TRUE(gtk_widget_compute_bounds(row->name().gobj(), GTK_WIDGET(row->gobj()), &name));
    ASSERT_TRUE(gtk_widget_compute_bounds(GTK_WIDGET(row->controls().front()->gobj()), GTK_WIDGET(row->gobj()), &controls));
    EXPECT_LE(name.origin.x + name.size.width, controls.origin.x);
    row->perform(DownloadAction::pause);
    EXPECT_EQ(transfer->cancels, 1);
    EXPECT_TRUE(transfer->keptPartial);
    EXPECT_EQ(running->error, std::optional<std::string>("paused"));
    row->perform(DownloadAction::copyLink);
    ASSERT_TRUE(state->feedback.notice.get());
    EXPECT_EQ(state->feedback.notice.get()->text, "link copied");

    // The deleted file: struck through, "deleted", its buttons off.
    auto* gone = tray->downloadRows().at(missing->id).get();
    EXPECT_TRUE(gone->nameStruck());
    ASSERT_NE(gone->statusLabel(), nullptr);
    EXPECT_EQ(gone->statusLabel()->get_text(), "deleted");
    for (auto* button : gone->controls()) EXPECT_FALSE(button->get_sensitive());
    // The failed one: its error in place of the bar, and a way to start again.
    auto* broken = tray->downloadRows().at(failed->id).get();
    ASSERT_NE(broken->statusLabel(), nullptr);
    EXPECT_EQ(std::string(broken->statusLabel()->get_text()), *failed->error);
    EXPECT_EQ(broken->progressBar(), nullptr);
    ASSERT_EQ(broken->controls().size(), 1u);
    EXPECT_EQ(test::menuModelLabels(G_MENU_MODEL(broken->menuModel()->gobj())),
              (std::vector<std::string>{"open when finished", "restart", "copy download link", "remove from list"}));

    // Finishing keeps the row; the bar gives way to "saved" and the texts follow the controls.
    running->error.reset();
    running->download.reset();
    running->finished = true;
    running->fraction = 1;
    running->destination = folder / "report.pdf";
    downloads.publish(*running);
    ASSERT_TRUE(tray->get_visible());
    ASSERT_TRUE(test::runMainLoopUntil([&] { return row->progressBar() == nullptr; }, 10));
    settle();
    ASSERT_EQ(tray->downloadRows().at(running->id).get(), row);
    ASSERT_NE(row->statusLabel(), nullptr);
    EXPECT_EQ(row->statusLabel()->get_text(), "saved");
    ASSERT_TRUE(gtk_widget_compute_bounds(row->name().gobj(), GTK_WIDGET(row->gobj()), &name));
    ASSERT_TRUE(gtk_widget_compute_bounds(GTK_WIDGET(row->controls().front()->gobj()), GTK_WIDGET(row->gobj()), &controls));
    EXPECT_LE(name.origin.x + name.size.width, controls.origin.x);
    // Two buttons here, one on the failed row: that row leaves its texts more room.
    EXPECT_LT(broken->controlsWidth(), row->controlsWidth());
    screenshot("tray-downloads-saved");

    // Removing one from the list takes its row away.
    broken->perform(DownloadAction::remove);
    EXPECT_TRUE(test::runMainLoopUntil([&] { return tray->downloadRows().size() == 2; }, 10));
    EXPECT_FALSE(tray->downloadRows().count(failed->id));
}

// The row's right-click menu, found by a real secondary click, has the search on top: typing
// leaves the matching item and Return runs it.
TEST_F(TabGroupViewsTest, ADownloadRowsRightClickMenuCanBeSearched) {
    auto& downloads = app.downloads();
    const std::optional<std::string> lost = "the network connection was lost";
    auto failed = test::addDownload(downloads, profileID, [&](DownloadItem& d) {
        d.name = "archive.zip";
        d.error = lost;
        d.sourceURL = server.url("/one");
    });
    auto* tray = &openTray(TraySection::downloads);
    settle();
    auto* row = tray->downloadRows().at(failed->id).get();
    test::XPointer::move(test::XPointer::centreOf(*row));
    test::XPointer::settle();
    test::XPointer::click(3);
    auto shownMenu = [&]() -> Gtk::PopoverMenu* {
        for (auto* child = row->get_first_child(); child; child = child->get_next_sibling())
            if (auto* menu = dynamic_cast<Gtk::PopoverMenu*>(child); menu && menu->get_mapped()) return menu;
        return nullptr;
    };
    ASSERT_TRUE(test::runMainLoopUntil([&] { return shownMenu() != nullptr; }, 30));
    auto* search = menuSearchSessionOf(shownMenu()->gobj());
    ASSERT_NE(search, nullptr);
    search->setQuery("rest");
    EXPECT_EQ(search->visibility().visibleCount, 1u);
    settle();
    screenshot("tray-download-menu-search");
    EXPECT_TRUE(search->handleCommand(MenuSearchSession::Command::enter));
    // The restart began in the window's page: the reason it stopped is gone.
    ASSERT_TRUE(test::runMainLoopUntil([&] { return failed->error != lost; }, 10));
}

}  // namespace

namespace {

// The buttons of a tab icon picker in order: "use website icon", then the glyphs of the grid.
void collectPickerButtons(Gtk::Widget& widget, std::vector<Gtk::Button*>& out) {
    if (auto* button = dynamic_cast<Gtk::Button*>(&widget); button && !dynamic_cast<IconButton*>(&widget) &&
                                                             !dynamic_cast<IconButton*>(widget.get_parent()))
        out.push_back(button);
    for (auto* child = widget.get_first_child(); child; child = child->get_next_sibling())
        collectPickerButtons(*child, out);
}

}  // namespace

TEST_F(TabGroupViewsTest, TheTabIconPickerStoresTheChosenGlyphAndAlwaysCloses) {
    auto red = open("/red"), green = open("/green");
    settle();
    auto* row = tabRow(red->id);
    ASSERT_NE(row, nullptr);
    auto& icon = row->icon();
    // Without an icon of its own the tab shows its site's icon; the picker starts on the globe.
    EXPECT_EQ(icon.currentGlyph(), "\U0001F310");
    auto showsGlyph = [&] {
        for (auto* child = icon.get_first_child(); child; child = child->get_next_sibling())
            if (dynamic_cast<EmojiIcon*>(child)) return true;
        return false;
    };
    EXPECT_FALSE(showsGlyph());
    // Where the icon and the title lie in the row: the picker opening beside them moves neither.
    auto placeOf = [&](const Gtk::Widget& widget) {
        graphene_point_t origin{}, inRow{};
        EXPECT_TRUE(
            gtk_widget_compute_point(const_cast<GtkWidget*>(widget.gobj()), GTK_WIDGET(row->gobj()), &origin, &inRow));
        return std::tuple{inRow.x, widget.get_width()};
    };
    const auto iconPlace = placeOf(icon), titlePlace = placeOf(row->titleLabel());

    state->tabList.editingTabIconID = red->id;
    ASSERT_TRUE(test::runMainLoopUntil([&] { return icon.picker().get_visible(); }));
    EXPECT_TRUE(shows(icon.picker(), "tab icon"));
    settle();
    screenshot("tab-icon-picker");
    EXPECT_EQ(placeOf(icon), iconPlace);
    EXPECT_EQ(placeOf(row->titleLabel()), titlePlace);
    std::vector<Gtk::Button*> buttons;
    collectPickerButtons(icon.picker(), buttons);
    ASSERT_GT(buttons.size(), 2u);
    EXPECT_EQ(buttons[0]->get_label(), "use website icon");

    // A glyph chosen for an unpinned tab is its custom icon; the pinned icon stays unset.
    // A button's activation (as from the keyboard) clicks it a moment later.
    buttons[2]->activate();
    ASSERT_TRUE(test::runMainLoopUntil([&] { return red->customIcon.get().has_value(); }));
    const std::string glyph = *red->customIcon.get();
    EXPECT_FALSE(red->pinnedIcon.get().has_value());
    EXPECT_EQ(icon.currentGlyph(), glyph);
    EXPECT_FALSE(state->tabList.editingTabIconID.get().has_value());
    ASSERT_TRUE(test::runMainLoopUntil([&] { return !icon.picker().get_visible(); }));
    ASSERT_TRUE(test::runMainLoopUntil(showsGlyph, 10));
    // The saved record of the window's tab takes it too.
    const auto& saved = state->tabStrip.workspaces.at(profileID).tabs;
    auto record = std::find_if(saved.begin(), saved.end(), [&](const SavedTab& tab) { return tab.id == red->id; });
    ASSERT_NE(record, saved.end());
    EXPECT_EQ(record->customIcon, std::optional<std::string>(glyph));

    // "use website icon" takes it away again.
    state->tabList.editingTabIconID = red->id;
    ASSERT_TRUE(test::runMainLoopUntil([&] { return icon.picker().get_visible(); }));
    buttons.clear();
    collectPickerButtons(icon.picker(), buttons);
    ASSERT_FALSE(buttons.empty());
    buttons[0]->activate();
    EXPECT_TRUE(test::runMainLoopUntil([&] { return !red->customIcon.get().has_value(); }));
    EXPECT_FALSE(state->tabList.editingTabIconID.get().has_value());

    // Another tab's picker opened meanwhile stays open when this one goes away.
    state->tabList.editingTabIconID = red->id;
    ASSERT_TRUE(test::runMainLoopUntil([&] { return icon.picker().get_visible(); }));
    state->tabList.editingTabIconID = green->id;
    auto* greenRow = tabRow(green->id);
    ASSERT_NE(greenRow, nullptr);
    ASSERT_TRUE(test::runMainLoopUntil(
        [&] { return !icon.picker().get_visible() && greenRow->icon().picker().get_visible(); }));
    EXPECT_EQ(state->tabList.editingTabIconID.get(), std::optional<Uuid>(green->id));

    // A choice for a tab that has meanwhile closed changes nothing, yet closes the picker.
    state->tabList.editingTabIconID = red->id;
    ASSERT_TRUE(test::runMainLoopUntil([&] { return icon.picker().get_visible(); }));
    red->isDisposed = true;
    icon.setIcon("x");
    EXPECT_FALSE(red->customIcon.get().has_value());
    EXPECT_FALSE(state->tabList.editingTabIconID.get().has_value());
    red->isDisposed = false;
}
