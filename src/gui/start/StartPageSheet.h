#pragma once

#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/label.h>
#include <gtkmm/window.h>

#include <functional>
#include <memory>
#include <vector>

#include "gui/ui/ViewUpdate.h"

namespace mirl {

class WindowContext;
class StartPage;

// The settings' sheet that edits the start page of the window's profile: its name over the
// window's start page in edit mode; "done" (also Return) closes it.
class StartPageSheet : public Gtk::Window {
public:
    StartPageSheet(WindowContext& window, Gtk::Window* parent);
    ~StartPageSheet() override;

    StartPage& page() { return *page_; }
    Gtk::Label& title() { return title_; }
    Gtk::Button& doneButton() { return done_; }
    // Runs once when the sheet closes.
    std::function<void()> closed;

private:
    void refreshTitle();

    WindowContext& window_;
    Gtk::Box column_{Gtk::Orientation::VERTICAL, 0};
    Gtk::Box header_{Gtk::Orientation::HORIZONTAL, 8};
    Gtk::Label title_;
    Gtk::Button done_;
    std::unique_ptr<StartPage> page_;
    ViewUpdate titleUpdate_{[this] { refreshTitle(); }};
    std::vector<sigc::connection> changes_;
};

}  // namespace mirl
