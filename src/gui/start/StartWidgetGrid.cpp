/*
 * Lays out and draws the start page's cards from inputs computed by the page's model for a given
 * width. reconcile() fetches the inputs and matches the cards to their placements, allocateCards()
 * then puts the cards at their frames, and snapshot_vfunc() paints them over the optional cell
 * outlines. inputs_ and cards_ are shared by these steps and must describe the same layout, so
 * reconcile() updates both together. A refresh or a change of width starts the cycle again.
 */
#include "gui/start/StartWidgetGrid.h"

#include <gtkmm/snapshot.h>

#include <cmath>

#include "gui/start/StartPage.h"
#include "gui/start/StartWidgetCard.h"
#include "gui/ui/FocusRelease.h"

namespace mirl {

namespace {

// Less than the width a page can give it: the page's scroll view holds the column.
constexpr double gridPagePadding = 64;

}  // namespace

StartWidgetGrid::StartWidgetGrid(StartPage& page) : page_(page) {
    set_name("start-widget-grid");
    set_hexpand(true);
    set_overflow(Gtk::Overflow::VISIBLE);
}

StartWidgetGrid::~StartWidgetGrid() {
    // GTK needs a widget's children unparented before it is finalized; the map's owning pointers
    // release the cards afterwards.
    for (auto& [id, entry] : cards_) entry.card->unparent();
}

Gtk::SizeRequestMode StartWidgetGrid::get_request_mode_vfunc() const {
    return Gtk::SizeRequestMode::HEIGHT_FOR_WIDTH;
}

// Computes fresh inputs for the proposed width and leaves inputs_ alone, because GTK may probe
// widths it never allocates. For a width of 700 the model is asked about 764, and a grid height of
// 410.2 becomes 411, so the last row is not cut. With no width proposed, the last allocated one is
// used, or 760 before any.
void StartWidgetGrid::measure_vfunc(Gtk::Orientation orientation, int forSize, int& minimum, int& natural,
                                    int& minimumBaseline, int& naturalBaseline) const {
    minimumBaseline = naturalBaseline = -1;
    if (orientation == Gtk::Orientation::HORIZONTAL) {
        minimum = 0;
        natural = static_cast<int>(startPageContentLimit);
        return;
    }
    const double width = forSize >= 0 ? forSize : width_;
    auto inputs = page_.model().inputs(width + gridPagePadding);
    minimum = natural = static_cast<int>(std::ceil(inputs.gridHeight));
}

void StartWidgetGrid::refresh() {
    reconcile();
    // Edit mode leaves every card in its frame and changes the room its chrome leaves the content.
    // Laid out at once, the contents that fit themselves to that room (clocks, calendar, weather,
    // lists) fit before the frame that shows the mode, instead of after it and again in another.
    const bool editing = page_.model().state().editing;
    // Before the grid is mapped and has a width there is nothing to lay out early; the coming
    // allocation does it.
    if (editing != laidOutEditing_ && get_mapped() && get_width() > 0) allocateCards();
    laidOutEditing_ = editing;
    queue_resize();
    queue_draw();
}

// Cards that stay are moved into a new map and erased from the old one, so whatever is left in
// cards_ at the end belongs to widgets no longer displayed.
void StartWidgetGrid::reconcile() {
    inputs_ = page_.model().inputs(width_ + gridPagePadding);
    const bool editing = page_.model().state().editing;
    std::map<std::string, Entry> kept;
    for (const auto& placement : inputs_.displayed.placements) {
        auto size = layoutSize(placement.id, inputs_.sizes);
        auto found = cards_.find(placement.id);
        // A card being resized keeps its handle for the whole drag.
        const bool resizing = page_.model().state().resizeSizes.count(placement.id) > 0;
        // Edit mode changes what a card shows, not the card.
        if (found != cards_.end() && (found->second.size == size || resizing)) {
            found->second.card->setEditing(editing);
            found->second.card->refresh();
            kept.emplace(placement.id, std::move(found->second));
            // The moved entry holds a null card, which the loop over the leftovers would
            // dereference if it stayed.
            cards_.erase(found);
            continue;
        }
        if (found != cards_.end()) {
            // Focus leaves the card while it is still in the widget tree, before it is unparented
            // and destroyed.
            releaseFocusWithin(*found->second.card);
            found->second.card->unparent();
            cards_.erase(found);
        }
        auto card = std::make_unique<StartWidgetCard>(page_, placement.id, size, editing);
        card->set_parent(*this);
        kept.emplace(placement.id, Entry{std::move(card), size});
    }
    for (auto& [id, entry] : cards_) {
        releaseFocusWithin(*entry.card);
        entry.card->unparent();
    }
    cards_ = std::move(kept);
}

void StartWidgetGrid::size_allocate_vfunc(int width, int, int) {
    // Widths arrive as whole numbers, so a change of one unit already passes; an unchanged width
    // keeps the present inputs and cards.
    if (std::abs(width - width_) >= 0.5) {
        width_ = width;
        reconcile();
    }
    laidOutEditing_ = page_.model().state().editing;
    allocateCards();
}

void StartWidgetGrid::allocateCards() {
    for (const auto& placement : inputs_.displayed.placements) {
        auto found = cards_.find(placement.id);
        if (found == cards_.end()) continue;
        const auto& frame = placement.frame;
        Gtk::Allocation allocation(
            static_cast<int>(std::round(frame.x)), static_cast<int>(std::round(frame.y)),
            static_cast<int>(std::round(frame.width)), static_cast<int>(std::round(frame.height)));
        // GTK expects a child to be measured before it is allocated. The results are dropped
        // because the frame decides the size.
        int minimum = 0, natural = 0, ignored = 0;
        found->second.card->measure(Gtk::Orientation::HORIZONTAL, -1, minimum, natural, ignored, ignored);
        found->second.card->size_allocate(allocation, -1);
    }
}

bool StartWidgetGrid::drawsPlacementGrid() const { return page_.model().state().editing; }

void StartWidgetGrid::snapshot_vfunc(const Glib::RefPtr<Gtk::Snapshot>& snapshot) {
    if (drawsPlacementGrid()) {
        auto ink = get_style_context()->get_color();
        // The outline takes the widget's text colour at 8 percent opacity, so it follows the
        // theme.
        GdkRGBA color{ink.get_red(), ink.get_green(), ink.get_blue(), 0.08f};
        const GdkRGBA colors[4] = {color, color, color, color};
        const float widths[4] = {1, 1, 1, 1};
        for (const auto& cell : uncoveredPlacementGridCells(inputs_.displayed, inputs_.gridHeight)) {
            graphene_rect_t bounds =
                GRAPHENE_RECT_INIT(static_cast<float>(cell.x), static_cast<float>(cell.y),
                                   static_cast<float>(cell.width), static_cast<float>(cell.height));
            GskRoundedRect outline;
            gsk_rounded_rect_init_from_rect(&outline, &bounds, 16);
            gtk_snapshot_append_border(snapshot->gobj(), &outline, widths, colors);
        }
    }
    // Cards are painted in the order of their ids, so where two overlap the one with the later id
    // is on top.
    for (const auto& [id, entry] : cards_) snapshot_child(*entry.card, snapshot);
}

// Gives null for an id without a card. The grid keeps ownership, and the pointer dangles once
// reconcile() replaces or drops that card.
StartWidgetCard* StartWidgetGrid::card(const std::string& id) const {
    auto found = cards_.find(id);
    return found == cards_.end() ? nullptr : found->second.card.get();
}

// Follows the order of the placements, not the map's alphabetical order.
std::vector<std::string> StartWidgetGrid::cardIDs() const {
    std::vector<std::string> ids;
    for (const auto& placement : inputs_.displayed.placements)
        if (cards_.count(placement.id)) ids.push_back(placement.id);
    return ids;
}

}  // namespace mirl
