#pragma once

#include <gtkmm/box.h>
#include <gtkmm/label.h>
#include <sigc++/connection.h>

#include <array>
#include <memory>
#include <optional>

#include "core/sidebar/TabRowLook.h"
#include "gui/sidebar/TabRow.h"

namespace mirl {

class BrowserTab;
class BrowserWindowState;
class HoverTracking;
class IconButton;
class RowHoverAnchor;
class TrailingFade;

// The one row of the sidebar's list that stands for the two tabs a window shows side by side:
// each half shows its tab's icon and title, selects its tab when clicked, drags it when pressed
// and moved, and offers to close it under the pointer.
class SplitTabRow : public Gtk::Box {
public:
    SplitTabRow(BrowserWindowState& window, std::shared_ptr<BrowserTab> left,
                std::shared_ptr<BrowserTab> right);
    ~SplitTabRow() override;

    // Re-reads both tabs and the window.
    void update();
    std::shared_ptr<BrowserTab> tab(SplitRowHalf half) const { return part(half).tab.lock(); }
    const SplitTabRowLook& look() const { return look_; }
    // The half's area (clicks select its tab), title and close button.
    Gtk::Widget& area(SplitRowHalf half) { return part(half).box; }
    const Gtk::Label& titleLabel(SplitRowHalf half) const { return part(half).title; }
    IconButton& closeButton(SplitRowHalf half) { return *part(half).close; }
    TabDragArea& dragArea(SplitRowHalf half) { return *part(half).drag; }
    TabRowPressPose drawnPressPose(SplitRowHalf half) const { return part(half).press->pose(); }

protected:
    void snapshot_vfunc(const Glib::RefPtr<Gtk::Snapshot>& snapshot) override;

private:
    struct Half {
        std::weak_ptr<BrowserTab> tab;
        Gtk::Box box{Gtk::Orientation::HORIZONTAL, 0};
        Gtk::Box main{Gtk::Orientation::HORIZONTAL, 4};
        std::unique_ptr<EditableTabIcon> icon;
        Gtk::Label title;
        std::unique_ptr<TrailingFade> titleFade;
        std::unique_ptr<IconButton> close;
        std::unique_ptr<TabDragArea> drag;
        std::unique_ptr<RowPressMotion> press;
        std::unique_ptr<HoverTracking> hover;
        std::unique_ptr<RowHoverAnchor> hoverAnchor;
        sigc::connection observer;
        bool hovered = false;
    };
    Half& part(SplitRowHalf half) { return half == SplitRowHalf::left ? halves_[0] : halves_[1]; }
    const Half& part(SplitRowHalf half) const { return half == SplitRowHalf::left ? halves_[0] : halves_[1]; }
    void build(Half& half, std::shared_ptr<BrowserTab> tab);
    void scheduleUpdate();

    BrowserWindowState& window_;
    std::array<Half, 2> halves_;
    SplitTabRowLook look_;
    sigc::connection idle_;
};

}  // namespace mirl
