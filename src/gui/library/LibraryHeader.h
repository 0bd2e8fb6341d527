#pragma once

#include <gtkmm/box.h>
#include <gtkmm/label.h>
#include <gtkmm/windowhandle.h>

#include <string>

#include "core/icons/MirlIcon.h"

namespace mirl {

class UserDefaults;

// Loads the library pages' CSS into the default display, once.
void installLibraryStyles();

// The bar at the top of every library page: the page's icon and title, an empty stretch that
// drags the window, and a hairline along its bottom. 40 points high.
class LibraryHeader : public Gtk::Box {
public:
    LibraryHeader(const std::string& title, MirlIcon icon, UserDefaults* defaults = nullptr);

    const Gtk::Label& titleLabel() const { return title_; }
    // The empty part of the header, which moves the window.
    Gtk::WindowHandle& dragArea() { return dragArea_; }

private:
    Gtk::Box row_{Gtk::Orientation::HORIZONTAL, 8};
    Gtk::Label title_;
    Gtk::WindowHandle dragArea_;
    Gtk::Box hairline_;
};

// What a library list shows when it has nothing to list: a large icon, a title and a sentence,
// centred.
class LibraryEmptyState : public Gtk::Box {
public:
    LibraryEmptyState(MirlIcon icon, const std::string& title, const std::string& message,
                      UserDefaults* defaults = nullptr);

    void setTexts(const std::string& title, const std::string& message);
    const Gtk::Label& titleLabel() const { return title_; }
    const Gtk::Label& messageLabel() const { return message_; }

private:
    Gtk::Label title_;
    Gtk::Label message_;
};

}  // namespace mirl
