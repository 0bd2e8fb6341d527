#include "gui/ai/ChatTurnRoom.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace mirl {

ChatTurnRoom::ChatTurnRoom(Gtk::Widget& child, std::function<int(int)> rowWidth)
    : child_(child), rowWidth_(std::move(rowWidth)) {
    child_.set_parent(*this);
    set_hexpand(true);
}

ChatTurnRoom::~ChatTurnRoom() {
    scrollChanges_.disconnect();
    if (remeasure_) remove_tick_callback(remeasure_);
}

void ChatTurnRoom::setScroll(Glib::RefPtr<Gtk::Adjustment> scroll) {
    scrollChanges_.disconnect();
    scroll_ = std::move(scroll);
    // A view of another height needs another room; the scroll's other changes (the content
    // growing) need none.
    // The view says so while it lays itself out: the room is measured again in the next frame.
    scrollChanges_ = scroll_->signal_changed().connect([this] {
        if (row_ && scroll_->get_page_size() != page_) remeasureNextFrame();
    });
    queue_resize();
}

void ChatTurnRoom::makeRoomFor(Gtk::Widget* row) {
    if (row == row_) return;
    row_ = row;
    queue_resize();
}

Gtk::SizeRequestMode ChatTurnRoom::get_request_mode_vfunc() const { return Gtk::SizeRequestMode::HEIGHT_FOR_WIDTH; }

void ChatTurnRoom::measure_vfunc(Gtk::Orientation orientation, int forSize, int& minimum, int& natural,
                                 int& minimumBaseline, int& naturalBaseline) const {
    child_.measure(orientation, forSize, minimum, natural, minimumBaseline, naturalBaseline);
    if (orientation == Gtk::Orientation::HORIZONTAL || !row_ || !scroll_ || !row_->get_visible()) return;
    const_cast<ChatTurnRoom*>(this)->page_ = scroll_->get_page_size();
    if (page_ <= 0) return;
    int rowMinimum = 0, rowNatural = 0, ignored = 0;
    row_->measure(orientation, forSize < 0 ? -1 : rowWidth_(forSize), rowMinimum, rowNatural, ignored, ignored);
    // What stands above the row, and a view's height below its top.
    const int withRoom = natural - rowNatural - tail_ + static_cast<int>(page_);
    natural = std::max(natural, withRoom);
    minimum = std::max(minimum, withRoom);
    minimumBaseline = naturalBaseline = -1;
}

void ChatTurnRoom::size_allocate_vfunc(int width, int height, int baseline) {
    if (!row_) {
        child_.size_allocate(Gtk::Allocation(0, 0, width, height), baseline);
        return;
    }
    // The content keeps its own height at the top; the room below it is empty.
    int minimum = 0, natural = 0, ignored = 0;
    child_.measure(Gtk::Orientation::VERTICAL, width, minimum, natural, ignored, ignored);
    const int childHeight = std::min(height, std::max(minimum, natural));
    child_.size_allocate(Gtk::Allocation(0, 0, width, childHeight), -1);
    // The content's own margin below its last row, as laid out now; another one is measured
    // again in the next frame.
    graphene_rect_t bounds;
    if (row_->get_height() <= 0 ||
        !gtk_widget_compute_bounds(GTK_WIDGET(row_->gobj()), GTK_WIDGET(child_.gobj()), &bounds))
        return;
    const int tail = std::max(0, childHeight - static_cast<int>(std::lround(bounds.origin.y + bounds.size.height)) -
                                     row_->get_margin_bottom());
    if (tail != tail_) {
        tail_ = tail;
        remeasureNextFrame();
    }
}

void ChatTurnRoom::remeasureNextFrame() {
    if (remeasure_) return;
    remeasure_ = add_tick_callback([this](const Glib::RefPtr<Gdk::FrameClock>&) {
        remeasure_ = 0;
        queue_resize();
        return false;
    });
}

}  // namespace mirl
