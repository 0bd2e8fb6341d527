/*
 * Exercises the battery and browsing time cards in real windows, driving them through the monitor,
 * the preferences and the window state and reading back labels, layout and scroll position. The
 * fixture builds the monitor and the window state; showAt() puts a card in a window of a given
 * size and keeps both alive for the test. Cards update later than the change that causes it, so a
 * test changes a value, runs the main loop until the card is up to date, and only then looks.
 * Layout checks also wait for frames, since positions are settled by drawing.
 */
#include <gtest/gtest.h>
#include <gtkmm.h>
#include <gtkmm/init.h>

#include <functional>
#include <string>

#include "core/monitor/ResourceMonitor.h"
#include "core/windows/BrowserWindowState.h"
#include "gui/start/MonitorWidgets.h"
#include "gui/start/StartWidgetView.h"
#include "support/MainLoop.h"
#include "support/WebApplication.h"
#include "support/WindowPicture.h"

using namespace mirl;

namespace monitor_widgets {

// Walks the tree depth first, parent before children. A label counts only while it is visible and
// mapped, so a window not yet presented yields no texts.
std::vector<std::string> shownTexts(Gtk::Widget& root) {
    std::vector<std::string> texts;
    if (auto* label = dynamic_cast<Gtk::Label*>(&root); label && label->is_drawable())
        texts.push_back(label->get_text());
    for (auto* child = root.get_first_child(); child; child = child->get_next_sibling()) {
        auto more = shownTexts(*child);
        texts.insert(texts.end(), more.begin(), more.end());
    }
    return texts;
}

// Compares whole label texts, not parts: a card reading "on battery" does not count as showing
// "battery", which lets the tests tell the header from the reading.
bool shows(Gtk::Widget& root, const std::string& text) {
    auto texts = shownTexts(root);
    return std::find(texts.begin(), texts.end(), text) != texts.end();
}

// Returns the first match in depth-first order, the root included, or null when there is none.
template <class T>
T* findWidget(Gtk::Widget& root) {
    if (auto* found = dynamic_cast<T*>(&root)) return found;
    for (auto* child = root.get_first_child(); child; child = child->get_next_sibling())
        if (auto* found = findWidget<T>(*child)) return found;
    return nullptr;
}

class MonitorWidgetsTest : public test::WebApplicationTest<> {
protected:
    static void SetUpTestSuite() {
        // gtk_init_check() reports a missing display by returning false, where gtk_init() would
        // end the process. The gtkmm setup after it is needed because no Gtk::Application is
        // created here to do it.
        ASSERT_TRUE(gtk_init_check()) << "no display";
        Gtk::init_gtkmm_internals();
    }
    void SetUp() override {
        state = app.openWindow(profileID, std::nullopt, false);
        // The monitor gets a function rather than a copy of the preferences, so a later change to
        // them is seen the next time it asks.
        monitor = std::make_unique<ResourceMonitor>(
            folder / "data" / "mirl" / "browsing-time.json",
            [this]() -> const BrowserPreferences& { return app.preferences(); });
    }
    void TearDown() override {
        // Windows go before the state is told that its window closes. The views stay in their
        // vector until the fixture itself is destroyed.
        for (auto& window : windows) window->destroy();
        windows.clear();
        state->windowWillClose();
    }
    // A window of the card's size holding the view.
    StartWidgetView& showAt(std::unique_ptr<StartWidgetView> view, int width, int height) {
        auto window = std::make_unique<Gtk::Window>();
        window->set_default_size(width, height);
        window->set_resizable(false);
        window->set_child(*view);
        window->present();
        // Taken before the move: the reference is to the view itself, so it stays valid when
        // ownership passes to the vector and when that vector grows.
        auto& shown = *view;
        views.push_back(std::move(view));
        windows.push_back(std::move(window));
        return shown;
    }

    // Members are destroyed in reverse order, so the views go before the state and the monitor
    // they were made with. Keep these two declared ahead of the views.
    std::unique_ptr<ResourceMonitor> monitor;
    std::shared_ptr<BrowserWindowState> state;
    std::vector<std::unique_ptr<StartWidgetView>> views;
    std::vector<std::unique_ptr<Gtk::Window>> windows;
};

TEST_F(MonitorWidgetsTest, TheBatteryCardShowsTheMonitorAtItsSize) {
    monitor->batteryPercent = 85;
    auto& large =
        showAt(makeMonitorWidgetView(StartWidgetContent::battery, *state, *monitor, true), 300, 300);
    auto& small =
        showAt(makeMonitorWidgetView(StartWidgetContent::battery, *state, *monitor, true), 110, 100);
    auto* largeCard = findWidget<BatteryWidget>(large);
    auto* smallCard = findWidget<BatteryWidget>(small);
    ASSERT_TRUE(largeCard && smallCard);
    // Width alone is not enough: a card may have its size before its content has been rebuilt for
    // that size, so both conditions are awaited.
    ASSERT_TRUE(test::runMainLoopUntil(
        [&] {
            return largeCard->width() == 300 && smallCard->width() == 110 && largeCard->upToDate() &&
                   smallCard->upToDate();
        },
        60));
    EXPECT_TRUE(shows(large, "85%"));
    EXPECT_TRUE(shows(large, "battery")) << "the header";
    EXPECT_TRUE(shows(large, "on battery"));
    EXPECT_TRUE(largeCard->layout().levelBar);
    EXPECT_TRUE(findWidget<BatteryLevelBar>(large));
    EXPECT_FALSE(shows(small, "battery")) << "a small card has no header";
    EXPECT_TRUE(smallCard->layout().compactIcon);
    EXPECT_FALSE(findWidget<BatteryLevelBar>(small));

    // The monitor's next reading reaches the card.
    monitor->batteryPercent = std::nullopt;
    monitor->saverEnabled = true;
    ASSERT_TRUE(
        test::runMainLoopUntil([&] { return shows(large, "plugged in") && largeCard->upToDate(); }, 60));
    EXPECT_TRUE(shows(large, "battery saver is on"));
    EXPECT_FALSE(findWidget<BatteryLevelBar>(large)) << "no bar without a charge";

    // Beside a small card's icon the longer reading shrinks to fit rather than being cut (down to
    // 0.6 of its size: a narrower card cuts it).
    auto& square =
        showAt(makeMonitorWidgetView(StartWidgetContent::battery, *state, *monitor, true), 119, 150);
    auto* squareCard = findWidget<BatteryWidget>(square);
    ASSERT_TRUE(squareCard);
    ASSERT_TRUE(test::runMainLoopUntil(
        [&] { return squareCard->width() == 119 && squareCard->upToDate() && shows(square, "plugged in"); },
        60));
    ASSERT_TRUE(squareCard->layout().compactIcon);
    Gtk::Label* reading = nullptr;
    // A search by widget name with an explicit stack, since a card holds several labels and
    // findWidget() would stop at the first one of that type.
    std::vector<Gtk::Widget*> pending{&square};
    while (!pending.empty() && !reading) {
        auto* widget = pending.back();
        pending.pop_back();
        if (widget->get_name() == "battery-reading") reading = dynamic_cast<Gtk::Label*>(widget);
        for (auto* child = widget->get_first_child(); child; child = child->get_next_sibling())
            pending.push_back(child);
    }
    ASSERT_TRUE(reading);
    int minimum = 0, natural = 0, ignored = -1;
    // The -1 asks for the width with no height given. The natural width is what the text wants at
    // its present font size, so it fits only if the shrinking has been applied.
    reading->measure(Gtk::Orientation::HORIZONTAL, -1, minimum, natural, ignored, ignored);
    EXPECT_LE(natural, squareCard->layout().readingRoom);
    // The newest window is the square card's. Whether text is cut is known only after the label
    // has been given its width, hence the frames before the check.
    ASSERT_TRUE(test::waitForFrames(GTK_WIDGET(windows.back()->gobj()), 3));
    EXPECT_FALSE(reading->get_layout()->is_ellipsized());
    test::saveWindowPicture(GTK_WIDGET(windows.back()->gobj()), "battery-small-plugged-in");
}

TEST_F(MonitorWidgetsTest, TheBrowsingTimeButtonStartsTrackingAndTheCardCountsTheProfile) {
    auto& view =
        showAt(makeMonitorWidgetView(StartWidgetContent::browsingTime, *state, *monitor, true), 320, 300);
    auto* card = findWidget<BrowsingTimeWidget>(view);
    ASSERT_TRUE(card);
    ASSERT_TRUE(test::runMainLoopUntil([&] { return card->width() == 320 && card->upToDate(); }, 60));
    EXPECT_TRUE(shows(view, browsingTimeExplanation));
    EXPECT_TRUE(shows(view, "browsing time")) << "the title";
    auto* button = findWidget<Gtk::Button>(view);
    ASSERT_TRUE(button);
    EXPECT_EQ(button->get_label(), "enable local time tracking");
    button->activate();
    ASSERT_TRUE(test::runMainLoopUntil([&] { return app.preferences().tracksScreenTime == true; }, 30));
    ASSERT_TRUE(test::runMainLoopUntil([&] { return shows(view, "0 min") && card->upToDate(); }, 60));
    EXPECT_TRUE(shows(view, "today in this profile"));
    EXPECT_TRUE(shows(view, "browsing time")) << "the title";

    // The profile's own records add up to 600 + 600 + 59 = 1259 seconds, shown as 20 whole
    // minutes. Counting the other profile's 6000 would give 7259 seconds, or 120 minutes. The two
    // equal hosts are stored with b first, so the order of the rows comes from sorting and not
    // from the records.
    const auto today = monitor->dayKey();
    monitor->records = {{today, profileID, "b.example", 600},
                        {today, profileID, "a.example", 600},
                        {today, profileID, "c.example", 59},
                        {today, Uuid::make(), "other.example", 6000}};
    ASSERT_TRUE(test::runMainLoopUntil([&] { return shows(view, "20 min") && card->upToDate(); }, 60))
        << "only the window's profile counts";
    ASSERT_EQ(card->layout().hostRows.size(), 3u);
    EXPECT_EQ(card->layout().hostRows[0].first, "a.example") << "equal times by name";
    EXPECT_EQ(card->layout().hostRows[2].second, "<1 min");
    EXPECT_TRUE(shows(view, "<1 min"));
}

// The battery card follows the monitor's power state; the browsing time card its records, the
// preferences and the window's profile. Neither follows the rest of the monitor or the window.
TEST_F(MonitorWidgetsTest, EachCardUpdatesForWhatItShowsAndForNothingElse) {
    // The cast to a reference throws if the factory returns another kind of view, so the test
    // fails here rather than using a wrong pointer.
    auto& battery = dynamic_cast<MonitorWidgetView&>(
        showAt(makeMonitorWidgetView(StartWidgetContent::battery, *state, *monitor, true), 170, 170));
    auto& time = dynamic_cast<MonitorWidgetView&>(
        showAt(makeMonitorWidgetView(StartWidgetContent::browsingTime, *state, *monitor, true), 320, 300));
    // Both cards must be idle before each change; otherwise an update left over from the previous
    // one would be counted for the next.
    auto settled = [&] {
        return test::runMainLoopUntil([&] { return !battery.updatePending() && !time.updatePending(); }, 10);
    };
    ASSERT_TRUE(settled());
    struct Change {
        const char* name;
        std::function<void()> make;
        bool battery;
        bool time;
    };
    // The two flags say whether the battery card and the browsing time card should have an update
    // pending. The charging and saver rows negate the present value, so they are real changes
    // whatever the monitor started with.
    const Change changes[] = {
        {"battery", [&] { monitor->batteryPercent = 40; }, true, false},
        {"charging", [&] { monitor->charging = !monitor->charging.get(); }, true, false},
        {"saver", [&] { monitor->saverEnabled = !monitor->saverEnabled.get(); }, true, false},
        {"records", [&] { monitor->records = {{monitor->dayKey(), profileID, "a.example", 600}}; }, false, true},
        {"preferences", [&] {
             auto preferences = app.preferences();
             preferences.tracksScreenTime = true;
             app.setPreferences(preferences);
         }, false, true},
        {"window's profile", [&] { state->selectedProfileID = profileID; }, false, true},
        {"monitor's news", [&] { monitor->objectWillChange.emit(); }, false, false},
        {"window error", [&] { state->error = std::string("gone"); }, false, false},
        {"window's change", [&] { state->objectWillChange.emit(); }, false, false},
        {"a service's news", [&] { app.objectWillChange.emit(); }, false, false},
    };
    for (const auto& change : changes) {
        change.make();
        // Read straight after the change, before the main loop runs again: the pending update
        // would be finished and its flag gone after settled().
        EXPECT_EQ(battery.updatePending(), change.battery) << change.name;
        EXPECT_EQ(time.updatePending(), change.time) << change.name;
        ASSERT_TRUE(settled()) << change.name;
    }
    // What the browsing time card heard shows.
    EXPECT_TRUE(test::runMainLoopUntil([&] { return shows(time, "10 min"); }, 10));
}

// Where `widget` lies in `within`'s coordinates.
graphene_rect_t boundsIn(Gtk::Widget& widget, Gtk::Widget& within) {
    // Starts as an empty rectangle so that the result is defined even when the bounds can't be
    // computed; that case is recorded as a failure and the test continues.
    graphene_rect_t bounds = GRAPHENE_RECT_INIT(0, 0, 0, 0);
    EXPECT_TRUE(gtk_widget_compute_bounds(widget.gobj(), within.gobj(), &bounds));
    return bounds;
}

// A square card of a narrow page is narrower than the button and lower than the explanation: the
// button's title wraps inside the card, and what is below the card's edge scrolls into it, by the
// wheel or by the keyboard's focus; a card with room sits still, its content centred.
TEST_F(MonitorWidgetsTest, ASquareBrowsingTimeCardWrapsItsButtonAndScrollsToIt) {
    auto& view =
        showAt(makeMonitorWidgetView(StartWidgetContent::browsingTime, *state, *monitor, false), 110, 110);
    auto* card = findWidget<BrowsingTimeWidget>(view);
    ASSERT_TRUE(card && card->scrollContent());
    auto& scroller = *card->scrollContent();
    ASSERT_TRUE(test::runMainLoopUntil(
        [&] { return card->width() == 110 && card->upToDate() && scroller.scroll().viewportHeight == 110; },
        60));
    ASSERT_TRUE(test::waitForFrames(GTK_WIDGET(windows.back()->gobj()), 2));
    // The card built for its size.
    auto* button = findWidget<Gtk::Button>(view);
    ASSERT_TRUE(button);
    EXPECT_TRUE(shows(view, browsingTimeExplanation)) << "the explanation is shown whole";
    auto across = boundsIn(*button, *card);
    // Half a pixel of tolerance on the far edge allows for fractional bounds.
    EXPECT_GE(across.origin.x, 0);
    EXPECT_LE(across.origin.x + across.size.width, 110.5) << "the button leaves the card on the right";
    ASSERT_TRUE(scroller.scroll().scrolls()) << "content " << scroller.scroll().contentHeight;
    // From the top, where the window's first focus may have moved it.
    windows.back()->unset_focus();
    // Far more than the content's height, so the scroller stops at its limit and the test needs no
    // exact distance.
    scroller.scrollBy(-10000);
    ASSERT_TRUE(test::waitForFrames(GTK_WIDGET(windows.back()->gobj()), 2));
    // Tests the button's bottom edge, so a partly visible button counts too: a top at 90 with a
    // height of 40 ends at 130, beyond 110.
    EXPECT_GT(boundsIn(*button, *card).origin.y + boundsIn(*button, *card).size.height, 110)
        << "the button starts below the edge";
    // The keyboard's focus brings the button into the card.
    ASSERT_TRUE(button->grab_focus());
    // The test does not scroll here itself; an offset above zero after the focus moved shows that
    // the scroller followed it.
    ASSERT_TRUE(test::runMainLoopUntil([&] { return scroller.scroll().offset > 0; }, 30)) << "no scroll";
    ASSERT_TRUE(test::waitForFrames(GTK_WIDGET(windows.back()->gobj()), 2));
    const auto shown = boundsIn(*button, *card);
    EXPECT_GE(shown.origin.y, -0.5);
    EXPECT_LE(shown.origin.y + shown.size.height, 110.5) << "the focused button is still cut";
    test::saveWindowPicture(GTK_WIDGET(windows.back()->gobj()), "browsing-time-square-scrolled");
    // No further than the content's end, and back to the top.
    scroller.scrollBy(10000);
    EXPECT_DOUBLE_EQ(scroller.scroll().offset, scroller.scroll().maximumOffset());
    // The result tells whether the content moved: true here, coming back from the end, and false
    // below for a card with nothing to scroll.
    EXPECT_TRUE(scroller.scrollBy(-10000));
    EXPECT_EQ(scroller.scroll().offset, 0);

    // With room to spare nothing scrolls, and the content sits in the middle.
    auto& roomy =
        showAt(makeMonitorWidgetView(StartWidgetContent::browsingTime, *state, *monitor, false), 320, 300);
    auto* roomyCard = findWidget<BrowsingTimeWidget>(roomy);
    ASSERT_TRUE(roomyCard && roomyCard->scrollContent());
    auto& still = *roomyCard->scrollContent();
    ASSERT_TRUE(test::runMainLoopUntil(
        [&] {
            return roomyCard->upToDate() && still.scroll().viewportHeight == 300 &&
                   still.scroll().contentHeight > 0;
        },
        60));
    ASSERT_TRUE(test::waitForFrames(GTK_WIDGET(windows.back()->gobj()), 2));
    EXPECT_FALSE(still.scroll().scrolls());
    EXPECT_FALSE(still.scrollBy(40));
    auto* content = still.get_first_child();
    ASSERT_TRUE(content);
    // Measured against the scroller, not the card. Content 200 high in a 300 high viewport would
    // have to start at 50, give or take one pixel.
    const auto middle = boundsIn(*content, still);
    EXPECT_NEAR(middle.origin.y, (300 - middle.size.height) / 2, 1) << "short content is centred";
}

TEST_F(MonitorWidgetsTest, OtherKindsGetNoMonitorCard) {
    // The factory answers null for a kind it has no card for, so a caller has to check before
    // using the view.
    EXPECT_FALSE(makeMonitorWidgetView(StartWidgetContent::weather, *state, *monitor, true));
}

}  // namespace monitor_widgets

namespace monitor_widgets {

// For looking, not asserting: with MIRL_SCREENSHOTS set to a folder, saves both cards at three
// sizes there.
TEST_F(MonitorWidgetsTest, ScreenshotScene) {
    // This local name hides the fixture's own folder for the rest of the test. Without the
    // variable the test is skipped, not failed.
    const char* folder = std::getenv("MIRL_SCREENSHOTS");
    if (!folder) GTEST_SKIP() << "MIRL_SCREENSHOTS is not set";
    monitor->batteryPercent = 62;
    enableTimeTracking(*state);
    const auto today = monitor->dayKey();
    // The values cover the layout's range: a long time, a host name too long for narrow cards and
    // a time under a minute. Together they make 2645 seconds, a little over 44 minutes.
    monitor->records = {{today, profileID, "news.example", 1900},
                        {today, profileID, "a-very-long-host-name.example.org", 700},
                        {today, profileID, "mail.example", 45}};
    struct Size {
        const char* name;
        int width, height;
    };
    // Three sizes by two kinds give six pictures, named like "battery-small.png". The windows stay
    // open until TearDown, so the one just made is the last in the list.
    for (const Size& size : {Size{"small", 150, 150}, Size{"medium", 320, 150}, Size{"large", 320, 320}})
        for (auto kind : {StartWidgetContent::battery, StartWidgetContent::browsingTime}) {
            auto& view = showAt(makeMonitorWidgetView(kind, *state, *monitor, true), size.width, size.height);
            auto* window = windows.back().get();
            // The results of the waits are ignored on purpose of the scene: a card that never
            // reaches its width is still pictured as it stands.
            test::runMainLoopUntil([&] { return view.get_width() == size.width; }, 30);
            test::waitForFrames(GTK_WIDGET(window->gobj()), 3);
            // A null texture skips the picture. Otherwise this code holds a reference and has to
            // release it once the file is written.
            if (GdkTexture* texture = test::renderWidget(GTK_WIDGET(window->gobj()))) {
                const std::string name =
                    std::string(kind == StartWidgetContent::battery ? "battery-" : "browsing-time-") +
                    size.name;
                gdk_texture_save_to_png(texture, (std::string(folder) + "/" + name + ".png").c_str());
                g_object_unref(texture);
            }
        }
}

}  // namespace monitor_widgets
