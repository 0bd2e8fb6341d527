#pragma once

#include <gtkmm/eventcontrollerkey.h>
#include <gtkmm/widget.h>
#include <gtkmm/window.h>

#include <functional>

namespace mirl {

// The delete key of a library list: while the list is in a window, a capture-phase key
// controller on that window turns BackSpace, Delete and the keypad's Delete (without Ctrl, Alt
// or Super) into the list's delete action, unless the keyboard is in a text field or an
// editable text view, a sheet is up or the list is not on screen.
class LibraryDeleteKey {
public:
    // `enabled` says whether the action is possible now; `sheetShown` whether a sheet of the
    // window is up.
    LibraryDeleteKey(Gtk::Widget& list, std::function<bool()> enabled, std::function<void()> deleteAction,
                     std::function<bool()> sheetShown);
    ~LibraryDeleteKey();
    LibraryDeleteKey(const LibraryDeleteKey&) = delete;
    LibraryDeleteKey& operator=(const LibraryDeleteKey&) = delete;

    // Decides a key press as the window's controller does; true when it deleted.
    bool handle(guint keyval, Gdk::ModifierType state);

private:
    void attach();
    void detach();

    Gtk::Widget& list_;
    std::function<bool()> enabled_;
    std::function<void()> delete_;
    std::function<bool()> sheetShown_;
    Gtk::Window* window_ = nullptr;
    Glib::RefPtr<Gtk::EventControllerKey> keys_;
    sigc::connection mapped_;
    sigc::connection unmapped_;
};

}  // namespace mirl
