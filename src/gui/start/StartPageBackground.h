#pragma once

#include <gtkmm/widget.h>

#include <memory>

#include "core/start/StartBackgroundCache.h"

namespace mirl {

class WindowContext;

// Behind the widgets: the profile's tint as a diagonal gradient over its underlay, the plain
// window colour, or the imported picture under its veil (never in a private window).
class StartPageBackground : public Gtk::Widget {
public:
    explicit StartPageBackground(WindowContext& window);

    void setPicture(std::shared_ptr<const StartBackgroundPicture> picture);
    bool showsPicture() const { return showsPicture_; }
    void refresh() { queue_draw(); }

protected:
    void snapshot_vfunc(const Glib::RefPtr<Gtk::Snapshot>& snapshot) override;

private:
    WindowContext& window_;
    std::shared_ptr<const StartBackgroundPicture> picture_;
    Glib::RefPtr<Gdk::Texture> texture_;
    bool showsPicture_ = false;
};

// The process's picture cache, made on first use with the application's queues.
StartBackgroundCache& sharedStartBackgroundCache(WindowContext& window);

}  // namespace mirl
