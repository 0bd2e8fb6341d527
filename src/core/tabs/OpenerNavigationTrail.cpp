/*
 * Records a page's back/forward list as a linked trail and merges such trails with a live list
 * into the destinations offered to the user. Every list here runs nearest first, and a trail's
 * entries put the current page ahead of the back entries. A boundary is stored as a signed offset
 * from the current entry rather than as an item, so boundaryItemAt can find the same place in
 * another list object.
 */
#include "core/tabs/OpenerNavigationTrail.h"

#include <algorithm>

namespace mirl {

OpenerTrailRef OpenerNavigationTrail::capture(std::shared_ptr<SessionState> state,
                                              const BackForwardList& list, OpenerTrailRef previous,
                                              OpenerTrailRef returning, const HistoryItemRef& boundary,
                                              std::optional<Source> source) {
    if (!state || !list.current) return nullptr;
    auto trail = std::make_shared<OpenerNavigationTrail>();
    trail->state = std::move(state);
    trail->entries = trailEntries(list);
    trail->previous = std::move(previous);
    trail->returning = std::move(returning);
    trail->source = std::move(source);
    trail->sourceURL = list.current->address();
    trail->sourceForwardItems = list.forward;
    // With forward entries f1, f2 and back entries b1, b2, a boundary of f2 is stored as -2 and b1
    // as 1. A boundary found nowhere leaves the offset unset, which differs from 0, the current
    // entry.
    if (boundary) {
        if (boundary == list.current) {
            trail->returnBoundaryOffset = 0;
        } else if (auto it = std::find(list.forward.begin(), list.forward.end(), boundary);
                   it != list.forward.end()) {
            trail->returnBoundaryOffset = -static_cast<int>(it - list.forward.begin() + 1);
        } else if (auto it = std::find(list.back.begin(), list.back.end(), boundary); it != list.back.end()) {
            trail->returnBoundaryOffset = static_cast<int>(it - list.back.begin() + 1);
        }
    }
    return trail;
}

std::vector<HistoryItemRef> OpenerNavigationTrail::items(std::size_t limit) const {
    std::vector<HistoryItemRef> out;
    // Plain pointers suffice for the walk, because each trail holds the next one through previous.
    // With a limit of 5, a trail of 3 entries is followed by the first 2 of the one behind it.
    for (const OpenerNavigationTrail* trail = this; trail && out.size() < limit;
         trail = trail->previous.get())
        for (const auto& entry : trail->entries) {
            if (out.size() >= limit) break;
            out.push_back(entry);
        }
    return out;
}

std::optional<OpenerNavigationTrail::Location> OpenerNavigationTrail::locate(
    const HistoryItemRef& item) const {
    // The nearest trail wins when an item occurs in several. The returned Location holds a plain
    // pointer, so the caller must keep this trail alive while using it.
    for (const OpenerNavigationTrail* trail = this; trail; trail = trail->previous.get()) {
        auto it = std::find(trail->entries.begin(), trail->entries.end(), item);
        if (it != trail->entries.end())
            return Location{trail, static_cast<std::size_t>(it - trail->entries.begin())};
    }
    return std::nullopt;
}

bool OpenerNavigationTrail::matchesList(const BackForwardList& list) const {
    return list.current && trailEntries(list) == entries && list.forward == sourceForwardItems;
}

std::vector<HistoryItemRef> trailEntries(const BackForwardList& list) {
    std::vector<HistoryItemRef> out;
    if (list.current) out.push_back(list.current);
    out.insert(out.end(), list.back.begin(), list.back.end());
    return out;
}

std::vector<HistoryItemRef> historyDestinations(bool backward, const BackForwardList& list,
                                                const OpenerNavigationTrail* openerTrail,
                                                const HistoryItemRef& boundaryItem,
                                                const HistoryItemRef& returnItem) {
    if (backward) {
        std::vector<HistoryItemRef> out(
            list.back.begin(), list.back.begin() + std::min(list.back.size(), historyDestinationLimit));
        // The trail only fills the room left: 28 back entries leave space for 2 from the trail,
        // beginning with the page that was current when it was captured.
        if (openerTrail && out.size() < historyDestinationLimit) {
            auto more = openerTrail->items(historyDestinationLimit - out.size());
            out.insert(out.end(), more.begin(), more.end());
        }
        return out;
    }
    std::vector<HistoryItemRef> out = list.forward;
    if (boundaryItem && returnItem) {
        // At the boundary itself the next step forward is the return item, so the list's own
        // forward entries are replaced.
        if (boundaryItem == list.current) {
            out = {returnItem};
        } else if (auto it = std::find(out.begin(), out.end(), boundaryItem); it != out.end()) {
            // Entries past the boundary give way to the return item: f1, f2, f3 with boundary f2
            // becomes f1, f2 and the return item. A boundary that is not in the forward list
            // leaves that list unchanged.
            out.erase(it + 1, out.end());
            out.push_back(returnItem);
        }
    }
    // Cutting comes last, so a return item behind 30 or more forward entries is dropped too.
    if (out.size() > historyDestinationLimit) out.resize(historyDestinationLimit);
    return out;
}

HistoryItemRef boundaryItemAt(const BackForwardList& list, int offset) {
    auto entries = trailEntries(list);
    // Index 0 is the current entry, so offset n lands on the n-th back entry.
    if (offset >= 0 && static_cast<std::size_t>(offset) < entries.size()) return entries[offset];
    // Forward offsets start at -1, so -2 reads index 1. The sign is tested first, because the cast
    // would turn a negative index into a huge one.
    if (offset < 0 && static_cast<std::size_t>(-offset - 1) < list.forward.size())
        return list.forward[-offset - 1];
    return nullptr;
}

}  // namespace mirl
