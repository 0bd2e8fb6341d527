#pragma once

#include <gdkmm/enums.h>
#include <sigc++/signal.h>

namespace mirl {

// The modifier keys held, as the application's windows last saw them. Every top-level window
// reports the modifier changes of its key events here, so a view learns of Shift or Ctrl
// while another of the application's windows has the keyboard. Main thread only.
class HeldModifiers {
public:
    static HeldModifiers& shared();

    Gdk::ModifierType state() const { return state_; }
    // Fires after `state` changed.
    sigc::signal<void()>& changed() { return changed_; }

    // Takes the keyboard's state from the display, as when a window became active.
    void reread();
    // A window saw these modifiers with a key event.
    void report(Gdk::ModifierType state);

private:
    HeldModifiers();
    void watchToplevels();

    Gdk::ModifierType state_{};
    sigc::signal<void()> changed_;
};

}  // namespace mirl
