#pragma once

#include <gtkmm/box.h>
#include <gtkmm/droptargetasync.h>
#include <gtkmm/widget.h>

#include <memory>
#include <optional>
#include <vector>

#include "core/model/SavedTab.h"
#include "core/sidebar/PinnedTabLayout.h"
#include "gui/ui/ViewUpdate.h"

namespace mirl {

class BrowserTab;
class BrowserWindowState;
class HoverTracking;
class RowHoverAnchor;
class EditableTabIcon;
class TabDragArea;

// One pinned tab of the grid: its icon on a rounded tile. Clicking selects it; a press that
// moves drags it.
class PinnedTabTile : public Gtk::Box {
public:
    PinnedTabTile(BrowserWindowState& window, std::shared_ptr<BrowserTab> tab);
    ~PinnedTabTile() override;

    void update();
    std::shared_ptr<BrowserTab> tab() const { return tab_.lock(); }
    bool isSelected() const { return selected_; }
    bool isHovered() const { return hovered_; }
    TabDragArea& dragArea() { return *drag_; }

protected:
    void snapshot_vfunc(const Glib::RefPtr<Gtk::Snapshot>& snapshot) override;

private:
    BrowserWindowState& window_;
    std::weak_ptr<BrowserTab> tab_;
    std::unique_ptr<EditableTabIcon> icon_;
    std::unique_ptr<TabDragArea> drag_;
    std::unique_ptr<RowHoverAnchor> hoverAnchor_;
    // Lights the tile's fill.
    std::unique_ptr<HoverTracking> hover_;
    bool hovered_ = false;
    bool selected_ = false;
    ViewUpdate update_{[this] { update(); }};
    std::vector<sigc::connection> observers_;
};

// The grid of pinned tabs above the tab list (or their rows in the list layout), with the room
// a dragged tab would take, and the zone where tabs dropped become pins.
class PinnedTabGrid : public Gtk::Widget {
public:
    explicit PinnedTabGrid(BrowserWindowState& window);
    ~PinnedTabGrid() override;

    void update();
    // A change of the pins waits to be shown.
    bool updatePending() const { return update_.pending(); }
    // The area shows: the window has grid pins, or a tab is dragged.
    bool present() const;
    const std::vector<PinGridItem>& items() const { return items_; }
    PinnedTabTile* tileOf(const Uuid& tabID) const;

    // The drop zone's steps at (x, y) of the grid, as the drop target takes them.
    bool dragMotion(const Glib::RefPtr<Gdk::Drop>& drop, double x, double y);
    void dragLeave();
    bool dragDrop(const Glib::RefPtr<Gdk::Drop>& drop, double x, double y);

protected:
    Gtk::SizeRequestMode get_request_mode_vfunc() const override;
    void measure_vfunc(Gtk::Orientation orientation, int forSize, int& minimum, int& natural,
                       int& minimumBaseline, int& naturalBaseline) const override;
    void size_allocate_vfunc(int width, int height, int baseline) override;
    void snapshot_vfunc(const Glib::RefPtr<Gtk::Snapshot>& snapshot) override;

private:
    bool listLayout() const;
    std::optional<Uuid> acceptedTab(const Glib::RefPtr<Gdk::Drop>& drop) const;

    static constexpr int sidePadding = 8, topPadding = 10, bottomPadding = 4;

    BrowserWindowState& window_;
    std::vector<PinGridItem> items_;
    std::vector<std::pair<Uuid, std::unique_ptr<Gtk::Widget>>> cells_;
    Glib::RefPtr<Gtk::DropTargetAsync> target_;
    // The profile's pins as the grid last showed them.
    std::optional<std::vector<SavedTab>> shownShortcuts_;
    ViewUpdate update_{[this] { update(); }};
    std::vector<sigc::connection> observers_;
};

}  // namespace mirl
