/*
 * Drives the history picker over real web pages. The fixture loads three pages one after another
 * into a tab, puts the tab's host in a window, and open() then builds a presenter with its surface
 * on that host. The tests work the presenter directly or through pressKey() and read the result
 * from the presenter and from the widgets on screen. popover() and picker() search the host's
 * widget tree anew at each call, so null means that the widget is not there. Since drawing and
 * page loads lag behind the presenter's state, the tests run the main loop before they look at
 * widgets or titles.
 */
#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <gtkmm.h>
#include <gtkmm/init.h>

#include <functional>

#include "core/tabs/NavigationHistoryPresenter.h"
#include "gui/page/WebViewHost.h"
#include "gui/tabs/NavigationHistoryPicker.h"
#include "support/MainLoop.h"
#include "support/WebWindowFixture.h"
#include "support/WindowPicture.h"

namespace mirl::test {
namespace {

// Searches depth first, the root included, and returns the first widget whose C++ wrapper is a T.
// A null root gives null, so the result of one lookup can be passed to the next.
template <class T>
T* findWidget(GtkWidget* root) {
    if (!root) return nullptr;
    if (auto* found = dynamic_cast<T*>(Glib::wrap(root))) return found;
    for (auto* child = gtk_widget_get_first_child(root); child; child = gtk_widget_get_next_sibling(child))
        if (auto* found = findWidget<T>(child)) return found;
    return nullptr;
}

// A tab with three real pages from the loopback server, shown in a window through its host.
class HistoryPickerView : public WebWindowTest {
protected:
    static void SetUpTestSuite() {
        WebWindowTest::SetUpTestSuite();
        // Glib::wrap, which findWidget relies on, needs gtkmm's wrapper types registered before it
        // can turn a plain GTK widget into its gtkmm class.
        Gtk::init_gtkmm_internals();
    }
    void serve() override {
        WebWindowTest::serve();
        server.server.Get("/three", [](const httplib::Request&, httplib::Response& res) {
            res.set_content("<html><head><title>three</title></head><body>three</body></html>", "text/html");
        });
    }
    void SetUp() override {
        WebWindowTest::SetUp();
        gtk_window_set_default_size(GTK_WINDOW(gtkWindow), 900, 600);
        tab = window->selectedTab();
        ASSERT_TRUE(tab);
        // Waiting for each title before the next load gives the pages their own history entries,
        // in order: "three" ends up current, with "two" one step back and "one" two steps back.
        for (const char* name : {"one", "two", "three"}) {
            tab->load(*Url::parse(server.url(std::string("/") + name)));
            ASSERT_TRUE(waitForTitle(*tab, name)) << name;
        }
        host = Gtk::make_managed<WebViewHost>(*tab);
        gtk_window_set_child(GTK_WINDOW(gtkWindow), GTK_WIDGET(host->gobj()));
        // The picker is laid over the host, so the host needs a real size before a test opens it.
        ASSERT_TRUE(runMainLoopUntil([this] { return host->get_mapped() && host->get_width() > 0; }));
    }
    void TearDown() override {
        // The presenter works on the tab and on a surface made from the host, so it goes before
        // the base class takes those down.
        presenter.reset();
        WebWindowTest::TearDown();
    }

    // Replaces any earlier presenter. The surface takes the presenter by reference and so can only
    // be made and attached once the presenter exists.
    void open(bool preview) {
        NavigationHistoryPresenter::Services services{queue, clock, &desktop, {}};
        presenter = NavigationHistoryPresenter::make(*tab, tab->historyItems(true), true, preview, services);
        presenter->setSurface(makeHistoryPickerSurface(*host, *presenter, clock));
    }
    Gtk::Popover* popover() { return findWidget<Gtk::Popover>(GTK_WIDGET(host->gobj())); }
    NavigationHistoryPicker* picker() {
        auto* shown = popover();
        return shown ? findWidget<NavigationHistoryPicker>(GTK_WIDGET(shown->gobj())) : nullptr;
    }
    // Saves what the picker shows when MIRL_SCREENSHOTS names a folder, for looking at.
    void screenshot(const std::string& name) {
        auto* shown = picker();
        if (!g_getenv("MIRL_SCREENSHOTS") || !shown) return;
        // The condition is never true, so the loop runs for its whole 0.6 limit and moving parts
        // have time to come to rest.
        runMainLoopUntil([] { return false; }, 0.6);
        saveWidgetPicture(GTK_WIDGET(shown->gobj()), name);
    }
    // Sends a key to the window as the toolkit would: through its capture-phase key handlers.
    bool pressKey(guint keyval) {
        // The result tells whether a handler took the key; false means the key would go on towards
        // the page. Both the list and the items read from it come with a reference of their own,
        // hence the two unrefs.
        GListModel* controllers = gtk_widget_observe_controllers(gtkWindow);
        gboolean handled = FALSE;
        for (guint i = g_list_model_get_n_items(controllers); i > 0 && !handled; --i) {
            auto* controller = static_cast<GtkEventController*>(g_list_model_get_item(controllers, i - 1));
            if (GTK_IS_EVENT_CONTROLLER_KEY(controller) &&
                gtk_event_controller_get_propagation_phase(controller) == GTK_PHASE_CAPTURE)
                g_signal_emit_by_name(controller, "key-pressed", keyval, 0u, GdkModifierType(0), &handled);
            g_object_unref(controller);
        }
        g_object_unref(controllers);
        return handled;
    }

    std::shared_ptr<BrowserTab> tab;
    // Owned by the window once it is set as the child; this is a borrowed pointer.
    WebViewHost* host = nullptr;
    std::shared_ptr<NavigationHistoryPresenter> presenter;
};

TEST_F(HistoryPickerView, TheBubbleShowsOverThePageAndThePanelChoosesARealPage) {
    ASSERT_EQ(tab->historyItems(true).size(), 2u);
    open(true);
    const PickerRect bubble{6, 260, 300, 80};
    presenter->showPreview(bubble);
    ASSERT_TRUE(runMainLoopUntil([this] { return picker() && picker()->get_width() > 0; }, 20));
    auto* shown = picker();
    ASSERT_TRUE(shown);
    // The bubble lets the pointer through to the page; once it becomes the panel, the same widget
    // takes the pointer.
    EXPECT_FALSE(shown->get_can_target());
    EXPECT_EQ(shown->get_width(), 300);
    EXPECT_EQ(shown->get_height(), 80);
    // The preview names the page one step back, without a counter.
    ASSERT_FALSE(shown->pill()->shownTitles().empty());
    EXPECT_EQ(shown->pill()->shownTitles().front(), "two");
    presenter->selection().motion().expand();
    screenshot("history-picker-bubble");

    presenter->show(bubble);
    EXPECT_TRUE(presenter->panelVisible());
    EXPECT_TRUE(shown->get_can_target());
    EXPECT_TRUE(shown->get_focusable());
    // The wheel shows the selected page and the next one down.
    EXPECT_EQ(shown->pill()->shownTitles(), (std::vector<std::string>{"two", "one"}));
    // The selection starts at index 0 ("two"); this scroll, once ended, leaves it at index 1
    // ("one").
    presenter->handleScroll(0, -36);
    screenshot("history-picker-wheel");
    presenter->endScroll();
    EXPECT_EQ(presenter->selection().index.get(), 1);
    // Goes back up first, so that the Down key has a row to move to.
    presenter->selection().step(-1);
    EXPECT_TRUE(pressKey(GDK_KEY_Down));
    EXPECT_EQ(presenter->selection().index.get(), 1);
    // The index changes at once, but the titles drawn follow later, so they are waited for.
    EXPECT_TRUE(runMainLoopUntil(
        [shown] {
            auto titles = shown->pill()->shownTitles();
            return !titles.empty() && titles.front() == "one";
        },
        5));
    screenshot("history-picker-panel");
    // Index 1 is the last of the two entries: the key is still taken, but the selection stays.
    EXPECT_TRUE(pressKey(GDK_KEY_Down));
    EXPECT_EQ(presenter->selection().index.get(), 1);

    EXPECT_TRUE(pressKey(GDK_KEY_Return));
    EXPECT_TRUE(presenter->closed());
    ASSERT_TRUE(waitForTitle(*tab, "one"));
    // Going from "three" to "one" leaves "two" and "three" ahead, so the forward list has two
    // items.
    EXPECT_EQ(tab->historyItems(false).size(), 2u);
    // The panel goes once the fade is over, and the window's keys reach the page again.
    ASSERT_TRUE(runMainLoopUntil([this] { return popover() == nullptr; }, 5));
    EXPECT_FALSE(pressKey(GDK_KEY_Down));
}

TEST_F(HistoryPickerView, EscapeAndOutsideCausesCloseThePanel) {
    open(false);
    presenter->show(std::nullopt);
    ASSERT_TRUE(runMainLoopUntil([this] { return picker() && picker()->get_width() > 0; }, 20));
    EXPECT_EQ(picker()->get_width(), 300);
    // Only the arrows move the picker: Home and End, kept from the page while the panel has
    // the keys, leave the selection where it is.
    EXPECT_TRUE(pressKey(GDK_KEY_Down));
    // The selection is at 1 here, so a Home that moved it would show as 0.
    for (auto key : {GDK_KEY_Home, GDK_KEY_End}) {
        pressKey(key);
        EXPECT_EQ(presenter->selection().index.get(), 1) << key;
    }
    EXPECT_FALSE(presenter->closed());
    EXPECT_TRUE(pressKey(GDK_KEY_Escape));
    EXPECT_TRUE(presenter->closed());
    EXPECT_EQ(tab->url.get()->path(), "/three");

    // Another tab taking the selection closes the picker of this one.
    open(false);
    presenter->show(std::nullopt);
    window->openTab(Url::parse(server.url("/one")));
    EXPECT_TRUE(runMainLoopUntil([this] { return presenter->closed(); }, 5));
}

}  // namespace
}  // namespace mirl::test
