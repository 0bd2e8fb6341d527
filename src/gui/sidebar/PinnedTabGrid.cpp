/*
 * Draws a window's grid pins as tiles, or as rows in the list layout, and takes the tabs dropped
 * on them. Changes in the window's state schedule update(), which asks pinGridItems() for the
 * items, reuses the cells that still fit and queues a new layout, where the cells are placed by
 * index. A drag goes round the same loop: dragMotion() writes pinDropPreview in the window's tab
 * list state, and that change schedules the update() that makes room for the dragged tab. A tile
 * also follows its own tab's label and repaints on hover.
 */
#include "gui/sidebar/PinnedTabGrid.h"

#include <gtkmm/gestureclick.h>
#include <gtkmm/snapshot.h>

#include <algorithm>

#include "core/sidebar/TabRowLook.h"
#include "core/sidebar/window/TabListDrops.h"
#include "core/tabs/BrowserTab.h"
#include "core/windows/ApplicationState.h"
#include "core/windows/BrowserWindowState.h"
#include "gui/sidebar/HoverCard.h"
#include "gui/sidebar/SidebarStyles.h"
#include "gui/sidebar/TabDragSupport.h"
#include "gui/sidebar/TabRow.h"
#include "gui/sidebar/TabRowInput.h"
#include "gui/sites/TarnveldIcon.h"
#include "gui/ui/HoverTracking.h"
#include "gui/ui/ViewUpdate.h"

namespace mirl {

// ---- PinnedTabTile ----

PinnedTabTile::PinnedTabTile(BrowserWindowState& window, std::shared_ptr<BrowserTab> tab)
    : Gtk::Box(Gtk::Orientation::HORIZONTAL, 0), window_(window), tab_(tab) {
    add_css_class("mirl-pinned-tile");
    set_size_request(-1, 32);
    icon_ = std::make_unique<EditableTabIcon>(window, tab, 16);
    icon_->set_hexpand(true);
    append(*icon_);
    // snapshot_vfunc() reads hovered_ when it picks the fill, so a change of hover needs a redraw
    // but no update().
    hover_ = std::make_unique<HoverTracking>(*this, [this](bool inside) {
        hovered_ = inside;
        queue_draw();
    });
    TabDragArea::Hooks hooks;
    // The tile holds its tab weakly, so a click that arrives after the tab has gone does nothing.
    hooks.clicked = [this](Gdk::ModifierType modifiers) {
        if (auto tab = tab_.lock()) selectClickedTab(window_, *tab, modifiers);
    };
    hooks.pressed = [this](bool pressed) { set_opacity(pressed ? 0.65 : 1); };
    hooks.tilePreview = [] { return true; };
    drag_ = std::make_unique<TabDragArea>(*this, window, tab, std::move(hooks));
    hoverAnchor_ = std::make_unique<RowHoverAnchor>(*this, window_, TabHoverController::Target{tab->id, std::nullopt});
    addTabContextMenu(*this, window_, tab_);
    observers_ = connectTabLabelChanges(*tab, [this] { update_.schedule(); });
    update();
}

// The hover helpers go first, while the tile they were given is still whole. The observers need an
// explicit disconnect: a sigc::connection does not end its link when it is destroyed, and the slot
// captures this.
PinnedTabTile::~PinnedTabTile() {
    hover_.reset();
    hoverAnchor_.reset();
    for (auto& observer : observers_) observer.disconnect();
}

// Cancels a waiting update first, since this call does its work. When the tab has gone, the tile
// keeps the look it had.
void PinnedTabTile::update() {
    update_.cancel();
    auto tab = tab_.lock();
    if (!tab) return;
    // The tab counts as selected when it is the saved selection of the profile shown or belongs to
    // the list's set of selected tabs, so several tiles can be lit at once.
    selected_ = window_.savedSelection(window_.selectedProfileID.get()) == tab->id ||
                window_.tabList.selectedTabIDs.get().contains(tab->id);
    set_tooltip_text(tab->displayTitle());
    setAccessibleLabel(*this, tab->displayTitle());
    icon_->update();
    queue_draw();
}

void PinnedTabTile::snapshot_vfunc(const Glib::RefPtr<Gtk::Snapshot>& snapshot) {
    // White on a dark chrome, black on a light one.
    fillRoundedRow(*this, snapshot, sidebarIsDark(*this), pinnedTileFillOpacity(selected_, hovered_));
    // The fill goes in before the box draws its children; the other way round it would cover the
    // icon.
    Gtk::Box::snapshot_vfunc(snapshot);
}

// ---- PinnedTabGrid ----

PinnedTabGrid::PinnedTabGrid(BrowserWindowState& window) : window_(window) {
    add_css_class("mirl-pin-grid");
    target_ = Gtk::DropTargetAsync::create(sidebarDropFormats(true), Gdk::DragAction::MOVE);
    target_->signal_accept().connect(
        [this](const Glib::RefPtr<Gdk::Drop>& drop) { return acceptedTab(drop).has_value(); }, false);
    auto motion = [this](const Glib::RefPtr<Gdk::Drop>& drop, double x, double y) {
        // An action of 0 tells GTK that the tab cannot be dropped at this point.
        return dragMotion(drop, x, y) ? Gdk::DragAction::MOVE : static_cast<Gdk::DragAction>(0);
    };
    target_->signal_drag_enter().connect(motion, false);
    target_->signal_drag_motion().connect(motion, false);
    target_->signal_drag_leave().connect([this](const Glib::RefPtr<Gdk::Drop>&) { dragLeave(); }, false);
    target_->signal_drop().connect(
        [this](const Glib::RefPtr<Gdk::Drop>& drop, double x, double y) { return dragDrop(drop, x, y); }, false);
    add_controller(target_);
    // The grid follows the pins: the list and its records, their order, the profile shown, the
    // drags over it and the layout chosen; its tiles show the selection and the icon editor.
    auto schedule = [this] { update_.schedule(); };
    observers_.push_back(window_.tabStrip.changes.connect([schedule](const TabListChange&) { schedule(); }));
    observers_.push_back(window_.tabStrip.recordUpdated.connect([schedule](const Uuid&, const Uuid&) { schedule(); }));
    observers_.push_back(window_.tabStrip.arrangementChanged.connect([schedule](const Uuid&) { schedule(); }));
    for (auto* published :
         {&window_.selectedProfileID.changed(), &window_.application.preferencesChanged(),
          &window_.tabList.draggedTabID.changed(), &window_.tabList.pinDropPreview.changed(),
          &window_.tabList.selectedTabIDs.changed(), &window_.tabList.editingTabIconID.changed()})
        observers_.push_back(published->connect(schedule));
    // Another window may reorder the profile's shared pins; a visit changes the record too.
    observers_.push_back(window_.application.profiles.changed().connect([this] {
        // The signal covers the profiles as a whole, so the pins are compared with those last
        // shown, and a change elsewhere in a profile costs no update here.
        if (window_.selectedProfileRecord().pinShortcuts != shownShortcuts_) update_.schedule();
    }));
    update();
}

PinnedTabGrid::~PinnedTabGrid() {
    update_.cancel();
    for (auto& c : observers_) c.disconnect();
    for (auto& [id, cell] : cells_) cell->unparent();
}

bool PinnedTabGrid::listLayout() const { return window_.preferences().usesPinnedList(); }

// A drag alone makes the grid show, so a window without pins still has a place to drop the first
// one.
bool PinnedTabGrid::present() const {
    return !window_.gridPinnedTabs().empty() || window_.tabList.draggedTabID.get().has_value();
}

// Builds a new cell list in item order, taking over old cells that still fit. An item without a
// tab gets a null cell, which holds its index so that size_allocate_vfunc() leaves a gap there.
void PinnedTabGrid::update() {
    update_.cancel();
    // Kept for the profiles handler in the constructor, which schedules an update when the pins
    // differ from these.
    shownShortcuts_ = window_.selectedProfileRecord().pinShortcuts;
    auto pins = window_.gridPinnedTabs();
    std::vector<PinnedTabRef> refs;
    std::vector<Uuid> ids;
    for (const auto& pin : pins) {
        refs.push_back({pin->id, std::nullopt});
        ids.push_back(pin->id);
    }
    auto preview = window_.tabList.pinDropPreview.get();
    auto dragged = window_.tabList.draggedTabID.get();
    bool replacing = pinReplacementTarget(ids, preview, dragged).has_value();
    auto items = pinGridItems(refs, preview, dragged, replacing);
    bool list = listLayout();
    // Cells are kept while they stand for the same tab in the same look.
    std::vector<std::pair<Uuid, std::unique_ptr<Gtk::Widget>>> cells;
    for (const auto& item : items) {
        std::unique_ptr<Gtk::Widget> cell;
        // Moving a cell out leaves null behind in cells_, which is how the clean-up loop further
        // down knows the cells that were not taken over.
        for (auto& [id, old] : cells_)
            if (old && id == item.id && item.tab) cell = std::move(old);
        if (item.tab) {
            auto pin = std::find_if(pins.begin(), pins.end(), [&](const auto& p) { return p->id == *item.tab; });
            if (pin == pins.end()) continue;
            // The cast of an empty cell gives null, so isList has a meaning only when a cell was
            // found. After a change of layout the old widget is of the wrong kind and is replaced.
            bool isList = dynamic_cast<TabRow*>(cell.get()) != nullptr;
            if (!cell || isList != list) {
                if (cell) cell->unparent();
                if (list) cell = std::make_unique<TabRow>(window_, *pin);
                else cell = std::make_unique<PinnedTabTile>(window_, *pin);
                cell->set_parent(*this);
            } else if (auto* tile = dynamic_cast<PinnedTabTile*>(cell.get())) {
                tile->update();
            } else if (auto* row = dynamic_cast<TabRow*>(cell.get())) {
                row->update();
            }
        }
        cells.emplace_back(item.id, std::move(cell));
    }
    // What is left here has no item any more. These widgets leave the grid before the assignment
    // below destroys them.
    for (auto& [id, old] : cells_)
        if (old) old->unparent();
    cells_ = std::move(cells);
    items_ = std::move(items);
    set_visible(present());
    // Kept cells can change places while the grid's children stay the same, so the new order needs
    // a layout of its own.
    queue_resize();
}

// Gives null in the list layout, where the cells are TabRow widgets. The null cell of a gap fails
// the cast and is passed over.
PinnedTabTile* PinnedTabGrid::tileOf(const Uuid& tabID) const {
    for (const auto& [id, cell] : cells_)
        if (auto* tile = dynamic_cast<PinnedTabTile*>(cell.get()); tile && tile->tab() && tile->tab()->id == tabID)
            return tile;
    return nullptr;
}

// The height follows from the number of items and the layout, not from the width, so neither size
// depends on the other.
Gtk::SizeRequestMode PinnedTabGrid::get_request_mode_vfunc() const { return Gtk::SizeRequestMode::CONSTANT_SIZE; }

void PinnedTabGrid::measure_vfunc(Gtk::Orientation orientation, int, int& minimum, int& natural,
                                  int& minimumBaseline, int& naturalBaseline) const {
    minimumBaseline = naturalBaseline = -1;
    if (orientation == Gtk::Orientation::HORIZONTAL) {
        minimum = natural = 0;
        return;
    }
    // During a drag the count is at least 1, so a grid without items still asks for the height of
    // one cell.
    long count = std::max<long>(window_.tabList.draggedTabID.get() ? 1 : 0, static_cast<long>(items_.size()));
    minimum = natural = static_cast<int>(pinnedTabGridHeight(count, listLayout())) + topPadding + bottomPadding;
}

void PinnedTabGrid::size_allocate_vfunc(int width, int, int baseline) {
    bool list = listLayout();
    int columns = list ? 1 : pinGridColumns(cells_.size());
    double inner = width - 2 * sidePadding;
    double spacing = list ? 4 : 6;
    // With a width of 250 and 3 columns, inner is 234 and a cell is (234 - 12) / 3 = 74 wide. Cell
    // 4 then falls in column 1, row 1, at x = 8 + 80 = 88 and y = 10 + 38 = 48.
    double cellWidth = (inner - spacing * (columns - 1)) / columns;
    for (std::size_t i = 0; i < cells_.size(); ++i) {
        auto& cell = cells_[i].second;
        if (!cell) continue;
        int column = static_cast<int>(i % columns), row = static_cast<int>(i / columns);
        double x = sidePadding + column * (cellWidth + spacing);
        double y = topPadding + row * (32 + spacing);
        int m = 0, n = 0;
        // The results are not used: GTK wants a widget measured before it is allocated, and the
        // cell gets 32 pixels of height whatever it asks for.
        cell->measure(Gtk::Orientation::VERTICAL, static_cast<int>(cellWidth), m, n, m, n);
        cell->size_allocate(Gtk::Allocation(static_cast<int>(x), static_cast<int>(y), static_cast<int>(cellWidth), 32),
                            baseline);
    }
}

void PinnedTabGrid::snapshot_vfunc(const Glib::RefPtr<Gtk::Snapshot>& snapshot) {
    for (auto* child = get_first_child(); child; child = child->get_next_sibling()) snapshot_child(*child, snapshot);
}

std::optional<Uuid> PinnedTabGrid::acceptedTab(const Glib::RefPtr<Gdk::Drop>& drop) const {
    auto accepted = acceptedTabDrag(tabDragFacts(window_, drop));
    if (!accepted) return std::nullopt;
    return accepted->tab;
}

// Serves enter and motion, and the drop through dragDrop(). A drag that is not accepted clears the
// grid's preview, so no gap stays open for it.
bool PinnedTabGrid::dragMotion(const Glib::RefPtr<Gdk::Drop>& drop, double x, double y) {
    auto tab = acceptedTab(drop);
    if (!tab) {
        dragLeave();
        return false;
    }
    std::vector<Uuid> pins;
    for (const auto& pin : window_.gridPinnedTabs()) pins.push_back(pin->id);
    // The padding comes off because positions count from the first cell's corner: a pointer at
    // (88, 48) is passed on as (80, 38).
    auto position = pinDropPosition(pins, false, listLayout(), get_width() - 2 * sidePadding, x - sidePadding,
                                    y - topPadding, tab);
    PinDropPreview preview{false, position};
    // Motion events come far more often than the position changes, and a change of pinDropPreview
    // schedules an update, so an equal preview is not written again.
    if (window_.tabList.pinDropPreview.get() != preview) window_.tabList.pinDropPreview = preview;
    // Over the grid the dragged tab looks like a tile.
    setTabDragPreviewGrid(true);
    return true;
}

void PinnedTabGrid::dragLeave() {
    // A preview of the pinned row is the row's to clear.
    if (auto preview = window_.tabList.pinDropPreview.get(); preview && !preview->row)
        window_.tabList.pinDropPreview = std::nullopt;
    setTabDragPreviewGrid(false);
}

bool PinnedTabGrid::dragDrop(const Glib::RefPtr<Gdk::Drop>& drop, double x, double y) {
    // One more motion step brings the preview to the point of release before dropTabOnPinZone()
    // runs.
    if (!dragMotion(drop, x, y)) {
        drop->finish(static_cast<Gdk::DragAction>(0));
        return false;
    }
    dropTabOnPinZone(window_, drop, false);
    return true;
}

}  // namespace mirl
