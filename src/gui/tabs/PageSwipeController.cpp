/*
 * Turns touchpad scrolls over a widget into swipe events for one tab. A motion controller records
 * the pointer, a scroll controller turns GTK's begin, scroll and end signals into page scroll
 * events, and an event is dropped unless the tab is the selected one of its window. The handlers
 * share one state object, which lives as long as one of them holds it. The history pickers are set
 * up by the first event that gets through.
 */
#include "gui/tabs/PageSwipeController.h"

#include <gtkmm/eventcontrollermotion.h>
#include <gtkmm/eventcontrollerscroll.h>

#include "core/base/Desktop.h"
#include "core/tabs/BrowserTab.h"
#include "core/tabs/PageSwipe.h"
#include "core/web/PageNavigation.h"
#include "core/web/PageZoom.h"
#include "core/windows/ApplicationState.h"
#include "core/windows/BrowserWindowState.h"
#include "gui/tabs/NavigationHistoryPicker.h"

namespace mirl {

namespace {

// The tab is held weakly, so this state doesn't keep it alive. The pointer position is in widget
// coordinates, and `precise` is true only between a scroll begin and its end.
struct SwipeState {
    std::weak_ptr<BrowserTab> tab;
    PageSwipe swipe;
    double x = 0, y = 0;
    bool precise = false;
    bool pickersReady = false;
};

// Lets the swipe show its bubble and picker over `host`, with the window's queue and clock.
void preparePickers(SwipeState& state, Gtk::Widget& host, BrowserTab& tab) {
    if (state.pickersReady) return;
    auto* window = BrowserWindowState::owner(tab);
    if (!window) return;
    // Set only once a window was found, so a call that finds none leaves the setup to a later
    // event.
    state.pickersReady = true;
    auto& environment = window->application.environment();
    auto* widget = &host;
    state.swipe.setPickers(
        [widget](BrowserTab& tab, std::vector<HistoryItemRef> entries, bool backward,
                 bool preview) -> std::shared_ptr<NavigationHistoryPresenter> {
            // The owner is looked up anew for each picker instead of being captured; without one
            // there is no picker.
            auto* owner = BrowserWindowState::owner(tab);
            if (!owner) return nullptr;
            auto& env = owner->application.environment();
            NavigationHistoryPresenter::Services services{env.mainQueue, env.clock, &env.desktop, {}};
            auto presenter = NavigationHistoryPresenter::make(tab, std::move(entries), backward, preview,
                                                              std::move(services));
            presenter->setSurface(makeHistoryPickerSurface(*widget, *presenter, env.clock));
            return presenter;
        },
        environment.mainQueue, environment.clock);
}

// The tab, when it is the selected tab of its window.
std::shared_ptr<BrowserTab> selectedTab(const SwipeState& state) {
    // The lock keeps the tab alive while the caller handles the event.
    auto tab = state.tab.lock();
    if (!tab || tab->isDisposed.get()) return nullptr;
    auto* window = BrowserWindowState::owner(*tab);
    if (!window || window->selectedTab() != tab) return nullptr;
    // While an element is fullscreen, scrolls are left to the page. A tab without a web view
    // passes this check.
    if (auto* page = tab->existingWebView().get(); page && page->isInElementFullscreen()) return nullptr;
    return tab;
}

// Caps Lock is not in the mask, so it doesn't count as a modifier.
bool modified(Gtk::EventController& controller) {
    const auto mask = Gdk::ModifierType::SHIFT_MASK | Gdk::ModifierType::CONTROL_MASK |
                      Gdk::ModifierType::ALT_MASK | Gdk::ModifierType::SUPER_MASK |
                      Gdk::ModifierType::META_MASK;
    return (controller.get_current_event_state() & mask) != Gdk::ModifierType(0);
}

}  // namespace

void attachPageSwipe(Gtk::Widget& host, std::weak_ptr<BrowserTab> tab) {
    auto state = std::make_shared<SwipeState>();
    state->tab = std::move(tab);

    auto motion = Gtk::EventControllerMotion::create();
    // Scroll signals carry only deltas, so the last pointer position is kept for them.
    motion->signal_motion().connect([state](double x, double y) {
        state->x = x;
        state->y = y;
    });
    host.add_controller(motion);

    auto scroll = Gtk::EventControllerScroll::create();
    scroll->set_flags(Gtk::EventControllerScroll::Flags::BOTH_AXES);
    // In the capture phase the host sees a scroll before the page inside it; a handler that
    // returns true keeps it from the page.
    scroll->set_propagation_phase(Gtk::PropagationPhase::CAPTURE);
    auto* controller = scroll.get();
    auto* widget = &host;
    auto send = [state, controller, widget](PageScroll::Phase phase, double dx, double dy) {
        auto tab = selectedTab(*state);
        if (!tab) return false;
        preparePickers(*state, *widget, *tab);
        PageScroll event;
        event.phase = phase;
        // GTK's deltas point where the content moves; a swipe to the right reads positive.
        event.dx = -dx;
        event.dy = -dy;
        event.modified = modified(*controller);
        // The pointer goes from widget units to page units: at zoom 1.5, x = 300 becomes 200. A
        // zoom of zero or less counts as 1.
        double zoom = 1;
        if (const PageZoom* page = tab->existingWebView().get()) zoom = page->pageZoom() > 0 ? page->pageZoom() : 1;
        event.x = state->x / zoom;
        event.y = state->y / zoom;
        event.viewFrame = {0, 0, static_cast<double>(widget->get_width()),
                           static_cast<double>(widget->get_height())};
        return state->swipe.handleScroll(*tab, event);
    };
    // Only touchpads report a begin and an end, and surface units: a mouse wheel never swipes.
    scroll->signal_scroll_begin().connect([state, send] {
        state->precise = true;
        send(PageScroll::Phase::began, 0, 0);
    });
    scroll->signal_scroll().connect(
        [state, send, controller](double dx, double dy) {
            if (!state->precise || controller->get_unit() != Gdk::ScrollUnit::SURFACE) return false;
            return send(PageScroll::Phase::changed, dx, dy);
        },
        false);
    scroll->signal_scroll_end().connect([state, send] {
        if (!state->precise) return;
        // Scrolls after this are ignored until the next begin.
        state->precise = false;
        send(PageScroll::Phase::ended, 0, 0);
    });
    host.add_controller(scroll);
    // Leaving the window takes the bubble and any open picker with it.
    host.signal_unrealize().connect([state] { state->swipe.uninstall(); });
}

}  // namespace mirl
