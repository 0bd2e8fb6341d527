#include <gtest/gtest.h>
#include <gtkmm.h>
#include <gtkmm/init.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <tuple>

#include "core/app/Appearance.h"
#include "core/base/JsonValue.h"
#include "core/monitor/ResourceMonitor.h"
#include "core/onboarding/LegalDocument.h"
#include "core/profiles/ProfileTint.h"
#include "core/sidebar/AddressLabelText.h"
#include "core/sidebar/TabRowLook.h"
#include "core/tabs/BrowserTab.h"
#include "core/ui/WindowSurface.h"
#include "core/updates/SoftwareUpdateManager.h"
#include "core/windows/BrowserWindowState.h"
#include "gui/sidebar/DownloadTrayButton.h"
#include "gui/sidebar/HoverCard.h"
#include "gui/sidebar/PinnedTabGrid.h"
#include "gui/sidebar/SidebarControls.h"
#include "gui/sidebar/SidebarDivider.h"
#include "gui/sidebar/SidebarHeader.h"
#include "gui/sidebar/SidebarView.h"
#include "gui/sidebar/SplitTabRow.h"
#include "gui/sidebar/TabDragSupport.h"
#include "gui/sidebar/TabGroupRow.h"
#include "gui/sidebar/TabListView.h"
#include "gui/sidebar/TabRow.h"
#include "gui/sidebar/TrayView.h"
#include "gui/sites/ChromeSettings.h"
#include "gui/sites/IconButton.h"
#include "gui/tabs/BackForwardMenu.h"
#include "gui/ui/MotionClock.h"
#include "gui/ui/ViewUpdate.h"
#include "gui/updates/SoftwareUpdateCard.h"
#include "gui/windows/MirlBrowserWindow.h"
#include "gui/windows/PerformanceIndicator.h"
#include "gui/windows/WindowChrome.h"
#include "gui/windows/WindowRootView.h"
#include "support/FakeDownloads.h"
#include "support/HeldTimersMainQueue.h"
#include "support/LoopbackServer.h"
#include "support/MainLoop.h"
#include "support/ManualClock.h"
#include "support/MemoryUserDefaults.h"
#include "support/ObjectFreed.h"
#include "support/ToolkitWarnings.h"
#include "support/WebApplication.h"
#include "support/WindowPicture.h"
#include "support/xinput/XPointer.h"
#include "web/WebKitPage.h"

using namespace mirl;

namespace {

// A change of the window and whether a view takes it in.
struct ViewChange {
    const char* name;
    std::function<void()> make;
    bool shown;
};

// Makes the changes one after another: right after each, the view waits for an update only if it
// shows the change; `settled` lets it take each in before the next.
void expectUpdatesFor(const std::vector<ViewChange>& changes, const std::function<bool()>& pending,
                      const std::function<bool()>& settled) {
    for (const auto& change : changes) {
        change.make();
        EXPECT_EQ(pending(), change.shown) << change.name;
        ASSERT_TRUE(settled()) << change.name;
    }
}

std::string page(const std::string& title) {
    return "<html><head><title>" + title + "</title></head><body><h1>" + title + "</h1></body></html>";
}

using Pointer = test::XPointer;

// Where `widget` starts and ends across `within`, in `within`'s points.
std::pair<double, double> spanAcross(const Gtk::Widget& widget, const Gtk::Widget& within) {
    double x = 0, y = 0;
    gtk_widget_translate_coordinates(const_cast<GtkWidget*>(widget.gobj()), const_cast<GtkWidget*>(within.gobj()), 0, 0,
                                     &x, &y);
    return {x, x + widget.get_width()};
}

// The page's report of one clip that plays (muted or not), or of none: how media reaches a tab.
void reportPlaying(BrowserTab& tab, bool playing, bool muted = false) {
    const std::string sources = playing ? std::string(R"([{"id":"clip","title":"clip","paused":false,"muted":)") +
                                              (muted ? "true" : "false") + "}]"
                                        : "[]";
    tab.mediaSources.apply("main", parseJson(sources), 1);
}

Gtk::Widget* findNamed(Gtk::Widget& root, const std::string& name) {
    if (std::string(root.get_name()) == name) return &root;
    for (auto* child = root.get_first_child(); child; child = child->get_next_sibling())
        if (auto* found = findNamed(*child, name)) return found;
    return nullptr;
}

// The points of a motion, as parts of its time, at which a test looks at what is drawn: its
// start, within it, its end and past it.
constexpr double motionSteps[] = {0, 0.25, 0.5, 0.75, 1, 1.5};

// Real browser windows with their sidebars, for tabs whose pages come from a loopback server; a
// test may take over the main queue's timers.
class SidebarViewTest
    : public test::WebApplicationTest<test::ManualBackgroundQueue, SystemClock, test::HeldTimersMainQueue> {
protected:
    static void SetUpTestSuite() {
        ASSERT_TRUE(gtk_init_check()) << "no display";
        Gtk::init_gtkmm_internals();
        // Without a window manager, the toolkit's drag protocol can address a drag window that
        // is already gone; such an X error is harmless here but would end the process.
        Pointer::ignoreServerErrors();
    }

    void SetUp() override {
        for (std::string name : {"one", "two", "three", "renamed"}) {
            server.server.Get("/" + name, [name](const httplib::Request&, httplib::Response& res) {
                res.set_content(page(name), "text/html");
            });
        }
        server.server.Get("/folder one/page", [](const httplib::Request&, httplib::Response& res) {
            res.set_content(page("deep"), "text/html");
        });
        server.start();
        state = openWindow();
        window = static_cast<MirlBrowserWindow*>(windows.back().get());
    }

    void TearDown() override {
        for (auto& shown : windows) shown->destroy();
        windows.clear();
        for (auto& opened : states) opened->windowWillClose();
    }

    std::shared_ptr<BrowserWindowState> openWindow(const std::vector<SavedTab>& saved = {}) {
        auto opened = app.openWindow(profileID, std::nullopt, false);
        if (!saved.empty()) {
            opened->tabStrip.workspaces[profileID].tabs = saved;
            opened->tabStrip.workspaces[profileID].selectedTab = saved.front().id;
        }
        opened->restoreProfileTabs(profileID);
        states.push_back(opened);
        windows.push_back(std::make_unique<MirlBrowserWindow>(*opened));
        windows.back()->present();
        return opened;
    }

    // Replaces the test's window with one restored with `count` tabs of the server's pages.
    void openWindowOfTabs(int count) {
        std::vector<SavedTab> saved;
        for (int i = 0; i < count; ++i) {
            SavedTab tab;
            tab.title = "page " + std::to_string(i);
            tab.address = server.url("/one") + "?" + std::to_string(i);
            saved.push_back(tab);
        }
        windows.back()->destroy();
        state = openWindow(saved);
        window = static_cast<MirlBrowserWindow*>(windows.back().get());
    }

    SidebarDock& dockOf(MirlBrowserWindow& shown) {
        return *dynamic_cast<SidebarDock*>(findNamed(shown, "mirl-sidebar-dock"));
    }
    SidebarView& sidebar() { return dockOf(*window).sidebar(); }
    TabListView& list() { return sidebar().tabList(); }

    std::shared_ptr<BrowserTab> open(const std::string& path, bool activate = true) {
        return state->openTab(Url::parse(server.url(path)), profileID, false, nullptr, activate);
    }
    bool loaded(BrowserTab& tab, const std::string& title) {
        return test::waitForPage(tab, title);
    }
    // Two loaded tabs, the second under a title far too long for any sidebar row, once its row
    // shows that title.
    bool openWithLongTitle(std::shared_ptr<BrowserTab>& a, std::shared_ptr<BrowserTab>& b) {
        a = open("/one");
        b = open("/two");
        if (!loaded(*a, "one") || !loaded(*b, "two") || !showsRows(state->tabs())) return false;
        const std::string longTitle = "a page whose title runs on far beyond the width of any sidebar row at all";
        b->title = longTitle;
        return test::runMainLoopUntil([&] {
            auto* row = list().rowOf(b->id);
            return row && std::string(row->titleLabel().get_text()) == longTitle;
        }, 30);
    }
    // The list shows exactly these tabs' rows, with their titles, once the view has caught up
    // with the window's last change (a tab that just joined a group already stands in it).
    bool showsRows(const std::vector<std::shared_ptr<BrowserTab>>& tabs) {
        return test::runMainLoopUntil([&] {
            if (!list().upToDate()) return false;
            std::size_t rows = 0;
            for (const auto& [id, widget] : list().mountedRows())
                if (dynamic_cast<TabRow*>(widget)) ++rows;
            if (rows != tabs.size()) return false;
            for (const auto& tab : tabs) {
                auto* row = list().rowOf(tab->id);
                if (!row || std::string(row->titleLabel().get_text()) != tabRowShownTitleOf(*tab) || row->get_width() <= 0)
                    return false;
            }
            return true;
        }, 60);
    }
    std::vector<Uuid> order() {
        std::vector<Uuid> ids;
        for (const auto& tab : state->flattenedTabs()) ids.push_back(tab->id);
        return ids;
    }
    // The drop target hears of the pointer only after the drag's handshake with the window under
    // it, which a busy machine can finish after the last motion: the pointer stirs by a point
    // at `to` until the target has seen it (`over`).
    bool stirUntil(const std::function<std::pair<int, int>()>& to, const std::function<bool()>& over) {
        for (int i = 0; i < 400; ++i) {
            auto target = to();
            pointer.move({target.first + i % 2, target.second});
            Pointer::settle();
            if (over()) return true;
        }
        return false;
    }
    // Presses on `from`, drags past the threshold and on to `to`, then releases. The pointer
    // goes where `to` says at each step, as the sidebar may move its rows while the drag starts
    // (the pin area opens above the list); it keeps stirring there until `over` holds, when
    // given, so that the drop lands where the target last showed it.
    void dragWithPointer(Gtk::Widget& from, const std::function<std::pair<int, int>()>& to,
                         const std::function<bool()>& over = nullptr) {
        auto moved = startTabDrag(from);
        ASSERT_NE(activeTabDrag(), nullptr);
        pointer.glide(moved, to());
        if (over) {
            EXPECT_TRUE(stirUntil(to, over));
        }
        endTabDrag();
    }
    // Presses on `from` and drags past the threshold; answers where the pointer stands then.
    std::pair<int, int> startTabDrag(Gtk::Widget& from) {
        auto start = pointer.centreOf(from);
        pointer.move(start);
        Pointer::settle();
        pointer.button(true);
        Pointer::settle();
        std::pair<int, int> moved{start.first + 12, start.second + 6};
        pointer.glide(start, moved, 3);
        EXPECT_TRUE(test::runMainLoopUntil([] { return activeTabDrag() != nullptr; }, 30)) << "no drag started";
        // The pin area opens with the drag; the list stands still once it has its height.
        EXPECT_TRUE(test::runMainLoopUntil([&] { return sidebar().pinGrid().get_height() > 0; }, 30));
        Pointer::settle();
        return moved;
    }
    void endTabDrag() {
        Pointer::settle();
        pointer.button(false);
        ASSERT_TRUE(test::runMainLoopUntil([] { return activeTabDrag() == nullptr; }, 30)) << "the drag never ended";
        Pointer::settle();
    }
    // The screen point at `y` of the list's rows (list coordinates, scrolled), a little left of
    // the middle.
    std::pair<int, int> listPoint(double y) {
        return pointer.at(list(), list().get_width() / 3.0, y - list().get_vadjustment()->get_value());
    }
    // Puts the pointer at `y` of the list's rows during a drag, stirring sideways until the list
    // has taken in a position at that height: a busy machine hands the drag's positions on late,
    // so the next ones can still be earlier places.
    bool hoverList(double y) {
        auto seen = list().dragUpdates();
        for (int i = 0; i < 400; ++i) {
            auto to = listPoint(y);
            pointer.move({to.first + i % 2, to.second});
            Pointer::settle();
            auto last = list().lastDragY();
            if (list().dragUpdates() > seen && last && std::abs(*last - y) < 1) return true;
        }
        return false;
    }
    double rowTop(const Uuid& id) {
        auto index = list().layout().layout.indexOf(id);
        EXPECT_TRUE(index);
        return index ? list().layout().layout.offsets[*index] : 0;
    }
    // The indicator shows in the list's picture where it says it stands, in the profile's tint,
    // and not beyond its ends.
    void expectIndicatorDrawn(const DropIndicatorPlacement& placement) {
        // Once it has come to rest and faded in.
        ASSERT_TRUE(test::runMainLoopUntil([&] { return !list().animating(); }, 10));
        ASSERT_TRUE(test::waitForFrames(GTK_WIDGET(window->gobj()), 2, 10));
        auto pixels = test::widgetPixels(GTK_WIDGET(list().gobj()));
        ASSERT_GT(pixels.width, 0);
        int y = static_cast<int>(placement.top - list().get_vadjustment()->get_value());
        ASSERT_TRUE(y >= 0 && y + 1 < pixels.height) << y;
        auto tint = tintColor(state->selectedProfileRecord());
        auto isTint = [&](int x, int row) {
            auto p = pixels.at(x, row);
            return std::abs(p[0] - tint.red * 255) < 3 && std::abs(p[1] - tint.green * 255) < 3 &&
                   std::abs(p[2] - tint.blue * 255) < 3;
        };
        int left = static_cast<int>(placement.leading), right = pixels.width - static_cast<int>(placement.trailing);
        for (int row : {y, y + 1})
            for (int x : {left + 3, (left + right) / 2, right - 4}) EXPECT_TRUE(isTint(x, row)) << x << "," << row;
        EXPECT_FALSE(isTint(left - 4, y));
        EXPECT_FALSE(isTint(right + 3, y));
        EXPECT_FALSE(isTint((left + right) / 2, y - 3));
    }

    // Steps the motion clock through a motion of `duration` (seconds) that began at its present
    // time, to each of `motionSteps`, and lets the window draw there before `look` reads it.
    void stepMotion(double duration, const std::function<void(double step)>& look) {
        const auto start = motionClock.monotonic();
        for (double step : motionSteps) {
            const auto at = start + std::chrono::duration_cast<std::chrono::nanoseconds>(
                                        std::chrono::duration<double>(duration * step));
            motionClock.advance(at - motionClock.monotonic());
            ASSERT_TRUE(test::waitForFrames(GTK_WIDGET(window->gobj()), 2, 10));
            look(step);
        }
    }
    // Moves the motion clock on until the list stands at rest (and `also` holds), then lets the
    // window draw it.
    bool settleMotions(const std::function<bool()>& also = nullptr) {
        return test::runMainLoopUntil([&] {
            motionClock.advance(std::chrono::seconds(1));
            return !list().animating() && (!also || also());
        }, 30) && test::waitForFrames(GTK_WIDGET(window->gobj()), 2, 10);
    }

    test::LoopbackServer server;
    static constexpr Pointer pointer{};
    std::vector<std::shared_ptr<BrowserWindowState>> states;
    std::vector<std::unique_ptr<Gtk::Window>> windows;
    std::shared_ptr<BrowserWindowState> state;
    MirlBrowserWindow* window = nullptr;
    // The clock the chrome's motions read in tests that step them.
    test::ManualClock motionClock;
};

}  // namespace

TEST_F(SidebarViewTest, RowsFollowTabsOpeningClosingSelectingAndRetitling) {
    auto one = open("/one");
    auto two = open("/two");
    auto three = open("/three");
    for (auto& [tab, title] : {std::pair{one, "one"}, {two, "two"}, {three, "three"}}) ASSERT_TRUE(loaded(*tab, title));
    auto tabs = state->tabs();
    ASSERT_TRUE(showsRows(tabs));
    EXPECT_TRUE(test::runMainLoopUntil([&] { return list().rowOf(three->id)->isSelected(); }));
    EXPECT_FALSE(list().rowOf(one->id)->isSelected());

    // A click on a row, as the pointer gives it, selects its tab.
    auto* row = list().rowOf(one->id);
    auto centre = pointer.centreOf(*row);
    pointer.move(centre);
    Pointer::settle();
    pointer.button(true);
    Pointer::settle();
    pointer.button(false);
    ASSERT_TRUE(test::runMainLoopUntil([&] { return state->selectedTab() == one; }, 30));
    EXPECT_TRUE(test::runMainLoopUntil([&] { return list().rowOf(one->id)->isSelected(); }));

    // A new title shows in the row.
    two->load(*Url::parse(server.url("/renamed")));
    ASSERT_TRUE(loaded(*two, "renamed"));
    ASSERT_TRUE(showsRows(state->tabs()));
    EXPECT_EQ(list().rowOf(two->id)->titleLabel().get_text(), "renamed");

    // A closed tab's row goes.
    state->closeTab(*three);
    ASSERT_TRUE(showsRows(state->tabs()));
    EXPECT_EQ(list().rowOf(three->id), nullptr);
}

TEST_F(SidebarViewTest, ARowUpdatesForWhatItShowsOfItsTabAndForNothingElseOfIt) {
    auto one = open("/one");
    auto two = open("/two");
    ASSERT_TRUE(loaded(*one, "one") && loaded(*two, "two"));
    ASSERT_TRUE(showsRows(state->tabs()));
    TabRow* row = list().rowOf(one->id);
    ASSERT_TRUE(row);
    ASSERT_TRUE(test::runMainLoopUntil([&] { return !row->updatePending(); }, 10));

    struct Change {
        const char* name;
        std::function<void(BrowserTab&)> make;
        bool shown;
    };
    const Change changes[] = {
        {"title", [](BrowserTab& tab) { tab.title = "one again"; }, true},
        {"custom title", [](BrowserTab& tab) { tab.customTitle = std::string("mine"); }, true},
        {"glyph", [](BrowserTab& tab) { tab.customIcon = std::string("\u2605"); }, true},
        {"loading", [](BrowserTab& tab) { tab.loading = !tab.loading.get(); }, true},
        {"sleeping", [](BrowserTab& tab) { tab.sleeping = !tab.sleeping.get(); }, true},
        {"media", [](BrowserTab& tab) { reportPlaying(tab, true); }, true},
        {"progress", [](BrowserTab& tab) { tab.progress = 0.5; }, false},
        {"hovered link", [](BrowserTab& tab) { tab.hoveredLink = std::string("http://127.0.0.1/x"); }, false},
        {"back", [](BrowserTab& tab) { tab.canGoBack = !tab.canGoBack.get(); }, false},
        {"secure", [](BrowserTab& tab) { tab.secure = !tab.secure.get(); }, false},
        {"navigation error", [](BrowserTab& tab) { tab.navigationError = std::string("gone"); }, false},
    };
    for (const auto& change : changes) {
        change.make(*one);
        EXPECT_EQ(row->updatePending(), change.shown) << change.name;
        ASSERT_TRUE(test::runMainLoopUntil([&] { return !row->updatePending(); }, 10)) << change.name;
    }
    // The titles it heard show: the name the user gave wins over the page's.
    EXPECT_EQ(row->titleLabel().get_text(), "mine");
    EXPECT_EQ(row->icon().currentGlyph(), "\u2605");
}

TEST_F(SidebarViewTest, TheListRereadsItsRowsForWhatArrangesThemAndForNothingElseOfTheWindow) {
    auto one = open("/one");
    auto two = open("/two");
    auto three = open("/three");
    ASSERT_TRUE(loaded(*one, "one") && loaded(*two, "two") && loaded(*three, "three"));
    ASSERT_TRUE(showsRows(state->tabs()));
    ASSERT_TRUE(test::runMainLoopUntil([&] { return list().upToDate(); }, 10));
    const Uuid profileID = state->selectedProfileID.get();
    Uuid group;

    // What a change asks of the list: nothing, to update the rows it has built, or to read its
    // rows again from the window.
    enum class Asks { nothing, rows, reread };
    struct Change {
        const char* name;
        std::function<void()> make;
        Asks asks;
    };
    const Change changes[] = {
        {"another tab selected", [&] { state->selectTab(*one); }, Asks::reread},
        {"a new group", [&] { group = state->createGroup(); }, Asks::reread},
        {"a renamed group", [&] { state->renameGroup(group, "reading"); }, Asks::reread},
        {"a tab moved into the group", [&] { state->moveTab(*two, group); }, Asks::reread},
        {"a pinned tab", [&] { state->pinTab(*three, false); }, Asks::reread},
        {"a dragged tab", [&] { state->tabList.setDraggedTab(one->id); }, Asks::reread},
        {"the drag's end", [&] { state->tabList.setDraggedTab(std::nullopt); }, Asks::reread},
        {"a split", [&] { state->split.show(*one, *two); }, Asks::reread},
        {"the split's end", [&] { state->split.end(); }, Asks::reread},
        {"a multi-selection", [&] { state->tabList.selectedTabIDs = std::set<Uuid>{one->id, two->id}; }, Asks::rows},
        {"the icon editor", [&] { state->tabList.editingTabIconID = one->id; }, Asks::rows},
        {"the icon editor closed", [&] { state->tabList.editingTabIconID = std::nullopt; }, Asks::rows},
        {"a page's progress", [&] { one->progress = 0.5; }, Asks::nothing},
        {"a hovered link", [&] { one->hoveredLink = std::string("http://127.0.0.1/x"); }, Asks::nothing},
        {"the tray's swipe", [&] { state->traySwipeDistance = 12; }, Asks::nothing},
        {"the window buttons' height", [&] { state->chrome.controlsCenterY = 20; }, Asks::nothing},
        {"a translation", [&] { state->translationText = std::string("hola"); }, Asks::nothing},
        {"the profile's name",
         [&] { state->updateProfile(profileID, [](Profile& profile) { profile.name = "elsewhere"; }); }, Asks::nothing},
    };
    for (const auto& change : changes) {
        change.make();
        EXPECT_EQ(!list().upToDate(), change.asks != Asks::nothing) << change.name;
        EXPECT_EQ(list().rereadPending(), change.asks == Asks::reread) << change.name;
        ASSERT_TRUE(test::runMainLoopUntil([&] { return list().upToDate(); }, 10)) << change.name;
    }
    // What it heard shows: the group holds its tab, the pin left the list's tabs, both tabs of
    // the multi-selection are drawn selected.
    ASSERT_NE(list().rowOf(two->id), nullptr);
    EXPECT_EQ(list().rowOf(three->id), nullptr);
    EXPECT_TRUE(list().rowOf(two->id)->isSelected());
}

TEST_F(SidebarViewTest, ThePinGridFollowsThePinsAndNothingElseOfTheWindow) {
    auto one = open("/one");
    auto two = open("/two");
    auto three = open("/three");
    ASSERT_TRUE(loaded(*one, "one") && loaded(*two, "two") && loaded(*three, "three"));
    PinnedTabGrid& grid = sidebar().pinGrid();
    ASSERT_TRUE(test::runMainLoopUntil([&] { return !grid.updatePending(); }, 10));
    const Uuid profileID = state->selectedProfileID.get();

    const std::vector<ViewChange> changes = {
        {"a pinned tab", [&] { state->pinTab(*one, false); }, true},
        {"a second pin", [&] { state->pinTab(*two, false); }, true},
        {"a pin moved", [&] { state->movePin(*one, *two, true); }, true},
        {"another tab selected", [&] { state->selectTab(*one); }, true},
        {"a multi-selection", [&] { state->tabList.selectedTabIDs = std::set<Uuid>{one->id, two->id}; }, true},
        {"a dragged tab", [&] { state->tabList.setDraggedTab(three->id); }, true},
        {"the drag's end", [&] { state->tabList.setDraggedTab(std::nullopt); }, true},
        {"a page's progress", [&] { one->progress = 0.5; }, false},
        {"a hovered link", [&] { one->hoveredLink = std::string("http://127.0.0.1/x"); }, false},
        {"a new group", [&] { state->createGroup(); }, true},
        {"the tray's swipe", [&] { state->traySwipeDistance = 12; }, false},
        {"the window buttons' height", [&] { state->chrome.controlsCenterY = 20; }, false},
        {"the profile's name",
         [&] { state->updateProfile(profileID, [](Profile& profile) { profile.name = "elsewhere"; }); }, false},
    };
    expectUpdatesFor(changes, [&] { return grid.updatePending(); },
                     [&] { return test::runMainLoopUntil([&] { return !grid.updatePending(); }, 10); });
    // The pins it heard show, in their new order.
    ASSERT_EQ(grid.items().size(), 2u);
    EXPECT_EQ(grid.items()[0].tab, std::optional<Uuid>(two->id));
    EXPECT_EQ(grid.items()[1].tab, std::optional<Uuid>(one->id));
    ASSERT_NE(grid.tileOf(two->id), nullptr);
}

TEST_F(SidebarViewTest, TheOpenTrayRereadsTheProfilesRecordAndTheSwipeAndNothingElseOfTheWindow) {
    auto one = open("/one");
    auto two = open("/two");
    ASSERT_TRUE(loaded(*one, "one") && loaded(*two, "two"));
    state->sidebar.showTray();
    TrayView& tray = sidebar().tray();
    ASSERT_TRUE(test::runMainLoopUntil(
        [&] { return tray.get_visible() && tray.get_height() >= 200 && !tray.updatePending(); }, 30));
    const Uuid profileID = state->selectedProfileID.get();

    const std::vector<ViewChange> changes = {
        {"the profile's record",
         [&] { state->updateProfile(profileID, [](Profile& profile) { profile.name = "elsewhere"; }); }, true},
        {"the tray's swipe", [&] { state->traySwipeDistance = 12; }, true},
        {"the swipe's end", [&] { state->traySwipeDistance = 0; }, true},
        {"a page's progress", [&] { one->progress = 0.5; }, false},
        {"a new group", [&] { state->createGroup(); }, false},
        {"a multi-selection", [&] { state->tabList.selectedTabIDs = std::set<Uuid>{one->id, two->id}; }, false},
        {"the window buttons' height", [&] { state->chrome.controlsCenterY = 20; }, false},
        {"a translation", [&] { state->translationText = std::string("hola"); }, false},
    };
    expectUpdatesFor(changes, [&] { return tray.updatePending(); },
                     [&] { return test::runMainLoopUntil([&] { return !tray.updatePending(); }, 10); });
}

TEST_F(SidebarViewTest, TheDockFollowsTheSidebarsPresentationAndNothingElseOfTheWindow) {
    auto one = open("/one");
    ASSERT_TRUE(loaded(*one, "one"));
    SidebarDock& dock = dockOf(*window);
    ASSERT_TRUE(test::runMainLoopUntil([&] { return !dock.updatePending(); }, 10));
    const Uuid profileID = state->selectedProfileID.get();

    const std::vector<ViewChange> changes = {
        {"the sidebar put away", [&] { state->sidebar.sidebarPresented = false; }, true},
        {"the sidebar revealed by the pointer", [&] { state->sidebar.hoveredSidebar = true; }, true},
        {"the reveal's end", [&] { state->sidebar.hoveredSidebar = false; }, true},
        {"the sidebar presented", [&] { state->sidebar.sidebarPresented = true; }, true},
        {"the preferences", [&] { state->setPreferences(state->preferences()); }, true},
        {"a page's progress", [&] { one->progress = 0.5; }, false},
        {"a new group", [&] { state->createGroup(); }, false},
        {"the tray's swipe", [&] { state->traySwipeDistance = 12; }, false},
        {"a translation", [&] { state->translationText = std::string("hola"); }, false},
        {"the profile's record",
         [&] { state->updateProfile(profileID, [](Profile& profile) { profile.name = "elsewhere"; }); }, false},
    };
    expectUpdatesFor(changes, [&] { return dock.updatePending(); },
                     [&] { return test::runMainLoopUntil([&] { return !dock.updatePending(); }, 10); });
    EXPECT_TRUE(test::runMainLoopUntil([&] { return dock.shown() && !dock.moving(); }, 10));
}

TEST_F(SidebarViewTest, TheSidebarUpdatesForWhatItShowsOfTheWindowAndForNothingElse) {
    auto one = open("/one");
    auto two = open("/two");
    ASSERT_TRUE(loaded(*one, "one") && loaded(*two, "two"));
    ASSERT_EQ(state->selectedTab(), two);
    SidebarView& view = sidebar();
    ASSERT_TRUE(test::runMainLoopUntil([&] { return !view.updatePending(); }, 10));
    const Uuid profileID = state->selectedProfileID.get();

    const std::vector<ViewChange> changes = {
        {"the selected tab's address", [&] { two->url = Url::parse(server.url("/three")); }, true},
        {"its load", [&] { two->loading = !two->loading.get(); }, true},
        {"its history", [&] { two->canGoBack = !two->canGoBack.get(); }, true},
        {"its security", [&] { two->secure = !two->secure.get(); }, true},
        {"its title", [&] { two->title = "two again"; }, false},
        {"its progress", [&] { two->progress = 0.5; }, false},
        {"a hovered link", [&] { two->hoveredLink = std::string("http://127.0.0.1/x"); }, false},
        {"another tab's address", [&] { one->url = Url::parse(server.url("/three")); }, false},
        {"another tab selected", [&] { state->selectTab(*one); }, true},
        {"the address of the tab it left", [&] { two->url = Url::parse(server.url("/one")); }, false},
        {"the newly selected tab's load", [&] { one->loading = !one->loading.get(); }, true},
        {"the profile's name",
         [&] { state->updateProfile(profileID, [](Profile& profile) { profile.name = "elsewhere"; }); }, true},
        {"the preferences", [&] { state->setPreferences(state->preferences()); }, true},
        {"the window buttons' height", [&] { state->chrome.controlsCenterY = 20; }, true},
        {"a pinned tab", [&] { state->pinTab(*two, false); }, true},
        {"a dragged tab", [&] { state->tabList.setDraggedTab(one->id); }, true},
        {"the drag's end", [&] { state->tabList.setDraggedTab(std::nullopt); }, true},
        {"the extensions shown", [&] { state->sidebar.extensionsVisible = true; }, true},
        {"the tray's button", [&] { state->sidebar.trayToggleID = Uuid::make(); }, true},
        {"a profile swipe", [&] { state->profileSwitch.swipeDistance = 30; }, true},
        {"the swipe's end", [&] { state->profileSwitch.swipeDistance = 0; }, true},
        {"a multi-selection", [&] { state->tabList.selectedTabIDs = std::set<Uuid>{one->id}; }, false},
        {"the icon editor", [&] { state->tabList.editingTabIconID = one->id; }, false},
        {"the tray's swipe", [&] { state->traySwipeDistance = 12; }, false},
        {"a translation", [&] { state->translationText = std::string("hola"); }, false},
        {"the find bar", [&] { state->find.visible = true; }, false},
        {"the side chat's width", [&] { state->sideChat.width = 420; }, false},
    };
    expectUpdatesFor(changes, [&] { return view.updatePending(); },
                     [&] { return test::runMainLoopUntil([&] { return !view.updatePending(); }, 10); });
    // What it heard shows: the selected tab's address in the header.
    EXPECT_NE(view.header().addressLabel().get_text().find("127.0.0.1"), std::string::npos);
}

TEST_F(SidebarViewTest, TheWindowShowsTheSelectedTabsPageAgainForItsSleepAndLoadsAndNothingElse) {
    auto one = open("/one");
    auto two = open("/two");
    ASSERT_TRUE(loaded(*one, "one") && loaded(*two, "two"));
    // Work handed to a later turn by a change runs before work handed over after it.
    auto settled = [&] {
        bool reached = false;
        beforeNextFrame([&] { reached = true; });
        return test::runMainLoopUntil([&] { return reached && !window->pageFollowPending(); }, 10);
    };
    ASSERT_TRUE(settled());

    const std::vector<ViewChange> changes = {
        {"sleeping", [&] { two->sleeping = !two->sleeping.get(); }, true},
        {"awake", [&] { two->sleeping = !two->sleeping.get(); }, true},
        {"loading", [&] { two->loading = !two->loading.get(); }, true},
        {"loaded", [&] { two->loading = !two->loading.get(); }, true},
        {"the title", [&] { two->title = "two again"; }, false},
        {"a page's progress", [&] { two->progress = 0.5; }, false},
        {"a hovered link", [&] { two->hoveredLink = std::string("http://127.0.0.1/x"); }, false},
        {"another tab's load", [&] { one->loading = !one->loading.get(); }, false},
        {"a new group", [&] { state->createGroup(); }, false},
        {"the tray's swipe", [&] { state->traySwipeDistance = 12; }, false},
        {"a translation", [&] { state->translationText = std::string("hola"); }, false},
    };
    expectUpdatesFor(changes, [&] { return window->pageFollowPending(); }, settled);
    // The window shows the selected tab's page.
    ASSERT_NE(two->existingWebView(), nullptr);
    EXPECT_TRUE(window->showsPage(*two->existingWebView()));
}

TEST_F(SidebarViewTest, AGroupRowFollowsItsGroupAndNothingElseOfTheWindow) {
    auto one = open("/one");
    ASSERT_TRUE(loaded(*one, "one"));
    const Uuid group = state->createGroup(one.get());
    state->renameGroup(group, "news");
    TabGroupRow* row = nullptr;
    ASSERT_TRUE(test::runMainLoopUntil([&] {
        if (!list().upToDate()) return false;
        auto found = list().mountedRows().find(group);
        row = found == list().mountedRows().end() ? nullptr : dynamic_cast<TabGroupRow*>(found->second);
        return row && !row->followUpPending();
    }, 10));
    const Uuid profileID = state->selectedProfileID.get();

    const std::vector<ViewChange> changes = {
        {"its name", [&] { state->renameGroup(group, "reading"); }, true},
        {"its colour", [&] { state->updateGroup(group, std::nullopt, [](TabGroup& g) { g.color = 3; }); }, true},
        {"its tab's title", [&] { one->title = "one again"; }, false},
        {"a page's progress", [&] { one->progress = 0.5; }, false},
        {"the tray's swipe", [&] { state->traySwipeDistance = 12; }, false},
        {"the profile's name",
         [&] { state->updateProfile(profileID, [](Profile& profile) { profile.name = "elsewhere"; }); }, false},
    };
    // The list keeps the row while the row follows its group.
    expectUpdatesFor(changes, [&] { return row->followUpPending(); }, [&] {
        return test::runMainLoopUntil([&] { return !row->followUpPending(); }, 10) &&
               list().mountedRows().at(group) == row;
    });
    EXPECT_EQ(row->group().name, "reading");
    EXPECT_EQ(row->group().color, 3);
}

TEST_F(SidebarViewTest, ALongListBuildsOnlyVisibleRowsAndKeepsTheSelectedRowInView) {
    // A window of its own, made with the 300 tabs.
    openWindowOfTabs(300);
    auto tabs = state->tabs();
    ASSERT_EQ(tabs.size(), 300u);
    ASSERT_TRUE(test::runMainLoopUntil([&] { return list().layout().entries.size() > 300 && list().get_height() > 0; }));
    ASSERT_TRUE(test::runMainLoopUntil([&] { return list().rowOf(tabs[0]->id) != nullptr; }));
    EXPECT_LT(list().mountedRows().size(), 60u);
    EXPECT_EQ(list().rowOf(tabs[250]->id), nullptr);

    state->selectTab(*tabs[250]);
    ASSERT_TRUE(test::runMainLoopUntil([&] {
        auto* row = list().rowOf(tabs[250]->id);
        if (!row || !row->isSelected() || row->get_height() <= 0) return false;
        double x = 0, y = 0;
        row->translate_coordinates(list(), 0, 0, x, y);
        return y >= 0 && y + row->get_height() <= list().get_height();
    }));
    EXPECT_EQ(list().rowOf(tabs[0]->id), nullptr);
    EXPECT_LT(list().mountedRows().size(), 60u);
}

// The tab list shows no scrollbars, also once they were turned on again, yet a long list
// scrolls under the wheel.
TEST_F(SidebarViewTest, TheTabListShowsNoScrollbarsButScrollsUnderTheWheel) {
    openWindowOfTabs(60);
    auto tabs = state->tabs();
    ASSERT_TRUE(test::runMainLoopUntil([&] { return list().get_height() > 0 && list().rowOf(tabs[0]->id); }, 60));
    auto barShown = [&] {
        for (auto* child = list().get_first_child(); child; child = child->get_next_sibling())
            if (GTK_IS_SCROLLBAR(child->gobj()) && child->is_drawable()) return true;
        return false;
    };
    auto barsOff = [&] {
        Gtk::PolicyType horizontal{}, vertical{};
        list().get_policy(horizontal, vertical);
        return vertical == Gtk::PolicyType::EXTERNAL && horizontal == Gtk::PolicyType::NEVER &&
               list().get_overlay_scrolling();
    };
    EXPECT_TRUE(barsOff());
    EXPECT_FALSE(barShown());
    auto adjustment = list().get_vadjustment();
    ASSERT_GT(adjustment->get_upper(), adjustment->get_page_size() + 100);

    Pointer::ignoreServerErrors();
    Pointer::move(pointer.at(list(), list().get_width() / 2.0, list().get_height() / 2.0));
    Pointer::settle();
    for (int notch = 0; notch < 3; ++notch) pointer.wheel(true);
    EXPECT_TRUE(test::runMainLoopUntil([&] { return adjustment->get_value() > 0; }, 10)) << "the wheel scrolls";
    EXPECT_FALSE(barShown());

    // Turned on again: gone at the next layout.
    list().set_policy(Gtk::PolicyType::NEVER, Gtk::PolicyType::ALWAYS);
    list().set_overlay_scrolling(false);
    EXPECT_TRUE(test::runMainLoopUntil(barsOff, 10));
    ASSERT_TRUE(test::waitForFrames(GTK_WIDGET(window->gobj()), 2, 10));
    EXPECT_FALSE(barShown());
}

// The toolkit sends no drag updates while the pointer rests, so a drag resting near the list's
// end keeps scrolling it on its own, and stops when the pointer leaves the edge.
TEST_F(SidebarViewTest, ADragRestingNearTheListsEndKeepsScrollingIt) {
    openWindowOfTabs(120);
    auto tabs = state->tabs();
    ASSERT_TRUE(test::runMainLoopUntil([&] { return list().get_height() > 0 && list().rowOf(tabs[0]->id); }, 60));
    auto scrolled = [&] { return list().get_vadjustment()->get_value(); };
    ASSERT_EQ(scrolled(), 0);

    auto moved = startTabDrag(*list().rowOf(tabs[0]->id));
    ASSERT_NE(activeTabDrag(), nullptr);
    auto nearEnd = [&] { return pointer.at(list(), list().get_width() / 3.0, list().get_height() - 12.0); };
    pointer.glide(moved, nearEnd());
    // Stir until the list has seen the pointer near its end, then let it rest.
    ASSERT_TRUE(stirUntil(nearEnd, [&] { return scrolled() > 0; }));
    Pointer::settle();
    const auto updates = list().dragUpdates();
    // A slow machine may have scrolled it far already while the pointer glided there: from the
    // middle it has room to go on.
    const auto adjustment = list().get_vadjustment();
    if (scrolled() + 400 > adjustment->get_upper() - adjustment->get_page_size())
        adjustment->set_value((adjustment->get_upper() - adjustment->get_page_size()) / 2);
    const double rested = scrolled();
    EXPECT_TRUE(test::runMainLoopUntil([&] { return scrolled() > rested + 40; }, 30)) << "stopped at " << scrolled();
    EXPECT_EQ(list().dragUpdates(), updates) << "the pointer rested";
    // Its position among the rows follows the scrolling.
    EXPECT_TRUE(list().dropPosition().has_value());

    // Clear of the edge the list stands still.
    auto middle = [&] { return pointer.at(list(), list().get_width() / 3.0, list().get_height() / 2.0); };
    pointer.glide(nearEnd(), middle());
    ASSERT_TRUE(hoverList(list().get_height() / 2.0 + scrolled()));
    const double stopped = scrolled();
    for (int frame = 0; frame < 6; ++frame) ASSERT_TRUE(test::waitForFrames(GTK_WIDGET(window->gobj()), 2, 10));
    EXPECT_EQ(scrolled(), stopped);
    endTabDrag();
}

TEST_F(SidebarViewTest, DraggingARowToAnotherPlaceReordersTheTabs) {
    auto a = open("/one"), b = open("/two"), c = open("/three");
    for (auto& [tab, title] : {std::pair{a, "one"}, {b, "two"}, {c, "three"}}) ASSERT_TRUE(loaded(*tab, title));
    ASSERT_TRUE(showsRows(state->tabs()));
    auto before = order();
    ASSERT_GE(before.size(), 3u);
    // The first row goes below the third one.
    std::optional<TabDropPosition> shown;
    dragWithPointer(*list().rowOf(before[0]), [&] {
        auto* third = list().rowOf(before[2]);
        return pointer.at(*third, third->get_width() / 2.0, third->get_height() - 4.0);
    }, [&] {
        shown = list().dropPosition();
        return shown && shown->target != before[0] && shown->target != before[1];
    });
    // The tab lands where the indicator showed at the release, below where it stood.
    ASSERT_TRUE(shown);
    auto expected = before;
    expected.erase(expected.begin());
    auto at = std::find(expected.begin(), expected.end(), shown->target);
    ASSERT_NE(at, expected.end());
    expected.insert(at + (shown->after ? 1 : 0), before[0]);
    EXPECT_NE(expected, before);
    EXPECT_TRUE(test::runMainLoopUntil([&] { return order() == expected; }, 30));
    EXPECT_FALSE(state->tabList.draggedTabID.get());
    EXPECT_FALSE(list().dropPosition());
}

// The ungrouped, unpinned tabs of the list, in list order.
std::vector<Uuid> ungroupedRows(const TabListView& list) {
    std::vector<Uuid> ids;
    for (const auto& entry : list.layout().entries)
        if (entry.kind == SidebarEntry::Kind::tab && !entry.pinned && !entry.groupID) ids.push_back(entry.id);
    return ids;
}

TEST_F(SidebarViewTest, TheInsertionIndicatorFollowsADraggedTabAndGoesOnLeavingAndDropping) {
    auto a = open("/one"), b = open("/two"), c = open("/three"), d = open("/renamed");
    for (auto& [tab, title] : {std::pair{a, "one"}, {b, "two"}, {c, "three"}, {d, "renamed"}})
        ASSERT_TRUE(loaded(*tab, title));
    const Uuid group = state->createGroup(d.get());
    state->tabList.editingGroupID = std::nullopt;
    ASSERT_TRUE(showsRows(state->tabs()));
    auto rows = ungroupedRows(list());
    ASSERT_GE(rows.size(), 3u);
    const Uuid dragged = rows[0];

    startTabDrag(*list().rowOf(dragged));
    ASSERT_NE(activeTabDrag(), nullptr);
    // The dragged row stays in its place, half clear (the toolkit keeps opacity in 256 steps).
    EXPECT_TRUE(test::runMainLoopUntil([&] { return std::abs(list().rowOf(dragged)->get_opacity() - 0.5) < 0.01; }, 10));
    // The rows stand 8 points in from the list's sides; grouped rows stand in 12 more under
    // their group's header.
    EXPECT_EQ(list().rowOf(rows[1])->get_allocation().get_x(), 8);
    EXPECT_EQ(list().rowOf(rows[1])->get_width(), list().get_width() - 16);
    EXPECT_EQ(list().rowOf(d->id)->get_allocation().get_x(), 20);
    EXPECT_EQ(list().rowOf(d->id)->get_width(), list().get_width() - 28);

    // Just above the next row the tab would stay where it is: the drop has its candidate, but no
    // indicator shows and no row moves.
    const double top1 = rowTop(rows[1]), top2 = rowTop(rows[2]);
    ASSERT_TRUE(hoverList(top1 + 6));
    EXPECT_EQ(list().dropPosition(), (TabDropPosition{rows[1], false}));
    EXPECT_FALSE(list().indicatorPosition());
    EXPECT_FALSE(list().indicatorPlacement());

    // Above the row after it, the indicator shows, and the rows from there on stand lower.
    const TabDropPosition before2{rows[2], false};
    ASSERT_TRUE(hoverList(top2 + 6));
    EXPECT_EQ(list().indicatorPosition(), before2);
    auto placement = list().indicatorPlacement();
    ASSERT_TRUE(placement);
    EXPECT_EQ(placement->top, top2 + 2);
    // The line stands 4 points in from the rows' sides.
    EXPECT_EQ(placement->leading, list().rowOf(rows[1])->get_allocation().get_x() + 4);
    EXPECT_EQ(placement->trailing, 12);
    EXPECT_TRUE(test::runMainLoopUntil([&] {
        return list().rowOf(rows[2])->get_allocation().get_y() == static_cast<int>(top2 + 12) &&
               list().rowOf(rows[1])->get_allocation().get_y() == static_cast<int>(top1);
    }, 10));
    expectIndicatorDrawn(*placement);
    test::saveWindowPicture(GTK_WIDGET(window->gobj()), "sidebar-tab-drag-indicator");

    // It changes sides of a row only 4 points past the row's middle, both ways.
    const double middle2 = top2 + 16;
    ASSERT_TRUE(hoverList(middle2 + 2));
    EXPECT_EQ(list().indicatorPosition(), before2);
    ASSERT_TRUE(hoverList(middle2 + 4.5));
    auto below = list().indicatorPosition();
    ASSERT_TRUE(below);
    EXPECT_NE(*below, before2);
    ASSERT_TRUE(hoverList(middle2 - 2));
    EXPECT_EQ(list().indicatorPosition(), below);
    ASSERT_TRUE(hoverList(middle2 - 4.5));
    EXPECT_EQ(list().indicatorPosition(), before2);

    // Next to a member of a group the tab would join it: the line starts deeper.
    ASSERT_TRUE(hoverList(rowTop(d->id) + 6));
    EXPECT_EQ(list().indicatorPosition(), (TabDropPosition{d->id, false}));
    EXPECT_EQ(state->tabList.draggedGroupTargetID.get(), group);
    placement = list().indicatorPlacement();
    ASSERT_TRUE(placement);
    EXPECT_EQ(placement->leading, 28);
    EXPECT_EQ(placement->leading, list().rowOf(d->id)->get_allocation().get_x() + 8);
    expectIndicatorDrawn(*placement);
    test::saveWindowPicture(GTK_WIDGET(window->gobj()), "sidebar-tab-drag-into-group");

    // Leaving the list for the pin area takes the indicator and the group's highlight away; the
    // drag goes on.
    EXPECT_TRUE(stirUntil([&] { return pointer.centreOf(sidebar().pinGrid()); },
                          [&] { return state->tabList.pinDropPreview.get().has_value(); }));
    EXPECT_FALSE(list().indicatorPosition());
    EXPECT_FALSE(list().dropPosition());
    EXPECT_FALSE(state->tabList.draggedGroupTargetID.get());
    EXPECT_EQ(state->tabList.draggedTabID.get(), dragged);
    EXPECT_EQ(tabDragPreviewGrid(), true) << "over the pin area the tab looks like a tile";
    EXPECT_TRUE(test::runMainLoopUntil([&] {
        return list().rowOf(rows[2])->get_allocation().get_y() == static_cast<int>(top2);
    }, 10)) << "the rows stand back in their places";

    // Back over the list and dropped where it shows: the tab lands there and the indicator goes.
    ASSERT_TRUE(hoverList(top2 + 6));
    EXPECT_EQ(list().indicatorPosition(), before2);
    EXPECT_EQ(tabDragPreviewGrid(), false) << "over the list the tab looks like a row again";
    if (auto* drag = activeTabDrag()) {
        ASSERT_TRUE(test::waitForFrames(gtk_drag_icon_get_for_drag(drag->drag), 2, 5));
        test::saveWidgetPicture(gtk_drag_icon_get_for_drag(drag->drag), "sidebar-tab-drag-preview-row");
    }
    endTabDrag();
    EXPECT_FALSE(tabDragPreviewGrid());
    auto expected = rows;
    std::swap(expected[0], expected[1]);
    EXPECT_TRUE(test::runMainLoopUntil([&] { return ungroupedRows(list()) == expected; }, 30));
    EXPECT_FALSE(list().indicatorPosition());
    EXPECT_FALSE(list().indicatorPlacement());
    EXPECT_TRUE(test::runMainLoopUntil([&] {
        auto* row = list().rowOf(dragged);
        return row && row->get_opacity() == 1.0 &&
               list().rowOf(rows[2])->get_allocation().get_y() == static_cast<int>(rowTop(rows[2]));
    }, 10));
}

// The desktop's animations switched off for as long as it lives.
struct AnimationsOff {
    AnimationsOff() { Gtk::Settings::get_default()->property_gtk_enable_animations() = false; }
    ~AnimationsOff() { Gtk::Settings::get_default()->property_gtk_enable_animations() = true; }
};

// What a list draws: the indicator's line, a row's top and how opaque the row is drawn (in
// hundredths, so a glide's halfway test reads it like points). A row named by id counts once it
// is built and laid out.
struct ListDrawing {
    ListDrawing(TabListView& list, Gtk::Widget& row) : ListDrawing(list, [&row] { return &row; }, nullptr) {}
    ListDrawing(TabListView& list, const std::optional<Uuid>& id)
        : ListDrawing(list, [&list, &id]() -> Gtk::Widget* { return id ? list.rowOf(*id) : nullptr; }, &id) {}
    ListDrawing(TabListView& list, std::function<Gtk::Widget*()> row, const std::optional<Uuid>* id)
        : list_(list), row_(std::move(row)), id_(id) {}

    // Takes in what the list draws now; nothing while the row is not laid out.
    void take() {
        auto* shown = row_();
        if (!shown || shown->get_width() <= 0) return;
        auto line = list_.drawnIndicator();
        lines.push_back(line ? line->top : -1);
        rowTops.push_back(shown->get_allocation().get_y());
        opacities.push_back(id_ && *id_ ? std::round(list_.drawnRowOpacity(**id_) * 100) : 100);
    }

    std::vector<double> lines;
    std::vector<double> rowTops;
    std::vector<double> opacities;

protected:
    TabListView& list_;

private:
    std::function<Gtk::Widget*()> row_;
    const std::optional<Uuid>* id_;
};

// What the list draws in each frame while it records.
struct ListFrames : ListDrawing {
    template <typename Row>
    ListFrames(TabListView& list, Row&& row) : ListDrawing(list, std::forward<Row>(row)) {
        tick_ = list.add_tick_callback([this](const Glib::RefPtr<Gdk::FrameClock>&) {
            take();
            return true;
        });
    }
    ~ListFrames() { list_.remove_tick_callback(tick_); }

    // Every frame drew one of the two values.
    static bool jumps(const std::vector<double>& values, double from, double to) {
        return std::all_of(values.begin(), values.end(), [&](double v) { return v == from || v == to; });
    }

private:
    guint tick_ = 0;
};

// Drawn at each of `motionSteps`: the value starts at `from`, stands strictly between the ends
// midway, moves only towards `to` and rests there from the motion's end on.
bool glides(const std::vector<double>& values, double from, double to) {
    if (values.size() != std::size(motionSteps) || values.front() != from) return false;
    const double midway = values[2];
    if (!(std::abs(midway - from) > 0.5 && std::abs(midway - to) > 0.5)) return false;
    for (std::size_t i = 1; i < values.size(); ++i) {
        if ((values[i] - from) * (values[i] - to) > 0.01) return false;
        if ((values[i] - values[i - 1]) * (to - from) < -0.01) return false;
    }
    return values[4] == to && values[5] == to;
}

TEST_F(SidebarViewTest, TheInsertionIndicatorAndTheRowsMakingRoomGlideToANewPlaceOrJumpWithoutAnimations) {
    auto a = open("/one"), b = open("/two"), c = open("/three");
    for (auto& [tab, title] : {std::pair{a, "one"}, {b, "two"}, {c, "three"}}) ASSERT_TRUE(loaded(*tab, title));
    ASSERT_TRUE(showsRows(state->tabs()));
    auto rows = ungroupedRows(list());
    ASSERT_GE(rows.size(), 4u);
    MotionClockScope clock(motionClock);
    startTabDrag(*list().rowOf(rows[0]));
    ASSERT_NE(activeTabDrag(), nullptr);
    const double top2 = rowTop(rows[2]), top3 = rowTop(rows[3]);

    // The line first shows before the third row, fading in where it belongs.
    ASSERT_TRUE(hoverList(top2 + 6));
    ASSERT_EQ(list().indicatorPosition(), (TabDropPosition{rows[2], false}));
    ASSERT_TRUE(settleMotions());
    ASSERT_TRUE(list().drawnIndicator());
    EXPECT_EQ(list().drawnIndicator()->top, top2 + 2);
    EXPECT_EQ(list().drawnIndicator()->opacity, 1);
    EXPECT_EQ(list().rowOf(rows[2])->get_allocation().get_y(), top2 + 12);

    {
        // Before the fourth row: the line glides down over frames, and the third row, no longer
        // after it, goes back up; both come to rest where the placement says.
        ListDrawing drawn(list(), *list().rowOf(rows[2]));
        ASSERT_TRUE(hoverList(top3 + 6));
        ASSERT_EQ(list().indicatorPosition(), (TabDropPosition{rows[3], false}));
        stepMotion(dropIndicatorMotionDuration, [&](double) { drawn.take(); });
        EXPECT_FALSE(list().animating());
        EXPECT_TRUE(glides(drawn.lines, top2 + 2, top3 + 2)) << testing::PrintToString(drawn.lines);
        EXPECT_TRUE(glides(drawn.rowTops, top2 + 12, top2)) << testing::PrintToString(drawn.rowTops);
        EXPECT_EQ(list().rowOf(rows[3])->get_allocation().get_y(), top3 + 12);
    }
    {
        // With the desktop's animations off, both jump: no frame draws them between.
        AnimationsOff off;
        ListFrames frames(list(), *list().rowOf(rows[2]));
        ASSERT_TRUE(hoverList(top2 + 6));
        ASSERT_EQ(list().indicatorPosition(), (TabDropPosition{rows[2], false}));
        EXPECT_FALSE(list().animating());
        ASSERT_TRUE(test::waitForFrames(GTK_WIDGET(window->gobj()), 3, 10));
        EXPECT_TRUE(ListFrames::jumps(frames.lines, top3 + 2, top2 + 2)) << testing::PrintToString(frames.lines);
        EXPECT_TRUE(ListFrames::jumps(frames.rowTops, top2, top2 + 12)) << testing::PrintToString(frames.rowTops);
        EXPECT_EQ(frames.lines.back(), top2 + 2);
        EXPECT_EQ(frames.rowTops.back(), top2 + 12);
    }
    endTabDrag();
    EXPECT_TRUE(settleMotions([&] { return !list().drawnIndicator(); }));
}

// Rows that change places with the list slide there from where they stood; with the desktop's
// animations off they stand there at once.
TEST_F(SidebarViewTest, RowsThatChangePlacesSlideThereOrJumpWithoutAnimations) {
    auto a = open("/one"), b = open("/two"), c = open("/three");
    for (auto& [tab, title] : {std::pair{a, "one"}, {b, "two"}, {c, "three"}}) ASSERT_TRUE(loaded(*tab, title));
    ASSERT_TRUE(showsRows(state->tabs()));
    auto rows = ungroupedRows(list());
    ASSERT_GE(rows.size(), 3u);
    MotionClockScope clock(motionClock);
    ASSERT_TRUE(settleMotions());
    const double top0 = rowTop(rows[0]), top2 = rowTop(rows[2]);
    auto& moved = *list().rowOf(rows[0]);
    {
        // The first row goes after the third: it slides down to the third's place.
        ListDrawing drawn(list(), moved);
        state->moveTab(rows[0], rows[2], true);
        ASSERT_TRUE(test::runMainLoopUntil([&] { return rowTop(rows[0]) == top2; }, 10));
        stepMotion(rowReorderDuration, [&](double) { drawn.take(); });
        EXPECT_FALSE(list().animating());
        EXPECT_EQ(list().rowOf(rows[0]), &moved) << "the row itself moves, it is not made anew";
        EXPECT_TRUE(glides(drawn.rowTops, top0, top2)) << testing::PrintToString(drawn.rowTops);
    }
    {
        AnimationsOff off;
        ListFrames frames(list(), moved);
        state->moveTab(rows[0], rows[1], false);
        list().refresh();
        EXPECT_FALSE(list().animating());
        ASSERT_TRUE(test::waitForFrames(GTK_WIDGET(window->gobj()), 3, 10));
        EXPECT_EQ(rowTop(rows[0]), top0);
        EXPECT_TRUE(ListFrames::jumps(frames.rowTops, top2, top0)) << testing::PrintToString(frames.rowTops);
        EXPECT_EQ(frames.rowTops.back(), top0);
    }
}

// A new tab's row fades in sliding down from above its place (up from below when new tabs go to
// the list's end); with reduced motion it only fades, and a closed tab's row fades out where it
// stood; with the desktop's animations off it is simply there.
TEST_F(SidebarViewTest, ANewTabsRowComesInOverFramesOrJumpsWithoutAnimations) {
    auto first = open("/one");
    ASSERT_TRUE(loaded(*first, "one"));
    ASSERT_TRUE(showsRows(state->tabs()));
    ChromeSettings::Scope motion(nullptr, &desktop);
    struct Case {
        const char* name;
        bool atTop;
        bool reduced;
        bool animations;
        double slide;  // where the row sets off, from its place
    };
    const Case cases[] = {
        {"from the top", true, false, true, -32},
        {"from the bottom", false, false, true, 32},
        {"reduced motion", true, true, true, 0},
        {"animations off", true, false, false, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto preferences = app.preferences();
        preferences.newTabsAtTop = c.atTop;
        app.setPreferences(preferences);
        desktop.reduceMotion = c.reduced;
        std::optional<AnimationsOff> off;
        if (!c.animations) off.emplace();
        MotionClockScope clock(motionClock);
        ASSERT_TRUE(settleMotions());

        std::optional<Uuid> id;
        std::shared_ptr<BrowserTab> tab;
        {
            ListFrames frames(list(), id);
            ListDrawing drawn(list(), id);
            tab = open("/two");
            id = tab->id;
            ASSERT_TRUE(test::runMainLoopUntil([&] { return list().rowOf(tab->id); }, 10));
            stepMotion(rowReorderDuration, [&](double step) {
                drawn.take();
                if (c.slide < 0 && step == 0.5) test::saveWindowPicture(GTK_WIDGET(window->gobj()), "sidebar-row-coming-in");
            });
            EXPECT_FALSE(list().animating());
            const double top = rowTop(tab->id);
            ASSERT_FALSE(frames.rowTops.empty());
            EXPECT_EQ(frames.rowTops.back(), top);
            EXPECT_EQ(frames.opacities.back(), 100);
            if (c.slide != 0)
                EXPECT_TRUE(glides(drawn.rowTops, top + c.slide, top)) << testing::PrintToString(drawn.rowTops);
            else
                EXPECT_TRUE(ListFrames::jumps(frames.rowTops, top, top)) << testing::PrintToString(frames.rowTops);
            if (c.animations)
                EXPECT_TRUE(glides(drawn.opacities, 0, 100)) << testing::PrintToString(drawn.opacities);
            else
                EXPECT_TRUE(ListFrames::jumps(frames.opacities, 100, 100)) << testing::PrintToString(frames.opacities);
        }

        // Closed, its row goes: with reduced motion a picture of it fades out on its place.
        state->closeTab(*tab);
        ASSERT_TRUE(test::runMainLoopUntil([&] { return !list().rowOf(*id); }, 10));
        auto leaving = list().leavingRows();
        if (c.reduced) {
            ASSERT_EQ(leaving.size(), 1u);
            EXPECT_EQ(leaving[0].id, *id);
            EXPECT_GT(leaving[0].opacity, 0);
            ASSERT_TRUE(settleMotions([&] { return list().leavingRows().empty(); }));
        } else {
            EXPECT_TRUE(leaving.empty());
        }
        EXPECT_TRUE(settleMotions());
    }
    desktop.reduceMotion = false;
}

// Pressing a row with the real pointer dims it and shrinks it over frames; with reduced motion
// it dims at once without shrinking, with the desktop's animations off it dims and shrinks at
// once. Letting go brings it back and selects the tab.
TEST_F(SidebarViewTest, APressedRowDimsAndShrinksOverFramesOrAtOnce) {
    auto a = open("/one"), b = open("/two");
    for (auto& [tab, title] : {std::pair{a, "one"}, {b, "two"}}) ASSERT_TRUE(loaded(*tab, title));
    ASSERT_TRUE(showsRows(state->tabs()));
    ASSERT_TRUE(test::runMainLoopUntil([&] { return !list().animating(); }, 10));
    ChromeSettings::Scope motion(nullptr, &desktop);
    MotionClockScope clock(motionClock);
    struct Case {
        const char* name;
        bool reduced;
        bool animations;
        double scale;  // held down, in hundredths
    };
    const Case cases[] = {
        {"animated", false, true, 96},
        {"reduced motion", true, true, 100},
        {"animations off", false, false, 96},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        desktop.reduceMotion = c.reduced;
        std::optional<AnimationsOff> off;
        if (!c.animations) off.emplace();
        state->selectTab(*b);
        auto* row = list().rowOf(a->id);
        ASSERT_TRUE(row);
        ASSERT_FALSE(row->pressed());
        // The pose drawn in each frame, and at each step of the motion clock, in hundredths.
        std::vector<double> opacities, scales, steppedOpacities, steppedScales;
        auto pose = [&](std::vector<double>& opacity, std::vector<double>& scale) {
            opacity.push_back(std::round(row->drawnPressPose().opacity * 100));
            scale.push_back(std::round(row->drawnPressPose().scale * 100));
        };
        const guint tick = row->add_tick_callback([&](const Glib::RefPtr<Gdk::FrameClock>&) {
            pose(opacities, scales);
            return true;
        });
        auto stepPress = [&] {
            steppedOpacities.clear(), steppedScales.clear();
            stepMotion(tabRowPressDuration, [&](double) { pose(steppedOpacities, steppedScales); });
        };
        pointer.move(pointer.centreOf(*row));
        Pointer::settle();
        pointer.button(true);
        ASSERT_TRUE(test::runMainLoopUntil([&] { return row->pressed(); }, 10));
        stepPress();
        EXPECT_FALSE(row->pressAnimating());
        if (c.name == std::string("animated")) test::saveWindowPicture(GTK_WIDGET(window->gobj()), "sidebar-row-pressed");
        ASSERT_FALSE(opacities.empty());
        EXPECT_EQ(opacities.back(), 65);
        EXPECT_EQ(scales.back(), c.scale);
        if (c.reduced || !c.animations) {
            EXPECT_TRUE(ListFrames::jumps(opacities, 100, 65)) << testing::PrintToString(opacities);
            EXPECT_TRUE(ListFrames::jumps(scales, 100, c.scale)) << testing::PrintToString(scales);
        } else {
            EXPECT_TRUE(glides(steppedOpacities, 100, 65)) << testing::PrintToString(steppedOpacities);
            EXPECT_TRUE(glides(steppedScales, 100, 96)) << testing::PrintToString(steppedScales);
        }

        // Let go where it was pressed: the tab is selected and the row stands as before.
        opacities.clear(), scales.clear();
        pointer.button(false);
        ASSERT_TRUE(test::runMainLoopUntil([&] { return !row->pressed(); }, 10));
        stepPress();
        EXPECT_FALSE(row->pressAnimating());
        row->remove_tick_callback(tick);
        EXPECT_EQ(state->selectedTab(), a);
        EXPECT_EQ(row->drawnPressPose(), TabRowPressPose{});
        if (c.reduced || !c.animations) EXPECT_TRUE(ListFrames::jumps(opacities, 65, 100)) << testing::PrintToString(opacities);
        else
            EXPECT_TRUE(glides(steppedOpacities, 65, 100)) << testing::PrintToString(steppedOpacities);
    }
    desktop.reduceMotion = false;
}

// A title too long for its row keeps its full width and fades out at the row's end instead of
// ending in an ellipsis; a title that fits is drawn plainly.
TEST_F(SidebarViewTest, ALongTabTitleFadesAtItsEndWithoutAnEllipsis) {
    std::shared_ptr<BrowserTab> a, b;
    ASSERT_TRUE(openWithLongTitle(a, b));
    ASSERT_TRUE(test::runMainLoopUntil([&] {
        auto* row = list().rowOf(b->id);
        return row->titleFadeStart() && row->titleLabel().get_width() > row->titleLabel().get_parent()->get_width();
    }, 30));
    auto* row = list().rowOf(b->id);
    const auto& label = row->titleLabel();
    EXPECT_EQ(label.get_ellipsize(), Pango::EllipsizeMode::NONE);
    EXPECT_FALSE(const_cast<Gtk::Label&>(label).get_layout()->is_ellipsized());
    // The label keeps its whole width; what shows of it fades over its last points.
    const auto* fade = label.get_parent();
    ASSERT_TRUE(fade);
    EXPECT_GT(label.get_width(), fade->get_width());
    EXPECT_EQ(row->titleFadeStart(), fadingTitleFadeStart(fade->get_width(), label.get_width()));
    EXPECT_LT(*row->titleFadeStart(), fade->get_width());
    EXPECT_GT(*row->titleFadeStart(), fade->get_width() / 2.0);
    EXPECT_FALSE(list().rowOf(a->id)->titleFadeStart()) << "a short title is drawn plainly";
    ASSERT_TRUE(test::waitForFrames(GTK_WIDGET(window->gobj()), 2, 10));
    test::saveWindowPicture(GTK_WIDGET(window->gobj()), "sidebar-row-long-title");
}

// While the window shows a split, the pair stands in one row with both titles; a click on either
// half selects that tab; the pair's row goes back to two rows when the split ends.
TEST_F(SidebarViewTest, ASplitShowsOnePairRowWhoseHalvesSelectTheirTabs) {
    auto a = open("/one"), b = open("/two"), c = open("/three");
    for (auto& [tab, title] : {std::pair{a, "one"}, {b, "two"}, {c, "three"}}) ASSERT_TRUE(loaded(*tab, title));
    ASSERT_TRUE(showsRows(state->tabs()));
    state->split.show(*a, *b);
    ASSERT_TRUE(state->split.browserSplit.get());
    SplitTabRow* pair = nullptr;
    ASSERT_TRUE(test::runMainLoopUntil([&] {
        pair = list().splitRowOf(a->id);
        return pair && pair->area(SplitRowHalf::right).get_width() > 0;
    }, 30));
    EXPECT_FALSE(list().rowOf(a->id)) << "no ordinary row for the left tab";
    EXPECT_FALSE(list().rowOf(b->id)) << "no row of its own for the right tab";
    EXPECT_FALSE(list().mountedRows().contains(b->id));
    EXPECT_TRUE(list().rowOf(c->id));
    EXPECT_EQ(std::string(pair->titleLabel(SplitRowHalf::left).get_text()), "one");
    EXPECT_EQ(std::string(pair->titleLabel(SplitRowHalf::right).get_text()), "two");
    EXPECT_EQ(pair->tab(SplitRowHalf::left), a);
    EXPECT_EQ(pair->tab(SplitRowHalf::right), b);
    auto& left = pair->area(SplitRowHalf::left);
    auto& right = pair->area(SplitRowHalf::right);
    EXPECT_LT(pointer.centreOf(left).first, pointer.centreOf(right).first);
    EXPECT_EQ(pointer.centreOf(left).second, pointer.centreOf(right).second);
    ASSERT_TRUE(test::runMainLoopUntil([&] { return window->is_active(); }, 30));
    // The pair's row comes in with the list's motions; a click lands on it once it stands still.
    ASSERT_TRUE(test::runMainLoopUntil([&] { return !list().animating(); }, 10));

    // Each half, clicked with the real pointer, selects its own tab; the hovered half offers its
    // close button.
    for (auto [half, tab] : {std::pair{SplitRowHalf::right, b}, {SplitRowHalf::left, a}}) {
        auto& area = pair->area(half);
        auto look = [&, half = half] { return half == SplitRowHalf::left ? pair->look().left : pair->look().right; };
        // Under the pointer the half offers its close button.
        ASSERT_TRUE(stirUntil([&] { return pointer.at(area, area.get_width() / 3.0, area.get_height() / 2.0); },
                              [&] { return look().closes; }))
            << (half == SplitRowHalf::left ? "left" : "right") << " half never hovered";
        pointer.button(true);
        Pointer::settle();
        pointer.button(false);
        Pointer::settle();
        ASSERT_TRUE(test::runMainLoopUntil([&] { return state->selectedTab() == tab; }, 10))
            << (half == SplitRowHalf::left ? "left" : "right") << " half";
        // The clicked half is the current one: it stands out clear.
        EXPECT_TRUE(test::runMainLoopUntil([&] { return look().fill == 0; }, 10)) << "left " << pair->look().left.fill << " " << pair->look().left.closes << ", right "
                << pair->look().right.fill << " " << pair->look().right.closes;
        EXPECT_TRUE(pair->look().selected);
        EXPECT_EQ(list().splitRowOf(a->id), pair) << "selecting a half keeps the pair's row";
        // The pointer never left: the half stays hovered without a further motion.
        EXPECT_TRUE(test::runMainLoopUntil([&] { return pair->halfHovered(half); }, 10))
            << (half == SplitRowHalf::left ? "left" : "right") << " half lost its hover after the click";
    }
    ASSERT_TRUE(test::waitForFrames(GTK_WIDGET(window->gobj()), 2, 10));
    test::saveWindowPicture(GTK_WIDGET(window->gobj()), "sidebar-split-row");

    // The hovered half's close button closes that tab; the split ends and the other tab has an
    // ordinary row again.
    ASSERT_TRUE(test::runMainLoopUntil([&] { return !list().animating(); }, 10));
    ASSERT_TRUE(stirUntil([&] { return pointer.centreOf(pair->closeButton(SplitRowHalf::left)); },
                          [&] { return pair->look().left.closes; }));
    pointer.click();
    ASSERT_TRUE(test::runMainLoopUntil([&] {
        const auto tabs = state->tabs();
        return std::find(tabs.begin(), tabs.end(), a) == tabs.end();
    }, 30)) << "the left tab was not closed";
    EXPECT_FALSE(state->split.browserSplit.get());
    ASSERT_TRUE(showsRows(state->tabs()));
    EXPECT_FALSE(list().splitRowOf(a->id));
    EXPECT_TRUE(list().rowOf(b->id));
}

// A row's title ends 12 points short of the room kept for the row's trailing items: the close
// button under the pointer (and the unpin button beside it for a tab of a pinned group), a mark
// while the tab loads or plays, both together when hovered. The items lie over the row's end
// clear of the title (a sleep mark may overlap its fading end), and a long title fades where its
// narrower room cuts it.
TEST_F(SidebarViewTest, ATitleKeepsClearOfTheRowsTrailingItemsByTheirReserve) {
    std::shared_ptr<BrowserTab> a, b;
    ASSERT_TRUE(openWithLongTitle(a, b));
    ASSERT_TRUE(test::runMainLoopUntil([&] { return window->is_active() && !list().animating(); }, 30));
    auto away = [&] { return pointer.at(*window, window->get_width() - 120, window->get_height() / 2.0); };

    struct Case {
        const char* name;
        std::function<void(BrowserTab&, bool)> mark;
        bool hovered;
        double reserve;
        bool overlaps;  // a mark that lies over the title's fading end
    };
    const auto loading = [](BrowserTab& tab, bool on) { tab.loading = on; };
    const auto playing = [](BrowserTab& tab, bool on) { reportPlaying(tab, on); };
    const auto sleeping = [](BrowserTab& tab, bool on) { tab.sleeping = on; };
    const Case cases[] = {
        {"plain", nullptr, false, 0, false},          {"hovered", nullptr, true, 20, false},
        {"loading", loading, false, 12, false},       {"loading, hovered", loading, true, 40, false},
        {"playing", playing, false, 12, false},       {"playing, hovered", playing, true, 40, false},
        {"sleeping", sleeping, false, 0, true},       {"sleeping, hovered", sleeping, true, 20, true},
    };
    auto check = [&](TabRow& row, const char* name, double reserve, bool overlaps) {
        auto& content = row.content();
        const auto end = [&] { return content.get_width() - 4 - (reserve + 12); };
        EXPECT_TRUE(test::runMainLoopUntil([&] { return std::abs(spanAcross(content.titleFrame(), content).second - end()) < 0.5; }, 5))
            << name << ": the title ends at " << spanAcross(content.titleFrame(), content).second << ", not " << end();
        const auto frame = spanAcross(content.titleFrame(), content);
        const double width = content.titleFrame().get_width();
        EXPECT_EQ(row.titleFadeStart(), std::optional<double>(width - 12)) << name;
        if (overlaps) return;
        for (Gtk::Widget* item : {static_cast<Gtk::Widget*>(&content.closeButton()), static_cast<Gtk::Widget*>(&content.unpinButton()),
                                  static_cast<Gtk::Widget*>(&content.mediaButton()), &content.loadingMark(), &content.sleepMark()})
            if (item->is_drawable()) {
                EXPECT_GE(spanAcross(*item, content).first, frame.second - 0.5) << name;
            }
    };
    for (const auto& c : cases) {
        auto* row = list().rowOf(b->id);
        ASSERT_TRUE(row);
        if (c.mark) c.mark(*b, true);
        if (c.hovered)
            ASSERT_TRUE(stirUntil([&] { return pointer.at(*row, row->get_width() / 3.0, row->get_height() / 2.0); },
                                  [&] { return row->hovered(); })) << c.name;
        else
            ASSERT_TRUE(stirUntil(away, [&] { return !row->hovered(); })) << c.name;
        ASSERT_TRUE(test::runMainLoopUntil([&] {
            return tabRowTrailingReserve(row->content().state()) == c.reserve && row->closeButton()->get_visible() == c.hovered;
        }, 10)) << c.name << ": reserve " << tabRowTrailingReserve(row->content().state());
        check(*row, c.name, c.reserve, c.overlaps);
        if (c.mark) c.mark(*b, false);
    }

    // A tab of a pinned group offers the unpin button beside its close button and keeps room for
    // both.
    const Uuid group = state->createGroup(b.get());
    state->tabList.editingGroupID = std::nullopt;
    state->toggleGroupPinned(group);
    TabRow* row = nullptr;
    ASSERT_TRUE(stirUntil([&] {
        row = list().rowOf(b->id);
        return row ? pointer.at(*row, row->get_width() / 3.0, row->get_height() / 2.0) : away();
    }, [&] { return row && row->hovered() && row->content().state().inPinnedGroup && row->unpinButton()->get_visible(); }));
    EXPECT_TRUE(row->closeButton()->get_visible());
    check(*row, "pinned group, hovered", 46, false);
    EXPECT_EQ(spanAcross(*row->closeButton(), row->content()).first - spanAcross(*row->unpinButton(), row->content()).second, 6);
    EXPECT_EQ(row->content().get_width() - spanAcross(*row->closeButton(), row->content()).second, 8);
}

// A press on a hovered row just short of its buttons, where the drag source stops, selects the tab
// on release but neither dims the row nor starts a drag when it moves.
TEST_F(SidebarViewTest, APressNearARowsButtonsSelectsButNeverDrags) {
    auto a = open("/one"), b = open("/two");
    for (auto& [tab, title] : {std::pair{a, "one"}, {b, "two"}}) ASSERT_TRUE(loaded(*tab, title));
    ASSERT_TRUE(showsRows(state->tabs()));
    ASSERT_TRUE(test::runMainLoopUntil([&] { return window->is_active() && !list().animating(); }, 30));
    auto* row = list().rowOf(a->id);
    ASSERT_EQ(state->selectedTab(), b);
    // The close button stands 28 to 8 points from the end; the drag source ends 4 + 28 from it.
    auto nearButtons = [&] { return pointer.at(*row, row->get_width() - 30, row->get_height() / 2.0); };
    ASSERT_TRUE(stirUntil(nearButtons, [&] { return row->hovered() && row->closeButton()->get_visible(); }));
    ASSERT_EQ(tabRowDragInset(row->content().state()), 28);
    const auto start = nearButtons();
    pointer.button(true);
    Pointer::settle();
    pointer.glide(start, {start.first - 20, start.second + 16}, 4);
    EXPECT_FALSE(test::runMainLoopUntil(
        [&] { return activeTabDrag() || state->tabList.draggedTabID.get() || row->pressed(); }, 1));
    pointer.button(false);
    Pointer::settle();
    EXPECT_EQ(state->selectedTab(), b) << "a press that moved away is no click";

    pointer.move(start);
    Pointer::settle();
    pointer.button(true);
    Pointer::settle();
    EXPECT_FALSE(row->pressed());
    pointer.button(false);
    EXPECT_TRUE(test::runMainLoopUntil([&] { return state->selectedTab() == a; }, 10));
}

// Each half of a split's row shows what an ordinary row shows of its tab: the loading, media and
// sleep marks, and under the pointer its close button (and its unpin button in a pinned group),
// with the title kept clear of them by the same reserve. A press dims that half's title, not its
// buttons; dragging the right tab keeps the pair's row and draws that half half clear.
TEST_F(SidebarViewTest, ASplitRowsHalvesShowTheirTabsMarksAndButtonsAsARowDoes) {
    auto a = open("/one"), b = open("/two"), c = open("/three");
    for (auto& [tab, title] : {std::pair{a, "one"}, {b, "two"}, {c, "three"}}) ASSERT_TRUE(loaded(*tab, title));
    ASSERT_TRUE(showsRows(state->tabs()));
    // The pair belongs to a pinned group: the split takes the right tab into the left one's.
    const Uuid group = state->createGroup(a.get());
    state->tabList.editingGroupID = std::nullopt;
    state->toggleGroupPinned(group);
    state->split.show(*a, *b);
    SplitTabRow* pair = nullptr;
    ASSERT_TRUE(test::runMainLoopUntil([&] {
        pair = list().splitRowOf(a->id);
        return pair && pair->area(SplitRowHalf::right).get_width() > 0;
    }, 30));
    ASSERT_EQ(b->groupID, std::optional<Uuid>(group));
    ASSERT_TRUE(test::runMainLoopUntil([&] { return window->is_active() && !list().animating(); }, 30));
    auto away = [&] { return pointer.at(*window, window->get_width() - 120, window->get_height() / 2.0); };
    ASSERT_TRUE(stirUntil(away, [&] { return !pair->content(SplitRowHalf::left).state().hovered && !pair->content(SplitRowHalf::right).state().hovered; }));

    struct Shown {
        bool loading, media, sleep;
        bool operator==(const Shown&) const = default;
    };
    auto shown = [&](SplitRowHalf half) {
        auto& content = pair->content(half);
        return Shown{content.loadingMark().get_visible(), content.mediaButton().get_visible(), content.sleepMark().get_visible()};
    };
    struct Mark {
        const char* name;
        std::function<void(BrowserTab&, bool)> set;
        Shown shows;
        bool busy;
    };
    const Mark marks[] = {
        {"loading", [](BrowserTab& tab, bool on) { tab.loading = on; }, {true, false, false}, true},
        {"playing", [](BrowserTab& tab, bool on) { reportPlaying(tab, on); }, {false, true, false}, true},
        {"muted", [](BrowserTab& tab, bool on) { reportPlaying(tab, on, true); }, {false, true, false}, true},
        {"sleeping", [](BrowserTab& tab, bool on) { tab.sleeping = on; }, {false, false, true}, false},
    };
    for (auto [half, other, tab] : {std::tuple{SplitRowHalf::left, SplitRowHalf::right, a}, {SplitRowHalf::right, SplitRowHalf::left, b}}) {
        const char* side = half == SplitRowHalf::left ? "left" : "right";
        for (const auto& mark : marks) {
            mark.set(*tab, true);
            EXPECT_TRUE(test::runMainLoopUntil([&] { return shown(half) == mark.shows; }, 10)) << side << " " << mark.name;
            EXPECT_EQ(shown(other), (Shown{false, false, false})) << side << " " << mark.name;
            auto& content = pair->content(half);
            // The title keeps its reserve and, in a half, stays 4 points clear of the mark shown.
            Gtk::Widget& item = mark.shows.loading ? content.loadingMark()
                                : mark.shows.media ? static_cast<Gtk::Widget&>(content.mediaButton())
                                                   : content.sleepMark();
            const auto end = [&] {
                return std::min(content.get_width() - 4 - ((mark.busy ? 12 : 0) + 12.0), spanAcross(item, content).first - 4);
            };
            EXPECT_TRUE(test::runMainLoopUntil([&] { return std::abs(spanAcross(content.titleFrame(), content).second - end()) < 0.5; }, 5))
                << side << " " << mark.name << ": the title ends at " << spanAcross(content.titleFrame(), content).second
                << ", not " << end();
            if (mark.shows.media) {
                const auto expected = tabRowMediaButton(false, tab->mediaSources.media.get());
                ASSERT_TRUE(expected);
                EXPECT_EQ(std::string(content.mediaButton().get_tooltip_text()), expected->label) << side << " " << mark.name;
            }
            mark.set(*tab, false);
            EXPECT_TRUE(test::runMainLoopUntil([&] { return shown(half) == Shown{false, false, false}; }, 10)) << side << " " << mark.name;
        }
    }

    // Under the pointer each half offers its own unpin and close buttons, as a row of a pinned
    // group does.
    a->loading = true;
    b->sleeping = true;
    reportPlaying(*b, true);
    auto hover = [&](SplitRowHalf half) {
        return stirUntil([&] {
            pair = list().splitRowOf(a->id);
            if (!pair) return away();
            auto& area = pair->area(half);
            return pointer.at(area, area.get_width() / 4.0, area.get_height() / 2.0);
        }, [&] { return pair && pair->content(half).state().hovered; });
    };
    ASSERT_TRUE(hover(SplitRowHalf::right))
        << "pair " << (list().splitRowOf(a->id) != nullptr) << " split "
        << state->split.browserSplit.get().has_value() << " row a " << (list().rowOf(a->id) != nullptr)
        << " row b " << (list().rowOf(b->id) != nullptr);
    {
        auto& right = pair->content(SplitRowHalf::right);
        ASSERT_TRUE(test::runMainLoopUntil([&] { return right.state().inPinnedGroup && right.unpinButton().get_visible(); }, 10));
        EXPECT_TRUE(right.closeButton().get_visible());
        // A half is too narrow for the marks beside both buttons: under the pointer they give way.
        EXPECT_TRUE(right.sleepMark().get_visible());
        EXPECT_TRUE(right.mediaButton().get_visible());
        EXPECT_TRUE(test::runMainLoopUntil([&] {
            return right.unpinButton().is_drawable() && right.closeButton().is_drawable() && !right.sleepMark().is_drawable() &&
                   !right.mediaButton().is_drawable();
        }, 5)) << right.sleepMark().is_drawable() << right.mediaButton().is_drawable() << " " << right.get_width() << " at "
               << spanAcross(right.sleepMark(), right).first << " " << spanAcross(right.unpinButton(), right).first;
        EXPECT_FALSE(pair->content(SplitRowHalf::left).closeButton().get_visible());
        EXPECT_FALSE(pair->content(SplitRowHalf::left).unpinButton().get_visible());
        EXPECT_TRUE(pair->content(SplitRowHalf::left).loadingMark().get_visible());
        // A half is narrow: the room for both buttons and the media mark may leave its title none.
        const double end = std::max(spanAcross(right.titleFrame(), right).first, right.get_width() - 4 - (46 + 8 + 12 + 12.0));
        EXPECT_TRUE(test::runMainLoopUntil([&] { return std::abs(spanAcross(right.titleFrame(), right).second - end) < 0.5; }, 5))
            << spanAcross(right.titleFrame(), right).second << " " << end;
        for (Gtk::Widget* item : {static_cast<Gtk::Widget*>(&right.unpinButton()), static_cast<Gtk::Widget*>(&right.closeButton())})
            EXPECT_GE(spanAcross(*item, right).first, spanAcross(right.titleFrame(), right).first)
                << "the buttons lie over the title's end, clear of the icon";
    }
    ASSERT_TRUE(test::waitForFrames(GTK_WIDGET(window->gobj()), 2, 10));
    test::saveWindowPicture(GTK_WIDGET(window->gobj()), "sidebar-split-row-marks");
    ASSERT_TRUE(hover(SplitRowHalf::left));
    EXPECT_TRUE(pair->content(SplitRowHalf::left).closeButton().get_visible());
    EXPECT_TRUE(pair->content(SplitRowHalf::left).unpinButton().get_visible());
    EXPECT_TRUE(test::runMainLoopUntil([&] {
        auto& right = pair->content(SplitRowHalf::right);
        return !right.closeButton().get_visible() && !right.unpinButton().get_visible() && right.sleepMark().is_drawable() &&
               right.mediaButton().is_drawable();
    }, 10)) << "the right half's marks come back when the pointer leaves it";
    ASSERT_TRUE(test::waitForFrames(GTK_WIDGET(window->gobj()), 2, 10));
    test::saveWindowPicture(GTK_WIDGET(window->gobj()), "sidebar-split-row-marks-left-hovered");
    a->loading = false;
    b->sleeping = false;
    reportPlaying(*b, false);

    // A press dims and shrinks the half's title; its close button stands as it was.
    ASSERT_TRUE(test::runMainLoopUntil([&] { return (pair = list().splitRowOf(a->id)) && !list().animating(); }, 30));
    ASSERT_TRUE(hover(SplitRowHalf::right));
    auto& right = pair->content(SplitRowHalf::right);
    ASSERT_TRUE(test::runMainLoopUntil([&] { return right.closeButton().get_visible(); }, 10));
    ASSERT_TRUE(test::waitForFrames(GTK_WIDGET(window->gobj()), 2, 10));
    const auto button = spanAcross(right.closeButton(), right);
    auto buttonPixels = [&] {
        auto pixels = test::widgetPixels(GTK_WIDGET(right.gobj()));
        std::vector<std::array<int, 4>> seen;
        for (int x = static_cast<int>(button.first); x < static_cast<int>(button.second) && x < pixels.width; ++x)
            for (int y = 6; y < pixels.height - 6; ++y) seen.push_back(pixels.at(x, y));
        return seen;
    };
    const auto restingButton = buttonPixels();
    const auto restingContent = test::widgetPixels(GTK_WIDGET(right.gobj())).data;
    pointer.button(true);
    ASSERT_TRUE(test::runMainLoopUntil([&] { return right.press().pressed() && !right.press().moving(); }, 10));
    ASSERT_TRUE(test::waitForFrames(GTK_WIDGET(window->gobj()), 2, 10));
    EXPECT_EQ(pair->drawnPressPose(SplitRowHalf::right), tabRowPressPose(1, ChromeSettings::shared().reduceMotion()));
    EXPECT_EQ(pair->drawnPressPose(SplitRowHalf::left), TabRowPressPose{});
    EXPECT_NE(test::widgetPixels(GTK_WIDGET(right.gobj())).data, restingContent) << "the title is not dimmed";
    EXPECT_EQ(buttonPixels(), restingButton) << "the close button is dimmed with the title";
    pointer.button(false);
    ASSERT_TRUE(test::runMainLoopUntil([&] { return state->selectedTab() == b && !right.press().moving(); }, 10));

    // Dragging the right tab keeps the pair's row, drawn half clear on the right only.
    ASSERT_TRUE(test::runMainLoopUntil([&] { return !list().animating(); }, 10));
    // From the icon: in a pinned group the hovered half's drag source stops 54 points short.
    startTabDrag(right.icon());
    ASSERT_TRUE(test::runMainLoopUntil([&] { return state->tabList.draggedTabID.get() == b->id; }, 10));
    EXPECT_EQ(list().splitRowOf(a->id), pair);
    EXPECT_TRUE(test::runMainLoopUntil([&] { return pair->halfOpacity(SplitRowHalf::right) == 0.5; }, 10));
    EXPECT_EQ(pair->halfOpacity(SplitRowHalf::left), 1);
    EXPECT_EQ(pair->get_opacity(), 1) << "the left half stands clear";
    pointer.move(away());
    endTabDrag();
    EXPECT_TRUE(test::runMainLoopUntil([&] {
        auto* now = list().splitRowOf(a->id);
        return !state->tabList.draggedTabID.get() && (!now || now->halfOpacity(SplitRowHalf::right) == 1);
    }, 10));
}

TEST_F(SidebarViewTest, TheInsertionIndicatorShowsWhereADraggedGroupLandsAndGoesOnLeavingAndDropping) {
    auto a = open("/one"), b = open("/two"), c = open("/three");
    for (auto& [tab, title] : {std::pair{a, "one"}, {b, "two"}, {c, "three"}}) ASSERT_TRUE(loaded(*tab, title));
    const Uuid group = state->createGroup(a.get());
    state->tabList.editingGroupID = std::nullopt;
    ASSERT_TRUE(showsRows(state->tabs()));
    ASSERT_TRUE(test::runMainLoopUntil([&] {
        auto* row = dynamic_cast<TabGroupRow*>(list().mountedRows().count(group) ? list().mountedRows().at(group) : nullptr);
        return row && row->nameArea().get_width() > 0;
    }, 30));
    auto rows = ungroupedRows(list());
    ASSERT_GE(rows.size(), 2u);
    // The group's row and its members stand right before `next`.
    auto groupStandsBefore = [&](const Uuid& next) {
        const auto& now = list().layout().entries;
        auto at = std::find_if(now.begin(), now.end(), [&](const auto& e) { return e.id == group; });
        if (at == now.end()) return false;
        for (++at; at != now.end() && at->groupID == group; ++at) {}
        return at != now.end() && at->id == next;
    };
    // The group goes after the last ungrouped tab, or before the first when it stands there
    // already.
    const auto& entries = list().layout().entries;
    auto lastAt = std::find_if(entries.begin(), entries.end(), [&](const auto& e) { return e.id == rows.back(); });
    const bool goesFirst = lastAt + 1 != entries.end() && (lastAt + 1)->id == group;
    const TabDropPosition wanted = goesFirst ? TabDropPosition{rows.front(), false} : TabDropPosition{rows.back(), true};
    const auto hoverY = [&] { return goesFirst ? rowTop(rows.front()) + 6 : rowTop(rows.back()) + 26; };

    auto& name = dynamic_cast<TabGroupRow*>(list().mountedRows().at(group))->nameArea();
    auto start = pointer.centreOf(name);
    pointer.move(start);
    Pointer::settle();
    pointer.button(true);
    Pointer::settle();
    pointer.glide(start, {start.first + 12, start.second + 6}, 3);
    ASSERT_TRUE(test::runMainLoopUntil([&] { return state->tabList.draggedFolderID.get() == group; }, 30))
        << "no drag";

    ASSERT_TRUE(hoverList(hoverY()));
    EXPECT_EQ(list().indicatorPosition(), wanted);
    auto placement = list().indicatorPlacement();
    ASSERT_TRUE(placement);
    const auto& layout = list().layout().layout;
    EXPECT_EQ(placement->top, layout.offsets[*layout.insertionIndex(wanted)] + 2);
    EXPECT_EQ(placement->leading, 12) << "a dragged group never draws the line deeper";
    expectIndicatorDrawn(*placement);
    test::saveWindowPicture(GTK_WIDGET(window->gobj()), "sidebar-group-drag-indicator");

    // Out over the page the indicator goes; back over the list it shows again.
    EXPECT_TRUE(stirUntil([&] { return pointer.at(*window, window->get_width() - 120, window->get_height() / 2.0); },
                          [&] { return !list().indicatorPosition(); }));
    EXPECT_FALSE(list().dropPosition());
    EXPECT_EQ(state->tabList.draggedFolderID.get(), group);
    ASSERT_TRUE(hoverList(hoverY()));
    EXPECT_EQ(list().indicatorPosition(), wanted);

    // Dropped: the group stands there and no indicator is left.
    Pointer::settle();
    pointer.button(false);
    ASSERT_TRUE(test::runMainLoopUntil([&] { return !state->tabList.draggedFolderID.get(); }, 30))
        << "the drag never ended";
    Pointer::settle();
    EXPECT_TRUE(test::runMainLoopUntil([&] {
        if (goesFirst) return groupStandsBefore(rows.front());
        const auto& now = list().layout().entries;
        auto tab = std::find_if(now.begin(), now.end(), [&](const auto& e) { return e.id == rows.back(); });
        return tab != now.end() && tab + 1 != now.end() && (tab + 1)->id == group;
    }, 30));
    EXPECT_FALSE(list().indicatorPosition());
    EXPECT_FALSE(list().indicatorPlacement());
}

TEST_F(SidebarViewTest, ATabDroppedOnThePinAreaBecomesAPinnedTile) {
    auto a = open("/one"), b = open("/two");
    ASSERT_TRUE(loaded(*a, "one"));
    ASSERT_TRUE(loaded(*b, "two"));
    ASSERT_TRUE(showsRows(state->tabs()));
    EXPECT_FALSE(sidebar().pinGrid().get_visible());
    dragWithPointer(
        *list().rowOf(b->id),
        [&] {
            // The pin area opens once the drag starts.
            EXPECT_TRUE(test::runMainLoopUntil([&] { return sidebar().pinGrid().get_height() > 0; }, 30));
            return pointer.centreOf(sidebar().pinGrid());
        },
        [&] { return state->tabList.pinDropPreview.get().has_value(); });
    ASSERT_TRUE(test::runMainLoopUntil([&] { return b->pinned.get(); }, 30));
    ASSERT_TRUE(test::runMainLoopUntil([&] {
        auto* tile = sidebar().pinGrid().tileOf(b->id);
        return tile && tile->get_width() > 0 && sidebar().pinGrid().get_visible();
    }));
    EXPECT_EQ(state->gridPinnedTabs().size(), 1u);
    EXPECT_FALSE(state->tabList.pinDropPreview.get());
}

TEST_F(SidebarViewTest, ATabDroppedOnTheNewTabRowIsPinnedIntoThePinnedRow) {
    auto a = open("/one"), b = open("/two");
    ASSERT_TRUE(loaded(*a, "one"));
    ASSERT_TRUE(loaded(*b, "two"));
    ASSERT_TRUE(showsRows(state->tabs()));
    NewTabRow* row = nullptr;
    for (const auto& [id, widget] : list().mountedRows())
        if (id == SidebarEntry::newTabID) row = dynamic_cast<NewTabRow*>(widget);
    ASSERT_NE(row, nullptr);
    EXPECT_FALSE(row->highlighted());
    auto& dragged = *list().rowOf(b->id);
    // Over the row the row lights up, offers the pinned row, and the list around it shows no
    // position.
    dragWithPointer(
        dragged, [&] { return pointer.centreOf(*row); },
        [&] {
            auto preview = state->tabList.pinDropPreview.get();
            return row->highlighted() && preview && preview->row && !list().indicatorPosition() &&
                   !list().dropPosition();
        });
    ASSERT_TRUE(test::runMainLoopUntil([&] { return b->pinned.get(); }, 30));
    auto pins = state->rowPinnedTabs();
    ASSERT_EQ(pins.size(), 1u);
    EXPECT_EQ(pins.front()->id, b->id);
    EXPECT_TRUE(state->gridPinnedTabs().empty());
    EXPECT_FALSE(state->tabList.pinDropPreview.get());
    EXPECT_FALSE(state->tabList.draggedTabID.get());
    EXPECT_FALSE(list().indicatorPosition());
    EXPECT_FALSE(row->highlighted());
}

TEST_F(SidebarViewTest, ATabDraggedOntoAnotherWindowsSidebarIsRefusedThere) {
    auto a = open("/one"), b = open("/two");
    ASSERT_TRUE(loaded(*a, "one"));
    ASSERT_TRUE(loaded(*b, "two"));
    ASSERT_TRUE(showsRows(state->tabs()));
    auto other = openWindow();
    auto& otherWindow = *windows.back();
    auto otherTab = other->openTab(Url::parse(server.url("/three")), profileID);
    ASSERT_TRUE(loaded(*otherTab, "three"));
    auto& otherList = dockOf(static_cast<MirlBrowserWindow&>(otherWindow)).sidebar().tabList();
    ASSERT_TRUE(test::runMainLoopUntil([&] { return otherList.rowOf(otherTab->id) && otherList.get_width() > 0; }));
    // The second window stands to the right, over the first one's page.
    Pointer::place(otherWindow, 460, 40);
    Pointer::settle();
    auto before = order();
    auto otherBefore = other->flattenedTabs();

    // Twice: the refused drag's picture slides back and then the drag goes, and nothing of the
    // first drag is left for the toolkit to trip over in the next one.
    test::ToolkitWarnings warnings;
    for (int attempt = 0; attempt < 2; ++attempt) {
        SCOPED_TRACE(attempt);
        auto moved = startTabDrag(*list().rowOf(a->id));
        ASSERT_NE(activeTabDrag(), nullptr);
        auto dragFreed = test::watchFreed(activeTabDrag()->drag);
        pointer.glide(moved, pointer.centreOf(*otherList.rowOf(otherTab->id)));
        endTabDrag();
        EXPECT_FALSE(otherList.dropPosition());
        EXPECT_EQ(order(), before);
        EXPECT_EQ(other->flattenedTabs(), otherBefore);
        EXPECT_FALSE(other->tabList.draggedTabID.get());
        EXPECT_FALSE(state->tabList.draggedTabID.get());
        EXPECT_TRUE(test::runMainLoopUntil([&] { return *dragFreed; }, 30)) << "the drag was never let go";
    }
    EXPECT_EQ(warnings.logged, std::vector<std::string>{});
}

TEST_F(SidebarViewTest, AnAddressDroppedOnTheListOpensATab) {
    auto a = open("/one");
    ASSERT_TRUE(loaded(*a, "one"));
    ASSERT_TRUE(showsRows(state->tabs()));
    // Another window offers a link as a URI list, as a file manager or another program would.
    auto source = std::make_unique<Gtk::Window>();
    source->set_default_size(120, 60);
    auto* label = Gtk::make_managed<Gtk::Label>("link");
    label->set_size_request(120, 60);
    source->set_child(*label);
    auto drag = Gtk::DragSource::create();
    std::string uri = server.url("/two") + "\r\n";
    drag->signal_prepare().connect([uri](double, double) {
        auto bytes = Glib::Bytes::create(uri.data(), uri.size());
        return Gdk::ContentProvider::create("text/uri-list", bytes);
    }, false);
    drag->set_actions(Gdk::DragAction::COPY);
    bool began = false;
    drag->signal_drag_begin().connect([&](const Glib::RefPtr<Gdk::Drag>&) { began = true; });
    label->add_controller(drag);
    source->present();
    ASSERT_TRUE(test::runMainLoopUntil([&] { return label->get_width() > 0; }));
    // It stands to the right, over the page.
    Pointer::place(*source, 640, 300);
    Pointer::settle();
    ASSERT_TRUE(test::runMainLoopUntil([&] { return pointer.centreOf(*label).first >= 640; }, 30));

    auto start = pointer.centreOf(*label);
    pointer.move(start);
    Pointer::settle();
    pointer.button(true);
    Pointer::settle();
    pointer.glide(start, {start.first - 30, start.second - 20}, 4);
    ASSERT_TRUE(test::runMainLoopUntil([&] { return began; }, 30)) << "no drag started";
    auto count = state->tabs().size();
    // Onto the lower half of the row, where the indicator shows the drop right after it
    // (whichever row it names); the pointer stirs there until the list has seen it.
    auto below = [&] {
        auto* row = list().rowOf(a->id);
        return pointer.at(*row, row->get_width() / 2.0, row->get_height() - 4.0);
    };
    auto showsRightAfter = [&] {
        const auto& layout = list().layout().layout;
        auto slot = layout.insertionIndex(list().dropPosition());
        auto row = layout.indexOf(a->id);
        return slot && row && *slot == *row + 1;
    };
    pointer.glide({start.first - 30, start.second - 20}, below(), 12);
    ASSERT_TRUE(stirUntil(below, showsRightAfter));
    pointer.button(false);
    ASSERT_TRUE(test::runMainLoopUntil([&] { return state->tabs().size() == count + 1; }, 30));
    auto opened = state->selectedTab();
    ASSERT_TRUE(opened && opened != a);
    EXPECT_EQ(opened->url.get()->absoluteString(), server.url("/two"));
    // It stands where the indicator showed: right after the row it was dropped on.
    auto ids = order();
    auto at = std::find(ids.begin(), ids.end(), a->id);
    ASSERT_NE(at, ids.end());
    ASSERT_NE(at + 1, ids.end());
    EXPECT_EQ(*(at + 1), opened->id);
    source->destroy();
}

TEST_F(SidebarViewTest, TheDividerSetsTheWidthAndTheLabelShowsTheLoadedPage) {
    auto tab = open("/folder%20one/page");
    ASSERT_TRUE(loaded(*tab, "deep"));
    // The label: the host (the registrable domain of an address without one is the host
    // itself), then the decoded path, dim.
    ASSERT_TRUE(test::runMainLoopUntil([&] { return sidebar().header().addressRuns().size() >= 3; }));
    auto runs = sidebar().header().addressRuns();
    EXPECT_EQ(runs[0].text, std::string(hostIsolateStart));
    EXPECT_EQ(runs[1], (AddressRun{"127.0.0.1" + std::string(hostIsolateEnd), AddressRunStyle::strong}));
    std::string rest;
    for (std::size_t i = 2; i < runs.size(); ++i) rest += runs[i].text;
    EXPECT_EQ(rest, ":" + std::to_string(server.port()) + "/folder one/page");
    EXPECT_NE(sidebar().header().addressLabel().get_text().find("/folder one/page"), std::string::npos);

    // Dragging the divider 40 points to the right widens the sidebar by as much, and the
    // session is saved once, when the drag ends, not at each step.
    queue.holdTimers();
    app.saveSessionNow();
    ASSERT_FALSE(app.savePending());
    ASSERT_EQ(state->preferences().sidebarWidth, 220);
    auto& divider = sidebar().divider();
    ASSERT_TRUE(test::runMainLoopUntil([&] { return divider.get_width() > 0; }));
    auto start = pointer.centreOf(divider);
    pointer.move(start);
    Pointer::settle();
    pointer.button(true);
    Pointer::settle();
    pointer.glide(start, {start.first + 40, start.second}, 5);
    EXPECT_TRUE(test::runMainLoopUntil([&] { return state->preferences().sidebarWidth == 260; }, 30));
    EXPECT_FALSE(app.savePending());
    pointer.button(false);
    Pointer::settle();
    EXPECT_EQ(state->preferences().sidebarWidth, 260);
    EXPECT_TRUE(app.savePending());
    queue.advance(std::chrono::seconds(1));
    EXPECT_FALSE(app.savePending());
    ASSERT_TRUE(test::runMainLoopUntil([&] { return sidebar().get_width() == 260; }, 30));
    // Keys step without snapping; Return resets.
    divider.keyPressed(GDK_KEY_Left, Gdk::ModifierType::SHIFT_MASK);
    EXPECT_EQ(state->preferences().sidebarWidth, 244);
    divider.keyPressed(GDK_KEY_Return, Gdk::ModifierType(0));
    EXPECT_EQ(state->preferences().sidebarWidth, 220);
}

// A long address runs on under the field's end, fading there, without ellipsis and without
// widening the field or the sidebar.
TEST_F(SidebarViewTest, ALongAddressFadesAtTheFieldsEndWithoutWideningTheSidebar) {
    auto& label = sidebar().header().addressLabel();
    // Where the label starts in the sidebar: right after the site button, however long it is.
    auto labelStart = [&] {
        double x = 0, y = 0;
        gtk_widget_translate_coordinates(GTK_WIDGET(label.gobj()), GTK_WIDGET(sidebar().gobj()), 0, 0, &x, &y);
        return x;
    };
    auto shortOne = open("/one");
    ASSERT_TRUE(loaded(*shortOne, "one"));
    ASSERT_TRUE(test::runMainLoopUntil([&] { return label.get_text().find("/one") != std::string::npos; }));
    ASSERT_TRUE(test::waitForFrames(GTK_WIDGET(window->gobj()), 2, 10));
    const double shortStart = labelStart();

    auto tab = open("/one?q=" + std::string(400, 'x'));
    ASSERT_TRUE(loaded(*tab, "one"));
    ASSERT_TRUE(test::runMainLoopUntil([&] {
        return label.get_text().find("xxxx") != std::string::npos && label.get_width() > 0;
    }));
    ASSERT_TRUE(test::waitForFrames(GTK_WIDGET(window->gobj()), 2, 10));
    EXPECT_EQ(label.get_ellipsize(), Pango::EllipsizeMode::NONE);
    EXPECT_EQ(sidebar().get_width(), state->preferences().sidebarWidth);
    auto* fade = label.get_parent();
    ASSERT_NE(fade, nullptr);
    EXPECT_GT(label.get_width(), fade->get_width());
    EXPECT_LT(fade->get_width(), sidebar().get_width());
    EXPECT_EQ(labelStart(), shortStart);
    test::saveWindowPicture(GTK_WIDGET(window->gobj()), "sidebar-long-address");
}

// The address field's menu: "copy url" goes through the window, so the copy is confirmed in the
// field; "website settings…" opens the panel and never closes it.
TEST_F(SidebarViewTest, TheAddressFieldsMenuCopiesWithANoticeAndOnlyOpensTheSiteSettings) {
    std::vector<std::string> copied;
    state->application.copyText = [&](const std::string& text) { copied.push_back(text); };
    auto tab = open("/one");
    ASSERT_TRUE(loaded(*tab, "one"));
    auto& header = sidebar().header();
    ASSERT_TRUE(header.activate_action("address.copy-url"));
    ASSERT_EQ(copied.size(), 1u);
    EXPECT_EQ(copied[0], tab->url.get()->absoluteString());
    ASSERT_TRUE(state->feedback.notice.get().has_value());
    EXPECT_EQ(state->feedback.notice.get()->text, "address copied");

    state->sitePanelController.visible = false;
    for (int press = 0; press < 2; ++press) {
        ASSERT_TRUE(header.activate_action("address.site-settings"));
        EXPECT_TRUE(state->sitePanelController.visible.get());
        EXPECT_EQ(state->sitePanelController.trigger, SiteSettingsSource::sidebar);
    }
}

// The sidebar follows the desktop's dark preference, and a dragged tab's picture, drawn in a
// window of its own, takes the look of the sidebar it leaves.
TEST_F(SidebarViewTest, TheSidebarAndADraggedTabsPictureFollowTheDarkLook) {
    auto tab = open("/one");
    ASSERT_TRUE(loaded(*tab, "one"));
    ASSERT_TRUE(test::runMainLoopUntil([&] { return list().rowOf(tab->id) != nullptr; }));
    // As the desktop's appearance does: the toolkit's preference and the windows' scheme.
    auto settings = Gtk::Settings::get_default();
    for (bool dark : {false, true}) {
        settings->property_gtk_application_prefer_dark_theme() = dark;
        MirlAppearance::shared().updateSystemScheme(dark ? ColorScheme::dark : ColorScheme::light);
        ASSERT_TRUE(test::runMainLoopUntil([&] { return sidebar().has_css_class("dark") == dark; }));
        EXPECT_EQ(showsDarkSidebar(*list().rowOf(tab->id)), dark);
        ASSERT_TRUE(test::waitForFrames(GTK_WIDGET(window->gobj()), 2, 10));
        test::saveWindowPicture(GTK_WIDGET(window->gobj()), dark ? "sidebar-dark" : "sidebar-light");
    }
    settings->property_gtk_application_prefer_dark_theme() = false;
    MirlAppearance::shared().updateSystemScheme(ColorScheme::light);
    Gtk::Box outside;
    EXPECT_FALSE(showsDarkSidebar(outside));
}

// The sidebar takes its light or dark look from where the window's surface takes it: the user's
// choice over the desktop's scheme, whatever the toolkit's own preference says.
TEST_F(SidebarViewTest, TheSidebarsLookFollowsTheWindowsAppearance) {
    auto tab = open("/one");
    ASSERT_TRUE(loaded(*tab, "one"));
    ASSERT_TRUE(test::runMainLoopUntil([&] { return list().rowOf(tab->id) != nullptr; }));
    auto settings = Gtk::Settings::get_default();
    struct Case {
        const char* choice;
        ColorScheme desktop;
        bool toolkitDark;
        bool dark;
    };
    const Case cases[] = {
        {"dark", ColorScheme::light, false, true},
        {"light", ColorScheme::dark, true, false},
        {"system", ColorScheme::dark, false, true},
        {"system", ColorScheme::light, true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.choice) + (c.desktop == ColorScheme::dark ? " over a dark desktop" : " over a light desktop"));
        settings->property_gtk_application_prefer_dark_theme() = c.toolkitDark;
        MirlAppearance::shared().updateSystemScheme(c.desktop);
        defaults.setString(appearanceChoiceKey, c.choice);
        const char* windowClass = colorSchemeClass(c.dark ? ColorScheme::dark : ColorScheme::light);
        ASSERT_TRUE(test::runMainLoopUntil([&] {
            return window->has_css_class(windowClass) && sidebar().has_css_class("dark") == c.dark;
        }, 10)) << "window dark " << window->has_css_class(colorSchemeClass(ColorScheme::dark)) << ", sidebar dark "
                << sidebar().has_css_class("dark");
        EXPECT_EQ(showsDarkSidebar(*list().rowOf(tab->id)), c.dark);
    }
    settings->property_gtk_application_prefer_dark_theme() = false;
    MirlAppearance::shared().updateSystemScheme(ColorScheme::light);
    defaults.setString(appearanceChoiceKey, "system");
}

TEST_F(SidebarViewTest, TheDownloadsButtonOpensTheTrayAndAShiftedWheelStepsItsSections) {
    auto tab = open("/one");
    ASSERT_TRUE(loaded(*tab, "one"));
    ASSERT_TRUE(showsRows(state->tabs()));

    // The downloads button opens the tray on the downloads.
    EXPECT_EQ(sidebar().trayProgress(), 0);
    auto& button = sidebar().controls().trayButton();
    auto click = [&] {
        pointer.move(pointer.centreOf(button));
        Pointer::settle();
        pointer.button(true);
        Pointer::settle();
        pointer.button(false);
        Pointer::settle();
    };
    click();
    ASSERT_TRUE(test::runMainLoopUntil([&] { return sidebar().trayProgress() == 1; }, 30));
    EXPECT_EQ(sidebar().traySection(), TraySection::downloads);
    ASSERT_TRUE(test::runMainLoopUntil([&] { return sidebar().tray().get_height() >= 200; }, 30));

    // Over the open tray, Shift and the wheel turned down step to the next section; the
    // profile stays.
    auto profile = state->selectedProfileID.get();
    pointer.move(pointer.centreOf(sidebar().tray()));
    Pointer::settle();
    Pointer::shift(true);
    Pointer::settle();
    for (int i = 0; i < 20 && sidebar().traySection() == TraySection::downloads; ++i) {
        Pointer::wheel(true);
        Pointer::wheel(true);
        Pointer::settle();
    }
    Pointer::shift(false);
    Pointer::settle();
    EXPECT_EQ(sidebar().traySection(), TraySection::history);
    EXPECT_EQ(state->selectedProfileID.get(), profile);

    // Again, the button closes it; the section stays for the next opening.
    click();
    ASSERT_TRUE(test::runMainLoopUntil([&] { return sidebar().trayProgress() == 0; }, 30));
    EXPECT_EQ(sidebar().traySection(), TraySection::history);
}

TEST_F(SidebarViewTest, AWheelOverTheControlsPullsTheTrayOpenAndOverTheOpenTrayPushesItClosed) {
    auto tab = open("/one");
    ASSERT_TRUE(loaded(*tab, "one"));
    ASSERT_TRUE(showsRows(state->tabs()));
    ASSERT_TRUE(test::runMainLoopUntil([&] { return window->is_active(); }, 10)) << "the window has no keyboard";

    // Over the list the wheel leaves the tray alone.
    pointer.move(pointer.centreOf(list()));
    Pointer::settle();
    Pointer::wheel(false);
    Pointer::settle();
    EXPECT_EQ(sidebar().trayProgress(), 0);

    // Near the bottom, notches up pull the tray on the downloads, and it settles open a moment
    // after the last one.
    auto& panel = sidebar().bottomPanel();
    pointer.move(pointer.at(panel, 100, panel.get_height() - 16));
    Pointer::settle();
    for (int notch = 0; notch < 12; ++notch) Pointer::wheel(false);
    Pointer::settle();
    EXPECT_EQ(sidebar().traySection(), TraySection::downloads);
    ASSERT_TRUE(test::runMainLoopUntil([&] { return sidebar().trayProgress() == 1; }, 30));
    ASSERT_TRUE(test::runMainLoopUntil([&] { return sidebar().tray().get_height() >= 200; }, 30));
    test::saveWindowPicture(GTK_WIDGET(window->gobj()), "tray-pulled-open");

    // Over the open tray, notches down push it closed again; the section stays.
    pointer.move(pointer.centreOf(sidebar().tray()));
    Pointer::settle();
    for (int notch = 0; notch < 12; ++notch) Pointer::wheel(true);
    Pointer::settle();
    ASSERT_TRUE(test::runMainLoopUntil([&] { return sidebar().trayProgress() == 0; }, 30));
    EXPECT_EQ(sidebar().traySection(), TraySection::downloads);
}

TEST_F(SidebarViewTest, TheTrayButtonShowsTheRunningDownloadsOfTheWindowsProfile) {
    auto tab = open("/one");
    ASSERT_TRUE(loaded(*tab, "one"));
    auto& button = sidebar().controls().trayButton();
    EXPECT_FALSE(button.progressBar().get_visible());
    EXPECT_EQ(std::string(button.get_tooltip_text()), "open tray (Ctrl+Alt+Y)");

    auto& downloads = app.downloads();
    // Another profile's download leaves the bar away.
    auto elsewhere = test::addDownload(downloads, Uuid::make(), [](DownloadItem& d) { d.download = test::transferAt(0, 100); });
    downloads.updateDockTile();
    EXPECT_FALSE(button.progressBar().get_visible());
    auto mine = test::addDownload(downloads, profileID, [](DownloadItem& d) {
        d.name = "report.pdf";
        d.download = test::transferAt(40, 100);
        d.fraction = 0.4;
    });
    downloads.updateDockTile();
    EXPECT_TRUE(button.progressBar().get_visible());
    EXPECT_EQ(button.summary(), (DownloadProgressSummary{1, 0.4, false}));
    ASSERT_TRUE(test::runMainLoopUntil([&] { return button.progressBar().get_width() == 22; }, 30));
    test::saveWindowPicture(GTK_WIDGET(window->gobj()), "tray-button-progress");

    // The open tray lights the button and turns its help around.
    sidebar().settleTray(TraySection::downloads, 0);
    sidebar().finishTraySettle();
    EXPECT_EQ(button.expansion(), 1);
    EXPECT_EQ(std::string(button.get_tooltip_text()), "close tray (Ctrl+Alt+Y)");
    mine->download.reset();
    mine->finished = true;
    elsewhere->download.reset();
    downloads.updateDockTile();
    EXPECT_FALSE(button.progressBar().get_visible());
}

TEST_F(SidebarViewTest, AFloatingSidebarIsACardInsetOverThePage) {
    auto& dock = dockOf(*window);
    ASSERT_TRUE(test::runMainLoopUntil([&] { return sidebar().get_width() > 0; }, 60));
    // Docked, the sidebar fills the dock.
    EXPECT_EQ(sidebar().get_width(), dock.get_width());

    state->sidebar.sidebarPresented = false;
    state->sidebar.hoveredSidebar = true;
    const int inset = SidebarDock::floatingInset;
    ASSERT_TRUE(test::runMainLoopUntil(
        [&] {
            if (!sidebar().floating() || !sidebar().get_visible()) return false;
            double x = -1, y = -1;
            gtk_widget_translate_coordinates(GTK_WIDGET(sidebar().gobj()), GTK_WIDGET(dock.gobj()), 0, 0, &x, &y);
            return x == inset && y == inset;
        },
        60));
    EXPECT_EQ(sidebar().get_width(), dock.get_width() - 2 * inset);
    EXPECT_EQ(sidebar().get_height(), dock.get_height() - 2 * inset);
    test::waitForFrames(GTK_WIDGET(window->gobj()), 3);
    test::saveWindowPicture(GTK_WIDGET(window->gobj()), "sidebar-floating");
}

// A sidebar the pointer revealed and the user then presents stays where it is in its floating
// look for a moment before it docks; with reduced motion it docks at once and slides snap.
TEST_F(SidebarViewTest, ARevealedSidebarThatIsPresentedDocksAfterAMomentOrAtOnceWithReducedMotion) {
    auto& dock = dockOf(*window);
    ASSERT_TRUE(test::runMainLoopUntil([&] { return sidebar().get_width() > 0; }, 60));
    queue.holdTimers();
    for (bool reduced : {false, true}) {
        SCOPED_TRACE(reduced ? "reduced motion" : "motion");
        desktop.reduceMotion = reduced;
        state->sidebar.sidebarPresented = false;
        state->sidebar.hoveredSidebar = false;
        ASSERT_TRUE(test::runMainLoopUntil([&] { return !dock.shown() && !dock.moving(); }, 60));
        state->sidebar.hoveredSidebar = true;
        ASSERT_TRUE(test::runMainLoopUntil([&] { return dock.shown() && sidebar().floating(); }, 60));
        if (reduced) {
            EXPECT_FALSE(dock.moving());
        }
        ASSERT_TRUE(test::runMainLoopUntil([&] { return !dock.moving(); }, 60));

        state->sidebar.sidebarPresented = true;
        state->sidebar.hoveredSidebar = false;
        if (reduced) {
            ASSERT_TRUE(test::runMainLoopUntil([&] { return !sidebar().floating(); }, 60));
            EXPECT_FALSE(dock.docking());
            continue;
        }
        ASSERT_TRUE(test::runMainLoopUntil([&] { return dock.docking(); }, 60));
        EXPECT_TRUE(sidebar().floating());
        EXPECT_EQ(dock.offset(), 0);
        EXPECT_FALSE(dock.moving());
        queue.advance(std::chrono::milliseconds(290));
        EXPECT_TRUE(sidebar().floating());
        queue.advance(std::chrono::milliseconds(20));
        EXPECT_FALSE(sidebar().floating());
        EXPECT_FALSE(dock.docking());
    }
    desktop.reduceMotion = false;
}

// Back, forward and reload stand level with the window controls, and 3 points higher on the
// floating card.
TEST_F(SidebarViewTest, TheNavigationButtonsStandLevelWithTheWindowControlsAndRiseWhenFloating) {
    auto& header = sidebar().header();
    auto middleOf = [&](Gtk::Widget& button) {
        double x = 0, y = 0;
        button.translate_coordinates(header, 0, button.get_height() / 2.0, x, y);
        return y;
    };
    auto stand = [&](double y) {
        return test::runMainLoopUntil([&] {
            // Within half a point: an odd height has its middle between two pixels.
            auto at = [&](Gtk::Widget& button) { return std::abs(middleOf(button) - y) <= 0.5; };
            return header.backButton().get_height() > 0 && at(header.backButton()) && at(header.forwardButton()) &&
                   at(header.reloadButton());
        }, 30);
    };
    const double controls = state->chrome.controlsCenterY.get();
    EXPECT_TRUE(stand(controls)) << middleOf(header.backButton());

    state->sidebar.sidebarPresented = false;
    state->sidebar.hoveredSidebar = true;
    ASSERT_TRUE(test::runMainLoopUntil([&] { return sidebar().floating(); }, 30));
    EXPECT_TRUE(stand(controls - 3)) << middleOf(header.backButton());
    test::waitForFrames(GTK_WIDGET(window->gobj()), 3);
    test::saveWindowPicture(GTK_WIDGET(window->gobj()), "sidebar-floating-header");

    state->chrome.controlsCenterY = 22;
    EXPECT_TRUE(stand(19)) << middleOf(header.backButton());
}

// With sidebar-only chrome the theme's own window buttons stand at the header's leading corner,
// in the desktop's order, at the same place of the window docked or floating, and leave with the
// sidebar: never over the page.
TEST_F(SidebarViewTest, TheWindowsOwnButtonsStandInTheHeaderAndGoWithTheSidebar) {
    ASSERT_TRUE(state->preferences().effectiveSidebarOnlyChrome());
    auto& dock = dockOf(*window);
    auto& controls = sidebar().header().windowControls();
    ASSERT_TRUE(test::runMainLoopUntil([&] { return controls.get_mapped() && controls.get_width() > 0; }, 60));
    auto settings = Gtk::Settings::get_default();
    EXPECT_EQ(controls.buttons().get_decoration_layout().raw(),
              WindowSurface::leadingWindowButtons(settings->property_gtk_decoration_layout().get_value().raw()));
    std::vector<std::string> shown;
    for (auto* child = controls.buttons().get_first_child(); child; child = child->get_next_sibling())
        for (const char* kind : {"close", "minimize", "maximize"})
            if (child->get_visible() && child->has_css_class(kind)) shown.push_back(kind);
    EXPECT_FALSE(shown.empty());
    auto placeInWindow = [&] {
        double x = -1, y = -1;
        controls.translate_coordinates(*window, 0, controls.get_height() / 2.0, x, y);
        return std::pair{x, y};
    };
    auto docked = placeInWindow();
    EXPECT_NEAR(docked.first, 9, 0.5);
    EXPECT_NEAR(docked.second, state->chrome.controlsCenterY.get(), 1);
    test::waitForFrames(GTK_WIDGET(window->gobj()), 3);
    test::saveWindowPicture(GTK_WIDGET(window->gobj()), "window-buttons-docked");

    // Floating: the card is inset, the buttons are not.
    state->sidebar.sidebarPresented = false;
    state->sidebar.hoveredSidebar = true;
    ASSERT_TRUE(test::runMainLoopUntil([&] { return sidebar().floating() && !dock.moving(); }, 60));
    ASSERT_TRUE(test::runMainLoopUntil([&] {
        auto floating = placeInWindow();
        return std::abs(floating.first - docked.first) <= 0.5 && std::abs(floating.second - docked.second) <= 1;
    }, 30)) << placeInWindow().first << "," << placeInWindow().second;

    // Hidden with the sidebar: nothing of them is drawn over the page.
    state->sidebar.hoveredSidebar = false;
    ASSERT_TRUE(test::runMainLoopUntil([&] { return !dock.shown() && !dock.moving(); }, 60));
    EXPECT_FALSE(controls.is_drawable());
    EXPECT_FALSE(window->rootView().controls().get_visible());
}

// A sidebar revealed under a resting pointer learns at the end of its slide that the pointer is
// over it, so leaving it afterwards puts it away.
TEST_F(SidebarViewTest, ASlidesEndTakesInWhereThePointerRests) {
    auto& dock = dockOf(*window);
    ASSERT_TRUE(test::runMainLoopUntil([&] { return sidebar().get_width() > 0; }, 60));
    state->sidebar.sidebarPresented = false;
    state->sidebar.hoveredSidebar = false;
    ASSERT_TRUE(test::runMainLoopUntil([&] { return !dock.shown() && !dock.moving(); }, 60));
    // The pointer rests over the page where the sidebar will come.
    pointer.move(pointer.at(dock, 60, dock.get_height() / 2.0));
    Pointer::settle();
    state->sidebar.hoveredSidebar = true;
    ASSERT_TRUE(test::runMainLoopUntil([&] { return dock.moving(); }, 30));
    ASSERT_TRUE(test::runMainLoopUntil([&] { return dock.shown() && !dock.moving(); }, 30));
    Pointer::settle();
    EXPECT_TRUE(state->sidebar.hoveredSidebar.get());
    // Straight out to the page: the sidebar goes.
    pointer.move(pointer.at(*window, window->get_width() - 100, window->get_height() / 2.0));
    EXPECT_TRUE(test::runMainLoopUntil([&] { return !state->sidebar.hoveredSidebar.get(); }, 10));
}

// A tab's card goes, fading one included, the moment the sidebar starts to slide out: its row
// leaves the screen, where the toolkit can place no popup and warns of it.
TEST_F(SidebarViewTest, ACardGoesAtOnceWhenTheSidebarSlidesOut) {
    auto tab = open("/one");
    ASSERT_TRUE(loaded(*tab, "one"));
    ASSERT_TRUE(showsRows(state->tabs()));
    auto& dock = dockOf(*window);
    auto& cards = window->rootView().hoverCards();
    state->omnibar.visible = false;
    state->sidebar.sidebarPresented = false;
    state->sidebar.hoveredSidebar = true;
    ASSERT_TRUE(test::runMainLoopUntil([&] { return dock.shown() && !dock.moving(); }, 30));
    for (bool fading : {false, true}) {
        SCOPED_TRACE(fading ? "a fading card" : "a card");
        state->sidebar.hoveredSidebar = true;
        ASSERT_TRUE(test::runMainLoopUntil([&] { return dock.shown() && !dock.moving(); }, 30));
        auto* row = list().rowOf(tab->id);
        ASSERT_NE(row, nullptr);
        row->hoverAnchor().pointerEntered();
        state->tabHover.show();
        ASSERT_TRUE(test::runMainLoopUntil([&] { return cards.popover() && cards.popover()->get_visible(); }, 10));
        if (fading) {
            row->hoverAnchor().pointerLeft();
            ASSERT_TRUE(test::runMainLoopUntil([&] { return cards.fadingPopover() != nullptr; }, 10));
        }
        state->sidebar.hoveredSidebar = false;
        EXPECT_EQ(cards.popover(), nullptr);
        EXPECT_EQ(cards.fadingPopover(), nullptr);
        EXPECT_FALSE(state->tabHover.shown.get());
        ASSERT_TRUE(test::runMainLoopUntil([&] { return !dock.shown() && !dock.moving(); }, 30));
    }
}

// The header's back and forward buttons open their menus over the tab's real history: a
// right-click, a Ctrl-click or holding the button, none of which also steps.
TEST_F(SidebarViewTest, TheHeadersHistoryMenusListTheTabsPagesAndGoThere) {
    auto tab = open("/one");
    ASSERT_TRUE(loaded(*tab, "one"));
    for (std::string name : {"two", "three"}) {
        tab->load(*Url::parse(server.url("/" + name)));
        ASSERT_TRUE(loaded(*tab, name));
    }
    auto& back = sidebar().header().backButton();
    auto& forward = sidebar().header().forwardButton();
    // The buttons take the tab's list a little after its load ends.
    auto ready = [&](Gtk::Widget& button) {
        return test::runMainLoopUntil([&] { return button.get_width() > 0 && button.is_sensitive(); }, 30);
    };
    ASSERT_TRUE(ready(back));
    auto menuOf = [](Gtk::Widget& button) -> BackForwardMenuPopover* {
        for (auto* child = button.get_first_child(); child; child = child->get_next_sibling())
            if (auto* menu = dynamic_cast<BackForwardMenuPopover*>(child); menu && menu->get_mapped()) return menu;
        return nullptr;
    };
    auto titles = [](const BackForwardMenuPopover& menu) {
        std::vector<std::string> out;
        for (const auto& destination : menu.destinations()) out.push_back(destination.title);
        return out;
    };
    auto closed = [&](Gtk::Widget& button) {
        return test::runMainLoopUntil([&] { return menuOf(button) == nullptr; }, 30);
    };
    BackForwardMenuPopover* menu = nullptr;

    // A right-click on back lists the pages behind, nearest first; Escape closes it unmoved.
    pointer.move(pointer.centreOf(back));
    Pointer::settle();
    pointer.click(3);
    ASSERT_TRUE(test::runMainLoopUntil([&] { return (menu = menuOf(back)) != nullptr; }, 30));
    EXPECT_EQ(titles(*menu), (std::vector<std::string>{"two", "one"}));
    // Home and End jump to the ends of the list.
    EXPECT_TRUE(menu->handleKey(GDK_KEY_End));
    EXPECT_EQ(menu->highlighted(), std::optional<std::size_t>(1));
    EXPECT_TRUE(menu->handleKey(GDK_KEY_Home));
    EXPECT_EQ(menu->highlighted(), std::optional<std::size_t>(0));
    EXPECT_TRUE(menu->rows()[0]->has_css_class("highlighted"));
    EXPECT_FALSE(menu->rows()[1]->has_css_class("highlighted"));
    EXPECT_TRUE(menu->handleKey(GDK_KEY_Escape));
    ASSERT_TRUE(closed(back));
    EXPECT_EQ(tab->title.get(), "three");

    // A Ctrl-click opens it too; End and Return go to the farthest page.
    const auto steadyNavigation = tab->currentNavigation.handle;
    Pointer::control(true);
    pointer.click();
    Pointer::control(false);
    ASSERT_TRUE(test::runMainLoopUntil([&] { return (menu = menuOf(back)) != nullptr; }, 30));
    EXPECT_EQ(tab->currentNavigation.handle, steadyNavigation);
    EXPECT_TRUE(menu->handleKey(GDK_KEY_End));
    EXPECT_TRUE(menu->handleKey(GDK_KEY_Return));
    ASSERT_TRUE(loaded(*tab, "one"));
    EXPECT_EQ(tab->url.get()->absoluteString(), server.url("/one"));
    ASSERT_TRUE(closed(back));

    // Holding forward opens its menu over the pages ahead; letting go does not step.
    ASSERT_TRUE(ready(forward));
    const auto before = tab->currentNavigation.handle;
    pointer.move(pointer.centreOf(forward));
    Pointer::settle();
    pointer.button(true);
    ASSERT_TRUE(test::runMainLoopUntil([&] { return (menu = menuOf(forward)) != nullptr; }, 30));
    pointer.button(false);
    Pointer::settle();
    EXPECT_EQ(titles(*menu), (std::vector<std::string>{"two", "three"}));
    EXPECT_EQ(tab->currentNavigation.handle, before);
    EXPECT_FALSE(tab->loading.get());
    EXPECT_EQ(tab->title.get(), "one");
    menu->rows()[1]->activate();
    ASSERT_TRUE(loaded(*tab, "three"));
    ASSERT_TRUE(closed(forward));

    // A plain click still steps one page.
    ASSERT_TRUE(ready(back));
    pointer.move(pointer.centreOf(back));
    Pointer::settle();
    pointer.click();
    ASSERT_TRUE(loaded(*tab, "two"));
    EXPECT_EQ(menuOf(back), nullptr);
}

TEST_F(SidebarViewTest, ThePerformanceIndicatorFollowsItsVisibilityAndItsSwitchesWriteThePreferences) {
    auto& header = sidebar().header();
    auto* indicator = header.performanceIndicator();
    ASSERT_TRUE(indicator);
    ASSERT_TRUE(app.resourceMonitor());
    auto& monitor = *app.resourceMonitor();
    auto setPreferences = [&](const std::function<void(BrowserPreferences&)>& change) {
        auto preferences = app.preferences();
        change(preferences);
        app.setPreferences(preferences);
    };
    auto click = [&](Gtk::Widget& widget) {
        pointer.move(pointer.centreOf(widget));
        Pointer::settle();
        pointer.click();
        Pointer::settle();
    };
    auto popoverOpen = [&](bool open) {
        return test::runMainLoopUntil([&] {
            return indicator->presented() == open && indicator->popover().get_visible() == open &&
                   (!open || indicator->popover().get_width() > 0);
        }, 30);
    };

    // No stored visibility and no mode in force: nothing shows.
    ASSERT_FALSE(app.preferences().performanceIndicatorVisibility);
    ASSERT_TRUE(test::runMainLoopUntil([&] { return header.backButton().get_width() > 0; }, 30));
    EXPECT_FALSE(indicator->get_visible());

    // Game mode shows it, 26 points square, in the primary ink, where the header places it.
    setPreferences([](BrowserPreferences& p) { p.gameMode = true; });
    ASSERT_TRUE(test::runMainLoopUntil([&] { return indicator->get_visible() && indicator->get_width() > 0; }, 30));
    EXPECT_EQ(indicator->get_width(), 26);
    EXPECT_EQ(indicator->get_height(), 26);
    EXPECT_EQ(indicator->state().ink, IndicatorInk::primary);
    EXPECT_EQ(std::string(indicator->get_tooltip_text()), "game mode on");
    double x = 0, y = 0;
    indicator->translate_coordinates(header, 13, 13, x, y);
    EXPECT_NEAR(x, 97, 0.5);  // a sidebar of 220 points: (width of the drag area + 76) / 2 passes 97
    EXPECT_NEAR(y, state->chrome.controlsCenterY.get(), 0.5);

    // A click opens the pop-over under the button; its game-mode switch reads on, and there is
    // no power-saver part without a battery.
    click(*indicator);
    ASSERT_TRUE(popoverOpen(true));
    EXPECT_EQ(indicator->popover().get_position(), Gtk::PositionType::BOTTOM);
    // The button closes it again, and a click elsewhere does too.
    click(*indicator);
    ASSERT_TRUE(popoverOpen(false));
    click(*indicator);
    ASSERT_TRUE(popoverOpen(true));
    click(sidebar().tabList());
    ASSERT_TRUE(popoverOpen(false));
    click(*indicator);
    ASSERT_TRUE(popoverOpen(true));
    EXPECT_TRUE(indicator->gameModeSwitch().get_active());
    EXPECT_FALSE(indicator->powerSaverPart().get_visible());
    test::waitForFrames(GTK_WIDGET(indicator->popover().gobj()), 3);
    test::saveWidgetPicture(GTK_WIDGET(indicator->popover().gobj()), "performance-popover-game-mode");
    test::saveWindowPicture(GTK_WIDGET(window->gobj()), "performance-indicator-header");

    // Switching game mode off there stores a present false; with nothing in force the button
    // goes and takes the pop-over with it.
    click(indicator->gameModeSwitch());
    ASSERT_TRUE(test::runMainLoopUntil([&] { return app.preferences().gameMode == std::optional<bool>(false); }, 30));
    EXPECT_TRUE(app.savePending());
    ASSERT_TRUE(popoverOpen(false));
    EXPECT_FALSE(indicator->get_visible());

    // Always shown: the standard state in the secondary ink; a battery brings the power saver's
    // switch, which writes its preference.
    monitor.hasInternalBattery = true;
    setPreferences([](BrowserPreferences& p) { p.performanceIndicatorVisibility = PerformanceIndicatorVisibility::always; });
    ASSERT_TRUE(test::runMainLoopUntil([&] { return indicator->get_visible() && indicator->get_width() > 0; }, 30));
    EXPECT_EQ(indicator->state().ink, IndicatorInk::secondary);
    EXPECT_EQ(std::string(indicator->get_tooltip_text()), "performance controls · standard");
    click(*indicator);
    ASSERT_TRUE(popoverOpen(true));
    ASSERT_TRUE(indicator->powerSaverPart().get_visible());
    EXPECT_TRUE(indicator->powerSaverSwitch().get_sensitive());
    click(indicator->powerSaverSwitch());
    ASSERT_TRUE(test::runMainLoopUntil([&] { return app.preferences().powerSaver == std::optional<bool>(true); }, 30));
    ASSERT_TRUE(test::runMainLoopUntil([&] { return indicator->state().modeText == "power saver on"; }, 30));
    EXPECT_TRUE(indicator->powerSaverSwitch().get_active());
    EXPECT_EQ(std::string(indicator->powerSaverDetail().get_text()),
              "reduces background activity and sleeps eligible idle tabs sooner.");
    test::waitForFrames(GTK_WIDGET(indicator->popover().gobj()), 3);
    test::saveWidgetPicture(GTK_WIDGET(indicator->popover().gobj()), "performance-popover-battery");
    test::saveWindowPicture(GTK_WIDGET(window->gobj()), "performance-indicator-power-saver");

    // Never: the open pop-over closes and the button goes, even in game mode.
    setPreferences([](BrowserPreferences& p) {
        p.performanceIndicatorVisibility = PerformanceIndicatorVisibility::never;
        p.gameMode = true;
    });
    ASSERT_TRUE(popoverOpen(false));
    EXPECT_FALSE(indicator->get_visible());
}

// An offered update shows its card at the bottom of a window's sidebar, above the tray, while
// the update manager offers a version, and in the page's corner while the sidebar is away.
TEST_F(SidebarViewTest, AnOfferedUpdateShowsItsCardAtTheBottom) {
    test::MemoryUserDefaults updateDefaults;
    SoftwareUpdateManager::Services services;
    services.queue = &queue;
    services.defaults = &updateDefaults;
    services.bundleIdentifier = std::string(regularBundleIdentifier);
    SoftwareUpdateManager updates(std::move(services));
    SoftwareUpdateManager::setShared(&updates);
    auto state = openWindow();
    auto* shown = static_cast<MirlBrowserWindow*>(windows.back().get());
    SoftwareUpdateManager::setShared(nullptr);
    auto* reminder = dockOf(*shown).sidebar().updateReminder();
    ASSERT_TRUE(reminder);
    EXPECT_FALSE(reminder->get_visible());

    updates.availableVersion.set("2.0");
    ASSERT_TRUE(reminder->card());
    EXPECT_TRUE(reminder->get_visible());
    EXPECT_EQ(reminder->card()->versionLabel().get_text(), "mirl 2.0");
    // This build checks nothing, so the card can't be pressed.
    EXPECT_FALSE(reminder->card()->get_sensitive());
    ASSERT_TRUE(test::runMainLoopUntil([&] { return reminder->card()->get_height() > 0; }, 30));
    test::saveWindowPicture(GTK_WIDGET(shown->gobj()), "sidebar-update-card");

    // With the sidebar away the card stands in the page's bottom-trailing corner instead, at
    // most 280 points wide, the page's inset and 12 points in from the edges.
    auto& root = shown->rootView();
    auto* corner = root.cornerReminder();
    ASSERT_TRUE(corner);
    EXPECT_FALSE(corner->get_child_visible());
    state->sidebar.sidebarPresented = false;
    ASSERT_TRUE(test::runMainLoopUntil([&] { return corner->get_child_visible() && corner->get_width() > 0; }, 30));
    const int padding = static_cast<int>(state->sidebar.pageInset(state->preferences())) + 12;
    EXPECT_LE(corner->get_width(), 280);
    double x = 0, y = 0;
    corner->translate_coordinates(root, corner->get_width(), corner->get_height(), x, y);
    EXPECT_EQ(static_cast<int>(x), root.get_width() - padding);
    EXPECT_EQ(static_cast<int>(y), root.get_height() - padding);
    test::saveWindowPicture(GTK_WIDGET(shown->gobj()), "corner-update-card");
    state->sidebar.sidebarPresented = true;
    ASSERT_TRUE(test::runMainLoopUntil([&] { return !corner->get_child_visible(); }, 30));

    updates.availableVersion.set(std::nullopt);
    EXPECT_FALSE(reminder->get_visible());
    EXPECT_FALSE(corner->get_visible());
}
