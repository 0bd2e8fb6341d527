#pragma once

#include <gtkmm/application.h>
#include <sigc++/connection.h>

#include <chrono>
#include <map>
#include <optional>
#include <vector>

#include "core/base/Desktop.h"
#include "core/base/GLibHandle.h"
#include "core/base/MainQueue.h"

typedef struct _GdkSurface GdkSurface;

namespace mirl {

// Tells the desktop model whether one of the program's windows has the focus, and which window
// took it, lost it, was minimized or closed (a hidden window has no focus, whatever the toolkit's
// flag it kept says). When none has the focus any more, the application
// resigned active: after a moment, so the focus passing from one of its windows to another
// doesn't count. Every window of the process counts for the application's activity, also those
// the toolkit opens for us (a file chooser's dialog) and any not added to the application.
class ApplicationActivityFeed {
public:
    ApplicationActivityFeed(const Glib::RefPtr<Gtk::Application>& application, Desktop& desktop,
                            MainQueue& queue);
    ~ApplicationActivityFeed();
    ApplicationActivityFeed(const ApplicationActivityFeed&) = delete;
    ApplicationActivityFeed& operator=(const ApplicationActivityFeed&) = delete;

    // How long no window may have the focus before the application counts as inactive.
    static constexpr std::chrono::milliseconds settle{150};

private:
    struct Watched {
        // What the window models know the window by, and its kind.
        const void* identity = nullptr;
        Desktop::WindowKind kind = Desktop::WindowKind::other;
        std::vector<sigc::connection> connections;
        GObjectRef<GdkSurface> surface;
        unsigned long stateHandler = 0;
        bool minimized = false;
    };
    void watch(Gtk::Window* window);
    void watchSurface(Gtk::Window* window);
    void unwatchSurface(Watched& watched);
    void keyChanged(Gtk::Window* window, bool key);
    void check();
    bool anyActive() const;
    void watchToplevels();
    void unwatchToplevels();

    Glib::RefPtr<Gtk::Application> application_;
    Desktop& desktop_;
    MainQueue& queue_;
    std::map<Gtk::Window*, Watched> windows_;
    sigc::connection added_, removed_;
    // The process's windows, and the activity handler on each.
    GObjectRef<GListModel> toplevels_;
    unsigned long toplevelsHandler_ = 0;
    std::vector<std::pair<GObjectRef<GObject>, unsigned long>> toplevelWatches_;
    std::optional<MainQueue::TaskID> pending_;
};

}  // namespace mirl
