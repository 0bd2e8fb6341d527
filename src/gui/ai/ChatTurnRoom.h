#pragma once

#include <gtkmm/adjustment.h>
#include <gtkmm/snapshot.h>
#include <gtkmm/widget.h>

#include <functional>

#include "gui/ui/DisposeAction.h"

namespace mirl {

// The scrolled content of a transcript, with room below the turn just asked, so that the view
// can stand with that turn at its top: its answer then grows into the room without moving the
// view (and without drawing the rest of the transcript again) until it fills the view, and only
// then is the end followed.
class ChatTurnRoom : public Gtk::Widget {
public:
    // `rowWidth` is how wide a row is when the content is this wide.
    ChatTurnRoom(Gtk::Widget& child, std::function<int(int)> rowWidth);
    ~ChatTurnRoom() override;

    // The scroll of the view it is the content of, whose height the room takes.
    void setScroll(Glib::RefPtr<Gtk::Adjustment> scroll);

    // Makes room below this row, the last of the content; none for no row.
    void makeRoomFor(Gtk::Widget* row);
    const Gtk::Widget* roomFor() const { return row_; }

protected:
    Gtk::SizeRequestMode get_request_mode_vfunc() const override;
    void measure_vfunc(Gtk::Orientation orientation, int forSize, int& minimum, int& natural, int& minimumBaseline,
                       int& naturalBaseline) const override;
    void size_allocate_vfunc(int width, int height, int baseline) override;
    void remeasureNextFrame();
    void snapshot_vfunc(const Glib::RefPtr<Gtk::Snapshot>& snapshot) override { snapshot_child(child_, snapshot); }

private:
    Gtk::Widget& child_;
    Glib::RefPtr<Gtk::Adjustment> scroll_;
    sigc::connection scrollChanges_;
    guint remeasure_ = 0;
    std::function<int(int)> rowWidth_;
    Gtk::Widget* row_ = nullptr;
    // The height of the view the room was last measured for.
    double page_ = 0;
    // How far the content reaches below the row.
    int tail_ = 0;
    DisposeAction release_{*this, [this] { child_.unparent(); }};
};

}  // namespace mirl
