#pragma once

#include <gtkmm/widget.h>

#include <optional>

#include "core/web/BrowserSplit.h"
#include "gui/ui/HoverTracking.h"

namespace mirl {

class WindowSplit;

// The handle between the two pages of a split: dragging it moves the split's fraction one for
// one with the pointer, a double click evens it, and the arrow keys step it. A divider made
// for another split than the window's current one changes nothing.
class SplitDivider : public Gtk::Widget {
public:
    explicit SplitDivider(WindowSplit& windowSplit);

    // The split as the layout was built, and the layout's full width with the divider.
    void update(const BrowserSplit& split, double availableWidth);
    // The accessibility step (arrow keys): up or down by 0.05 within the clamp.
    void step(bool increment);
    // The drag as the gesture reports it, by `dx` points from where it began.
    void beginDrag();
    void dragBy(double dx);
    void endDrag();
    void evenSplit();
    // Whether the pointer is over it: it then draws its grip.
    bool hovered() const { return hovered_; }
    bool dragging() const { return dragStart_.has_value(); }

protected:
    void measure_vfunc(Gtk::Orientation orientation, int forSize, int& minimum, int& natural,
                       int& minimumBaseline, int& naturalBaseline) const override;
    void snapshot_vfunc(const Glib::RefPtr<Gtk::Snapshot>& snapshot) override;

private:
    struct DragStart {
        double fraction;
        Uuid left, right;
    };
    bool isCurrent(const Uuid& left, const Uuid& right) const;
    void updateAccessibility();

    WindowSplit& windowSplit_;
    std::optional<BrowserSplit> split_;
    double availableWidth_ = 0;
    std::optional<DragStart> dragStart_;
    bool hovered_ = false;
    HoverTracking hover_{*this, [this](bool inside) {
                             hovered_ = inside;
                             queue_draw();
                         }};
};

}  // namespace mirl
