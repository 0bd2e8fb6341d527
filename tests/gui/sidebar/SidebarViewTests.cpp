#include <gtest/gtest.h>
#include <gtkmm.h>
#include <gtkmm/init.h>

#include <algorithm>

#include "core/sidebar/AddressLabelText.h"
#include "core/tabs/BrowserTab.h"
#include "core/windows/BrowserWindowState.h"
#include "gui/sidebar/DownloadTrayButton.h"
#include "gui/sidebar/PinnedTabGrid.h"
#include "gui/sidebar/SidebarControls.h"
#include "gui/sidebar/SidebarDivider.h"
#include "gui/sidebar/SidebarHeader.h"
#include "gui/sidebar/SidebarView.h"
#include "gui/sidebar/TabDragSupport.h"
#include "gui/sidebar/TabListView.h"
#include "gui/sidebar/TabRow.h"
#include "gui/sidebar/TrayView.h"
#include "gui/sites/IconButton.h"
#include "gui/tabs/HistoryMenu.h"
#include "gui/windows/MirlBrowserWindow.h"
#include "support/LoopbackServer.h"
#include "support/HeldTimersMainQueue.h"
#include "support/MainLoop.h"
#include "support/WebApplication.h"
#include "support/WindowPicture.h"
#include "support/xinput/XPointer.h"
#include "web/WebKitPage.h"

using namespace mirl;

namespace {

std::string page(const std::string& title) {
    return "<html><head><title>" + title + "</title></head><body><h1>" + title + "</h1></body></html>";
}

using Pointer = test::XPointer;

Gtk::Widget* findNamed(Gtk::Widget& root, const std::string& name) {
    if (std::string(root.get_name()) == name) return &root;
    for (auto* child = root.get_first_child(); child; child = child->get_next_sibling())
        if (auto* found = findNamed(*child, name)) return found;
    return nullptr;
}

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
            opened->workspaces[profileID].tabs = saved;
            opened->workspaces[profileID].selectedTab = saved.front().id;
        }
        opened->restoreProfileTabs(profileID);
        states.push_back(opened);
        windows.push_back(std::make_unique<MirlBrowserWindow>(*opened));
        windows.back()->present();
        return opened;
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
    // The list shows exactly these tabs' rows, with their titles, once the view has caught up.
    bool showsRows(const std::vector<std::shared_ptr<BrowserTab>>& tabs) {
        return test::runMainLoopUntil([&] {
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
        auto start = pointer.centreOf(from);
        pointer.move(start);
        Pointer::settle();
        pointer.button(true);
        Pointer::settle();
        pointer.glide(start, {start.first + 12, start.second + 6}, 3);
        ASSERT_TRUE(test::runMainLoopUntil([] { return activeTabDrag() != nullptr; }, 30)) << "no drag started";
        // The pin area opens with the drag; the list stands still once it has its height.
        ASSERT_TRUE(test::runMainLoopUntil([&] { return sidebar().pinGrid().get_height() > 0; }, 30));
        Pointer::settle();
        pointer.glide({start.first + 12, start.second + 6}, to());
        if (over) EXPECT_TRUE(stirUntil(to, over));
        Pointer::settle();
        pointer.button(false);
        ASSERT_TRUE(test::runMainLoopUntil([] { return activeTabDrag() == nullptr; }, 30)) << "the drag never ended";
        Pointer::settle();
    }

    test::LoopbackServer server;
    static constexpr Pointer pointer{};
    std::vector<std::shared_ptr<BrowserWindowState>> states;
    std::vector<std::unique_ptr<Gtk::Window>> windows;
    std::shared_ptr<BrowserWindowState> state;
    MirlBrowserWindow* window = nullptr;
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

TEST_F(SidebarViewTest, ALongListBuildsOnlyVisibleRowsAndKeepsTheSelectedRowInView) {
    std::vector<SavedTab> saved;
    for (int i = 0; i < 300; ++i) {
        SavedTab tab;
        tab.title = "page " + std::to_string(i);
        tab.address = server.url("/one") + "?" + std::to_string(i);
        saved.push_back(tab);
    }
    // A window of its own, made with the 300 tabs.
    windows.back()->destroy();
    state = openWindow(saved);
    window = static_cast<MirlBrowserWindow*>(windows.back().get());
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
    EXPECT_FALSE(state->draggedTabID.get());
    EXPECT_FALSE(list().dropPosition());
}

TEST_F(SidebarViewTest, ATabDroppedOnThePinAreaBecomesAPinnedTile) {
    auto a = open("/one"), b = open("/two");
    ASSERT_TRUE(loaded(*a, "one"));
    ASSERT_TRUE(loaded(*b, "two"));
    ASSERT_TRUE(showsRows(state->tabs()));
    EXPECT_FALSE(sidebar().pinGrid().get_visible());
    dragWithPointer(*list().rowOf(b->id), [&] {
        // The pin area opens once the drag starts.
        EXPECT_TRUE(test::runMainLoopUntil([&] { return sidebar().pinGrid().get_height() > 0; }, 30));
        return pointer.centreOf(sidebar().pinGrid());
    }, [&] { return state->pinDropPreview.get().has_value(); });
    ASSERT_TRUE(test::runMainLoopUntil([&] { return b->pinned.get(); }, 30));
    ASSERT_TRUE(test::runMainLoopUntil([&] {
        auto* tile = sidebar().pinGrid().tileOf(b->id);
        return tile && tile->get_width() > 0 && sidebar().pinGrid().get_visible();
    }));
    EXPECT_EQ(state->gridPinnedTabs().size(), 1u);
    EXPECT_FALSE(state->pinDropPreview.get());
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

    dragWithPointer(*list().rowOf(a->id), [&] { return pointer.centreOf(*otherList.rowOf(otherTab->id)); });
    EXPECT_FALSE(otherList.dropPosition());
    EXPECT_EQ(order(), before);
    EXPECT_EQ(other->flattenedTabs(), otherBefore);
    EXPECT_FALSE(other->draggedTabID.get());
    EXPECT_FALSE(state->draggedTabID.get());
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

    DownloadItem mine, elsewhere;
    mine.profileID = profileID;
    mine.name = "report.pdf";
    mine.running = true;
    mine.fraction = 0.4;
    elsewhere.profileID = Uuid::make();
    elsewhere.running = true;
    // Another profile's download leaves the bar away.
    app.downloads().items = {elsewhere};
    EXPECT_FALSE(button.progressBar().get_visible());
    app.downloads().items = {mine, elsewhere};
    EXPECT_TRUE(button.progressBar().get_visible());
    EXPECT_EQ(button.summary(), (DownloadProgressSummary{1, 0.4, false}));
    ASSERT_TRUE(test::runMainLoopUntil([&] { return button.progressBar().get_width() == 22; }, 30));
    test::saveWindowPicture(GTK_WIDGET(window->gobj()), "tray-button-progress");

    // The open tray lights the button and turns its help around.
    sidebar().settleTray(TraySection::downloads, 0);
    sidebar().finishTraySettle();
    EXPECT_EQ(button.expansion(), 1);
    EXPECT_EQ(std::string(button.get_tooltip_text()), "close tray (Ctrl+Alt+Y)");
    mine.finished = true;
    mine.running = false;
    app.downloads().items = {mine};
    EXPECT_FALSE(button.progressBar().get_visible());
}

TEST_F(SidebarViewTest, AFloatingSidebarIsACardInsetOverThePage) {
    auto& dock = dockOf(*window);
    ASSERT_TRUE(test::runMainLoopUntil([&] { return sidebar().get_width() > 0; }, 60));
    // Docked, the sidebar fills the dock.
    EXPECT_EQ(sidebar().get_width(), dock.get_width());

    state->sidebarPresented = false;
    state->hoveredSidebar = true;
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
    ASSERT_TRUE(test::runMainLoopUntil([&] { return back.get_width() > 0 && forward.get_width() > 0; }, 30));
    auto menuOf = [](Gtk::Widget& button) -> HistoryMenuPopover* {
        for (auto* child = button.get_first_child(); child; child = child->get_next_sibling())
            if (auto* menu = dynamic_cast<HistoryMenuPopover*>(child); menu && menu->get_mapped()) return menu;
        return nullptr;
    };
    auto titles = [](const HistoryMenuPopover& menu) {
        std::vector<std::string> out;
        for (const auto& destination : menu.destinations()) out.push_back(destination.title);
        return out;
    };
    auto closed = [&](Gtk::Widget& button) {
        return test::runMainLoopUntil([&] { return menuOf(button) == nullptr; }, 30);
    };
    HistoryMenuPopover* menu = nullptr;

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
    const auto steadyNavigation = tab->activeNavigation;
    Pointer::control(true);
    pointer.click();
    Pointer::control(false);
    ASSERT_TRUE(test::runMainLoopUntil([&] { return (menu = menuOf(back)) != nullptr; }, 30));
    EXPECT_EQ(tab->activeNavigation, steadyNavigation);
    EXPECT_TRUE(menu->handleKey(GDK_KEY_End));
    EXPECT_TRUE(menu->handleKey(GDK_KEY_Return));
    ASSERT_TRUE(loaded(*tab, "one"));
    EXPECT_EQ(tab->url.get()->absoluteString(), server.url("/one"));
    ASSERT_TRUE(closed(back));

    // Holding forward opens its menu over the pages ahead; letting go does not step.
    const auto before = tab->activeNavigation;
    pointer.move(pointer.centreOf(forward));
    Pointer::settle();
    pointer.button(true);
    ASSERT_TRUE(test::runMainLoopUntil([&] { return (menu = menuOf(forward)) != nullptr; }, 30));
    pointer.button(false);
    Pointer::settle();
    EXPECT_EQ(titles(*menu), (std::vector<std::string>{"two", "three"}));
    EXPECT_EQ(tab->activeNavigation, before);
    EXPECT_FALSE(tab->loading.get());
    EXPECT_EQ(tab->title.get(), "one");
    menu->rows()[1]->activate();
    ASSERT_TRUE(loaded(*tab, "three"));
    ASSERT_TRUE(closed(forward));

    // A plain click still steps one page.
    pointer.move(pointer.centreOf(back));
    Pointer::settle();
    pointer.click();
    ASSERT_TRUE(loaded(*tab, "two"));
    EXPECT_EQ(menuOf(back), nullptr);
}
