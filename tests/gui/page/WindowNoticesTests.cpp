#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>
#include <thread>

#include "gui/page/PageArea.h"
#include "gui/page/ShellPageFixture.h"
#include "gui/windows/BrowserNotificationToast.h"
#include "gui/windows/WindowRootView.h"
#include "support/WindowPicture.h"
#include "support/xinput/XPointer.h"

using namespace mirl;
using namespace std::chrono_literals;

namespace {

Gtk::Widget* findInTree(Gtk::Widget& root, const std::function<bool(Gtk::Widget&)>& match) {
    if (match(root)) return &root;
    for (auto* child = root.get_first_child(); child; child = child->get_next_sibling())
        if (auto* found = findInTree(*child, match)) return found;
    return nullptr;
}

// The visible button whose label starts with `title`.
Gtk::Button* buttonTitled(Gtk::Widget& root, const std::string& title) {
    return dynamic_cast<Gtk::Button*>(findInTree(root, [&](Gtk::Widget& widget) {
        auto* button = dynamic_cast<Gtk::Button*>(&widget);
        return button && button->is_drawable() && button->get_label().rfind(title, 0) == 0;
    }));
}

// A page server that can go away and come back on the same port, for a page that fails to open
// and then opens when the user tries again.
class ComebackServer {
public:
    ComebackServer() {
        serve();
        port_ = server_->bind_to_any_port("127.0.0.1");
        run();
    }
    ~ComebackServer() { stop(); }

    std::string url() const { return "http://127.0.0.1:" + std::to_string(port_) + "/back"; }
    void stop() {
        if (!server_) return;
        server_->stop();
        if (thread_.joinable()) thread_.join();
        server_.reset();
    }
    void start() {
        serve();
        if (!server_->bind_to_port("127.0.0.1", port_))
            throw std::runtime_error("the port was taken meanwhile");
        run();
    }

private:
    void serve() {
        server_ = std::make_unique<httplib::Server>();
        server_->set_keep_alive_max_count(1);
        server_->Get("/back", [](const httplib::Request&, httplib::Response& res) {
            res.set_content("<html><head><title>back</title></head><body>back</body></html>", "text/html");
        });
    }

    // As the loopback server does: stop() does nothing until the server runs.
    void run() {
        thread_ = std::thread([this] { server_->listen_after_bind(); });
        while (!server_->is_running()) std::this_thread::yield();
    }

    std::unique_ptr<httplib::Server> server_;
    std::thread thread_;
    int port_ = 0;
};

class WindowNoticesTest : public test::ShellPageTest {
protected:
    WindowNoticesTest() {
        pages_["/page"] = "<html><head><title>page</title></head><body>page</body></html>";
    }
    // The pointer goes back to the middle of the screen, where the display started it: without
    // a window manager the keyboard follows the pointer, and later tests expect it there.
    void TearDown() override {
        auto* monitors = gdk_display_get_monitors(gdk_display_get_default());
        if (auto* monitor = static_cast<GdkMonitor*>(g_list_model_get_item(monitors, 0))) {
            GdkRectangle area{};
            gdk_monitor_get_geometry(monitor, &area);
            test::XPointer::move({area.x + area.width / 2, area.y + area.height / 2});
            test::XPointer::settle();
            g_object_unref(monitor);
        }
        ShellPageTest::TearDown();
    }

    // A window whose notices float over the page: no toolbar, the sidebar showing.
    void showNoticesAsCards() {
        auto preferences = app.preferences();
        preferences.sidebarOnlyChrome = true;
        app.setPreferences(preferences);
        state().sidebar.sidebarVisible = true;
        ASSERT_TRUE(
            test::runMainLoopUntil([&] { return state().sidebar.topBarHeight(state().preferences()) == 0; }));
    }
    BrowserNotificationToast& toast() { return window().rootView().toast(); }
    // Clicks the middle of `widget` with the real pointer.
    static void click(Gtk::Widget& widget) {
        test::XPointer::move(test::XPointer::centreOf(widget));
        test::XPointer::settle();
        test::XPointer::click();
        test::XPointer::settle();
    }
};

}  // namespace

TEST_F(WindowNoticesTest, ANoticeFloatsOverThePageAndGoesWhenItsTimeIsUpUnlessReplaced) {
    queue.holdTimers();
    openPage("/page", "page");
    showNoticesAsCards();

    state().feedback.post(BrowserNotice::Kind::info, "info", "first notice", 2s);
    ASSERT_TRUE(test::runMainLoopUntil([&] { return toast().shown() && !toast().animating(); }));
    EXPECT_EQ(toast().text(), "first notice");
    const Uuid id = state().feedback.notice.get()->id;
    ASSERT_TRUE(test::waitForFrames(GTK_WIDGET(window().gobj())));
    test::saveWindowPicture(GTK_WIDGET(window().gobj()), "notice-card");

    // Just before its time the notice is still there; a newer one then takes its place, keeps its
    // identity and lives its own full time, past the moment the first would have gone.
    queue.advance(1900ms);
    ASSERT_TRUE(state().feedback.notice.get());
    state().feedback.post(BrowserNotice::Kind::info, "info", "second notice", 2s);
    EXPECT_EQ(state().feedback.notice.get()->id, id);
    ASSERT_TRUE(test::runMainLoopUntil([&] { return toast().text() == "second notice"; }));
    queue.advance(200ms);
    ASSERT_TRUE(state().feedback.notice.get());
    EXPECT_TRUE(toast().shown());
    queue.advance(1700ms);
    ASSERT_TRUE(state().feedback.notice.get());
    queue.advance(100ms);
    EXPECT_FALSE(state().feedback.notice.get());
    EXPECT_FALSE(toast().shown());
    ASSERT_TRUE(test::runMainLoopUntil([&] { return !toast().animating() && toast().text().empty(); }));
}

TEST_F(WindowNoticesTest,
       TheCardsActionButtonUnderThePointerRunsTheActionOnceAndTheDismissButtonOnlyDismisses) {
    queue.holdTimers();
    auto tab = openPage("/page", "page");
    showNoticesAsCards();
    int reloads = 0;
    state().feedback.post(BrowserNotice::Kind::info, "info", "this page stopped", 2s, "try again", [&, tab] {
        ++reloads;
        tab->reload();
    });
    ASSERT_TRUE(test::runMainLoopUntil([&] { return toast().shown() && !toast().animating(); }));
    auto* action = buttonTitled(toast(), "try again");
    ASSERT_TRUE(action);
    // The button shows its keyboard shortcut after the title.
    EXPECT_EQ(action->get_label(), "try again  Ctrl+Shift+K");
    ASSERT_TRUE(test::waitForFrames(GTK_WIDGET(window().gobj())));
    test::saveWindowPicture(GTK_WIDGET(window().gobj()), "notice-card-with-action");
    click(*action);
    ASSERT_TRUE(test::runMainLoopUntil([&] { return reloads > 0; }));
    EXPECT_EQ(reloads, 1);
    EXPECT_FALSE(state().feedback.notice.get());
    EXPECT_TRUE(test::waitForPage(*tab, "page"));
    // Its expiry was cancelled with it: a later notice is not cut short by the old timer.
    state().feedback.post(BrowserNotice::Kind::info, "info", "another", 2s, "try again", [&] { ++reloads; });
    ASSERT_TRUE(test::runMainLoopUntil([&] { return toast().shown() && !toast().animating(); }));
    queue.advance(1500ms);
    ASSERT_TRUE(state().feedback.notice.get());

    // The dismiss button takes the notice away without its action.
    auto* dismiss = dynamic_cast<Gtk::Button*>(findInTree(toast(), [&](Gtk::Widget& widget) {
        auto* button = dynamic_cast<Gtk::Button*>(&widget);
        return button && button->is_drawable() && button->get_label().empty();
    }));
    ASSERT_TRUE(dismiss);
    click(*dismiss);
    ASSERT_TRUE(test::runMainLoopUntil([&] { return !state().feedback.notice.get(); }));
    EXPECT_EQ(reloads, 1);
}

TEST_F(WindowNoticesTest, APageThatCouldNotOpenShowsWhyAndTryAgainOpensItOnceItIsBack) {
    ComebackServer comeback;
    comeback.stop();
    auto tab = state().openTab(Url::parse(comeback.url()), profileID, false, nullptr, true);
    window().present();
    ASSERT_TRUE(test::runMainLoopUntil(
        [&] { return tab->navigationError.get().has_value() && !tab->loading.get(); }));
    auto* tryAgain = buttonTitled(window(), "try again");
    ASSERT_TRUE(
        test::runMainLoopUntil([&] { return (tryAgain = buttonTitled(window(), "try again")) != nullptr; }));
    EXPECT_TRUE(findInTree(window(), [](Gtk::Widget& widget) {
        auto* label = dynamic_cast<Gtk::Label*>(&widget);
        return label && label->is_drawable() && label->get_text() == "this page couldn’t open";
    }));
    ASSERT_TRUE(test::waitForFrames(GTK_WIDGET(window().gobj())));
    test::saveWindowPicture(GTK_WIDGET(window().gobj()), "page-could-not-open");

    comeback.start();
    // Activated as from the keyboard: a real click here leaves the display's focus where a
    // later test of window focus does not expect it.
    tryAgain->activate();
    ASSERT_TRUE(
        test::runMainLoopUntil([&] { return tab->title.get() == "back" && !tab->loading.get(); }, 60));
    EXPECT_FALSE(tab->navigationError.get());
    EXPECT_EQ(tab->url.get(), Url::parse(comeback.url()));
    ASSERT_TRUE(test::runMainLoopUntil([&] { return !buttonTitled(window(), "try again"); }));
}
