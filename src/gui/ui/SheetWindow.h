#pragma once

#include <gtkmm/window.h>

#include <functional>

namespace mirl {

// The window of a sheet that edits something: Escape and closing the window (its close button,
// the window manager, Alt+F4) both mean "cancel". `cancel` decides whether the sheet goes and
// how; the window never closes behind its back.
class SheetWindow : public Gtk::Window {
public:
    explicit SheetWindow(std::function<void()> cancel);
    ~SheetWindow() override;

private:
    std::function<void()> cancel_;
};

}  // namespace mirl
