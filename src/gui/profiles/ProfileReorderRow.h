#pragma once

#include <gdk/gdk.h>
#include <gtkmm/box.h>
#include <gtkmm/gesturedrag.h>
#include <gtkmm/popovermenu.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "core/base/GLibHandle.h"
#include "core/base/Uuid.h"
#include "core/profiles/ProfileReorder.h"

namespace mirl {

struct Profile;
class BrowserApplication;

// What a list of profile rows shares while one of them is dragged: the dragged profile and
// where it would land, and the window the list belongs to.
struct ProfileReorderState {
    Uuid window;
    std::optional<Uuid> draggedProfileID;
    std::optional<ProfileDropPosition> profileDropPosition;
    // Shows the change on the rows (the dimmed row, the line).
    std::function<void()> changed;

    void clear();
};

// The profile drag running in this program, as the rows that may take it find it: none while
// no profile is dragged.
struct ActiveProfileDrag {
    // The reference the start gave, held until the drag ends.
    GObjectRef<GdkDrag> drag;
    Uuid window;
    Uuid profile;
    // What the drag carries in its one format.
    std::string text;
};
const ActiveProfileDrag* activeProfileDrag();

// A profile's row in a list that reorders profiles: a grip that starts a drag of the profile,
// the host's content, the insertion line while a drop would land beside it, and "move up" and
// "move down" in its context menu. Every move goes through BrowserApplication::moveProfile.
class ProfileReorderRow : public Gtk::Box {
public:
    ProfileReorderRow(const Profile& profile, BrowserApplication& application,
                      std::shared_ptr<ProfileReorderState> state, Gtk::Widget& content);
    ~ProfileReorderRow() override;

    const Uuid& profileID() const { return profileID_; }
    Gtk::Widget& handle() { return *handle_; }
    // Moves the profile one place up (−1) or down (+1).
    void move(int offset);
    std::optional<Uuid> neighborID(int offset) const;
    // The position the shared state names for this row, which its line shows.
    std::optional<ProfileDropPosition> highlight() const;
    // Follows the shared state: dimmed while dragged, the line where a drop would land.
    void refresh();
    Gtk::PopoverMenu& menu() { return menu_; }

protected:
    void snapshot_vfunc(const Glib::RefPtr<Gtk::Snapshot>& snapshot) override;

private:
    void beginDrag();
    // The dragged profile when the drop is a profile drag of this program, from this window's
    // list, of a profile that still exists.
    std::optional<Uuid> acceptedDrag(GdkDrop* drop) const;
    GdkDragAction follow(GdkDrop* drop, double y);
    void leave();
    bool drop(GdkDrop* drop, double y);

    const Uuid profileID_;
    BrowserApplication& application_;
    std::shared_ptr<ProfileReorderState> state_;
    Gtk::Widget* handle_ = nullptr;
    Glib::RefPtr<Gtk::GestureDrag> press_;
    double pressX_ = 0, pressY_ = 0;
    bool started_ = false;
    Gtk::PopoverMenu menu_;
};

}  // namespace mirl
