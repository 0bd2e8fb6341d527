#include <gtest/gtest.h>
#include <gtkmm.h>
#include <gtkmm/init.h>

#include "core/sidebar/TabDrag.h"
#include "core/sidebar/TabPreviewCache.h"
#include "core/sidebar/TabSwitcher.h"
#include "core/tabs/BrowserTab.h"
#include "core/windows/BrowserWindowState.h"
#include "gui/sidebar/HoverCard.h"
#include "gui/sidebar/TabGroupRow.h"
#include "gui/sidebar/TrayView.h"
#include "gui/windows/TabSwitcherOverlay.h"
#include "gui/windows/WindowRootView.h"
#include "support/LoopbackServer.h"
#include "support/MainLoop.h"
#include "support/WindowPicture.h"
#include "support/WebApplication.h"
#include "web/WebKitPage.h"

using namespace mirl;

namespace {

std::string page(const std::string& title, const std::string& colour) {
    return "<html><head><title>" + title + "</title></head><body style=\"margin:0;background:" + colour +
           "\"><h1 style=\"font:bold 64px sans-serif;color:white;padding:40px\">" + title + "</h1></body></html>";
}

// The texts of the labels under `widget`, in order.
void collectTexts(Gtk::Widget& widget, std::vector<std::string>& out) {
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

// A stand-in for the sidebar's tab list: one group row per group entry and a plain row per
// tab, each tab row carrying its hover anchor, rebuilt from the window's entry list.
class EntryList : public Gtk::Box {
public:
    explicit EntryList(BrowserWindowState& window) : Gtk::Box(Gtk::Orientation::VERTICAL, 4), window_(window) {
        set_size_request(260, -1);
        set_margin_top(40);
        set_margin_start(8);
        set_margin_end(8);
        changes_ = window_.objectWillChange.connect([this] {
            if (!idle_.connected())
                idle_ = Glib::signal_idle().connect([this] {
                    rebuild();
                    return false;
                });
        });
        rebuild();
    }
    ~EntryList() override {
        changes_.disconnect();
        idle_.disconnect();
        anchors_.clear();
    }
    void rebuild() {
        idle_.disconnect();
        anchors_.clear();
        while (auto* child = get_first_child()) remove(*child);
        groupRows.clear();
        tabRows.clear();
        for (const auto& entry : window_.sidebarLayout().entries) {
            if (entry.kind == SidebarEntry::Kind::group) {
                for (const auto& group : window_.currentGroups())
                    if (group.id == entry.id) {
                        auto* row = Gtk::make_managed<TabGroupRow>(window_, group);
                        append(*row);
                        groupRows[group.id] = row;
                    }
            } else if (entry.kind == SidebarEntry::Kind::tab) {
                std::string title = "?";
                for (const auto& tab : window_.flattenedTabs())
                    if (tab->id == entry.id) title = tab->displayTitle();
                auto* row = Gtk::make_managed<Gtk::Label>(title);
                row->set_xalign(0);
                row->set_size_request(-1, 32);
                if (entry.groupID) row->set_margin_start(20);
                append(*row);
                tabRows[entry.id] = row;
                anchors_[entry.id] = std::make_unique<RowHoverAnchor>(
                    *row, window_, TabHoverController::Target{entry.id, std::nullopt});
            }
        }
    }
    RowHoverAnchor& anchor(const Uuid& tab) { return *anchors_.at(tab); }

    std::map<Uuid, TabGroupRow*> groupRows;
    std::map<Uuid, Gtk::Label*> tabRows;

private:
    BrowserWindowState& window_;
    std::map<Uuid, std::unique_ptr<RowHoverAnchor>> anchors_;
    sigc::connection changes_, idle_;
};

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
        root = std::make_unique<WindowRootView>(*state);
        list = std::make_unique<EntryList>(*state);
        root->setSidebar(*list);
        window = std::make_unique<Gtk::Window>();
        window->set_default_size(1100, 720);
        root->installInto(*window);
        window->present();
    }

    void TearDown() override {
        window->unset_child();
        // The root view lets go of the list it shows before the list goes.
        root.reset();
        list.reset();
        state->windowWillClose();
        window->destroy();
    }

    std::shared_ptr<BrowserTab> open(const std::string& path) {
        auto tab = state->openTab(Url::parse(server.url(path)), profileID, false, nullptr, true);
        EXPECT_TRUE(test::runMainLoopUntil([&] { return !tab->loading.get() && tab->title.get().ends_with("page"); }))
            << path;
        return tab;
    }
    // One turn for the list and a frame for the views.
    void settle() {
        list->rebuild();
        root->update();
        test::runMainLoopUntil([&] { return root->get_width() > 0 && list->get_width() > 0; });
        int frames = 0;
        auto tick = window->add_tick_callback([&](const Glib::RefPtr<Gdk::FrameClock>&) {
            ++frames;
            return true;
        });
        test::runMainLoopUntil([&] { return frames >= 2; }, 5);
        window->remove_tick_callback(tick);
    }
    void screenshot(const std::string& name) { test::saveWindowPicture(GTK_WIDGET(window->gobj()), name); }

    test::LoopbackServer server;
    std::shared_ptr<BrowserWindowState> state;
    std::unique_ptr<WindowRootView> root;
    std::unique_ptr<EntryList> list;
    std::unique_ptr<Gtk::Window> window;
};

TEST_F(TabGroupViewsTest, DISABLED_AGroupMadeOfTwoSelectedTabsShowsItsRowFoldsAndTakesADroppedTab) {
    auto red = open("/red"), green = open("/green"), blue = open("/blue");
    state->selectSidebarTab(*red, false, false);
    state->selectSidebarTab(*green, false, true);
    state->groupSelectedTabs(green.get());
    settle();
    ASSERT_EQ(list->groupRows.size(), 1u);
    auto* row = list->groupRows.begin()->second;
    const Uuid groupID = row->group().id;
    EXPECT_EQ(row->group().color, 2);
    EXPECT_EQ(row->nameLabel().get_text(), "untitled group");
    // The new group opens its name field; Return names it.
    ASSERT_NE(row->nameField(), nullptr);
    EXPECT_EQ(row->nameField()->get_text(), "");
    row->nameField()->set_text("colours");
    row->nameField()->activate();
    ASSERT_TRUE(test::runMainLoopUntil([&] { return !state->editingGroupID.get(); }, 10));
    settle();
    row = list->groupRows.at(groupID);
    EXPECT_EQ(row->nameLabel().get_text(), "colours");
    EXPECT_TRUE(list->tabRows.count(red->id));
    EXPECT_TRUE(list->tabRows.count(green->id));
    screenshot("group-row");

    // A click on the name folds the group: its members have no rows.
    row->clickName(1);
    settle();
    EXPECT_FALSE(list->tabRows.count(red->id));
    EXPECT_FALSE(list->tabRows.count(green->id));
    EXPECT_TRUE(list->tabRows.count(blue->id));
    list->groupRows.at(groupID)->clickName(1);
    settle();

    // A tab dragged onto the row joins the group.
    state->setDraggedTab(blue->id);
    ASSERT_TRUE(list->groupRows.at(groupID)->dropTab(encodeTabDrag({state->id, profileID, blue->id})));
    EXPECT_EQ(blue->groupID, groupID);
    EXPECT_FALSE(state->draggedTabID.get());
    // A drag from another window is refused.
    EXPECT_FALSE(list->groupRows.at(groupID)->dropTab(encodeTabDrag({Uuid::make(), profileID, red->id})));

    // The colour picker stores the chosen swatch.
    settle();
    list->groupRows.at(groupID)->openStylePicker();
    settle();
    screenshot("group-picker");
    state->updateGroup(groupID, std::nullopt, [](TabGroup& g) { g.color = 4; });
    settle();
    EXPECT_EQ(list->groupRows.at(groupID)->group().color, 4);
}

TEST_F(TabGroupViewsTest, HoveringARowShowsItsCardWithThePagesPicture) {
    auto red = open("/red");
    settle();
    ASSERT_TRUE(test::runMainLoopUntil([&] { return red->existingWebView() && red->existingWebView()->isInWindow(); }));
    // Let the page paint before it is left.
    test::runMainLoopUntil([] { return false; }, 1);
    auto green = open("/green");
    ASSERT_TRUE(test::runMainLoopUntil([&] { return static_cast<bool>(app.tabPreviews().image(*red)); }, 30));
    settle();

    list->anchor(red->id).pointerEntered();
    ASSERT_TRUE(test::runMainLoopUntil([&] { return root->hoverCards().popover() && root->hoverCards().popover()->get_visible(); }, 10));
    auto* card = root->hoverCards().card();
    ASSERT_NE(card, nullptr);
    bool hasPicture = false;
    for (auto* child = card->get_first_child(); child; child = child->get_next_sibling())
        hasPicture |= dynamic_cast<Gtk::Picture*>(child) != nullptr;
    EXPECT_TRUE(hasPicture);
    settle();
    screenshot("hover-card");
    // Leaving the row takes the card away.
    list->anchor(red->id).pointerLeft();
    EXPECT_TRUE(test::runMainLoopUntil([&] { return !root->hoverCards().popover(); }, 10));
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
    EXPECT_FALSE(root->switcherOverlay().get_visible());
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

TEST_F(TabGroupViewsTest, DISABLED_TheTrayShowsEachSectionOfTheWindowsProfile) {
    auto red = open("/red");
    bool collapsed = false;
    auto tray = std::make_unique<TrayView>(*state, &app.downloads(), [&] { collapsed = true; });
    tray->set_valign(Gtk::Align::END);
    root->setSidebar(*tray);
    // The list comes back whatever the test finds.
    struct Restore {
        WindowRootView& root;
        EntryList& list;
        ~Restore() { root.setSidebar(list); }
    } restore{*root, *list};
    settle();
    EXPECT_TRUE(shows(*tray, "no recent downloads"));
    EXPECT_TRUE(shows(*tray, "all downloads"));

    ASSERT_TRUE(test::runMainLoopUntil([&] { return !state->profile(profileID).history.empty(); }, 10));
    tray->setSection(TraySection::history);
    settle();
    screenshot("tray-history");
    const auto links = trayBody(TraySection::history, state->profile(profileID), {}).links;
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
    row->activate();
    EXPECT_EQ(state->tabs().size(), before + 1);
    EXPECT_FALSE(collapsed);

    tray->setSection(TraySection::more);
    settle();
    EXPECT_TRUE(shows(*tray, "cookies and site data"));
    EXPECT_TRUE(shows(*tray, "about mirl"));
}

}  // namespace
