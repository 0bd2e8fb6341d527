#pragma once

#include <gtkmm/dropcontrollermotion.h>
#include <gtkmm/droptargetasync.h>
#include <gtkmm/scrolledwindow.h>
#include <sigc++/connection.h>

#include <functional>
#include <map>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "core/model/SavedTab.h"
#include "core/model/TabGroup.h"
#include "core/sidebar/SidebarEntries.h"
#include "core/sidebar/TabInsertionLayout.h"
#include "core/sidebar/TabListMotion.h"
#include "gui/ui/ViewUpdate.h"

namespace mirl {

class BrowserTab;
class BrowserWindowState;
class SplitTabRow;
class TabRow;

// The new-tab row: "new tab" with its key, or "pin as tab" while a tab is dragged. A tab of the
// window dropped on it is pinned into the pinned row, after its last pin; an outline in the
// profile's tint shows while such a tab hovers.
class NewTabRow : public Gtk::Box {
public:
    explicit NewTabRow(BrowserWindowState& window);
    void update();
    bool highlighted() const { return highlighted_; }
    // Told when a tab drag comes over the row, which takes it from the list around.
    std::function<void()> onDragOver;

protected:
    void snapshot_vfunc(const Glib::RefPtr<Gtk::Snapshot>& snapshot) override;

private:
    bool dragMotion(const Glib::RefPtr<Gdk::Drop>& drop);
    void dragLeave();
    void setHighlighted(bool highlighted);

    BrowserWindowState& window_;
    Glib::RefPtr<Gtk::DropTargetAsync> target_;
    bool highlighted_ = false;
    Gtk::Box label_;
    Gtk::Box icon_;
    Gtk::Label text_;
    Gtk::Label hint_;
    bool pinTarget_ = false;
};

// The scrolled list of the sidebar's rows. Only the rows near the viewport are built in long
// lists; the rest stay as room in the list's height. Tabs and addresses dropped on it move or
// open tabs where the insertion indicator shows; a dragged group moves among the groups.
class TabListView : public Gtk::ScrolledWindow {
public:
    explicit TabListView(BrowserWindowState& window);
    ~TabListView() override;

    // Reads the window again now (changes are otherwise picked up once per main-loop turn).
    void refresh();
    // No change of the window waits to be taken into the rows.
    bool upToDate() const { return !update_.pending(); }
    // A change of the window waits to be read into the rows (not just a scroll to be shown).
    bool rereadPending() const { return update_.pending() && modelDirty_; }
    // Builds the rows the viewport shows now, as after a scroll.
    void mountVisible();

    const SidebarLayout& layout() const { return layout_; }
    // The rows built now, by entry id.
    const std::map<Uuid, Gtk::Widget*>& mountedRows() const { return mounted_; }
    TabRow* rowOf(const Uuid& tabID) const;
    // The row of the split pair whose left tab is `tabID`, while the window shows that split.
    SplitTabRow* splitRowOf(const Uuid& tabID) const;
    const std::optional<TabDropPosition>& dropPosition() const { return drop_.candidate; }
    // Where the insertion indicator stands (none while it is hidden), and its line in list
    // coordinates.
    const std::optional<TabDropPosition>& indicatorPosition() const { return indicator_; }
    std::optional<DropIndicatorPlacement> indicatorPlacement() const;
    // The indicator as drawn in this frame, on its way to its placement or fading.
    std::optional<TabListMotion::IndicatorPose> drawnIndicator() const;
    // How opaque a row is drawn in this frame (rows fade in as they come).
    double drawnRowOpacity(const Uuid& id) const;
    // Rows gone from the list whose pictures still fade out (with reduced motion).
    std::vector<TabListMotion::LeavingRow> leavingRows() const;
    // Rows or the indicator still move towards their places.
    bool animating() const;

    // A drag over the list at `y` (list coordinates); answers whether it would be taken, and
    // the drop there. Tests reach the drop handling through these as the drop target does.
    bool dragMotion(const Glib::RefPtr<Gdk::Drop>& drop, double y);
    // How many drag positions the list has taken in, so a test knows it has seen the pointer.
    std::size_t dragUpdates() const { return dragUpdates_; }
    // Where in the rows (past the scrolled part) the last of them stood.
    std::optional<double> lastDragY() const { return lastDragY_; }
    void dragLeave();
    bool dragDrop(const Glib::RefPtr<Gdk::Drop>& drop, double y);

private:
    class Canvas;

    void scheduleRefresh(bool model);
    void apply();
    void scrollToSelected();
    Gtk::Widget* makeRow(const SidebarEntry& entry);
    bool isTabDrag(const Glib::RefPtr<Gdk::Drop>& drop) const;
    bool isGroupDrag(const Glib::RefPtr<Gdk::Drop>& drop) const;
    void autoscroll(double y);
    // Keeps a drag resting near an edge scrolling on a timer; `y` is from the visible top.
    void keepScrolling(const Glib::RefPtr<Gdk::Drop>& drop, double y);
    void stopResting();
    void showIndicator(const std::optional<TabDropPosition>& position);

    BrowserWindowState& window_;
    std::unique_ptr<Canvas> canvas_;
    SidebarLayout layout_;
    // Groups that opened at the last model change: their rows fade in as they are first built.
    std::vector<Uuid> unfolded_;
    std::vector<Uuid> entryIDs_;
    std::map<Uuid, std::shared_ptr<BrowserTab>> tabs_;
    // The split's left tab and the right tab shown with it in one row, while the window shows one.
    std::optional<std::pair<Uuid, Uuid>> splitPair_;
    std::map<Uuid, Gtk::Widget*> mounted_;
    std::map<Uuid, std::unique_ptr<Gtk::Widget>> rows_;
    std::optional<Uuid> shownSelection_;
    DropCandidate drop_;
    // The drag's last candidate, which the next one is measured against.
    std::optional<TabDropPosition> rememberedDrop_;
    std::optional<TabDropPosition> indicator_;
    DragAutoscrollPacer pacer_;
    Glib::RefPtr<Gdk::Drop> restingDrop_;
    double restingY_ = 0;
    std::optional<std::uint64_t> restTimer_;
    Glib::RefPtr<Gtk::DropTargetAsync> target_;
    std::size_t dragUpdates_ = 0;
    std::optional<double> lastDragY_;
    bool modelDirty_ = true;
    // The selected profile's pins and pinned groups as the rows last showed them.
    std::optional<std::vector<SavedTab>> shownPins_;
    std::optional<std::vector<TabGroup>> shownPinnedGroups_;
    ViewUpdate update_{[this] { apply(); }};
    std::vector<sigc::connection> observers_;
};

}  // namespace mirl
