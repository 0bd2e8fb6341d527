/*
 * Drives the start page in a real GTK window and checks both what the user sees and what is
 * stored: cards, edit mode, lists, clocks, menus, drawing and drags. A test changes the profile or
 * presses a control, turns the main loop with root->update() until the page has followed, then
 * reads the widgets, the profile or the session file. The first fixture builds window and page;
 * the second adds edit mode and pointer drags through the X server; the third adds menus worked by
 * the pointer.
 */
#include <X11/keysym.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <gtkmm.h>
#include <gtkmm/init.h>

#include <algorithm>
#include <cmath>

#include "core/base/AtomicFile.h"
#include "core/model/BrowserSnapshot.h"
#include "core/start/StartTimerService.h"
#include "core/start/StartWidgetEditing.h"
#include "core/start/StartWidgetKind.h"
#include "core/start/StartWidgetMenu.h"
#include "core/tabs/BrowserTab.h"
#include "core/windows/BrowserWindowState.h"
#include "gui/page/PageArea.h"
#include "gui/start/MonitorWidgets.h"
#include "gui/start/StartClockViews.h"
#include "gui/start/StartCustomizer.h"
#include "gui/start/StartPage.h"
#include "gui/start/StartPageBackground.h"
#include "gui/start/StartPageSheet.h"
#include "gui/start/StartTimingWidget.h"
#include "gui/start/StartWeatherWidget.h"
#include "gui/start/StartWidgetCard.h"
#include "gui/start/StartWidgetDragHandle.h"
#include "gui/start/StartWidgetGallery.h"
#include "gui/start/StartWidgetGrid.h"
#include "gui/start/StartWidgetRows.h"
#include "gui/start/StartWidgetScrollContent.h"
#include "gui/start/SteadyText.h"
#include "gui/windows/WindowRootView.h"
#include "support/AccessibleNames.h"
#include "support/FakeWindowCoordinator.h"
#include "support/LoopbackServer.h"
#include "support/MainLoop.h"
#include "support/ManualClock.h"
#include "support/MenuModelItems.h"
#include "support/ToolkitLeaks.h"
#include "support/WebApplication.h"
#include "support/WindowPicture.h"
#include "support/xinput/XPointer.h"

using namespace mirl;

namespace {

// The initialiser of a namespace-scope constant runs ahead of the test bodies, so this call is
// made before a fixture initialises GTK. The value itself is not read, hence maybe_unused.
[[maybe_unused]] const bool accessibleProperties = test::keepAccessibleProperties();

// Where `widget` lies in `within`'s coordinates.
Gdk::Rectangle boundsIn(Gtk::Widget& widget, Gtk::Widget& within) {
    // The position is rounded to the nearest whole unit, so 10.6 becomes 11, while the size is the
    // widget's own width and height without its padding and border. If the two widgets share no
    // ancestor, the expectation fails and the position stays at 0, 0.
    double x = 0, y = 0;
    EXPECT_TRUE(widget.translate_coordinates(within, 0, 0, x, y));
    return Gdk::Rectangle(static_cast<int>(std::round(x)), static_cast<int>(std::round(y)),
                          widget.get_width(), widget.get_height());
}

// A real window whose selected tab has no address, so its page area shows the start page.
class StartPageTest : public test::WebApplicationTest<> {
protected:
    static void SetUpTestSuite() {
        ASSERT_TRUE(gtk_init_check()) << "no display";
        Gtk::init_gtkmm_internals();
    }

    void SetUp() override {
        state = app.openWindow(profileID, std::nullopt, false);
        state->restoreProfileTabs(profileID);
        root = std::make_unique<WindowRootView>(*state);
        root->pageArea().setStartPageShown(true);
        window = std::make_unique<Gtk::Window>();
        window->set_default_size(1100, 800);
        root->installInto(*window);
        window->present();
        state->openTab(std::nullopt, profileID, false, nullptr, true);
        // The grid has no width until its first allocation. Waiting for one here means that a test
        // may read card positions at once, and that page() is not null when its body starts.
        ASSERT_TRUE(test::runMainLoopUntil([&] {
            root->update();
            return page() && page()->grid().get_width() > 0;
        }));
    }

    // The order matters: the view is taken out of the window before it is destroyed, it is
    // destroyed before the state it refers to closes, and the window goes last. `state` itself is
    // a shared pointer and lives until the fixture is destroyed.
    void TearDown() override {
        window->unset_child();
        root.reset();
        state->windowWillClose();
        window->destroy();
    }

    // Looked up afresh on each call, because the page area has no start page while the selected
    // tab shows an address. Tests that switch tabs therefore check the result for null inside
    // their wait.
    StartPage* page() { return root->pageArea().startPage(); }
    // Returns a copy made at the moment of the call, with a default Personalization when the
    // profile has none. Call it again to see a later change, and do not keep a reference into the
    // result beyond the statement: the copy is gone by then.
    Personalization stored() { return app.profile(profileID)->personalization.value_or(Personalization{}); }
    // Lets the page follow the window's change, then lays it out.
    bool settled(const std::function<bool()>& done, double limit = 180) {
        // Each turn updates the view first and asks `done` afterwards, so the condition sees the
        // page as it follows the latest state. Look up cards inside `done` rather than before it,
        // since an update can put other widgets in their place. The result is false when the limit
        // passes without `done` coming true, so callers wrap it in an assertion.
        return test::runMainLoopUntil(
            [&] {
                root->update();
                return done();
            },
            limit);
    }
    // Runs the queued background work on each turn, so a write waiting there gets done, and reads
    // the file once it exists. The text is compared with the raw JSON: quotes and commas have to
    // be given as the file has them.
    bool sessionHolds(const std::string& text) {
        auto file = folder / "data" / "mirl" / "session.json";
        return test::runMainLoopUntil(
            [&] {
                background.runAll();
                return std::filesystem::exists(file) && readFile(file).find(text) != std::string::npos;
            },
            20);
    }
    // Walks the tree with a stack instead of recursion. Children are pushed first to last and
    // popped from the end, so with several matches the one in the later branch is returned, not
    // the first in tree order. The root itself is tested too. A `matches` that returns false
    // throughout makes this a walk over the whole tree, which a test below uses to collect rows.
    template <class W>
    W* find(Gtk::Widget& from, const std::function<bool(W&)>& matches) {
        std::vector<Gtk::Widget*> stack{&from};
        while (!stack.empty()) {
            auto* widget = stack.back();
            stack.pop_back();
            if (auto* typed = dynamic_cast<W*>(widget); typed && matches(*typed)) return typed;
            for (auto* child = widget->get_first_child(); child; child = child->get_next_sibling())
                stack.push_back(child);
        }
        return nullptr;
    }

    std::shared_ptr<BrowserWindowState> state;
    std::unique_ptr<WindowRootView> root;
    std::unique_ptr<Gtk::Window> window;
};

}  // namespace

TEST_F(StartPageTest, ANewTabShowsTheEightDefaultWidgets) {
    EXPECT_EQ(page()->grid().cardIDs(), Personalization::defaultWidgets());
    EXPECT_EQ(root->pageArea().placeholderTitle(), "start page");
    auto* clock = page()->grid().card("clock");
    ASSERT_TRUE(clock);
    // Each card stands at its frame of the layout for the page's width.
    const auto& layout = page()->grid().inputs().displayed;
    for (const auto& placement : layout.placements) {
        auto* card = page()->grid().card(placement.id);
        ASSERT_TRUE(card) << placement.id;
        // The allocation holds the card's padding and border, which its own width leaves out.
        auto allocation = card->get_allocation();
        EXPECT_EQ(allocation.get_width(), static_cast<int>(std::round(placement.frame.width)))
            << placement.id;
        EXPECT_EQ(allocation.get_height(), static_cast<int>(std::round(placement.frame.height)))
            << placement.id;
        EXPECT_NEAR(allocation.get_x(), placement.frame.x, 1) << placement.id;
        EXPECT_NEAR(allocation.get_y(), placement.frame.y, 1) << placement.id;
    }
    // The search bar is the one card checked against the grid's full width; the others are
    // compared with their own placements above.
    EXPECT_EQ(layout.placement("search")->frame.width, page()->grid().get_width());
    EXPECT_FALSE(page()->hintLabel().get_visible());
    EXPECT_FALSE(clock->settingsButton()) << "no edit chrome outside edit mode";
}

TEST_F(StartPageTest, EditModeShowsTheHintTheChromeAndThePlacementGrid) {
    page()->editButton().activate();
    // Activating a button shows its pressed look before the click takes effect, so edit mode is
    // waited for and not read straight away. The settings button exists in edit mode alone, which
    // makes it the sign that a card has followed.
    ASSERT_TRUE(settled([&] { return page()->grid().card("clock")->settingsButton() != nullptr; }));
    EXPECT_TRUE(page()->hintLabel().get_visible());
    EXPECT_TRUE(page()->grid().drawsPlacementGrid());
    EXPECT_TRUE(page()->addWidgetButton().get_visible());
    EXPECT_FALSE(page()->grid().card("search")->settingsButton()) << "the search bar has no header";
    EXPECT_EQ(page()->editButton().get_tooltip_text(), "finish editing widgets");
    // The grid is given its new height a layout later than the model changes its mode. Its height
    // in whole units is the computed one rounded up, so 812.3 needs 813.
    ASSERT_TRUE(settled([&] {
        const auto& inputs = page()->grid().inputs();
        return page()->grid().get_height() == static_cast<int>(std::ceil(inputs.gridHeight));
    }));
    const auto& inputs = page()->grid().inputs();
    // Edit mode adds room for two more rows under the cards, each at least 176 high with a gap of
    // 16. With cells 170 wide that is 2 × (176 + 16) = 384 more; with cells 200 wide it is 2 ×
    // (200 + 16) = 432.
    EXPECT_DOUBLE_EQ(inputs.gridHeight,
                     inputs.displayed.height + 2 * (std::max(inputs.displayed.cellWidth(), 176.0) + 16));
    page()->editButton().activate();
    ASSERT_TRUE(settled([&] { return !page()->hintLabel().get_visible(); }));
    EXPECT_FALSE(page()->grid().card("clock")->settingsButton());
}

// Edit mode leaves every card in its frame and gives its content less room: the content has that
// room as the mode changes, before a frame lays the page out, and the frame keeps it.
TEST_F(StartPageTest, EditModeGivesEveryCardsContentItsRoomAsTheModeChanges) {
    auto* card = page()->grid().card("clock");
    ASSERT_TRUE(card);
    ASSERT_TRUE(settled([&] { return card->content().get_height() > 0; }));
    ASSERT_TRUE(test::waitForFrames(GTK_WIDGET(window->gobj()), 2));
    // The measure for both passes: the content's room outside edit mode, taken after two frames so
    // that it is a settled layout and not one still on its way.
    const auto viewing = card->content().get_allocation();
    const int cardHeight = card->get_height();
    // The page starts outside edit mode, so the first toggle turns it on and the second turns it
    // off again. The assertion after the toggle keeps the two in step.
    for (bool editing : {true, false}) {
        // What the edit button does, without its pressed look's delay.
        page()->model().toggleEditing();
        ASSERT_EQ(page()->model().state().editing, editing);
        // Read right after the toggle, with no turn of the main loop between, so this is the room
        // given by the mode change itself. The same figures are compared again after two frames: a
        // difference there would show as a jump of the content on screen.
        const auto given = card->content().get_allocation();
        if (editing)
            EXPECT_LT(given.get_height(), viewing.get_height()) << "the header and the corner take room";
        else
            EXPECT_EQ(given.get_height(), viewing.get_height());
        EXPECT_EQ(given.get_width(), viewing.get_width());
        ASSERT_TRUE(test::waitForFrames(GTK_WIDGET(window->gobj()), 2));
        EXPECT_EQ(card->get_height(), cardHeight) << "the card keeps its frame";
        EXPECT_EQ(card->content().get_allocation().get_height(), given.get_height()) << editing;
        EXPECT_EQ(card->content().get_allocation().get_y(), given.get_y()) << editing;
    }
}

TEST_F(StartPageTest, NotesAndAChecklistFromTheGalleryReachTheSessionFile) {
    page()->editButton().activate();
    // The add button belongs to edit mode and can be pressed once it is mapped.
    ASSERT_TRUE(settled([&] { return page()->addWidgetButton().get_mapped(); }));
    page()->addWidgetButton().activate();
    ASSERT_TRUE(settled([&] { return page()->galleryPopover().get_visible(); }));
    auto& rows = page()->gallery()->rows();
    // The rows are addressed by index below, so this count also guards the numbers 5 and 8 against
    // a kind being added or taken away.
    ASSERT_EQ(rows.size(), 14u);
    EXPECT_FALSE(rows[0]->get_sensitive()) << "the search bar is on the page";
    rows[5]->activate();  // notes
    rows[8]->activate();  // checklist
    // Both cards have to be there before their editors are looked up, since the gallery changes
    // the profile and the grid follows on a later update.
    ASSERT_TRUE(settled([&] { return page()->grid().card("notes") && page()->grid().card("checklist"); }));
    EXPECT_FALSE(rows[5]->get_sensitive());

    auto* editor = find<Gtk::TextView>(*page()->grid().card("notes"), [](auto&) { return true; });
    ASSERT_TRUE(editor);
    editor->get_buffer()->set_text("remember the milk");
    auto* entry = find<Gtk::Entry>(*page()->grid().card("checklist"), [](auto&) { return true; });
    ASSERT_TRUE(entry);
    // The spaces around the text are part of the check: the stored item has to read "water the
    // plants" without them, and the field has to be empty afterwards.
    entry->set_text("  water the plants ");
    // Stands for the Enter key in the field, which is what adds the item; setting the text alone
    // stores nothing.
    g_signal_emit_by_name(entry->gobj(), "activate");
    ASSERT_TRUE(settled([&] { return stored().checklistItems && !stored().checklistItems->empty(); }));
    EXPECT_EQ(stored().checklistItems->front().text, "water the plants");
    EXPECT_EQ(std::string(entry->get_text()), "");
    EXPECT_EQ(stored().notes, "remember the milk");
    // The editor the user types in stays through the page's updates.
    EXPECT_EQ(find<Gtk::TextView>(*page()->grid().card("notes"), [](auto&) { return true; }), editor);
    EXPECT_TRUE(sessionHolds("remember the milk"));
    EXPECT_TRUE(sessionHolds("water the plants"));
    // The closing bracket is part of the expected text. It shows that the two kinds stand at the
    // end of the list, in the order in which they were added.
    EXPECT_TRUE(sessionHolds("\"notes\",\"checklist\"]"))
        << readFile(folder / "data" / "mirl" / "session.json");
}

// What a clock card shows, widget by widget: its kind, its text and whether it shows.
std::string clockContent(Gtk::Widget& clock) {
    // Writes one line per widget, indented by nothing, so that two clocks can be compared as plain
    // strings and a mismatch can be read in the failure. A label reads like "GtkLabel 15:07", and
    // a widget that is switched off ends in "(hidden)".
    std::string content;
    std::vector<Gtk::Widget*> stack{&clock};
    while (!stack.empty()) {
        auto* widget = stack.back();
        stack.pop_back();
        content += G_OBJECT_TYPE_NAME(widget->gobj());
        if (auto* label = dynamic_cast<Gtk::Label*>(widget)) content += " " + label->get_label().raw();
        if (auto* text = dynamic_cast<SteadyText*>(widget)) content += " " + text->text();
        content += widget->get_visible() ? "\n" : " (hidden)\n";
        // Pushed from the last child to the first, so the stack gives them back in tree order and
        // the lines read from top to bottom.
        for (auto* child = widget->get_last_child(); child; child = child->get_prev_sibling())
            stack.push_back(child);
    }
    return content;
}

// Returns the first SteadyText in tree order, or null. The test below compares the pointer and not
// the text: the same address means that the clock shows the very widgets it had before, not a new
// build that looks the same.
SteadyText* clockDigits(Gtk::Widget& from) {
    if (auto* text = dynamic_cast<SteadyText*>(&from)) return text;
    for (auto* child = from.get_first_child(); child; child = child->get_next_sibling())
        if (auto* text = clockDigits(*child)) return text;
    return nullptr;
}

// Edit mode gives the clock less room and back: it shows again the widgets it had for that room,
// which show what a clock made for the room shows and keep following the time.
TEST_F(StartPageTest, TheClockShowsItsEarlierRoomsWidgetsAgainAndTheyKeepTheTime) {
    // 2026-10-10 15:07 UTC.
    test::ManualClock time(Date::fromUnixSeconds(1791644820));
    struct Room {
        int width, height;
    };
    // The two rooms are chosen so that the clock takes different layouts: 300 by 300 has height
    // for the month, while 320 by 130 is wider but low and shows the week instead.
    const Room roomy{300, 300}, narrow{320, 130};
    Gtk::Window shown;
    // The clock keeps reading the manual clock through this pointer, so `time` is declared first
    // and outlives it. The window is declared before the clock too, which means that the clock is
    // destroyed while the window still exists.
    StartClockWidget clock(StartWidgetOptions{}, std::nullopt, &time);
    shown.set_default_size(roomy.width, roomy.height);
    shown.set_child(clock);
    shown.present();
    // The height is part of the condition because the month can be shown on the way to the final
    // size. Digits picked up from such a passing build would make the later comparison of
    // addresses meaningless.
    ASSERT_TRUE(test::runMainLoopUntil(
        [&] { return clock.get_height() == roomy.height && clock.layout().monthShown; }, 60));
    auto* digits = clockDigits(clock);
    ASSERT_TRUE(digits);
    const std::string firstTime = digits->text();
    shown.set_default_size(narrow.width, narrow.height);
    ASSERT_TRUE(test::runMainLoopUntil([&] { return clock.layout().weekShown; }, 60));
    // The low room has a build of its own. If this were the same widget, finding it again further
    // down would prove nothing about earlier builds being kept.
    EXPECT_NE(clockDigits(clock), digits);
    shown.set_default_size(roomy.width, roomy.height);
    ASSERT_TRUE(test::runMainLoopUntil(
        [&] { return clock.layout().monthShown && clock.get_height() == roomy.height; }, 60));
    EXPECT_EQ(clockDigits(clock), digits) << "the roomy build comes back";
    ASSERT_TRUE(test::waitForFrames(GTK_WIDGET(shown.gobj()), 2));
    EXPECT_TRUE(digits->get_mapped());

    // A clock made for the same room and time, against the one that came back, now and a minute on.
    for (int minutes : {0, 1}) {
        // The first pass advances by nothing and compares the returned widgets as they stand. The
        // second moves on one minute, which catches widgets that came back but no longer follow
        // the time.
        time.advance(std::chrono::minutes(minutes));
        clock.update();  // what its ticker does
        Gtk::Window freshWindow;
        // Built from the same options and the same clock in a window of the same size, so any line
        // that differs comes from the build that was kept and shown again.
        StartClockWidget fresh(StartWidgetOptions{}, std::nullopt, &time);
        freshWindow.set_default_size(roomy.width, roomy.height);
        freshWindow.set_child(fresh);
        freshWindow.present();
        ASSERT_TRUE(test::runMainLoopUntil(
            [&] {
                return fresh.get_height() == roomy.height && fresh.layout().monthShown && clockDigits(fresh);
            },
            60));
        ASSERT_TRUE(test::waitForFrames(GTK_WIDGET(freshWindow.gobj()), 1));
        EXPECT_EQ(clockContent(clock), clockContent(fresh)) << minutes;
        EXPECT_EQ(clock.time(), fresh.time()) << minutes;
        EXPECT_EQ(clockDigits(clock), digits) << minutes;
        // Guards against both clocks standing still together: after the minute the digits have to
        // differ from those read at the start.
        if (minutes) EXPECT_NE(digits->text(), firstTime);
        freshWindow.unset_child();
        freshWindow.destroy();
    }
    // The clock is a local variable and not owned by the window, so it is taken out before either
    // of the two is destroyed.
    shown.unset_child();
    shown.destroy();
}

TEST_F(StartPageTest, EachCardShowsItsKindsOwnView) {
    state->updateProfile(profileID, [](Profile& profile) {
        Personalization p;
        p.widgets = {"search",    "clock",    "weather", "timer",
                     "stopwatch", "calendar", "battery", "browsingTime"};
        // Sizes are given for three kinds; the other cards take the size they have without a
        // stored one. The large calendar is the one that matters below, as its month grid needs
        // the height.
        p.widgetSizes = std::map<std::string, StartWidgetSize>{{"stopwatch", StartWidgetSize::square},
                                                               {"timer", StartWidgetSize::wide},
                                                               {"calendar", StartWidgetSize::large}};
        profile.personalization = p;
    });
    ASSERT_TRUE(settled([&] { return page()->grid().card("calendar") && page()->grid().card("stopwatch"); }));
    // The widget type cannot be deduced from the arguments, so callers name it through
    // has.operator()<W>("id"). The card is dereferenced unchecked, which holds for the ids listed
    // in this profile once the wait above has passed.
    auto has = [&]<class W>(const char* id) {
        return find<W>(*page()->grid().card(id), [](auto&) { return true; }) != nullptr;
    };
    EXPECT_TRUE(has.operator()<StartClockWidget>("clock"));
    EXPECT_TRUE(has.operator()<StartWeatherWidget>("weather"));
    auto* timer = find<StartTimingWidget>(*page()->grid().card("timer"), [](auto&) { return true; });
    auto* stopwatch = find<StartTimingWidget>(*page()->grid().card("stopwatch"), [](auto&) { return true; });
    ASSERT_TRUE(timer && stopwatch);
    // The timer's buttons run the profile's timers.
    timer->toggle();
    // Read with no wait in between: the toggle changes the profile's record directly.
    EXPECT_TRUE(app.startTimers().record(profileID).countdown.running());
    auto* week = find<StartWeekView>(*page()->grid().card("calendar"), [](auto&) { return true; });
    ASSERT_TRUE(week);
    // The card exists before it has its size, and the level of detail is chosen from the height.
    // The wait is for the calendar's own layout, not for the card.
    ASSERT_TRUE(settled([&] {
        return week->get_height() > 0 && week->layout().detail == StartWeekLayout::Detail::monthGrid;
    })) << "a large calendar card has room for the month";
    EXPECT_TRUE(find<StartMonthGrid>(*week, [](auto&) { return true; }));
    // The resource monitor's cards, on the application's own monitor.
    EXPECT_TRUE(has.operator()<BatteryWidget>("battery"));
    EXPECT_TRUE(has.operator()<BrowsingTimeWidget>("browsingTime"));
    EXPECT_TRUE(app.resourceMonitor());
}

TEST_F(StartPageTest, ATimingCardUpdatesForItsHalfOfItsProfilesTimersAndTheSaveErrorAndNothingElse) {
    state->updateProfile(profileID, [](Profile& profile) {
        Personalization p;
        p.widgets = {"timer", "stopwatch"};
        profile.personalization = p;
    });
    ASSERT_TRUE(settled([&] { return page()->grid().card("timer") && page()->grid().card("stopwatch"); }));
    auto* timer = find<StartTimingWidget>(*page()->grid().card("timer"), [](auto&) { return true; });
    auto* stopwatch = find<StartTimingWidget>(*page()->grid().card("stopwatch"), [](auto&) { return true; });
    ASSERT_TRUE(timer && stopwatch);
    auto pending = [&] { return timer->updatePending() || stopwatch->updatePending(); };
    // Updates left over from building the cards have to be done first. Otherwise the first change
    // would find an update pending that it did not cause.
    ASSERT_TRUE(test::runMainLoopUntil([&] { return !pending(); }, 10));
    auto& timers = app.startTimers();
    // A profile id that no card on the page belongs to.
    const Uuid otherProfile = Uuid::make();

    // One change to the timers and which of the two cards has to ask for an update because of it.
    // The order of the entries counts, as each acts on the record the ones before it left: the
    // length is set before the countdown starts.
    struct Change {
        const char* name;
        std::function<void()> make;
        bool timerShows, stopwatchShows;
    };
    const Change changes[] = {
        {"the countdown's length",
         [&] { timers.update(profileID, false, [](StartTimerRecord& r, Date) { r.countdown.setDuration(10); }); },
         true, false},
        {"the stopwatch started",
         [&] { timers.update(profileID, false, [](StartTimerRecord& r, Date t) { r.stopwatch.toggle(t); }); }, false,
         true},
        {"the countdown started",
         [&] { timers.update(profileID, false, [](StartTimerRecord& r, Date t) { r.countdown.start(t); }); }, true,
         false},
        {"another profile's countdown",
         [&] { timers.update(otherProfile, false, [](StartTimerRecord& r, Date t) { r.countdown.start(t); }); },
         false, false},
        {"a save error", [&] { timers.saveError = std::string("disk full"); }, true, true},
        {"the error gone", [&] { timers.saveError = std::nullopt; }, true, true},
    };
    for (const auto& change : changes) {
        // The flags are read right after the change, before the main loop has a chance to carry
        // the updates out. The wait at the end of the pass then clears them, so the next entry
        // starts with nothing pending.
        change.make();
        EXPECT_EQ(timer->updatePending(), change.timerShows) << change.name;
        EXPECT_EQ(stopwatch->updatePending(), change.stopwatchShows) << change.name;
        ASSERT_TRUE(test::runMainLoopUntil([&] { return !pending(); }, 10)) << change.name;
    }
    // What they heard shows: both run.
    EXPECT_TRUE(timer->look().running);
    EXPECT_TRUE(stopwatch->look().running);
}

// Each place's time shows whole in the card it is given, sized to the card: in a square its
// rows are compact, in a small card they add the weekday and zone.
TEST_F(StartPageTest, TheWorldClockSizesItsTimesToTheirCard) {
    // `width` is the card's expected width in this window. The three agree with square cells of
    // 178 and gaps of 16: one cell is 178, two are 2 × 178 + 16 = 372, and four are 4 × 178 + 3 ×
    // 16 = 760.
    struct Case {
        StartWidgetSize size;
        double width;
        bool weekday;
    };
    // The new card only shows its size once the page has followed the change.
    for (const auto& c : {Case{StartWidgetSize::small, 372, true}, Case{StartWidgetSize::square, 178, false},
                          Case{StartWidgetSize::wide, 760, true}}) {
        state->updateProfile(profileID, [&](Profile& profile) {
            Personalization p;
            p.widgets = {"worldClock"};
            p.widgetSizes = std::map<std::string, StartWidgetSize>{{"worldClock", c.size}};
            profile.personalization = p;
        });
        StartWorldClockWidget* clock = nullptr;
        // The conditions build on one another. The card's width shows that this size has arrived
        // and not the one of the pass before, the layout has to be the one computed for the
        // clock's present room with three places and a header, and the labels have to be mapped
        // with a width before their texts can be measured.
        ASSERT_TRUE(settled([&] {
            auto* card = page()->grid().card("worldClock");
            clock = card ? find<StartWorldClockWidget>(*card, [](auto&) { return true; }) : nullptr;
            return clock && clock->get_width() > 0 &&
                   clock->layout() == worldClockLayout(clock->get_width(), clock->get_height(), 3, true) &&
                   clock->timeLabels().size() == 3 &&
                   std::all_of(clock->timeLabels().begin(), clock->timeLabels().end(),
                               [](Gtk::Label* l) { return l->get_mapped() && l->get_width() > 0; }) &&
                   page()->grid().card("worldClock")->get_allocation().get_width() == c.width;
        })) << toString(c.size);
        const auto& layout = clock->layout();
        EXPECT_EQ(layout.showsWeekday, c.weekday) << toString(c.size);
        for (auto* label : clock->timeLabels()) {
            // Pango reports whether the text was shortened to fit, which the label's text itself
            // would not tell: get_text() returns it whole either way.
            EXPECT_FALSE(pango_layout_is_ellipsized(label->get_layout()->gobj()))
                << toString(c.size) << ": " << label->get_text().raw() << " is cut";
            double x = 0, y = 0;
            ASSERT_TRUE(label->translate_coordinates(*clock, 0, 0, x, y));
            // Half a unit is allowed for positions that do not fall on whole units.
            EXPECT_LE(x + label->get_width(), clock->get_width() + 0.5) << toString(c.size);
        }
    }
}

// Edit mode changes what a checklist card shows in place: the item being typed, the rows and the
// other cards' lists stay as they are.
TEST_F(StartPageTest, AChecklistKeepsItsDraftAndItsRowsAcrossEditMode) {
    state->updateProfile(profileID, [](Profile& profile) {
        Personalization p;
        p.widgets = {"checklist", "pins"};
        p.checklistItems = std::vector<StartChecklistItem>{{Uuid::make(), "water the plants", false}};
        profile.personalization = p;
    });
    // Found again on each call, so that comparing its result with the first pointer shows whether
    // the row was rebuilt.
    auto row = [&] {
        return find<WidgetTaskRow>(*page()->grid().card("checklist"), [](auto&) { return true; });
    };
    ASSERT_TRUE(settled(
        [&] { return page()->grid().card("checklist") && row() && page()->grid().card("pins"); }, 30));
    auto* draft = find<Gtk::Entry>(*page()->grid().card("checklist"), [](auto&) { return true; });
    ASSERT_TRUE(draft);
    // The text is put in the field but not sent, so it exists nowhere but in the widget. A card
    // rebuilt on the way into edit mode would lose it.
    draft->set_text("call ho");
    auto* shownRow = row();
    // The list of favorites is empty in this profile and shows this hint. It serves as the sample
    // of another card whose content has to survive the mode change.
    auto* favoritesHint = find<Gtk::Label>(page()->grid().card("pins")->content(), [](Gtk::Label& l) {
        return l.get_text().raw() == "save a favorite with Ctrl+D to keep it here";
    });
    ASSERT_TRUE(favoritesHint);
    for (bool editing : {true, false}) {
        page()->model().toggleEditing();
        // The pass goes on when the card's header has come or gone as the mode asks; the two
        // frames after it let the layout settle before the widgets are compared.
        ASSERT_TRUE(settled(
            [&] { return (page()->grid().card("checklist")->settingsButton() != nullptr) == editing; }));
        ASSERT_TRUE(test::waitForFrames(GTK_WIDGET(window->gobj()), 2));
        EXPECT_EQ(find<Gtk::Entry>(*page()->grid().card("checklist"), [](auto&) { return true; }), draft)
            << editing;
        EXPECT_EQ(draft->get_text(), "call ho");
        EXPECT_EQ(row(), shownRow) << editing;
        EXPECT_TRUE(shownRow->get_mapped()) << editing;
        EXPECT_TRUE(favoritesHint->get_mapped()) << editing;
    }
}

TEST_F(StartPageTest, ChecklistRowsCompleteAndDeleteThroughTheirSwipeButtons) {
    state->updateProfile(profileID, [](Profile& profile) {
        Personalization p;
        p.widgets = {"checklist"};
        p.checklistItems = std::vector<StartChecklistItem>{{Uuid::make(), "water the plants", false},
                                                           {Uuid::make(), "call home", false}};
        profile.personalization = p;
    });
    ASSERT_TRUE(settled([&] { return page()->grid().card("checklist") != nullptr; }));
    // A row has no text of its own here, so it is recognised by the label of the check button
    // inside it. The lookup runs anew each time, because a stored change can replace the rows.
    auto row = [&](const std::string& text) {
        return find<WidgetTaskRow>(*page()->grid().card("checklist"), [&](WidgetTaskRow& r) {
            return find<Gtk::CheckButton>(r,
                                          [&](Gtk::CheckButton& c) { return c.get_label().raw() == text; });
        });
    };
    // The swipe buttons exist in the tree while the row is closed, so they can be found by their
    // style class and activated without a swipe.
    auto button = [&](Gtk::Widget& from, const char* cssClass) {
        return find<Gtk::Button>(from, [&](Gtk::Button& b) { return b.has_css_class(cssClass); });
    };
    ASSERT_TRUE(settled([&] { return row("water the plants") && row("call home"); }));
    auto* complete = button(*row("water the plants"), "mirl-task-done");
    ASSERT_TRUE(complete);
    complete->activate();
    // stored().checklistItems is tested first since it is an optional; front() is the plant item,
    // as the items keep the order they were given.
    ASSERT_TRUE(
        settled([&] { return stored().checklistItems && stored().checklistItems->front().complete; }));
    // A short touchpad swipe leaves the row open on its buttons, once the rows show the change.
    ASSERT_TRUE(settled([&] {
        auto* done = row("water the plants");
        return done && find<Gtk::CheckButton>(*done, [](Gtk::CheckButton& c) { return c.get_active(); });
    }));
    auto* second = row("call home");
    // The two moves add up to 30 across and 1 down. When they end the row rests at -44 and not at
    // the distance moved: it has opened onto its button.
    second->scrollBegan(true);
    second->scrolled(3, 1);
    second->scrolled(27, 0);
    second->scrollEnded(false);
    EXPECT_EQ(second->translation(), -44);
    auto* remove = button(*second, "mirl-task-remove");
    ASSERT_TRUE(remove);
    remove->activate();
    // One item is left and the check below names it, so the button took away the row it belongs to
    // and not the first in the list.
    ASSERT_TRUE(settled([&] { return stored().checklistItems && stored().checklistItems->size() == 1; }));
    EXPECT_EQ(stored().checklistItems->front().text, "water the plants");
}

// A collapsed checklist shows whole rows, at most its limit, above its add row, and a "more"
// button for the rest; the button shows them all and "show less" folds them again.
TEST_F(StartPageTest, AChecklistShowsWholeRowsAboveItsAddRowWithAMoreButton) {
    struct Case {
        StartWidgetSize size;
        std::size_t items;
        bool editing;
        // How many rows show, where the card has room for every row up to the limit.
        std::optional<std::size_t> rows;
    };
    // Without a stored limit a collapsed list shows 4 rows, 8 in the tall and large sizes.
    const Case cases[] = {
        {StartWidgetSize::small, 3, false, {}},  {StartWidgetSize::small, 4, false, {}},
        {StartWidgetSize::small, 6, false, {}},  {StartWidgetSize::small, 6, true, {}},
        {StartWidgetSize::square, 6, false, {}}, {StartWidgetSize::square, 3, true, {}},
        {StartWidgetSize::wide, 6, false, {}},   {StartWidgetSize::tall, 3, false, 3},
        {StartWidgetSize::tall, 4, false, 4},    {StartWidgetSize::tall, 6, false, 6},
        {StartWidgetSize::tall, 12, true, 8},    {StartWidgetSize::large, 12, false, 8},
    };
    // The cases share one page and run one after the other, so each has to bring both the mode and
    // the profile to what it needs and cannot rely on a fresh start.
    for (const auto& c : cases) {
        const std::string what =
            std::to_string(c.items) + " items, " + toString(c.size) + (c.editing ? ", editing" : "");
        // Pressed only when the mode differs. Pressing it in each pass would switch edit mode on
        // and off regardless of the case.
        if (page()->model().state().editing != c.editing) page()->editButton().activate();
        state->updateProfile(profileID, [&](Profile& profile) {
            Personalization p;
            p.widgets = {"checklist"};
            p.widgetSizes = std::map<std::string, StartWidgetSize>{{"checklist", c.size}};
            std::vector<StartChecklistItem> items;
            // The numbers start at 1, and each pass makes new ids, so no item of the case before
            // is taken for one of this case.
            for (std::size_t i = 0; i < c.items; ++i)
                items.push_back({Uuid::make(), "item number " + std::to_string(i + 1), false});
            p.checklistItems = items;
            profile.personalization = p;
        });
        auto rows = [&] {
            std::vector<WidgetTaskRow*> out;
            auto* card = page()->grid().card("checklist");
            if (!card) return out;
            // The callback collects and returns false, which makes find() go through the whole
            // card instead of stopping at the first row. Rows that are hidden or have no parent
            // are left out, so the size of the result is the number of rows on show.
            find<WidgetTaskRow>(*card, [&](WidgetTaskRow& row) {
                if (row.get_visible() && row.get_parent()) out.push_back(&row);
                return false;
            });
            return out;
        };
        auto moreButton = [&]() -> Gtk::Button* {
            auto* card = page()->grid().card("checklist");
            return card ? find<Gtk::Button>(*card,
                                            [](Gtk::Button& b) { return b.has_css_class("mirl-start-more"); })
                        : nullptr;
        };
        auto entry = [&]() -> Gtk::Entry* {
            auto* card = page()->grid().card("checklist");
            return card ? find<Gtk::Entry>(*card, [](auto&) { return true; }) : nullptr;
        };
        // Whether every row shown and the button lie above the add row.
        auto above = [&] {
            // The entry's parent is the whole add row, so its top edge is the limit. A row counts
            // as above when its bottom is at or before that line: one from 40 to 72 passes with
            // the add row at 72 and fails with it at 71. A hidden button is not measured.
            auto& card = *page()->grid().card("checklist");
            const int top = boundsIn(*entry()->get_parent(), card).get_y();
            for (auto* row : rows()) {
                const auto bounds = boundsIn(*row, card);
                if (bounds.get_y() + bounds.get_height() > top) return false;
            }
            auto* more = moreButton();
            return !more->get_visible() || boundsIn(*more, card).get_y() + more->get_height() <= top;
        };
        // Settled once the card has its size and its rows found their room; a list that never
        // fits its room times out here.
        ASSERT_TRUE(settled([&] {
            // above() stands last because it uses the card, the entry and the button without
            // checking them; the terms before it have found all three. The height of the frame is
            // cut to a whole number in the same way as in the comparison elsewhere, so 372.4 is
            // met by 372.
            auto* card = page()->grid().card("checklist");
            const auto* placement = page()->grid().inputs().displayed.placement("checklist");
            return card && placement && (card->settingsButton() != nullptr) == c.editing &&
                   card->get_allocation().get_height() == static_cast<int>(placement->frame.height) &&
                   !rows().empty() && rows().front()->get_mapped() && entry() && moreButton() && above();
        })) << what
            << ": rows lie under the add row";
        // The condition above may hold in a passing layout. After three more frames it has to hold
        // still.
        ASSERT_TRUE(test::waitForFrames(GTK_WIDGET(window->gobj()), 3));
        ASSERT_TRUE(above()) << what << ": the rows moved under the add row";
        auto& card = *page()->grid().card("checklist");
        test::saveWidgetPicture(GTK_WIDGET(card.gobj()), "start-checklist-" + std::to_string(c.items) + "-" +
                                                             toString(c.size) + (c.editing ? "-edit" : ""));
        ASSERT_TRUE(entry()->is_drawable()) << what;
        const auto field = boundsIn(*entry()->get_parent(), card);
        // The add row has to fit whole as well: rows that stay above it would be worth little if
        // they pushed it past the card's bottom edge.
        EXPECT_LE(field.get_y() + field.get_height(), card.get_height())
            << what << ": the add row leaves the card";
        const auto shown = rows();
        const bool roomy = c.size == StartWidgetSize::tall || c.size == StartWidgetSize::large;
        // The upper bound is the limit of the size, the lower one guards against a list that hides
        // more than it has to. With 6 items in a small card, between 2 and 4 rows have to show; in
        // edit mode 1 is enough.
        EXPECT_LE(shown.size(), roomy ? 8u : 4u) << what;
        // Edit mode's header takes the room of a row.
        EXPECT_GE(shown.size(), std::min<std::size_t>(c.items, c.editing ? 1 : 2))
            << what << ": a card with room for more rows";
        if (c.rows) {
            EXPECT_EQ(shown.size(), *c.rows) << what;
        }
        for (auto* row : shown) EXPECT_TRUE(row->is_drawable()) << what;
        auto* more = moreButton();
        // Hidden rows and the button go together. With 12 items and 8 on show it reads "4 more
        // items"; when all of them show, the last branch asks for no button at all.
        if (shown.size() < c.items) {
            ASSERT_TRUE(more->is_drawable()) << what << ": rows are hidden without a more button";
            EXPECT_EQ(more->get_label().raw(), std::to_string(c.items - shown.size()) + " more items")
                << what;
            const auto bounds = boundsIn(*more, card);
            if (!shown.empty()) {
                const auto last = boundsIn(*shown.back(), card);
                EXPECT_LE(last.get_y() + last.get_height(), bounds.get_y())
                    << what << ": a row under the button";
            }
            more->activate();
            // Unfolding is judged by the number of rows, not by their being on screen, since a
            // list of 12 need not fit the card at once.
            ASSERT_TRUE(settled([&] { return rows().size() == c.items; }))
                << what << ": the button showed no more";
            ASSERT_TRUE(settled([&] { return moreButton()->is_drawable(); })) << what;
            EXPECT_EQ(moreButton()->get_label().raw(), "show less") << what;
            moreButton()->activate();
            // Folding has to come back to the same count as before, so the limit and the room are
            // applied again and the list does not stay partly open.
            ASSERT_TRUE(test::runMainLoopUntil(
                [&] {
                    root->update();
                    return rows().size() == shown.size();
                },
                20))
                << what << ": " << rows().size() << " rows after show less";
        } else {
            EXPECT_FALSE(more->get_visible()) << what << ": a more button with nothing more to show";
        }
    }
}

TEST_F(StartPageTest, TheCustomizerPicksTheBackgroundImportsAPictureAndResetsTheLayout) {
    page()->editButton().activate();
    ASSERT_TRUE(settled([&] { return page()->appearanceButton().get_mapped(); }));
    page()->appearanceButton().activate();
    ASSERT_TRUE(settled([&] { return page()->customizerPopover().get_visible(); }));
    auto& customizer = page()->customizer();
    // The third choice stands for an imported picture and appears once there is one, so the count
    // moves from 2 to 3 in this test.
    ASSERT_EQ(customizer.backgroundRows().size(), 2u) << "no picture, no “your image”";
    EXPECT_TRUE(customizer.backgroundRows()[0]->get_active());
    customizer.backgroundRows()[1]->set_active(true);
    ASSERT_TRUE(settled([&] { return stored().background == "plain"; }));

    // A real PNG without its extension, then something that is no picture.
    auto source = folder / "photo";
    {
        // Writes a plain 40 by 30 picture in the PNG format under a name with no extension, so the
        // import has to go by the content of the file.
        GdkPixbuf* pixbuf = gdk_pixbuf_new(GDK_COLORSPACE_RGB, FALSE, 8, 40, 30);
        gdk_pixbuf_fill(pixbuf, 0x3366ccff);
        ASSERT_TRUE(gdk_pixbuf_save(pixbuf, source.c_str(), "png", nullptr, nullptr));
        g_object_unref(pixbuf);
    }
    customizer.importBackgroundImage(source, profileID);
    // The import runs in the queued background work, which moves on only when the test runs it.
    // rfind with position 0 asks whether the text starts with the prefix.
    ASSERT_TRUE(settled([&] {
        background.runAll();
        return stored().background.rfind("image:", 0) == 0;
    }));
    // Six characters are the length of "image:"; what remains is the name of the stored copy.
    const auto name = stored().background.substr(6);
    // 36 characters and the dot. The dot would be followed by the source's extension, and this
    // source has none.
    EXPECT_EQ(name.size(), 37u);
    EXPECT_EQ(name.back(), '.');
    EXPECT_TRUE(std::filesystem::exists(folder / "data" / "mirl" / "Backgrounds" / name));
    ASSERT_TRUE(settled([&] { return customizer.backgroundRows().size() == 3; }));
    EXPECT_EQ(customizer.backgroundRows()[2]->get_label(), "your image");
    EXPECT_TRUE(customizer.backgroundRows()[2]->get_active());

    writeFileAtomically(folder / "notes.txt", "plain words", 0600);
    customizer.importBackgroundImage(folder / "notes.txt", profileID);
    // A failed import shows in two ways that both have to arrive: the window's error is set and
    // the customizer is no longer busy. Waiting for the error alone could leave the import still
    // winding up.
    ASSERT_TRUE(settled([&] {
        background.runAll();
        return state->error.get().has_value() && !customizer.importing();
    }));
    EXPECT_NE(state->error.get()->find("notes.txt"), std::string::npos) << *state->error.get();
    // Compared with the name of the first import, so the failure neither clears the picture nor
    // puts another in its place.
    EXPECT_EQ(stored().background, "image:" + name) << "a failed import changes nothing";

    // Resetting keeps the user's content and the background.
    state->updateProfile(profileID, [](Profile& profile) {
        // The dereference relies on the personalization stored by the steps before. The added
        // checklist makes the list of widgets differ from the defaults, so the reset has something
        // to undo.
        profile.personalization->notes = "keep me";
        profile.personalization->widgets.push_back("checklist");
        profile.personalization->checklistItems =
            std::vector<StartChecklistItem>{{Uuid::make(), "keep this too", false}};
    });
    customizer.resetButton().activate();
    // Waits for the list of widgets alone; what follows are the parts of the same record that the
    // reset has to leave as they are.
    ASSERT_TRUE(settled([&] { return stored().widgets == Personalization::defaultWidgets(); }));
    EXPECT_EQ(stored().notes, "keep me");
    EXPECT_EQ(stored().background, "image:" + name);
    ASSERT_TRUE(stored().checklistItems);
    EXPECT_EQ(stored().checklistItems->front().text, "keep this too");
}

TEST_F(StartPageTest, APrivateWindowCannotChooseAPicture) {
    auto privateID = Uuid::make();
    state->updateProfile(profileID, [](Profile&) {});
    Profile secret;
    secret.id = privateID;
    secret.name = "private";
    secret.privateMode = true;
    // The list is read as a copy, extended and assigned back whole, so those who follow `profiles`
    // hear of one change with the new profile in it.
    auto profiles = app.profiles.get();
    profiles.push_back(secret);
    app.profiles = profiles;
    // Selecting the profile is not enough for the page to show: its tab without an address brings
    // the start page up. The wait is for the model's own snapshot to say private, so the page of
    // the profile before is not taken for it.
    state->selectProfile(privateID, false);
    state->openTab(std::nullopt, privateID, false, nullptr, true);
    ASSERT_TRUE(settled([&] { return page() && page()->model().snapshot().privateMode; }));
    // Refreshed by hand because the popover that holds the customizer is not opened in this test.
    page()->customizer().refresh();
    EXPECT_FALSE(page()->customizer().chooseImageButton().get_sensitive());
}

TEST_F(StartPageTest, TheSettingsSheetShowsThePageInEditModeAndDoneClosesIt) {
    bool closed = false;
    // The callback writes to `closed`, which is declared before the sheet and so is still there
    // when the sheet is destroyed.
    auto sheet = std::make_unique<StartPageSheet>(*state, window.get());
    sheet->closed = [&] { closed = true; };
    sheet->present();
    ASSERT_TRUE(
        test::runMainLoopUntil([&] { return sheet->get_mapped() && sheet->page().grid().get_width() > 0; }));
    EXPECT_EQ(std::string(sheet->title().get_text()), "start page · " + app.profile(profileID)->name);
    // No button was pressed: the sheet comes up in edit mode by itself, while the page in the
    // window behind it has a model of its own.
    EXPECT_TRUE(sheet->page().model().state().editing);
    EXPECT_TRUE(sheet->page().hintLabel().get_visible());
    // A renamed profile renames the sheet.
    app.updateProfile(profileID, [](Profile& profile) { profile.name = "elsewhere"; });
    EXPECT_TRUE(test::runMainLoopUntil([&] { return std::string(sheet->title().get_text()) == "start page · elsewhere"; }, 10));
    // The button acts after its pressed look, so the callback is waited for. The sheet object is
    // still alive afterwards, which is why its visibility can be asked.
    sheet->doneButton().activate();
    ASSERT_TRUE(test::runMainLoopUntil([&] { return closed; }));
    EXPECT_FALSE(sheet->get_visible());
}

TEST_F(StartPageTest, HidingShowsANoticeThatUndoes) {
    page()->model().hideWidget("weather");
    ASSERT_TRUE(settled([&] { return !page()->grid().card("weather"); }));
    EXPECT_TRUE(page()->hiddenNotice().get_visible());
    // The notice holds a button that is found by its label; it acts on the latest hidden widget.
    auto* undo =
        find<Gtk::Button>(page()->hiddenNotice(), [](Gtk::Button& b) { return b.get_label() == "undo"; });
    ASSERT_TRUE(undo);
    undo->activate();
    ASSERT_TRUE(settled([&] { return page()->grid().card("weather") != nullptr; }));
    EXPECT_FALSE(page()->hiddenNotice().get_visible());
    // Undoing clears the record of hidden widgets and puts the card back in its old place in the
    // list, not at the end: the list equals the defaults again, order included.
    EXPECT_TRUE(stored().hiddenWidgets.empty());
    EXPECT_EQ(stored().widgets, Personalization::defaultWidgets());
}

// Every widget at once makes the page taller than the window, with the defaults now stored: the
// page keeps its light ground, never the chrome's grey around it.
TEST_F(StartPageTest, APageTallerThanTheWindowKeepsItsLightGround) {
    state->updateProfile(profileID, [](Profile& profile) {
        Personalization p;
        p.widgets.clear();
        for (auto kind : allStartWidgetKinds()) p.widgets.push_back(toString(kind));
        profile.personalization = p;
    });
    auto& scroll = *page()->scroller().get_vadjustment();
    // An overlap of more than 100 units makes sure that the page really scrolls and that the case
    // does not rest on a rounding difference.
    ASSERT_TRUE(settled([&] { return scroll.get_upper() > scroll.get_page_size() + 100; }))
        << "the page is no taller than the window";
    ASSERT_TRUE(test::waitForFrames(GTK_WIDGET(window->gobj()), 3));
    const auto pixels = test::widgetPixels(GTK_WIDGET(page()->gobj()));
    ASSERT_GT(pixels.width, 40);
    // Beside the column of cards, from the top to the bottom edge.
    for (int y : {pixels.height / 4, pixels.height / 2, pixels.height - 8}) {
        const auto colour = pixels.at(pixels.width - 20, y);
        // Red, green and blue are tested and alpha is left out. A value of 236 or more out of 255
        // in all three is a light colour, whatever its tint.
        for (int channel = 0; channel < 3; ++channel)
            EXPECT_GE(colour[channel], 236)
                << "at " << y << ": " << colour[0] << ", " << colour[1] << ", " << colour[2];
    }
}

// Under the cairo renderer the page draws its ground as the toolkit's colour and gradient, then,
// once it has shown, from a picture kept for its size and colours: both look the same as the
// toolkit's own drawing at each size of the window and after the tint changes, and the picture
// kept for the size or tint before is let go.
TEST_F(StartPageTest, ThePagesGroundIsTheToolkitsGradientAtEachSizeAndTint) {
    // The window as it opened, then narrower and lower.
    struct Case {
        // How much smaller than at its opening the window is made, not a size of its own, so the
        // cases hold for whatever size the window was given.
        int narrower, lower;
        std::int64_t tint;
        double strength;
    };
    // The first case is the opening state, the second changes the size and keeps the tint, the
    // third keeps the size and changes tint and strength. Each of the two reasons for a new
    // picture is thus met on its own.
    const Case cases[] = {{0, 0, 2, 0.16}, {240, 160, 2, 0.16}, {240, 160, 5, 0.1}};
    const int opened = window->get_width(), openedHeight = window->get_height();
    auto& ground = page()->background();
    // A weak pointer watches the picture without keeping it alive, so it can tell whether the page
    // has let go of it. It starts out empty and counts as expired, which lets the first case pass.
    std::weak_ptr<const StartPageBackground::KeptGround> before;
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "narrower by " << c.narrower << ", tint " << c.tint);
        state->updateProfile(profileID, [&](Profile& profile) {
            Personalization p = profile.personalization.value_or(Personalization{});
            p.background = "profile";
            p.tintStrength = c.strength;
            profile.personalization = p;
            profile.tint = c.tint;
        });
        window->set_default_size(opened - c.narrower, openedHeight - c.lower);
        // Asks whether the window is narrower than it opened exactly when the case wants that. For
        // the third case this holds from the start, as the size stays what the second made it.
        ASSERT_TRUE(settled([&] { return (window->get_width() < opened) == (c.narrower > 0); }));
        ASSERT_TRUE(test::waitForFrames(GTK_WIDGET(window->gobj()), 2));
        // Taken soon after the change, as the sample of the first frames; `kept` is taken once the
        // page holds a picture. Both are compared with the same reference.
        const auto drawn = test::widgetPixels(GTK_WIDGET(ground.gobj()));
        ASSERT_GT(drawn.width, 100);
        ASSERT_TRUE(settled([&] { return ground.keptGround() != nullptr; })) << "no picture is kept";
        // Checked before `before` is set to the new picture, so it speaks of the one from the
        // previous case.
        EXPECT_TRUE(before.expired()) << "the picture for the size and tint before is still held";
        before = ground.keptGround();
        const auto kept = test::widgetPixels(GTK_WIDGET(ground.gobj()));

        const auto colors = ground.groundColors();
        // The page's colours use doubles and GTK's use floats; the conversion keeps the channels
        // in the same order.
        const auto gdk = [](const RgbaColor& color) {
            return GdkRGBA{static_cast<float>(color.red), static_cast<float>(color.green),
                           static_cast<float>(color.blue), static_cast<float>(color.alpha)};
        };
        const graphene_rect_t bounds =
            GRAPHENE_RECT_INIT(0, 0, static_cast<float>(drawn.width), static_cast<float>(drawn.height));
        const GdkRGBA underlay = gdk(colors.underlay);
        // The gradient runs from the top left corner at 0 to the bottom right corner at 1. The
        // underlay is painted first and the gradient over it, so colours that let light through
        // mix in the same way as on the page.
        const GskColorStop stops[] = {{0, gdk(colors.leading)}, {1, gdk(colors.trailing)}};
        const graphene_point_t start{0, 0}, end{bounds.size.width, bounds.size.height};
        GskRenderNode* parts[] = {gsk_color_node_new(&underlay, &bounds),
                                  gsk_linear_gradient_node_new(&bounds, &start, &end, stops, 2)};
        GskRenderNode* expected = gsk_container_node_new(parts, 2);
        // The container node holds references of its own to its children, so the ones from
        // creating them are given back here.
        for (auto* part : parts) gsk_render_node_unref(part);
        // The window's own renderer draws the reference, so a difference between two renderers
        // cannot be taken for one in the page's drawing.
        GskRenderer* renderer = gtk_native_get_renderer(GTK_NATIVE(window->gobj()));
        const auto toolkit = test::texturePixels(gsk_renderer_render_texture(renderer, expected, &bounds));
        gsk_render_node_unref(expected);

        for (const auto* picture : {&drawn, &kept}) {
            ASSERT_EQ(toolkit.width, picture->width);
            ASSERT_EQ(toolkit.height, picture->height);
            // The largest difference over all bytes, alpha included. One step of 255 is allowed
            // for rounding: 200 against 201 passes, 200 against 202 does not.
            int worst = 0;
            for (std::size_t i = 0; i < picture->data.size(); ++i)
                worst = std::max(worst, std::abs(int(picture->data[i]) - int(toolkit.data[i])));
            EXPECT_LE(worst, 1) << (picture == &kept ? "kept" : "first") << ": the largest difference of a channel, of 255";
        }
        // A picture of one colour would match anything of that colour.
        EXPECT_NE(kept.at(0, 0), kept.at(kept.width - 1, kept.height - 1));
    }
}

// Under the cairo renderer a card's fill and edge are drawn the toolkit's way in the first frames,
// then from a picture kept for its size, its mode and their colours, which cards of one size
// share: along its edge each card shows what the toolkit draws for a colour under the card's
// rounded shape and a border of it, in and out of edit mode, before and after.
TEST_F(StartPageTest, ACardsFillAndEdgeAreTheToolkitsInAndOutOfEditMode) {
    // Out, in and out again: the last pass shows that leaving edit mode brings back the fainter
    // edge and not a picture kept from the mode before.
    for (bool editing : {false, true, false}) {
        SCOPED_TRACE(editing ? "in edit mode" : "out of edit mode");
        if (page()->model().state().editing != editing) page()->model().toggleEditing();
        ASSERT_TRUE(test::waitForFrames(GTK_WIDGET(window->gobj()), 2));
        auto& grid = page()->grid();
        // The sample of the first frames, taken before waiting for the kept pictures; `drawn`
        // below is taken after them.
        const auto first = test::widgetPixels(GTK_WIDGET(grid.gobj()));
        ASSERT_GT(first.width, 100);
        ASSERT_TRUE(settled([&] {
            for (const auto& id : grid.cardIDs())
                if (!grid.card(id)->keptFace()) return false;
            return true;
        })) << "a card keeps no face";
        const auto drawn = test::widgetPixels(GTK_WIDGET(grid.gobj()));
        // For each size, the face of the first card found with it. emplace() leaves an entry that
        // exists as it is and returns it, so a later card of the same size is compared with the
        // first one's face. Comparing addresses shows that they share one picture and not two
        // equal ones.
        std::map<std::pair<int, int>, const StartWidgetCard::Face*> bySize;
        for (const auto& id : grid.cardIDs()) {
            auto* card = grid.card(id);
            auto [at, added] = bySize.emplace(std::pair(card->get_width(), card->get_height()),
                                              card->keptFace().get());
            EXPECT_EQ(at->second, card->keptFace().get()) << id << " keeps a face of its own";
        }
        // Fewer sizes than cards means that at least two cards had the same size. Without this the
        // comparison above might have matched each card with itself.
        EXPECT_LT(bySize.size(), grid.cardIDs().size());
        GtkSnapshot* expected = gtk_snapshot_new();
        std::vector<graphene_rect_t> shapes;
        for (const auto& id : grid.cardIDs()) {
            auto* card = grid.card(id);
            // Positions are taken within the grid, because the pictures compared below are of the
            // grid as well: the same x and y then mean the same place in both.
            const auto at = boundsIn(*card, grid);
            // The card's border box, one point around its own origin.
            const graphene_rect_t bounds = GRAPHENE_RECT_INIT(at.get_x() - 1.0f, at.get_y() - 1.0f,
                                                              at.get_width() + 2.0f, at.get_height() + 2.0f);
            GskRoundedRect shape;
            // A radius of 16 at all four corners, on the border box and not on the card's content.
            gsk_rounded_rect_init_from_rect(&shape, &bounds, 16);
            // The fill is the theme's background colour at 62 % of its own opacity, so a theme
            // colour that is already half clear, at 0.5, ends at 0.31.
            GdkRGBA fill{};
            G_GNUC_BEGIN_IGNORE_DEPRECATIONS
            ASSERT_TRUE(
                gtk_style_context_lookup_color(card->get_style_context()->gobj(), "theme_bg_color", &fill));
            G_GNUC_END_IGNORE_DEPRECATIONS
            fill.alpha *= 0.62f;
            const auto ink = card->get_style_context()->get_color();
            // The edge takes the card's text colour: 12 % of its opacity in edit mode and 3 %
            // outside it. This is the one part of the reference that depends on the mode.
            const GdkRGBA edge{ink.get_red(), ink.get_green(), ink.get_blue(),
                               ink.get_alpha() * (editing ? 0.12f : 0.03f)};
            const GdkRGBA edges[4] = {edge, edge, edge, edge};
            const float widths[4] = {1, 1, 1, 1};
            // The clip applies to the fill alone and is popped before the border is added, which
            // follows the rounded shape by itself and lies on top of the fill.
            gtk_snapshot_push_rounded_clip(expected, &shape);
            gtk_snapshot_append_color(expected, &fill, &bounds);
            gtk_snapshot_pop(expected);
            gtk_snapshot_append_border(expected, &shape, widths, edges);
            shapes.push_back(bounds);
        }
        // A snapshot with nothing in it gives no node, and the render below needs one.
        ASSERT_FALSE(shapes.empty());
        GskRenderNode* node = gtk_snapshot_free_to_node(expected);
        // The grid's rectangle, counted from its origin. Without it the texture would cover the
        // bounds of what was drawn, and its pixels would be shifted against those of the grid.
        const graphene_rect_t viewport =
            GRAPHENE_RECT_INIT(0, 0, static_cast<float>(drawn.width), static_cast<float>(drawn.height));
        GskRenderer* renderer = gtk_native_get_renderer(GTK_NATIVE(window->gobj()));
        const auto toolkit = test::texturePixels(gsk_renderer_render_texture(renderer, node, &viewport));
        gsk_render_node_unref(node);
        ASSERT_EQ(toolkit.width, drawn.width);

        // The band along each card's edge, where its contents never reach (the resize corner
        // aside), and each corner's arc.
        for (const auto* picture : {&first, &drawn}) {
        int worst = 0, compared = 0;
        for (const auto& shape : shapes)
            for (int y = static_cast<int>(shape.origin.y); y < shape.origin.y + shape.size.height; ++y)
                for (int x = static_cast<int>(shape.origin.x); x < shape.origin.x + shape.size.width; ++x) {
                    // Distances of this pixel to the four sides, 0 on the outermost line. In a box
                    // 374 wide, x = 3 has 3 to the left and 374 - 1 - 3 = 370 to the right.
                    const float fromLeft = x - shape.origin.x, fromTop = y - shape.origin.y;
                    const float fromRight = shape.size.width - 1 - fromLeft,
                                fromBottom = shape.size.height - 1 - fromTop;
                    // Leaves a band of 8 pixels along the edge. A pixel 3 from the left is
                    // compared, one that is 10 or more from all sides is passed over, since the
                    // card's content may cover it.
                    if (std::min({fromLeft, fromTop, fromRight, fromBottom}) >= 8) continue;
                    // The 40 by 40 square at the bottom right holds the resize corner in edit
                    // mode.
                    if (fromRight < 40 && fromBottom < 40) continue;
                    // The border box begins one point outside the card, so a card at the grid's
                    // edge has pixels at -1, which the pictures do not have.
                    if (x < 0 || y < 0 || x >= drawn.width || y >= drawn.height) continue;
                    const auto a = picture->at(x, y), b = toolkit.at(x, y);
                    for (int channel = 0; channel < 4; ++channel)
                        worst = std::max(worst, std::abs(a[channel] - b[channel]));
                    ++compared;
                }
        // Makes sure that the band was really looked at: with no pixel compared, the largest
        // difference would be 0 and pass.
        EXPECT_GT(compared, 1000);
        EXPECT_LE(worst, 1) << (picture == &drawn ? "kept" : "first")
                            << ": the largest difference of a channel, of 255";
        }
    }
}

// The user's open pages fill the recent-tabs card with whole rows only: a row that would be cut at
// the card's edge is left out with the ones after it.
TEST_F(StartPageTest, TheRecentTabsCardShowsWholeRows) {
    test::LoopbackServer server;
    // Six pages with different titles, more than the card is asked to list; each handler keeps its
    // own copy of the number.
    for (int i = 0; i < 6; ++i)
        server.server.Get("/page" + std::to_string(i), [i](const httplib::Request&, httplib::Response& res) {
            res.set_content("<title>page " + std::to_string(i) + "</title>", "text/html");
        });
    server.start();
    for (int i = 0; i < 6; ++i)
        state->openTab(Url::parse(server.url("/page" + std::to_string(i))), profileID, false, nullptr, true);
    // The last tab opened has an address, so the start page goes away. Waiting for that first
    // means that the page found below is the new one, built with these pages known.
    ASSERT_TRUE(settled([&] { return page() == nullptr; }));
    // A new tab shows the start page again, with the pages just opened.
    state->openTab(std::nullopt, profileID, false, nullptr, true);
    StartWidgetRows* rows = nullptr;
    Gtk::Widget* card = nullptr;
    // Card and rows are looked up again in each turn and both pointers are set together, so they
    // belong to the same page when the wait ends.
    ASSERT_TRUE(settled([&] {
        card = page() ? page()->grid().card("recent") : nullptr;
        rows = card ? find<StartWidgetRows>(*card, [](StartWidgetRows&) { return true; }) : nullptr;
        return rows && rows->get_mapped() && rows->rows().size() >= 4 && rows->get_height() > 0;
    })) << "the card lists no pages";
    ASSERT_TRUE(test::waitForFrames(GTK_WIDGET(window->gobj()), 2));
    ASSERT_GE(rows->shownCount(), 2u) << "the card has room for more than one row";
    // The rows split at shownCount(): those before it are mapped and lie whole inside the list,
    // those from it on are not mapped at all. With 6 rows and 4 shown, rows 0 to 3 are measured
    // and rows 4 and 5 have to be absent.
    for (std::size_t i = 0; i < rows->rows().size(); ++i) {
        auto& row = *rows->rows()[i];
        if (i >= rows->shownCount()) {
            EXPECT_FALSE(row.get_mapped()) << "row " << i << " is left out, not cut";
            continue;
        }
        ASSERT_TRUE(row.get_mapped()) << i;
        const auto inCard = boundsIn(row, *card);
        const auto inRows = boundsIn(row, *rows);
        // Measured twice, since the two edges differ: the list could hold the row whole and still
        // reach into the card's padding itself.
        EXPECT_LE(inRows.get_y() + inRows.get_height(), rows->get_height()) << "row " << i << " is cut";
        // Within the card's padding.
        EXPECT_LE(inCard.get_y() + inCard.get_height(), card->get_height() - 16) << "row " << i;
    }
}

TEST_F(StartPageTest, AProfileSwitchLeavesEditMode) {
    page()->editButton().activate();
    ASSERT_TRUE(settled([&] { return page()->model().state().editing; }));
    // The second profile in the application's list, whose first is not necessarily the fixture's;
    // the profile's id is all that is needed from it.
    auto other = app.profiles.get()[1].id;
    state->selectProfile(other, false);
    state->openTab(std::nullopt, other, false, nullptr, true);
    // The page may be gone for a moment during the switch, so it is tested before its model. The
    // hint has to be hidden as well, which shows that the widgets followed the model.
    ASSERT_TRUE(settled(
        [&] { return page() && !page()->model().state().editing && !page()->hintLabel().get_visible(); }));
}

// Every size of the timer and the stopwatch shows the time and its buttons inside the card, in
// and out of edit mode and once the countdown has run out.
TEST_F(StartPageTest, TheTimerAndTheStopwatchKeepTheirButtonsInsideTheCardAtEverySize) {
    const StartWidgetSize sizes[] = {StartWidgetSize::small, StartWidgetSize::square, StartWidgetSize::wide,
                                     StartWidgetSize::tall, StartWidgetSize::large};
    // Two modes, two states of the countdown and five sizes make 20 layouts, all on one page. The
    // mode is compared before the button is pressed, so it changes once in the whole test.
    for (bool editing : {false, true}) {
        if (page()->model().state().editing != editing) page()->editButton().activate();
        for (bool finished : {false, true}) {
            // Reset in each pass so that a countdown finished by the pass before does not carry
            // over; it is finished again only when this pass asks for it.
            app.startTimers().update(profileID, false, [&](StartTimerRecord& record, Date) {
                record.countdown.reset();
                if (finished) record.countdown.finish();
            });
            for (auto size : sizes) {
                const std::string what = toString(size) + std::string(editing ? ", editing" : "") +
                                         (finished ? ", time’s up" : "");
                state->updateProfile(profileID, [&](Profile& profile) {
                    Personalization p;
                    p.widgets = {"timer", "stopwatch"};
                    p.widgetSizes =
                        std::map<std::string, StartWidgetSize>{{"timer", size}, {"stopwatch", size}};
                    profile.personalization = p;
                });
                // Null while the card or its timing view is not there yet, which the wait below
                // counts as not ready.
                auto timing = [&](const char* id) -> StartTimingWidget* {
                    auto* card = page()->grid().card(id);
                    return card ? find<StartTimingWidget>(*card, [](auto&) { return true; }) : nullptr;
                };
                ASSERT_TRUE(settled([&] {
                    for (const char* id : {"timer", "stopwatch"}) {
                        auto* card = page()->grid().card(id);
                        auto* shown = timing(id);
                        const auto* placement = page()->grid().inputs().displayed.placement(id);
                        // All of these have to agree for both cards in the same turn. The finished
                        // look is expected of the timer alone: the stopwatch has nothing that runs
                        // out, so it has to read false in each pass.
                        if (!card || !shown || !placement || !shown->laidOut() ||
                            card->get_allocation().get_height() !=
                                static_cast<int>(placement->frame.height) ||
                            (card->settingsButton() != nullptr) != editing ||
                            shown->look().finished != (finished && std::string(id) == "timer"))
                            return false;
                    }
                    return true;
                })) << what;
                ASSERT_TRUE(test::waitForFrames(GTK_WIDGET(window->gobj()), 2));
                for (const char* id : {"timer", "stopwatch"}) {
                    auto& card = *page()->grid().card(id);
                    auto* shown = timing(id);
                    ASSERT_TRUE(shown->laidOut()) << id << " " << what;
                    const Gdk::Rectangle inside(0, 0, card.get_width(), card.get_height());
                    // The time, the main button and the reset button. Each is held against all
                    // four edges of the card, and the height above zero catches a control that
                    // would fit because it was squeezed flat.
                    for (Gtk::Widget* control : {static_cast<Gtk::Widget*>(&shown->clock()),
                                                 static_cast<Gtk::Widget*>(&shown->primary()),
                                                 static_cast<Gtk::Widget*>(&shown->resetButton())}) {
                        ASSERT_TRUE(control->is_drawable())
                            << id << " " << what << ": a control is not shown";
                        const auto bounds = boundsIn(*control, card);
                        EXPECT_GT(bounds.get_height(), 0) << id << " " << what;
                        EXPECT_GE(bounds.get_x(), inside.get_x()) << id << " " << what;
                        EXPECT_GE(bounds.get_y(), inside.get_y()) << id << " " << what;
                        EXPECT_LE(bounds.get_x() + bounds.get_width(), inside.get_width())
                            << id << " " << what << ": a control leaves the card on the right";
                        EXPECT_LE(bounds.get_y() + bounds.get_height(), inside.get_height())
                            << id << " " << what << ": a control leaves the card at the bottom";
                    }
                }
                test::saveWidgetPicture(GTK_WIDGET(page()->grid().gobj()),
                                        "start-timing-" + std::string(toString(size)) +
                                            (editing ? "-edit" : "") + (finished ? "-done" : ""));
            }
        }
    }
}

namespace {

// What a user can press or type into.
bool isControl(Gtk::Widget& widget) {
    // Goes by the GTK type, so a control inside a composite widget counts as well. The resize
    // corner is recognised by its widget name.
    GtkWidget* raw = widget.gobj();
    return GTK_IS_BUTTON(raw) || GTK_IS_CHECK_BUTTON(raw) || GTK_IS_MENU_BUTTON(raw) || GTK_IS_ENTRY(raw) ||
           GTK_IS_TEXT_VIEW(raw) || GTK_IS_SWITCH(raw) || GTK_IS_DROP_DOWN(raw) ||
           widget.get_name().raw() == "start-card-resize";
}

// Each control a card shows that a user cannot reach: cut by the card's edge, squeezed to
// nothing, or, inside content that scrolls, outside what scrolling shows. Lists scroll only up and
// down: a control in a scrolled list lies across inside the card, and the list up and down.
std::vector<std::string> unreachableControls(Gtk::Widget& card) {
    // Each fault is one sentence about one control, and an empty list means that all were within
    // reach. The checks do not stop at the first fault, so a control that is both too wide and too
    // low is listed for each.
    std::vector<std::string> faults;
    const double width = card.get_width(), height = card.get_height();
    // The type name, then the tooltip and the label in quotes where there are any, so that a
    // failure names the control in terms a reader can find on the page.
    auto describe = [](Gtk::Widget& widget) {
        std::string name = G_OBJECT_TYPE_NAME(widget.gobj());
        if (auto tip = widget.get_tooltip_text(); !tip.empty()) name += " \"" + tip.raw() + "\"";
        if (GTK_IS_BUTTON(widget.gobj()))
            if (const char* text = gtk_button_get_label(GTK_BUTTON(widget.gobj())))
                name += " \"" + std::string(text) + "\"";
        if (GTK_IS_CHECK_BUTTON(widget.gobj()))
            if (const char* text = gtk_check_button_get_label(GTK_CHECK_BUTTON(widget.gobj())))
                name += " \"" + std::string(text) + "\"";
        return name;
    };
    std::vector<Gtk::Widget*> stack{&card};
    while (!stack.empty()) {
        auto* widget = stack.back();
        stack.pop_back();
        // A closed menu is no part of what the card shows.
        if (GTK_IS_POPOVER(widget->gobj()) || !widget->is_drawable()) continue;
        for (auto* child = widget->get_first_child(); child; child = child->get_next_sibling())
            stack.push_back(child);
        if (!isControl(*widget)) continue;
        const std::string what = describe(*widget);
        // `upright` is the widget whose place counts up and down. The climb to the card replaces
        // it with each scrolled window it meets, so the outermost one remains. `scroller` keeps
        // the first scrolling content met, which is the nearest.
        Gtk::Widget* upright = widget;
        StartWidgetScrollContent* scroller = nullptr;
        for (auto* up = widget->get_parent(); up && up != &card; up = up->get_parent()) {
            if (GTK_IS_SCROLLED_WINDOW(up->gobj())) upright = up;
            if (auto* scrolling = dynamic_cast<StartWidgetScrollContent*>(up); scrolling && !scroller)
                scroller = scrolling;
        }
        // `bounds` is the control's own place and is used across. `vertical` is that of its
        // outermost scrolled window, or of the control itself when it has none, and is used up and
        // down.
        graphene_rect_t bounds, vertical;
        if (!gtk_widget_compute_bounds(widget->gobj(), card.gobj(), &bounds) ||
            !gtk_widget_compute_bounds(upright->gobj(), card.gobj(), &vertical)) {
            faults.push_back(what + " has no place in the card");
            continue;
        }
        const double left = bounds.origin.x, right = left + bounds.size.width;
        const double top = vertical.origin.y, bottom = top + vertical.size.height;
        if (bounds.size.width < 1 || bounds.size.height < 1)
            faults.push_back(what + " is squeezed to nothing");
        // A check box's text that wraps needs the lines it wraps to.
        if (GTK_IS_CHECK_BUTTON(widget->gobj())) {
            // Asks how high the button would like to be at the width it has. A text that wraps to
            // three lines needs more height than one line, and a lower allocation cuts it. Both
            // baselines go to one variable that is not read.
            int minimum = 0, natural = 0, ignored = -1;
            widget->measure(Gtk::Orientation::VERTICAL, widget->get_width(), minimum, natural, ignored,
                            ignored);
            if (natural > widget->get_height())
                faults.push_back(what + " is lower (" + std::to_string(widget->get_height()) +
                                 ") than its text (" + std::to_string(natural) + ")");
        }
        if (left < -0.5 || right > width + 0.5)
            faults.push_back(what + " leaves the card across (" + std::to_string(left) + " to " +
                             std::to_string(right) + " of " + std::to_string(width) + ")");
        // A control in scrolling content may lie below the card at the moment. In content 300
        // high, one from 250 to 280 can be scrolled to and passes, while one that ends at 310
        // cannot. The scrolling area itself has to lie within the card, or what it shows would be
        // cut.
        if (scroller && scroller->scroll().scrolls()) {
            // Scrolling brings it into the card: where it lies within the content decides.
            graphene_rect_t inContent, area;
            auto* content = scroller->get_first_child();
            if (!content || !gtk_widget_compute_bounds(upright->gobj(), content->gobj(), &inContent) ||
                !gtk_widget_compute_bounds(scroller->gobj(), card.gobj(), &area)) {
                faults.push_back(what + " has no place in its scrolling content");
                continue;
            }
            if (inContent.origin.y < -0.5 ||
                inContent.origin.y + inContent.size.height > scroller->scroll().contentHeight + 0.5 ||
                area.origin.y < -0.5 || area.origin.y + area.size.height > height + 0.5)
                faults.push_back(what + " lies beyond what scrolling shows");
            // The check against the card's top and bottom does not apply to something that scrolls
            // into view.
            continue;
        }
        if (top < -0.5 || bottom > height + 0.5)
            faults.push_back(what + " leaves the card up or down (" + std::to_string(top) + " to " +
                             std::to_string(bottom) + " of " + std::to_string(height) + ")");
    }
    return faults;
}

}  // namespace

// Every widget at every size it offers, in and out of edit mode and with long texts, shows each of
// its controls inside its card, or within reach of scrolling where its content scrolls.
TEST_F(StartPageTest, EveryWidgetAtEverySizeKeepsItsControlsInsideTheCard) {
    const std::string longText =
        "a checklist item whose text runs on far longer than any card is wide, to see it wrap";
    std::vector<std::string> ids;
    for (auto kind : allStartWidgetKinds()) ids.push_back(toString(kind));
    // Long titles in the lists, the furthest places in the world clock.
    state->updateProfile(profileID, [&](Profile& profile) {
        Favorite favorite;
        favorite.title = "a favourite page with a title much longer than its row";
        favorite.address = "https://www.example.com/a/long/path/to/a/page/with/many/parts";
        profile.favorites.push_back(favorite);
    });
    const StartWidgetSize sizes[] = {StartWidgetSize::small, StartWidgetSize::square, StartWidgetSize::wide,
                                     StartWidgetSize::tall, StartWidgetSize::large};
    for (bool editing : {false, true}) {
        if (page()->model().state().editing != editing) page()->editButton().activate();
        for (auto size : sizes) {
            const std::string what = toString(size) + std::string(editing ? ", editing" : "");
            state->updateProfile(profileID, [&](Profile& profile) {
                Personalization p;
                p.widgets = ids;
                p.widgetPositions = std::map<std::string, StartWidgetPosition>{};
                std::map<std::string, StartWidgetSize> chosen;
                // A size is set for a kind that offers it, and the others are left without one.
                // The page thus mixes sizes in each pass, but over the five passes each kind is
                // seen in all that it offers.
                for (const auto& id : ids) {
                    const auto choices = startWidgetSizeChoices(id);
                    if (std::find(choices.begin(), choices.end(), size) != choices.end()) chosen[id] = size;
                }
                p.widgetSizes = chosen;
                StartWidgetOptions places;
                places.timeZones =
                    std::vector<std::string>{"America/Argentina/ComodRivadavia", "Pacific/Port_Moresby",
                                             "America/Indiana/Indianapolis", "Asia/Ulaanbaatar"};
                p.widgetOptions = std::map<std::string, StartWidgetOptions>{{"worldClock", places}};
                // Twice the long text for the notes, and the checklist has a long item before and
                // after a short one that is done, so wrapped rows and the rows after them are both
                // met.
                p.notes = longText + " " + longText;
                p.checklistItems = std::vector<StartChecklistItem>{{Uuid::make(), longText, false},
                                                                   {Uuid::make(), "water the plants", true},
                                                                   {Uuid::make(), longText, false}};
                profile.personalization = p;
            });
            // Each card has to stand in the frame of its placement, in width and height, before
            // its controls are measured. The search bar is let off the question about the settings
            // button, as it has none in edit mode either.
            ASSERT_TRUE(settled([&] {
                for (const auto& id : ids) {
                    auto* card = page()->grid().card(id);
                    const auto* placement = page()->grid().inputs().displayed.placement(id);
                    if (!card || !placement || !card->get_mapped() ||
                        card->get_allocation().get_height() != static_cast<int>(placement->frame.height) ||
                        card->get_allocation().get_width() != static_cast<int>(placement->frame.width) ||
                        (id != "search" && (card->settingsButton() != nullptr) != editing))
                        return false;
                    // The monitor cards fit their content to their room in a step of their own,
                    // later than the allocation. Measured before that, they would still show the
                    // layout for the size before.
                    if (auto* monitor = find<MonitorCard>(*card, [](auto&) { return true; });
                        monitor && !monitor->upToDate())
                        return false;
                }
                return true;
            })) << what;
            ASSERT_TRUE(test::waitForFrames(GTK_WIDGET(window->gobj()), 3));
            for (const auto& id : ids) {
                auto& card = *page()->grid().card(id);
                // Reported with ADD_FAILURE so that the loop goes on: one run lists the faults of
                // all cards at all sizes.
                for (const auto& fault : unreachableControls(card))
                    ADD_FAILURE() << id << " at " << what << ": " << fault;
            }
            // The calendar's date shrinks to its line rather than being cut.
            auto* week = find<StartWeekView>(*page()->grid().card("calendar"), [](auto&) { return true; });
            ASSERT_TRUE(week) << what;
            // Looks for a counterexample: a label on screen whose text was shortened. No such
            // label means that the date was made smaller instead.
            EXPECT_FALSE(find<Gtk::Label>(
                *week,
                [](Gtk::Label& label) { return label.is_drawable() && label.get_layout()->is_ellipsized(); }))
                << what << ": the calendar cuts its date";
            test::saveWidgetPicture(GTK_WIDGET(page()->grid().gobj()),
                                    "start-all-" + std::string(toString(size)) + (editing ? "-edit" : ""));
        }
    }
}

// What a screen reader reads of the page, in and out of edit mode, names every control by what
// its user sees: no toolkit type name, no identifier of the program's own.
TEST_F(StartPageTest, TheAccessibilityTreeNamesEveryControlAsItsUserReadsIt) {
    state->updateProfile(profileID, [](Profile& profile) {
        Personalization p;
        // All the kinds on one page, so their controls are read together; the checklist is given
        // an item because an empty one would have no row to name.
        p.widgets = {"search", "pins",      "clock",     "weather",     "recent",
                     "notes",  "calendar",  "downloads", "checklist",   "worldClock",
                     "timer",  "stopwatch", "battery",   "browsingTime"};
        p.checklistItems = std::vector<StartChecklistItem>{{Uuid::make(), "water the plants", false}};
        profile.personalization = p;
    });
    for (bool editing : {false, true}) {
        if (page()->model().state().editing != editing) page()->editButton().activate();
        // The browsing-time card is the last of the list and serves as the sign for the others;
        // its settings button tells whether it has taken the mode.
        ASSERT_TRUE(settled([&] {
            auto* card = page()->grid().card("browsingTime");
            return card && card->get_mapped() && (card->settingsButton() != nullptr) == editing;
        }));
        ASSERT_TRUE(test::waitForFrames(GTK_WIDGET(window->gobj()), 2));
        const auto faults = test::misnamedControls(GTK_WIDGET(page()->gobj()));
        for (const auto& fault : faults) ADD_FAILURE() << (editing ? "editing: " : "") << fault;
    }
}

// The world clock's settings list its places, each with a remove item, and the cities of each
// region that it does not show yet; the weather's open the settings that hold the weather.
TEST_F(StartPageTest, TheSettingsMenusOfferPlacesAndTheWeatherSettings) {
    state->updateProfile(profileID, [](Profile& profile) {
        Personalization p;
        p.widgets = {"worldClock", "weather"};
        profile.personalization = p;
    });
    page()->editButton().activate();
    ASSERT_TRUE(settled([&] {
        auto* card = page()->grid().card("worldClock");
        return card && card->settingsButton() && page()->grid().card("weather");
    }));
    // Reads the menu's model, not its widgets, so the items can be checked before the popover has
    // been made.
    auto items = [&](const char* id) {
        return test::menuModelItems(page()->grid().card(id)->settingsMenu()->gobj());
    };
    EXPECT_FALSE(page()->grid().card("worldClock")->settingsButton()->get_popover())
        << "the settings popover is made when it first opens";
    // A path joins the titles of the submenus and the item with slashes, so "places/europe/Paris"
    // is the item Paris in the submenu europe of the submenu places.
    auto paths = [](const std::vector<test::MenuModelItem>& all) {
        std::vector<std::string> out;
        for (const auto& item : all) out.push_back(item.path);
        return out;
    };
    using testing::Contains;
    using testing::Not;
    // The three places shown at the start each have a remove item, and none of them is offered
    // among the cities: London is under "places/remove London" and missing from "places/europe".
    const auto clock = paths(items("worldClock"));
    EXPECT_THAT(clock, Contains("places/remove Los Angeles"));
    EXPECT_THAT(clock, Contains("places/remove London"));
    EXPECT_THAT(clock, Contains("places/remove Tokyo"));
    EXPECT_THAT(clock, Contains("places/europe/Paris"));
    EXPECT_THAT(clock, Not(Contains("places/europe/London"))) << "a place shown is not offered again";
    EXPECT_THAT(clock, Contains("places/america/Argentina/Salta"))
        << "a city inside a country keeps its country";
    EXPECT_THAT(clock, Contains("24-hour time"));
    const auto weather = paths(items("weather"));
    EXPECT_THAT(weather, Contains("weather settings…"));
    EXPECT_THAT(weather, Contains("larger text"));
    // The item opens the settings on the section that holds the weather settings.
    {
        // The coordinator stands in for the one that opens windows and writes down what it was
        // asked for. It lives in this block alone, so the steps after it run without it.
        test::FakeWindowCoordinator coordinator(app);
        ASSERT_TRUE(page()->grid().card("weather")->activate_action("card.weather-settings"));
        ASSERT_EQ(coordinator.settings.size(), 1u);
        EXPECT_EQ(coordinator.settings[0].first, state.get());
        EXPECT_EQ(coordinator.settings[0].second, "sidebar");
    }
    // Removing a place and adding another write the whole list.
    auto zones = [&] { return storedWidgetOptions(stored(), "worldClock").timeZones; };
    ASSERT_TRUE(
        page()
            ->grid()
            .card("worldClock")
            ->activate_action("card.remove-place", Glib::Variant<Glib::ustring>::create("Asia/Tokyo")));
    ASSERT_TRUE(settled([&] { return zones().has_value(); }));
    // The first removal stores the two that are left of the three defaults, and not a note that
    // Tokyo is gone. The addition below appends to that list, so Paris comes last.
    EXPECT_EQ(*zones(), (std::vector<std::string>{"America/Los_Angeles", "Europe/London"}));
    // The profile changes first and the menu follows on a later update, hence a wait of its own
    // before its items are read.
    ASSERT_TRUE(settled([&] { return paths(items("worldClock")) != clock; }))
        << "the menu kept the old places";
    EXPECT_THAT(paths(items("worldClock")), Contains("places/asia/Tokyo"))
        << "a removed place is offered again";
    ASSERT_TRUE(
        page()
            ->grid()
            .card("worldClock")
            ->activate_action("card.add-place", Glib::Variant<Glib::ustring>::create("Europe/Paris")));
    ASSERT_TRUE(settled([&] { return zones() && zones()->size() == 3; }));
    EXPECT_EQ(*zones(), (std::vector<std::string>{"America/Los_Angeles", "Europe/London", "Europe/Paris"}));
    ASSERT_TRUE(settled([&] {
        const auto now = paths(items("worldClock"));
        return std::find(now.begin(), now.end(), "places/remove Paris") != now.end();
    }));
    // Outside edit mode the context menu offers the same.
    page()->editButton().activate();
    // The header's button goes with edit mode. From here on the menu can be reached through the
    // card's context menu alone.
    ASSERT_TRUE(settled([&] { return !page()->grid().card("worldClock")->settingsButton(); }));
    auto* card = page()->grid().card("worldClock");
    EXPECT_FALSE(find<Gtk::PopoverMenu>(*card, [](auto&) { return true; })) << "made when it first opens";
    card->openContextMenu(10, 10);
    Gtk::PopoverMenu* context = nullptr;
    // The popover is made by the call above and is looked up until it is there and visible; its
    // model is then read in the same way as that of the settings button.
    ASSERT_TRUE(test::runMainLoopUntil([&] {
        context = find<Gtk::PopoverMenu>(*card, [](auto&) { return true; });
        return context && context->get_visible();
    }));
    EXPECT_THAT(paths(test::menuModelItems(context->get_menu_model()->gobj())),
                Contains("places/remove Paris"));
}

// Toggling an option twice from the same card turns it on and off again: the menu follows what
// is stored.
TEST_F(StartPageTest, ACardsMenuFollowsTheOptionsItStores) {
    state->updateProfile(profileID, [](Profile& profile) {
        Personalization p;
        p.widgets = {"clock"};
        profile.personalization = p;
    });
    ASSERT_TRUE(settled([&] { return page()->grid().card("clock") != nullptr; }));
    auto* card = page()->grid().card("clock");
    // The option has three states: none stored, on and off. The first toggle goes from none to
    // true, the second from true to false, and does not go back to none.
    auto larger = [&] { return storedWidgetOptions(stored(), "clock").largerNotes; };
    ASSERT_TRUE(card->activate_action("card.larger-text"));
    ASSERT_TRUE(settled([&] { return larger() == std::optional<bool>(true); }));
    // The same pointer as before, so the second toggle goes to the card that took the first and
    // not to a new one built from the stored option.
    ASSERT_EQ(page()->grid().card("clock"), card) << "the card stays";
    card->activate_action("card.larger-text");
    ASSERT_TRUE(settled([&] { return larger() == std::optional<bool>(false); }))
        << "the second toggle did not undo";
}

namespace {

// Real pointer drags through the X server's test extension, in edit mode.
class StartPageDragTest : public StartPageTest {
protected:
    void SetUp() override {
        StartPageTest::SetUp();
        test::XPointer::ignoreServerErrors();
        // Pointer and key events go to whatever window the server has in front, so the window has
        // to be active before the first press.
        ASSERT_TRUE(test::runMainLoopUntil([&] { return window->is_active(); }));
        page()->editButton().activate();
        // The drags start at the handles, once the header that holds them is laid out.
        ASSERT_TRUE(settled([&] {
            auto* clock = page()->grid().card("clock");
            auto* handle = clock ? named(*clock, "start-card-handle") : nullptr;
            return clock && clock->settingsButton() && clock->get_mapped() && clock->get_width() > 0 &&
                   handle && handle->get_width() > 0;
        }));
    }
    // Handles and corners have no public type to search for here, so they are found by the name
    // set on the widget; null when the subtree has none.
    Gtk::Widget* named(Gtk::Widget& from, const std::string& name) {
        return find<Gtk::Widget>(from, [&](Gtk::Widget& w) { return w.get_name().raw() == name; });
    }
    // Presses on `from`, moves the pointer to `to` and keeps it moving there until `ready`
    // holds (the toolkit's drag follows the pointer only once its drag window is up), then lets
    // go, after Escape when asked. Whether `ready` came true.
    bool drag(test::XPointer::Point from, test::XPointer::Point to, const std::function<bool()>& ready,
              bool escape = false) {
        // GTK 4.8's drop targets and drop motion controllers take a reference on a drop when the
        // drag enters their widget and give it back only when it leaves, which a drag that ends
        // over them never does: the drop, its formats and a list GTK keeps with it stay after the
        // window goes, reached now and then from nothing. A bare C program
        // (scripts/sanitizer-suppressions/reproductions/drop.c) counts the references left. The
        // drop is made in GTK's frames that have no symbols, so no suppression could name it
        // without naming every block GTK makes: each drop that comes over the page is named
        // instead, as the page's drop motion controller takes it.
        const DropsKept kept(*page());
        // The press is given time to arrive before the pointer moves. settle() after each step
        // lets the main loop take the event, as the test and the page share one thread.
        test::XPointer::move(from);
        test::XPointer::settle();
        test::XPointer::button(true);
        test::XPointer::settle();
        // A first short glide of 12 in both directions goes past the distance at which GTK takes a
        // press for a drag; the way to the goal is then covered in 12 steps.
        const test::XPointer::Point started{from.first + 12, from.second + 12};
        test::XPointer::glide(from, started, 4);
        test::XPointer::glide(started, to, 12);
        bool reached = false;
        // At most 400 rounds, ended by `ready`. The x coordinate swings between two neighbouring
        // pixels, because a pointer that stays where it is would send no further motion events.
        for (int i = 0; i < 400 && !(reached = ready()); ++i) {
            test::XPointer::move({to.first + i % 2, to.second});
            test::XPointer::settle();
        }
        // Escape is sent only while a card is still being dragged. The wait after it is bounded by
        // 50 rounds and ends as soon as the drag is gone, so the release that follows meets a drag
        // already cancelled.
        if (escape && activeStartWidgetDrag()) {
            // The user's Escape, with the button still held.
            test::XPointer::typeKey(XK_Escape);
            for (int i = 0; i < 50 && activeStartWidgetDrag(); ++i) test::XPointer::settle();
        }
        // Let go in any case, whether `ready` came true or not, so that a failed drag does not
        // leave the button down for the next test.
        test::XPointer::button(false);
        test::XPointer::settle();
        return reached;
    }
    // Tells the leak check of each drop the page's drop motion controllers take while it lives.
    struct DropsKept {
        // g_list_model_get_item() returns a reference that belongs to the caller. For a drop
        // motion controller it is kept in `watched` until the destructor, for the others it is
        // given back at once.
        explicit DropsKept(Gtk::Widget& page) {
            GListModel* controllers = gtk_widget_observe_controllers(page.gobj());
            for (guint i = 0; i < g_list_model_get_n_items(controllers); ++i) {
                auto* controller = static_cast<GObject*>(g_list_model_get_item(controllers, i));
                if (GTK_IS_DROP_CONTROLLER_MOTION(controller))
                    watched.emplace_back(
                        controller,
                        g_signal_connect(controller, "notify::drop", G_CALLBACK(&DropsKept::taken), nullptr));
                else
                    g_object_unref(controller);
            }
            g_object_unref(controllers);
        }
        ~DropsKept() {
            // The handler is disconnected before the reference is dropped, since the controller
            // could be gone after that.
            for (auto [controller, handler] : watched) {
                g_signal_handler_disconnect(controller, handler);
                g_object_unref(controller);
            }
        }
        // A copy would disconnect the same handlers and give back the same references a second
        // time.
        DropsKept(const DropsKept&) = delete;
        DropsKept& operator=(const DropsKept&) = delete;
        // The signal fires when a drop arrives and again when it leaves; in the second case there
        // is no drop to name and nothing is done.
        static void taken(GObject* controller, GParamSpec*, gpointer) {
            if (auto* drop = gtk_drop_controller_motion_get_drop(GTK_DROP_CONTROLLER_MOTION(controller)))
                test::toolkitKeepsForGood(drop);
        }
        std::vector<std::pair<GObject*, gulong>> watched;
    };
    // The middle of the column across and 24 below the top of the row. With cells 178 wide and
    // gaps of 16, column 1 begins at 194 and its middle is at 194 + 89 = 283. The committed layout
    // is used, so a preview during the drag does not move the goal.
    test::XPointer::Point cell(std::int64_t column, std::int64_t row) {
        const auto& layout = page()->grid().inputs().committed;
        const double c = layout.cellWidth();
        return test::XPointer::at(page()->grid(), column * (c + 16) + c / 2, layout.rowOrigin(row) + 24);
    }
};

}  // namespace

TEST_F(StartPageDragTest, ADropOnAnEmptyCellKeepsItInTheSessionFile) {
    auto* handle = named(*page()->grid().card("clock"), "start-card-handle");
    ASSERT_TRUE(handle);
    // The drag goes on until the grid itself previews this cell. Letting go earlier would test
    // where the pointer was and not where the page said the card would land.
    const StartWidgetPosition target{1, 1, 0};
    ASSERT_TRUE(drag(test::XPointer::centreOf(*handle), cell(1, 1), [&] {
        const auto& shown = page()->model().state().dropPosition;
        return shown && shown->column == target.column && shown->row == target.row;
    })) << "the grid never previewed the cell";
    // count() comes before at(), which would throw while the card has no stored position.
    ASSERT_TRUE(settled([&] {
        const auto positions = stored().widgetPositions;
        return positions && positions->count("clock") && positions->at("clock").row == 1;
    })) << "the drop stored no cell";
    EXPECT_EQ(stored().widgetPositions->at("clock").column, 1);
    // The end of the drag is told to the page apart from the drop, so both the drag object and the
    // model's mark are waited for.
    ASSERT_TRUE(
        settled([&] { return activeStartWidgetDrag() == nullptr && !page()->model().state().dragged; }));
    EXPECT_TRUE(stored().hiddenWidgets.empty());
    EXPECT_FALSE((page()->grid().get_state_flags() & Gtk::StateFlags::DROP_ACTIVE) ==
                 Gtk::StateFlags::DROP_ACTIVE)
        << "the grid keeps the toolkit's drop highlight";
    // What a restart reads back.
    app.saveSessionNow();
    // Reads the file back through the decoder that the application's format uses, so the position
    // has to survive writing and reading and not just be in memory.
    const auto saved = decodeSnapshot(readFile(app.sessionFile()));
    const Profile* profile = nullptr;
    for (const auto& p : saved.profiles)
        if (p.id == profileID) profile = &p;
    ASSERT_TRUE(profile && profile->personalization && profile->personalization->widgetPositions);
    EXPECT_EQ(profile->personalization->widgetPositions->at("clock").column, 1);
    EXPECT_EQ(profile->personalization->widgetPositions->at("clock").row, 1);
}

// The profile's personalization as a restart reads it back from the session file, written now.
std::optional<Personalization> savedPersonalization(BrowserApplication& app, const Uuid& profileID) {
    // Written at once instead of waiting for the next save, so two calls can be compared. The
    // result is empty when the file does not hold the profile or the profile has no
    // personalization.
    app.saveSessionNow();
    const auto saved = decodeSnapshot(readFile(app.sessionFile()));
    for (const auto& profile : saved.profiles)
        if (profile.id == profileID) return profile.personalization;
    return std::nullopt;
}

TEST_F(StartPageDragTest, EscapeDuringADragLeavesTheLayoutAsItWas) {
    // Both the profile in memory and the one read back from the file are kept, since a cancelled
    // drag has to leave either as it was.
    const auto before = stored();
    const auto savedBefore = savedPersonalization(app, profileID);
    auto* handle = named(*page()->grid().card("clock"), "start-card-handle");
    ASSERT_TRUE(handle);
    // Over an empty cell, where a release would place the card.
    ASSERT_TRUE(drag(
        test::XPointer::centreOf(*handle), cell(1, 1),
        [&] {
            const auto& shown = page()->model().state().dropPosition;
            return shown && shown->column == 1 && shown->row == 1;
        },
        true))
        << "the grid never previewed the cell";
    ASSERT_TRUE(settled([&] {
        return activeStartWidgetDrag() == nullptr && !page()->model().state().dragged;
    })) << "Escape left the drag running";
    EXPECT_FALSE(page()->model().state().dropPosition) << "the cell stays highlighted";
    // Compares the whole personalization, so a change to any part of it would show and not just a
    // new position of this card.
    EXPECT_EQ(stored(), before) << "the release after Escape moved the card";
    EXPECT_EQ(savedPersonalization(app, profileID), savedBefore);
    EXPECT_TRUE(page()->grid().card("clock"));
}

// The corner of a card low on a page taller than the window, with the focus on the page's edit
// button above: Escape ends the resize with nothing stored, the card keeps its size, the focus goes
// back without the page scrolling to it, and the key goes no further.
TEST_F(StartPageDragTest, EscapeDuringACornerDragLeavesTheSizeAndThePage) {
    state->updateProfile(profileID, [](Profile& profile) {
        Personalization p;
        p.widgets.clear();
        // The map is an optional and has to exist before entries are put into it below.
        p.widgetSizes.emplace();
        // Small cards, which grow down and to the right.
        for (auto kind : allStartWidgetKinds()) {
            p.widgets.push_back(toString(kind));
            // The search bar is left at its own size.
            if (toString(kind) != std::string("search"))
                (*p.widgetSizes)[toString(kind)] = StartWidgetSize::small;
        }
        profile.personalization = p;
    });
    auto& scroll = *page()->scroller().get_vadjustment();
    ASSERT_TRUE(settled([&] { return scroll.get_upper() > scroll.get_page_size() + 100; }))
        << "the page is no taller than the window";
    // Taken after the page has taken over the new profile, so the comparison at the end starts
    // from the small sizes.
    const auto before = stored();
    const auto savedBefore = savedPersonalization(app, profileID);
    page()->editButton().grab_focus();
    ASSERT_TRUE(settled([&] { return page()->editButton().has_focus(); }));
    // The last card in the grid, scrolled into view; the edit button is then out of sight.
    const auto ids = page()->grid().cardIDs();
    std::string id;
    // Starts below zero so that a card in the top row can be chosen too. Of several cards in the
    // lowest row the first one stays, as a later one has to be strictly lower.
    double lowest = -1;
    for (const auto& candidate : ids) {
        const auto* placement = page()->grid().inputs().displayed.placement(candidate);
        if (candidate != "search" && placement && placement->frame.y > lowest) {
            lowest = placement->frame.y;
            id = candidate;
        }
    }
    ASSERT_FALSE(id.empty());
    scroll.set_value(scroll.get_upper() - scroll.get_page_size());
    Gtk::Widget* corner = nullptr;
    // The corner's place is taken within the page's own visible area, so the condition says that
    // the whole of it can be reached by the pointer after scrolling, not just that it exists.
    ASSERT_TRUE(settled([&] {
        auto* card = page()->grid().card(id);
        corner = card ? named(*card, "start-card-resize") : nullptr;
        double x = 0, y = 0;
        return corner && corner->get_mapped() && corner->translate_coordinates(*page(), 0, 0, x, y) &&
               y > 0 && y + corner->get_height() < page()->get_height();
    })) << "the corner of "
        << id << " is not on screen";
    ASSERT_TRUE(test::waitForFrames(GTK_WIDGET(window->gobj()), 2));
    // The position to come back to. That it is above 50 makes the check at the end worth
    // something: from the top there would be nowhere to scroll up to.
    const double scrolled = scroll.get_value();
    ASSERT_GT(scrolled, 50);
    // The card laid out last, as drawn.
    corner = named(*page()->grid().card(id), "start-card-resize");
    ASSERT_TRUE(corner && corner->get_mapped());
    const auto from = test::XPointer::centreOf(*corner);
    // Empty while this card is not being resized; the model keeps previews by card id.
    auto preview = [&]() -> std::optional<StartWidgetSize> {
        const auto& previews = page()->model().state().resizeSizes;
        if (!previews.count(id)) return std::nullopt;
        return previews.at(id);
    };
    test::XPointer::move(from);
    test::XPointer::settle();
    test::XPointer::button(true);
    test::XPointer::settle();
    // Lets the button go once, either when called or when the test returns early through an
    // assertion. std::exchange reads the flag and clears it in one step, so the destructor does
    // nothing after a call.
    struct Release {
        bool down = true;
        void operator()() {
            if (!std::exchange(down, false)) return;
            test::XPointer::button(false);
            test::XPointer::settle();
        }
        ~Release() { (*this)(); }
    } release;
    // Down and to the right by far more than the press needs, so some size other than small is
    // previewed; which one does not matter to this test.
    test::XPointer::glide(from, {from.first + 12, from.second + 12}, 4);
    test::XPointer::glide({from.first + 12, from.second + 12}, {from.first + 200, from.second + 160}, 12);
    ASSERT_TRUE(settled([&] { return preview().has_value(); }))
        << "the corner of " << id << " previewed no size";
    test::XPointer::typeKey(XK_Escape);
    // The preview has to go while the button is still down. The release comes after it and is then
    // checked to store nothing.
    ASSERT_TRUE(settled([&] { return !preview(); })) << "Escape left the preview";
    EXPECT_TRUE(page()->editButton().has_focus()) << "the focus did not go back";
    release();
    ASSERT_TRUE(test::waitForFrames(GTK_WIDGET(window->gobj()), 3));
    EXPECT_TRUE(page()->model().state().resizeSizes.empty());
    EXPECT_EQ(stored(), before) << "the resize stored a size";
    EXPECT_EQ(savedPersonalization(app, profileID), savedBefore);
    // The focus went back to a button that is out of sight above, and a focus change can make a
    // scrolled window follow it. The position has to be the very same number.
    EXPECT_DOUBLE_EQ(scroll.get_value(), scrolled) << "the page scrolled";
    EXPECT_TRUE(page()->model().state().editing) << "Escape went on to end edit mode";
}

// On the page, left of the grid's rectangle grown by 16 points.
test::XPointer::Point outsideTheGrid(StartPage& page) {
    // The point lies 4 in from the page's left edge. With the grid beginning at more than 24, its
    // rectangle grown by 16 begins at more than 8, so 4 is outside it.
    double gridX = 0, gridY = 0;
    EXPECT_TRUE(page.grid().translate_coordinates(page, 0, 0, gridX, gridY));
    EXPECT_GT(gridX, 24);
    return test::XPointer::at(page, 4, 400);
}

TEST_F(StartPageDragTest, AReleaseOutsideTheGridHides) {
    auto* handle = named(*page()->grid().card("weather"), "start-card-handle");
    ASSERT_TRUE(handle);
    // The drag's own picture may not hear of every move under Xvfb; the place of the release
    // decides.
    ASSERT_TRUE(drag(test::XPointer::centreOf(*handle), outsideTheGrid(*page()), [] {
        return activeStartWidgetDrag() != nullptr;
    })) << "no drag";
    // Hiding is waited for in the stored profile; the notice with its undo button is then expected
    // on the page.
    ASSERT_TRUE(settled([&] { return !stored().hiddenWidgets.empty(); }))
        << "the release outside hid nothing";
    EXPECT_EQ(stored().hiddenWidgets, (std::vector<std::string>{"weather"}));
    EXPECT_TRUE(page()->hiddenNotice().get_visible());
    ASSERT_TRUE(
        settled([&] { return activeStartWidgetDrag() == nullptr && !page()->model().state().dragged; }));
}

TEST_F(StartPageDragTest, ACornerDragStoresASize) {
    // Pressed where the corner is drawn: once the card has the frame of its placement, in a frame
    // already on screen (under load the page may still be laying out when edit mode comes on).
    ASSERT_TRUE(settled([&] {
        auto* card = page()->grid().card("clock");
        const auto* placement = page()->grid().inputs().displayed.placement("clock");
        return card && placement && named(*card, "start-card-resize") &&
               named(*card, "start-card-resize")->get_mapped() &&
               card->get_allocation().get_width() == static_cast<int>(placement->frame.width) &&
               card->get_allocation().get_height() == static_cast<int>(placement->frame.height);
    }));
    ASSERT_TRUE(test::waitForFrames(GTK_WIDGET(window->gobj()), 2));
    auto* corner = named(*page()->grid().card("clock"), "start-card-resize");
    ASSERT_TRUE(corner);
    auto from = test::XPointer::centreOf(*corner);
    // 140 down is enough to reach the next height, and 20 across is too little to change the
    // width, so the one size that fits is tall.
    ASSERT_TRUE(drag(from, {from.first + 20, from.second + 140}, [&] {
        const auto& previews = page()->model().state().resizeSizes;
        return previews.count("clock") && previews.at("clock") == StartWidgetSize::tall;
    })) << "the corner never previewed the tall size";
    ASSERT_TRUE(settled([&] {
        return stored().widgetSizes && stored().widgetSizes->count("clock") &&
               stored().widgetSizes->at("clock") == StartWidgetSize::tall;
    })) << "the resize stored no size";
    // The preview is dropped once the size is stored; left behind it would go on overriding the
    // stored one.
    EXPECT_TRUE(page()->model().state().resizeSizes.empty());
}

// The card takes the previewed size while the corner is still held, and the corner moves with it:
// the pointer's next moves, measured from where it was pressed, keep the preview.
TEST_F(StartPageDragTest, ACornerDragKeepsItsPreviewOnceTheCardTakesIt) {
    // Small and tall cards are equally wide, so the frame alone might match an old layout. The
    // size the grid says it used has to agree as well, and then the card has to stand in the frame
    // of that layout.
    auto laidOutAs = [&](StartWidgetSize size) {
        auto* card = page()->grid().card("clock");
        const auto& inputs = page()->grid().inputs();
        const auto* placement = inputs.displayed.placement("clock");
        const auto laidOut = inputs.sizes.find("clock");
        return card && placement && laidOut != inputs.sizes.end() && laidOut->second == size &&
               named(*card, "start-card-resize") && named(*card, "start-card-resize")->get_mapped() &&
               card->get_allocation().get_width() == static_cast<int>(placement->frame.width) &&
               card->get_allocation().get_height() == static_cast<int>(placement->frame.height);
    };
    // Starts from small whatever the default is, so that the way to tall is a real change of
    // height.
    page()->model().storeSize("clock", StartWidgetSize::small);
    ASSERT_TRUE(settled([&] { return laidOutAs(StartWidgetSize::small); }));
    ASSERT_TRUE(test::waitForFrames(GTK_WIDGET(window->gobj()), 2));
    auto* corner = named(*page()->grid().card("clock"), "start-card-resize");
    ASSERT_TRUE(corner);
    const auto from = test::XPointer::centreOf(*corner);
    // The goal is fixed on the screen when the button goes down and does not move with the corner.
    const test::XPointer::Point to{from.first + 20, from.second + 140};
    auto preview = [&]() -> std::optional<StartWidgetSize> {
        const auto& previews = page()->model().state().resizeSizes;
        if (!previews.count("clock")) return std::nullopt;
        return previews.at("clock");
    };
    test::XPointer::move(from);
    test::XPointer::settle();
    test::XPointer::button(true);
    test::XPointer::settle();
    // Let go whatever happens, so the next test starts with the button up.
    struct Release {
        bool down = true;
        void operator()() {
            if (!down) return;
            down = false;
            test::XPointer::button(false);
            test::XPointer::settle();
        }
        ~Release() { (*this)(); }
    } release;
    test::XPointer::glide(from, {from.first + 12, from.second + 12}, 4);
    test::XPointer::glide({from.first + 12, from.second + 12}, to, 12);
    // The toolkit hands the moves on at its next frame.
    ASSERT_TRUE(settled([&] { return preview() == StartWidgetSize::tall; })) << "no tall preview";
    // The card laid out tall, and drawn so: its corner now stands lower down, near the pointer.
    ASSERT_TRUE(settled([&] { return laidOutAs(StartWidgetSize::tall); }));
    ASSERT_TRUE(test::waitForFrames(GTK_WIDGET(window->gobj()), 2));
    // The card is tall by now and its corner has come down to the pointer. Measured from the
    // corner's new place, the pointer would have moved by almost nothing and the size would fall
    // back to small; measured from the press it is still 140 down.
    for (int step = 1; step <= 3; ++step) {
        test::XPointer::move({to.first + step, to.second});
        test::XPointer::settle();
        EXPECT_EQ(preview(), StartWidgetSize::tall) << "after a move of " << step;
    }
    release();
    ASSERT_TRUE(settled([&] {
        return stored().widgetSizes && stored().widgetSizes->count("clock") &&
               stored().widgetSizes->at("clock") == StartWidgetSize::tall;
    })) << "the resize stored no size";
    EXPECT_TRUE(page()->model().state().resizeSizes.empty());
}

// The corner of a card in the grid's first column, dragged with the pointer, previews and stores
// each size it reaches.
TEST_F(StartPageDragTest, ACornerDragReachesEverySize) {
    struct Case {
        StartWidgetSize size;
        int dx, dy;
    };
    // Offsets from the corner of a small card: to the left for the narrower square, to the right
    // for wide, down for tall, and both for large. The card stands in the first column, so there
    // is room for it to grow to the right.
    const Case cases[] = {{StartWidgetSize::square, -150, 0},
                          {StartWidgetSize::wide, 260, 0},
                          {StartWidgetSize::tall, 0, 150},
                          {StartWidgetSize::large, 260, 150}};
    state->updateProfile(profileID, [](Profile& profile) {
        Personalization p;
        p.widgets = {"clock"};
        profile.personalization = p;
    });
    for (const auto& c : cases) {
        const auto size = toString(c.size);
        // Each case begins at small again, since the drag before has stored its own size.
        page()->model().storeSize("clock", StartWidgetSize::small);
        // Pressed where the corner is drawn: once the grid was laid out with the small size and
        // the card has the frame of its placement. A card as wide as a column may still be as
        // tall as the size before (tall keeps the width of one column).
        Gtk::Widget* corner = nullptr;
        ASSERT_TRUE(settled([&] {
            const auto& inputs = page()->grid().inputs();
            auto* card = page()->grid().card("clock");
            const auto* placement = inputs.displayed.placement("clock");
            const auto laidOut = inputs.sizes.find("clock");
            corner = card ? named(*card, "start-card-resize") : nullptr;
            return corner && corner->get_mapped() && placement && laidOut != inputs.sizes.end() &&
                   laidOut->second == StartWidgetSize::small &&
                   card->get_allocation().get_width() == static_cast<int>(placement->frame.width) &&
                   card->get_allocation().get_height() == static_cast<int>(placement->frame.height) &&
                   card->get_allocation().get_width() == static_cast<int>(inputs.displayed.columnWidth);
        })) << size;
        ASSERT_TRUE(test::waitForFrames(GTK_WIDGET(window->gobj()), 2));
        // The card that shows the stored size may have replaced the one found first.
        corner = named(*page()->grid().card("clock"), "start-card-resize");
        ASSERT_TRUE(corner && corner->get_mapped()) << size;
        auto from = test::XPointer::centreOf(*corner);
        bool previewed = false;
        // `ready` asks for the preview and also for the label on the card that names it, so the
        // user sees the size before letting go. `previewed` is set anew in each round.
        ASSERT_TRUE(drag(from, {from.first + c.dx, from.second + c.dy},
                         [&] {
                             const auto& previews = page()->model().state().resizeSizes;
                             previewed = previews.count("clock") && previews.at("clock") == c.size;
                             auto* card = page()->grid().card("clock");
                             return previewed && card && card->previewSizeLabel().get_mapped() &&
                                    card->previewSizeLabel().get_text().raw() == size;
                         }))
            << "the corner never previewed " << size;
        ASSERT_TRUE(settled([&] {
            return stored().widgetSizes && stored().widgetSizes->count("clock") &&
                   stored().widgetSizes->at("clock") == c.size;
        })) << "the resize stored no "
            << size;
        EXPECT_TRUE(page()->model().state().resizeSizes.empty()) << size;
    }
}

namespace {

// The shown item of an open menu whose text is `text`; none while it is not on screen.
Gtk::Widget* shownMenuItem(Gtk::Widget& menu, const std::string& text) {
    // Goes through what is drawn and leaves hidden pages of the menu out, so an item of a submenu
    // that has not been opened is not found.
    std::vector<Gtk::Widget*> stack{&menu};
    while (!stack.empty()) {
        auto* widget = stack.back();
        stack.pop_back();
        if (!widget->is_drawable()) continue;
        // GTK has no public type for the items of a popover menu, so they are recognised by type
        // name and their text is read as a property. The property is handed over as a copy and
        // freed once it has been compared.
        if (std::string(G_OBJECT_TYPE_NAME(widget->gobj())) == "GtkModelButton") {
            gchar* shown = nullptr;
            g_object_get(widget->gobj(), "text", &shown, nullptr);
            const bool matches = shown && text == shown;
            g_free(shown);
            // An item that matches but has no width yet has no place to click on, so the search
            // goes on without it.
            if (matches && widget->get_width() > 0) return widget;
        }
        for (auto* child = widget->get_first_child(); child; child = child->get_next_sibling())
            stack.push_back(child);
    }
    return nullptr;
}

// Whether a submenu of the menu is still sliding in.
bool sliding(Gtk::Widget& menu) {
    // The submenus are pages of a GtkStack, and a running transition means that the items are
    // still on the move. A click at a place read during it could hit another item.
    std::vector<Gtk::Widget*> stack{&menu};
    while (!stack.empty()) {
        auto* widget = stack.back();
        stack.pop_back();
        if (GTK_IS_STACK(widget->gobj()) && gtk_stack_get_transition_running(GTK_STACK(widget->gobj())))
            return true;
        for (auto* child = widget->get_first_child(); child; child = child->get_next_sibling())
            stack.push_back(child);
    }
    return false;
}

}  // namespace

// The pointer opens a card's settings and goes through them item by item, as a user does.
class StartPageMenuTest : public StartPageDragTest {
protected:
    // Clicks the settings of the card `id`; the menu that opens.
    Gtk::Popover* openSettings(const std::string& id) {
        // The button is found again until it is on screen with a width. A failure is recorded here
        // and null returned, because the function has a result and cannot use an assertion that
        // returns nothing; callers assert on it.
        Gtk::MenuButton* button = nullptr;
        EXPECT_TRUE(settled([&] {
            auto* card = page()->grid().card(id);
            button = card ? card->settingsButton() : nullptr;
            return button && button->is_drawable() && button->get_width() > 0;
        })) << id;
        if (!button) return nullptr;
        if (!test::waitForFrames(GTK_WIDGET(window->gobj()), 2)) return nullptr;
        test::XPointer::move(test::XPointer::centreOf(*button));
        test::XPointer::settle();
        test::XPointer::click();
        test::XPointer::settle();
        Gtk::Popover* menu = nullptr;
        // The popover is made when it first opens, so it is read from the button in each turn and
        // not once before the click.
        EXPECT_TRUE(test::runMainLoopUntil([&] {
            menu = button->get_popover();
            return menu && menu->get_mapped() && menu->get_width() > 0;
        })) << "the settings of "
            << id << " did not open";
        return menu;
    }
    // Clicks the item of the open menu that reads `text`, once it has slid in, turning the wheel
    // over the menu first where the item lies beyond what the menu shows.
    bool choose(Gtk::Popover& menu, const std::string& text) {
        // The item has to exist and the slide has to be over. A result of true says that the click
        // was made, not that it had an effect, so callers wait for the change they expect.
        Gtk::Widget* item = nullptr;
        if (!test::runMainLoopUntil([&] { return (item = shownMenuItem(menu, text)) && !sliding(menu); }))
            return false;
        if (!test::waitForFrames(GTK_WIDGET(menu.gobj()), 2)) return false;
        // At most 200 turns of the wheel, each followed by a new lookup and a new measurement,
        // since scrolling moves the item. Without a scrolled window around it there is nothing to
        // turn and the loop ends.
        for (int turn = 0; turn < 200; ++turn) {
            if (!(item = shownMenuItem(menu, text))) return false;
            Gtk::Widget* view = item->get_parent();
            while (view && !GTK_IS_SCROLLED_WINDOW(view->gobj())) view = view->get_parent();
            if (!view) break;
            graphene_rect_t bounds;
            if (!gtk_widget_compute_bounds(item->gobj(), view->gobj(), &bounds)) return false;
            // In a view 600 high, an item from 610 to 640 lies below and turns the wheel down; one
            // that begins at -20 lies above and turns it up. One that lies whole between the edges
            // ends the loop.
            const bool below = bounds.origin.y + bounds.size.height > view->get_height();
            if (!below && bounds.origin.y >= 0) break;
            test::XPointer::move(test::XPointer::centreOf(*view));
            test::XPointer::settle();
            test::XPointer::wheel(below);
            test::XPointer::settle();
            if (!test::waitForFrames(GTK_WIDGET(menu.gobj()), 1)) return false;
        }
        // A menu that grew for a submenu moves its window once the toolkit has placed it: the
        // item is where the pointer goes only once two looks agree.
        if (!(item = shownMenuItem(menu, text))) return false;
        // Takes the item's centre on the screen and looks again after a frame until two looks in a
        // row are the same, at most 50 times. Clicking the first place read could miss the item
        // when the menu's window moves.
        auto at = test::XPointer::centreOf(*item);
        for (int look = 0; look < 50; ++look) {
            test::XPointer::settle();
            if (!test::waitForFrames(GTK_WIDGET(menu.gobj()), 1)) return false;
            if (!(item = shownMenuItem(menu, text))) return false;
            const auto again = test::XPointer::centreOf(*item);
            if (again == at) break;
            at = again;
        }
        test::XPointer::move(at);
        test::XPointer::settle();
        test::XPointer::click();
        test::XPointer::settle();
        return true;
    }
    // An empty list when none is stored, so the callers can compare sizes without testing an
    // optional.
    std::vector<std::string> zones() {
        return storedWidgetOptions(stored(), "worldClock").timeZones.value_or(std::vector<std::string>{});
    }
};

TEST_F(StartPageMenuTest, ThePointerChoosesAndRemovesWorldClockPlaces) {
    state->updateProfile(profileID, [](Profile& profile) {
        Personalization p;
        p.widgets = {"worldClock", "weather"};
        profile.personalization = p;
    });
    // Removing one of the three places it starts with.
    auto* menu = openSettings("worldClock");
    ASSERT_TRUE(menu);
    // Each call goes one level deeper in the same open menu: first the submenu, then the item in
    // it.
    ASSERT_TRUE(choose(*menu, "places"));
    ASSERT_TRUE(choose(*menu, "remove Tokyo"));
    ASSERT_TRUE(settled([&] { return zones().size() == 2; })) << "the click removed nothing";
    EXPECT_EQ(zones(), (std::vector<std::string>{"America/Los_Angeles", "Europe/London"}));
    // A city of a region, far down its list.
    menu = openSettings("worldClock");
    ASSERT_TRUE(menu);
    ASSERT_TRUE(choose(*menu, "places"));
    ASSERT_TRUE(choose(*menu, "europe")) << "no region submenu";
    ASSERT_TRUE(choose(*menu, "Paris"));
    ASSERT_TRUE(settled([&] { return zones().size() == 3; })) << "the click chose no city";
    EXPECT_EQ(zones().back(), "Europe/Paris");
    // A city inside a country, near the end of the longest region.
    menu = openSettings("worldClock");
    ASSERT_TRUE(menu);
    ASSERT_TRUE(choose(*menu, "places"));
    ASSERT_TRUE(choose(*menu, "america"));
    // The longest list stays on the screen and scrolls.
    ASSERT_TRUE(test::runMainLoopUntil([&] { return shownMenuItem(*menu, "New York") && !sliding(*menu); }));
    ASSERT_TRUE(test::waitForFrames(GTK_WIDGET(menu->gobj()), 2));
    EXPECT_LE(test::XPointer::at(*menu, 0, menu->get_height()).second, 900) << "the menu runs off the screen";
    EXPECT_GE(test::XPointer::at(*menu, 0, 0).second, 0) << "the menu runs off the screen";
    ASSERT_TRUE(choose(*menu, "Argentina/Salta"));
    ASSERT_TRUE(settled([&] { return zones().size() == 4; }));
    // The whole list in order: one default taken away, then the two cities in the order in which
    // they were chosen.
    EXPECT_EQ(zones(), (std::vector<std::string>{"America/Los_Angeles", "Europe/London", "Europe/Paris",
                                                 "America/Argentina/Salta"}));
    // The card shows what was chosen.
    ASSERT_TRUE(settled([&] {
        auto* clock =
            find<StartWorldClockWidget>(*page()->grid().card("worldClock"), [](auto&) { return true; });
        return clock && clock->timeLabels().size() == 4;
    })) << "the card does not show the four places";
}

TEST_F(StartPageMenuTest, ThePointerOpensTheWeatherSettings) {
    state->updateProfile(profileID, [](Profile& profile) {
        Personalization p;
        p.widgets = {"worldClock", "weather"};
        profile.personalization = p;
    });
    test::FakeWindowCoordinator coordinator(app);
    auto* menu = openSettings("weather");
    ASSERT_TRUE(menu);
    ASSERT_TRUE(choose(*menu, "weather settings…"));
    // The click reaches the application on a later turn of the main loop; the count after it makes
    // sure that one click opened the settings once.
    ASSERT_TRUE(test::runMainLoopUntil([&] { return !coordinator.settings.empty(); }))
        << "the click opened no settings";
    ASSERT_EQ(coordinator.settings.size(), 1u);
    EXPECT_EQ(coordinator.settings[0].first, state.get());
    EXPECT_EQ(coordinator.settings[0].second, "sidebar");
}

// Defined last of the drags: under Xvfb a drag that Escape ended leaves the server's grab behind for
// a while, and a drag right after it would not start.
TEST_F(StartPageDragTest, EscapeOutsideTheGridHidesNothing) {
    auto* handle = named(*page()->grid().card("weather"), "start-card-handle");
    ASSERT_TRUE(handle);
    // The point is the same one where a release without Escape hides the card, so the cancelled
    // drag is what makes the difference.
    ASSERT_TRUE(drag(
        test::XPointer::centreOf(*handle), outsideTheGrid(*page()),
        [] { return activeStartWidgetDrag() != nullptr; }, true))
        << "no drag";
    ASSERT_TRUE(
        settled([&] { return activeStartWidgetDrag() == nullptr && !page()->model().state().dragged; }));
    EXPECT_TRUE(stored().hiddenWidgets.empty()) << "Escape cancels without hiding";
    EXPECT_TRUE(page()->grid().card("weather"));
}

// Edit mode takes the world clock's header and some of its room, and the calendar's room, and
// leaving it gives them back: each is laid out for the room it has again, the clock's times current.
TEST_F(StartPageTest, TheWorldClockAndTheCalendarAfterEditModeAreAsBefore) {
    state->updateProfile(profileID, [](Profile& profile) {
        Personalization p;
        p.widgets = {"worldClock", "calendar"};
        profile.personalization = p;
    });
    auto clock = [&]() -> StartWorldClockWidget* {
        auto* card = page()->grid().card("worldClock");
        return card ? find<StartWorldClockWidget>(*card, [](auto&) { return true; }) : nullptr;
    };
    auto week = [&]() -> StartWeekView* {
        auto* card = page()->grid().card("calendar");
        return card ? find<StartWeekView>(*card, [](auto&) { return true; }) : nullptr;
    };
    // The calendar is laid out for the room it has.
    auto weekFits = [&] {
        // Computes the layout that the calendar's present size calls for and compares the parts
        // with what it shows. A calendar that kept the layout of its earlier room fails here even
        // though its own size is right.
        auto* view = week();
        if (!view || view->get_height() <= 0) return false;
        const auto expected = startWeekLayout(view->get_width(), view->get_height());
        const auto& shown = view->layout();
        return shown.detail == expected.detail && shown.titleSize == expected.titleSize &&
               shown.monthGridHeight == expected.monthGridHeight && shown.topAligned == expected.topAligned;
    };
    // `header` is whether the clock shows its own heading: true outside edit mode and false in it,
    // where the card's header takes its place. Both cards have to be settled, so the heights read
    // afterwards belong together.
    auto shown = [&](bool header) {
        auto* view = clock();
        return view && view->get_width() > 0 && weekFits() &&
               view->layout() == worldClockLayout(view->get_width(), view->get_height(), 3, header) &&
               view->timeLabels().size() == 3 &&
               std::all_of(view->timeLabels().begin(), view->timeLabels().end(),
                           [](Gtk::Label* l) { return l->get_mapped() && l->get_width() > 0; });
    };
    auto texts = [](StartWorldClockWidget& view) {
        std::vector<std::string> all;
        for (auto* label : view.timeLabels()) all.push_back(label->get_text());
        return all;
    };
    // The times a clock built now shows.
    auto now = [&] {
        // Built for its texts alone and not put in a window; its labels have their times from the
        // start. It is destroyed on return, after the texts have been copied.
        StartWorldClockWidget fresh(StartWidgetOptions{}, true);
        return texts(fresh);
    };
    ASSERT_TRUE(settled([&] { return shown(true); }));
    const int height = clock()->get_height(), weekHeight = week()->get_height();
    // The second round goes through both changes once more, starting from a page that has already
    // been in edit mode and back.
    for (int round = 0; round < 2; ++round) {
        page()->editButton().activate();
        // The comparison with a new clock is inside the wait: should the minute turn between the
        // two readings, the next turn of the loop compares again.
        ASSERT_TRUE(settled([&] { return shown(false) && texts(*clock()) == now(); })) << "round " << round;
        EXPECT_LT(clock()->get_height(), height) << "edit mode leaves the rows less room";
        EXPECT_LT(week()->get_height(), weekHeight) << "and the calendar";
        page()->editButton().activate();
        // The heights have to return to exactly what they were, beside the layout fitting them, so
        // no room is lost from one round to the next.
        ASSERT_TRUE(settled([&] {
            return shown(true) && texts(*clock()) == now() && clock()->get_height() == height &&
                   week()->get_height() == weekHeight;
        })) << "round " << round << ": " << clock()->get_height();
    }
}

// With MIRL_SCREENSHOTS set, pictures of the page to look at: the default page, edit mode, the
// gallery and the customizer, light and dark.
TEST_F(StartPageTest, PicturesOfThePageLightAndDark) {
    if (!std::getenv("MIRL_SCREENSHOTS")) GTEST_SKIP() << "MIRL_SCREENSHOTS names no folder";
    auto settings = Gtk::Settings::get_default();
    for (bool dark : {false, true}) {
        // The setting belongs to GTK as a whole and not to this window, so it is set back to light
        // at the end, for the tests that follow.
        settings->property_gtk_application_prefer_dark_theme() = dark;
        const std::string look = dark ? "-dark" : "";
        // The name is completed with the look, so light and dark do not overwrite each other. The
        // assertion inside ends this lambda alone and the test goes on with the next picture.
        auto shot = [&](const std::string& name, Gtk::Widget* widget = nullptr) {
            GtkWidget* shown = widget ? widget->gobj() : GTK_WIDGET(window->gobj());
            ASSERT_TRUE(test::waitForFrames(shown, 3));
            test::saveWidgetPicture(shown, "start-" + name + look);
        };
        shot("default");
        page()->editButton().activate();
        ASSERT_TRUE(settled([&] { return page()->addWidgetButton().get_mapped(); }));
        shot("edit");
        page()->addWidgetButton().activate();
        ASSERT_TRUE(settled([&] { return page()->galleryPopover().get_mapped(); }));
        // The popover is passed by itself, because it has a surface of its own and is not part of
        // a picture of the window.
        shot("gallery", &page()->galleryPopover());
        page()->galleryPopover().popdown();
        // The customizer is opened after the model has noted that the gallery is closed, so the
        // two are not open together.
        ASSERT_TRUE(settled([&] { return !page()->model().state().gallery; }));
        page()->appearanceButton().activate();
        ASSERT_TRUE(settled([&] { return page()->customizerPopover().get_mapped(); }));
        shot("customizer", &page()->customizerPopover());
        page()->customizerPopover().popdown();
        page()->editButton().activate();
        ASSERT_TRUE(settled([&] { return !page()->model().state().editing; }));
    }
    settings->property_gtk_application_prefer_dark_theme() = false;
}
