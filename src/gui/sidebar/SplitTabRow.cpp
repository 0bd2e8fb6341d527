/*
 * Draws two tabs side by side as one row of the tab list, with a shared background and a separate
 * fill for each half. Hover, a change of a tab and a drag come in per half. The first two lead to
 * update(), which works out one look from both halves and queues a redraw; a drag changes only a
 * flag that snapshot_vfunc() reads. Tabs are held weakly, so a half whose tab has gone is skipped
 * by update() and setDragged().
 */
#include "gui/sidebar/SplitTabRow.h"

#include <glibmm/main.h>
#include <gtkmm/snapshot.h>

#include "core/sidebar/TabListState.h"
#include "core/tabs/BrowserTab.h"
#include "core/tabs/TabStrip.h"
#include "core/windows/WindowContext.h"
#include "gui/sidebar/HoverCard.h"
#include "gui/sidebar/SidebarStyles.h"
#include "gui/sidebar/TabClosingAnimation.h"
#include "gui/sidebar/TabRowInput.h"
#include "gui/sites/IconButton.h"
#include "gui/ui/HoverTracking.h"
#include "gui/ui/ViewUpdate.h"

namespace mirl {

// Both halves exist before either is built, because update() and the hover callback read the pair.
// The homogeneous box gives them equal widths.
SplitTabRow::SplitTabRow(WindowContext& window, const TabStrip& tabStrip, const TabListState& tabList,
                         std::shared_ptr<BrowserTab> left, std::shared_ptr<BrowserTab> right)
    : Gtk::Box(Gtk::Orientation::HORIZONTAL, 2), window_(window), tabStrip_(tabStrip), tabList_(tabList) {
    installSidebarStyles();
    add_css_class("mirl-tab-row");
    add_css_class("mirl-split-row");
    set_size_request(-1, 32);
    set_focusable(false);
    set_homogeneous(true);
    halves_[0] = std::make_unique<Half>(window.state(), std::move(left));
    halves_[1] = std::make_unique<Half>(window.state(), std::move(right));
    for (auto& half : halves_) build(*half);
    update();
}

// The observers and hover callbacks capture this row, so they are cut before its members go. The
// hover helpers were also made on a half's content and are dropped while it still exists.
SplitTabRow::~SplitTabRow() {
    for (auto& half : halves_) {
        for (auto& observer : half->observers) observer.disconnect();
        half->hover.reset();
        half->hoverAnchor.reset();
    }
}

void SplitTabRow::build(Half& half) {
    auto tab = half.tab.lock();
    half.content.keepTitleClearOfItems();
    append(half.content);
    // The raw pointer stays valid because each half sits in its own heap allocation, and the
    // callback is released in the destructor.
    Half* place = &half;
    half.hover = std::make_unique<HoverTracking>(half.content, [this, place](bool inside) {
        if (place->hovered == inside) return;
        place->hovered = inside;
        update();
    });
    addTabContextMenu(half.content, window_.state(), half.tab);
    addMiddleClickClose(half.content, window_.state(), half.tab);
    half.hoverAnchor = std::make_unique<RowHoverAnchor>(half.content, window_.state(),
                                                        TabHoverController::Target{tab->id, std::nullopt});
    // Changes of the tab are only scheduled, while hover calls update() directly.
    half.observers = connectTabRowChanges(*tab, [this] { update_.schedule(); });
}

void SplitTabRow::setDragged(const std::optional<Uuid>& dragged) {
    bool changed = false;
    for (auto& half : halves_) {
        auto tab = half->tab.lock();
        // An empty optional equals no id, so passing none clears both halves.
        const bool now = tab && dragged == tab->id;
        changed = changed || now != half->dragged;
        half->dragged = now;
    }
    if (changed) queue_draw();
}

void SplitTabRow::update() {
    // This run covers whatever a scheduled update would have shown.
    update_.cancel();
    const auto workspace = tabStrip_.workspaces.find(window_.selectedProfileID.get());
    // A profile without a workspace gives no selected tab, so neither half counts as current.
    const auto selectedTabID =
        workspace == tabStrip_.workspaces.end() ? std::nullopt : workspace->second.selectedTab;
    const auto& multi = tabList_.selectedTabIDs.get();
    std::array<SplitRowHalfState, 2> states;
    std::optional<SplitRowHalf> hovered;
    for (std::size_t i = 0; i < halves_.size(); ++i) {
        auto tab = halves_[i]->tab.lock();
        if (!tab) continue;
        states[i].current = selectedTabID == tab->id;
        states[i].selected = states[i].current || multi.contains(tab->id);
        states[i].pinned = tab->pinned.get();
        if (halves_[i]->hovered) hovered = i == 0 ? SplitRowHalf::left : SplitRowHalf::right;
    }
    look_ = splitTabRowLook(states[0], states[1], hovered);
    for (auto& half : halves_) {
        auto tab = half->tab.lock();
        if (!tab) continue;
        TabClosingAnimation::registerAnchor(tab->id, half->content);
        half->content.update(half->hovered);
    }
    queue_draw();
}

void SplitTabRow::snapshot_vfunc(const Glib::RefPtr<Gtk::Snapshot>& snapshot) {
    const bool dark = sidebarIsDark(*this);
    const bool hovered = halves_[0]->hovered || halves_[1]->hovered;
    // A selected look replaces the hover background rather than adding to it.
    if (look_.selected)
        fillSelectedRow(*this, snapshot, dark);
    else
        fillRoundedRow(*this, snapshot, dark, sidebarRowFillOpacity(hovered, false));
    for (std::size_t i = 0; i < halves_.size(); ++i) {
        auto& half = *halves_[i];
        const double fill = i == 0 ? look_.left.fill : look_.right.fill;
        const auto frame = half.content.get_allocation();
        // The half of a dragged tab stands half clear, as a dragged row does.
        if (half.dragged) gtk_snapshot_push_opacity(snapshot->gobj(), 0.5);
        if (fill > 0) {
            const graphene_point_t origin =
                GRAPHENE_POINT_INIT(static_cast<float>(frame.get_x()), static_cast<float>(frame.get_y()));
            // The fill is moved to the half's place: in a row 202 wide without padding, the right
            // half starts at 102. Restoring before snapshot_child() matters, as that applies the
            // child's position itself and would shift it twice.
            gtk_snapshot_save(snapshot->gobj());
            gtk_snapshot_translate(snapshot->gobj(), &origin);
            fillRoundedRow(half.content, snapshot, dark, fill);
            gtk_snapshot_restore(snapshot->gobj());
        }
        snapshot_child(half.content, snapshot);
        // Pops under the same flag as the push, keeping the snapshot stack balanced.
        if (half.dragged) gtk_snapshot_pop(snapshot->gobj());
    }
}

}  // namespace mirl
