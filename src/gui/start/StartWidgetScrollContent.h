#pragma once

#include <gtkmm/widget.h>
#include <sigc++/connection.h>

#include "core/start/StartWidgetScroll.h"

namespace mirl {

// What a card shows when its content may be taller than the card: the content at its natural
// height for the card's width, scrolled by the wheel or the touchpad only when it is taller than
// the room, with no scroll bar; short content sits centred (or at the top). The content is the
// caller's; it stays in place until another replaces it.
class StartWidgetScrollContent : public Gtk::Widget {
public:
    explicit StartWidgetScrollContent(bool centered);
    ~StartWidgetScrollContent() override;

    void setChild(Gtk::Widget* child);
    const StartWidgetScroll& scroll() const { return scroll_; }
    // Moves the content by `delta` points; whether it moved.
    bool scrollBy(double delta);
    // Scrolls the least that shows `descendant` whole (or its top).
    void reveal(Gtk::Widget& descendant);

protected:
    Gtk::SizeRequestMode get_request_mode_vfunc() const override;
    void measure_vfunc(Gtk::Orientation orientation, int forSize, int& minimum, int& natural,
                       int& minimumBaseline, int& naturalBaseline) const override;
    void size_allocate_vfunc(int width, int height, int baseline) override;
    void snapshot_vfunc(const Glib::RefPtr<Gtk::Snapshot>& snapshot) override;

private:
    bool scrolled(double dy);
    void followFocus();

    bool centered_;
    Gtk::Widget* child_ = nullptr;
    StartWidgetScroll scroll_;
    Gdk::ScrollUnit unit_ = Gdk::ScrollUnit::WHEEL;
    sigc::connection focusWatch_;
};

}  // namespace mirl
