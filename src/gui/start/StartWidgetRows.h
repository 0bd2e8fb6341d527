#pragma once

#include <gtkmm/widget.h>

#include <vector>

namespace mirl {

// The rows of a card's list (recent tabs, downloads), top to bottom: those that fit whole in the
// room the card leaves are shown, the rest are left out rather than cut at the card's edge. It
// asks for no height of its own, so the card decides the room.
class StartWidgetRows : public Gtk::Widget {
public:
    explicit StartWidgetRows(int spacing);
    ~StartWidgetRows() override;

    // Takes a managed row.
    void append(Gtk::Widget& row);
    void clear();
    const std::vector<Gtk::Widget*>& rows() const { return rows_; }
    // How many rows the last layout showed.
    std::size_t shownCount() const { return shown_; }

protected:
    Gtk::SizeRequestMode get_request_mode_vfunc() const override;
    void measure_vfunc(Gtk::Orientation orientation, int forSize, int& minimum, int& natural,
                       int& minimumBaseline, int& naturalBaseline) const override;
    void size_allocate_vfunc(int width, int height, int baseline) override;
    void snapshot_vfunc(const Glib::RefPtr<Gtk::Snapshot>& snapshot) override;

private:
    int spacing_;
    std::vector<Gtk::Widget*> rows_;
    std::size_t shown_ = 0;
};

}  // namespace mirl
