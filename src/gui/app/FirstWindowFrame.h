#pragma once

#include <gtkmm/application.h>

#include <functional>

namespace mirl {

// Runs `next` once a browser window of `application` has drawn its first frame: at once when one
// is on screen already. Work that would slow that frame down (compiling the blocker's lists on a
// first start) waits for it. A window that doesn't draw within a few seconds doesn't hold the
// work back for longer.
void afterFirstWindowFrame(const Glib::RefPtr<Gtk::Application>& application, std::function<void()> next);

}  // namespace mirl
