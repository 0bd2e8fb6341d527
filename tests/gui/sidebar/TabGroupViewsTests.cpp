#include <gtest/gtest.h>
#include <gtkmm.h>
#include <gtkmm/init.h>

#include <array>
#include <set>

#include "core/sidebar/TabDrag.h"
#include "core/sidebar/TabPreviewCache.h"
#include "core/sidebar/TabSwitcher.h"
#include "core/tabs/BrowserTab.h"
#include "core/windows/BrowserWindowState.h"
#include "gui/sidebar/HoverCard.h"
#include "gui/sidebar/TabClosingAnimation.h"
#include "gui/sidebar/TabGroupRow.h"
#include "gui/sites/IconButton.h"
#include "gui/sidebar/TrayDownloadRow.h"
#include "gui/sidebar/TrayScrollDriverView.h"
#include "gui/sidebar/TrayView.h"
#include "gui/windows/TabSwitcherOverlay.h"
#include "gui/windows/WindowRootView.h"
#include "support/LoopbackServer.h"
#include "support/MainLoop.h"
#include "support/ManualClock.h"
#include "support/ManualMainQueue.h"
#include "support/WebApplication.h"
#include "support/WindowPicture.h"
#include "XPointer.h"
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
// tab, each tab row carrying its hover anchor, rebuilt from the window's entry list. Like the
// real list it keeps a group's row while the group stays, so a rebuild never takes away a name
// field being typed in (a field that leaves the window ends its edit).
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
        while (auto* child = get_first_child()) remove(*child);
    }
    void rebuild() {
        idle_.disconnect();
        anchors_.clear();
        std::set<Uuid> staying;
        for (const auto& entry : window_.sidebarLayout().entries)
            if (entry.kind == SidebarEntry::Kind::group) staying.insert(entry.id);
        std::erase_if(ownedGroupRows_, [&](auto& row) {
            if (staying.contains(row.first)) return false;
            remove(*row.second);
            return true;
        });
        // Kept rows stay in place (moving a focused field out of the window would end its edit).
        for (auto* child = get_first_child(); child;) {
            auto* next = child->get_next_sibling();
            if (!dynamic_cast<TabGroupRow*>(child)) remove(*child);
            child = next;
        }
        groupRows.clear();
        tabRows.clear();
        Gtk::Widget* previous = nullptr;
        auto place = [&](Gtk::Widget& row) {
            if (!row.get_parent()) append(row);
            if (previous)
                reorder_child_after(row, *previous);
            else
                reorder_child_at_start(row);
            previous = &row;
        };
        for (const auto& entry : window_.sidebarLayout().entries) {
            if (entry.kind == SidebarEntry::Kind::group) {
                for (const auto& group : window_.currentGroups())
                    if (group.id == entry.id) {
                        auto& row = ownedGroupRows_[group.id];
                        if (row)
                            row->update(group);
                        else
                            row = std::make_unique<TabGroupRow>(window_, group);
                        place(*row);
                        groupRows[group.id] = row.get();
                    }
            } else if (entry.kind == SidebarEntry::Kind::tab) {
                std::string title = "?";
                for (const auto& tab : window_.flattenedTabs())
                    if (tab->id == entry.id) title = tab->displayTitle();
                auto* row = Gtk::make_managed<Gtk::Label>(title);
                row->set_xalign(0);
                row->set_size_request(-1, 32);
                if (entry.groupID) row->set_margin_start(20);
                place(*row);
                tabRows[entry.id] = row;
                anchors_[entry.id] = std::make_unique<RowHoverAnchor>(
                    *row, window_, TabHoverController::Target{entry.id, std::nullopt});
                TabClosingAnimation::registerAnchor(entry.id, *row);
            }
        }
    }
    RowHoverAnchor& anchor(const Uuid& tab) { return *anchors_.at(tab); }

    std::map<Uuid, TabGroupRow*> groupRows;
    std::map<Uuid, Gtk::Label*> tabRows;

private:
    BrowserWindowState& window_;
    std::map<Uuid, std::unique_ptr<RowHoverAnchor>> anchors_;
    std::map<Uuid, std::unique_ptr<TabGroupRow>> ownedGroupRows_;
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
        // The list may have made way for another sidebar.
        test::runMainLoopUntil(
            [&] { return root->get_width() > 0 && (!list->get_parent() || list->get_width() > 0); });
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

TEST_F(TabGroupViewsTest, AGroupMadeOfTwoSelectedTabsShowsItsRowFoldsAndTakesADroppedTab) {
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
    // Return in the field emits the entry's activation (activating the entry widget does not).
    g_signal_emit_by_name(row->nameField()->gobj(), "activate");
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

TEST_F(TabGroupViewsTest, TheTrayShowsEachSectionOfTheWindowsProfile) {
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
    // A button's activation plays its press before it clicks.
    row->activate();
    EXPECT_TRUE(test::runMainLoopUntil([&] { return state->tabs().size() == before + 1; }, 10));
    EXPECT_FALSE(collapsed);

    tray->setSection(TraySection::more);
    settle();
    EXPECT_TRUE(shows(*tray, "cookies and site data"));
    EXPECT_TRUE(shows(*tray, "about mirl"));
}

TEST_F(TabGroupViewsTest, ClosingATabLeavesAPictureOfItsRowThatClicksPassThrough) {
    auto red = open("/red"), green = open("/green");
    settle();
    auto* redRow = list->tabRows.at(red->id);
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
    EXPECT_FALSE(list->tabRows.count(red->id));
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
    TrayScrollDriverView pull(*list, manualQueue, manualClock);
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
    list->add_controller(rows);

    window->present();
    ASSERT_TRUE(test::runMainLoopUntil([&] { return window->is_active(); }, 10)) << "the window has no keyboard";
    const int height = list->get_height();
    // High above the bottom edge the wheel scrolls the list, as always.
    test::XPointer::move(test::XPointer::at(*list, 100, height - 100));
    test::XPointer::settle();
    test::XPointer::wheel(false);
    test::XPointer::settle();
    EXPECT_TRUE(steps.empty());
    EXPECT_TRUE(test::runMainLoopUntil([&] { return reachedRows > 0; }, 5));
    const int reached = reachedRows;

    // Near the bottom edge, each notch up pulls the tray 12 points and the list sees none.
    test::XPointer::move(test::XPointer::at(*list, 100, height - 20));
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
    list->remove_controller(rows);
}

TEST_F(TabGroupViewsTest, TheTraysDownloadRowsFollowTheirDownloads) {
    auto& downloads = app.downloads();
    DownloadItem running, missing, failed;
    for (auto* item : {&running, &missing, &failed}) item->profileID = profileID;
    running.name = "the quarterly report of the northern office with every appendix.pdf";
    running.running = true;
    running.fraction = 0.4;
    running.sourceAddress = "https://files.example/report.pdf";
    missing.name = "notes.txt";
    missing.finished = true;
    missing.destination = folder / "notes.txt";
    missing.fileMissing = true;
    failed.name = "archive.zip";
    failed.error = "the network connection was lost";
    failed.canRestart = true;
    downloads.items = {running, missing, failed};
    std::vector<DownloadAction> asked;
    auto transfers = downloads.transferAction.connect([&](const Uuid&, DownloadAction action) { asked.push_back(action); });

    auto tray = std::make_unique<TrayView>(*state, &downloads, [] {});
    tray->set_valign(Gtk::Align::END);
    root->setSidebar(*tray);
    struct Restore {
        WindowRootView& root;
        EntryList& list;
        sigc::connection& transfers;
        ~Restore() {
            transfers.disconnect();
            root.setSidebar(list);
        }
    } restore{*root, *list, transfers};
    settle();
    screenshot("tray-downloads");
    ASSERT_EQ(tray->downloadRows().size(), 3u);

    // A running download: its progress and the pause and stop buttons; the long name stops
    // short of them.
    auto* row = tray->downloadRows().at(running.id).get();
    ASSERT_NE(row->progressBar(), nullptr);
    EXPECT_DOUBLE_EQ(row->progressBar()->get_fraction(), 0.4);
    ASSERT_EQ(row->controls().size(), 2u);
    EXPECT_EQ(std::string(row->name().get_tooltip_text()), running.name);
    graphene_rect_t name, controls;
    ASSERT_TRUE(gtk_widget_compute_bounds(row->name().gobj(), GTK_WIDGET(row->gobj()), &name));
    ASSERT_TRUE(gtk_widget_compute_bounds(GTK_WIDGET(row->controls().front()->gobj()), GTK_WIDGET(row->gobj()), &controls));
    EXPECT_LE(name.origin.x + name.size.width, controls.origin.x);
    row->perform(DownloadAction::pause);
    EXPECT_EQ(asked, std::vector<DownloadAction>{DownloadAction::pause});
    row->perform(DownloadAction::copyLink);
    ASSERT_TRUE(state->feedback.notice.get());
    EXPECT_EQ(state->feedback.notice.get()->text, "link copied");

    // The deleted file: struck through, "deleted", its buttons off.
    auto* gone = tray->downloadRows().at(missing.id).get();
    EXPECT_TRUE(gone->nameStruck());
    ASSERT_NE(gone->statusLabel(), nullptr);
    EXPECT_EQ(gone->statusLabel()->get_text(), "deleted");
    for (auto* button : gone->controls()) EXPECT_FALSE(button->get_sensitive());
    // The failed one: its error in place of the bar, and a way to start again.
    auto* broken = tray->downloadRows().at(failed.id).get();
    ASSERT_NE(broken->statusLabel(), nullptr);
    EXPECT_EQ(std::string(broken->statusLabel()->get_text()), *failed.error);
    EXPECT_EQ(broken->progressBar(), nullptr);
    ASSERT_EQ(broken->controls().size(), 1u);
    // One button leaves the texts more room than two.
    EXPECT_LT(broken->controlsWidth(), row->controlsWidth());
    std::vector<std::string> menu;
    for (int section = 0; section < broken->menuModel()->get_n_items(); ++section) {
        auto items = broken->menuModel()->get_item_link(section, Gio::MenuModel::Link::SECTION);
        for (int i = 0; i < items->get_n_items(); ++i) {
            auto label = items->get_item_attribute(i, Gio::MenuModel::Attribute::LABEL, Glib::VARIANT_TYPE_STRING);
            menu.push_back(Glib::VariantBase::cast_dynamic<Glib::Variant<Glib::ustring>>(label).get());
        }
    }
    EXPECT_EQ(menu, (std::vector<std::string>{"open when finished", "restart", "remove from list"}));

    // Finishing keeps the row; the bar gives way to "saved" and the texts follow the controls.
    running.running = false;
    running.finished = true;
    running.destination = folder / "report.pdf";
    downloads.items = {running, missing, failed};
    settle();
    ASSERT_EQ(tray->downloadRows().at(running.id).get(), row);
    EXPECT_EQ(row->progressBar(), nullptr);
    ASSERT_NE(row->statusLabel(), nullptr);
    EXPECT_EQ(row->statusLabel()->get_text(), "saved");
    ASSERT_TRUE(gtk_widget_compute_bounds(row->name().gobj(), GTK_WIDGET(row->gobj()), &name));
    ASSERT_TRUE(gtk_widget_compute_bounds(GTK_WIDGET(row->controls().front()->gobj()), GTK_WIDGET(row->gobj()), &controls));
    EXPECT_LE(name.origin.x + name.size.width, controls.origin.x);
    screenshot("tray-downloads-saved");

    // Removing one from the list takes its row away.
    broken->perform(DownloadAction::remove);
    settle();
    EXPECT_EQ(tray->downloadRows().size(), 2u);
    EXPECT_FALSE(tray->downloadRows().count(failed.id));
}

}  // namespace
