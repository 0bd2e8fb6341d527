#include "gui/app/FirstWindowFrame.h"

#include <glibmm/main.h>

#include <memory>
#include <utility>
#include <vector>

#include "gui/windows/MirlBrowserWindow.h"

namespace mirl {

namespace {

constexpr unsigned longestWait = 3000;  // milliseconds

// What one call waits with; every path that ends the wait disconnects the others.
struct FrameWait : std::enable_shared_from_this<FrameWait> {
    std::function<void()> next;
    sigc::connection windowAdded, timeout;
    std::vector<sigc::connection> maps;

    void finish() {
        // The connections that end here may hold the last reference.
        auto keep = shared_from_this();
        windowAdded.disconnect();
        timeout.disconnect();
        for (auto& map : maps) map.disconnect();
        maps.clear();
        // Out of the frame it was told about, once that frame is done.
        if (auto run = std::exchange(next, nullptr)) Glib::signal_timeout().connect_once(std::move(run), 0);
    }

    void follow(const std::shared_ptr<FrameWait>& self, MirlBrowserWindow& window) {
        maps.push_back(window.signal_map().connect([weak = std::weak_ptr<FrameWait>(self), &window] {
            // The first tick after the window maps comes with its first frame.
            window.add_tick_callback([weak](const Glib::RefPtr<Gdk::FrameClock>&) {
                if (auto wait = weak.lock()) wait->finish();
                return false;
            });
        }));
    }
};

}  // namespace

void afterFirstWindowFrame(const Glib::RefPtr<Gtk::Application>& application, std::function<void()> next) {
    for (auto* window : application->get_windows())
        if (dynamic_cast<MirlBrowserWindow*>(window) && window->get_mapped()) return next();
    auto wait = std::make_shared<FrameWait>();
    wait->next = std::move(next);
    for (auto* window : application->get_windows())
        if (auto* browser = dynamic_cast<MirlBrowserWindow*>(window)) wait->follow(wait, *browser);
    // The connections hold the wait until one of them ends it.
    wait->windowAdded = application->signal_window_added().connect([wait](Gtk::Window* window) {
        if (auto* browser = dynamic_cast<MirlBrowserWindow*>(window)) wait->follow(wait, *browser);
    });
    wait->timeout = Glib::signal_timeout().connect(
        [wait] {
            wait->finish();
            return false;
        },
        longestWait);
}

}  // namespace mirl
