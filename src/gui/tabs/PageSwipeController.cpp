#include "gui/tabs/PageSwipeController.h"

#include <gtkmm/eventcontrollermotion.h>
#include <gtkmm/eventcontrollerscroll.h>

#include "core/tabs/BrowserTab.h"
#include "core/tabs/PageSwipe.h"
#include "core/web/WebPage.h"
#include "core/windows/BrowserWindowState.h"

namespace mirl {

namespace {

struct SwipeState {
    std::weak_ptr<BrowserTab> tab;
    PageSwipe swipe;
    double x = 0, y = 0;
    bool precise = false;
};

// The tab, when it is the selected tab of its window.
std::shared_ptr<BrowserTab> selectedTab(const SwipeState& state) {
    auto tab = state.tab.lock();
    if (!tab || tab->isDisposed.get()) return nullptr;
    auto* window = BrowserWindowState::owner(*tab);
    if (!window || window->selectedTab() != tab) return nullptr;
    if (auto* page = tab->existingWebView().get(); page && page->isInElementFullscreen()) return nullptr;
    return tab;
}

bool modified(Gtk::EventController& controller) {
    const auto mask = Gdk::ModifierType::SHIFT_MASK | Gdk::ModifierType::CONTROL_MASK |
                      Gdk::ModifierType::ALT_MASK | Gdk::ModifierType::SUPER_MASK | Gdk::ModifierType::META_MASK;
    return (controller.get_current_event_state() & mask) != Gdk::ModifierType(0);
}

}  // namespace

void attachPageSwipe(Gtk::Widget& host, std::weak_ptr<BrowserTab> tab) {
    auto state = std::make_shared<SwipeState>();
    state->tab = std::move(tab);

    auto motion = Gtk::EventControllerMotion::create();
    motion->signal_motion().connect([state](double x, double y) {
        state->x = x;
        state->y = y;
    });
    host.add_controller(motion);

    auto scroll = Gtk::EventControllerScroll::create();
    scroll->set_flags(Gtk::EventControllerScroll::Flags::BOTH_AXES);
    scroll->set_propagation_phase(Gtk::PropagationPhase::CAPTURE);
    auto* controller = scroll.get();
    auto send = [state, controller](PageScroll::Phase phase, double dx, double dy) {
        auto tab = selectedTab(*state);
        if (!tab) return false;
        PageScroll event;
        event.phase = phase;
        // GTK's deltas point where the content moves; a swipe to the right reads positive.
        event.dx = -dx;
        event.dy = -dy;
        event.modified = modified(*controller);
        double zoom = 1;
        if (auto* page = tab->existingWebView().get()) zoom = page->pageZoom() > 0 ? page->pageZoom() : 1;
        event.x = state->x / zoom;
        event.y = state->y / zoom;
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
        state->precise = false;
        send(PageScroll::Phase::ended, 0, 0);
    });
    host.add_controller(scroll);
}

}  // namespace mirl
