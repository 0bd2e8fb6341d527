#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/base/Uuid.h"
#include "core/web/PageNavigation.h"

namespace mirl {

class BrowserTab;
class WebPage;

// Destination lists stop here, in each direction.
inline constexpr std::size_t historyDestinationLimit = 30;

// The captured back/forward history of a page: of the tab that opened another tab (so that
// the new tab can go back into it), or of a tab's own pages before it took over an opener's
// history (so that it can go forward to them again). Trails chain through `previous` (the
// history behind the oldest entry) and `returning` (the next way forward). Immutable once
// made; the source tab and its page are held weakly.
class OpenerNavigationTrail {
public:
    // The tab a trail leads back into, as it was at capture.
    struct Source {
        std::weak_ptr<BrowserTab> tab;
        std::weak_ptr<WebPage> view;
        Uuid navigationID;
        Uuid pageRevision;
    };

    // None when there is no state or the list has no current entry. The boundary's offset is
    // 0 for the current entry, +n for the n-th back entry and -n for the n-th forward entry
    // (nearest = 1), none when no boundary was given or it is in neither list.
    static std::shared_ptr<const OpenerNavigationTrail> capture(
        std::shared_ptr<SessionState> state, const BackForwardList& list,
        std::shared_ptr<const OpenerNavigationTrail> previous,
        std::shared_ptr<const OpenerNavigationTrail> returning, const HistoryItemRef& boundary,
        std::optional<Source> source);

    std::shared_ptr<SessionState> state;
    // The current entry first, then the back list, nearest first. Never empty.
    std::vector<HistoryItemRef> entries;
    std::shared_ptr<const OpenerNavigationTrail> previous;
    std::shared_ptr<const OpenerNavigationTrail> returning;
    std::optional<int> returnBoundaryOffset;
    std::optional<Source> source;
    // The address of the current entry at capture.
    std::string sourceURL;
    std::vector<HistoryItemRef> sourceForwardItems;  // nearest first

    // At most `limit` entries: this trail's, then those of `previous`, and so on.
    std::vector<HistoryItemRef> items(std::size_t limit) const;

    struct Location {
        const OpenerNavigationTrail* trail;
        std::size_t index;
    };
    // The first trail of the chain whose entries hold the item, with its index there.
    std::optional<Location> locate(const HistoryItemRef& item) const;

    // Whether a page's list is still exactly the captured one: the same current entry, the
    // same back entries in the same order, the same forward entries.
    bool matchesList(const BackForwardList& list) const;
};

using OpenerTrailRef = std::shared_ptr<const OpenerNavigationTrail>;

// A tab's back (true) or forward destinations, nearest first, at most 30: its page's own
// list, extended backwards by the opener trail, and forwards, after the boundary, by the
// entry that leads back to the tab's own pages.
std::vector<HistoryItemRef> historyDestinations(bool backward, const BackForwardList& list,
                                                const OpenerNavigationTrail* openerTrail,
                                                const HistoryItemRef& boundaryItem,
                                                const HistoryItemRef& returnItem);

// The entries of a page's list as a trail captures them: the current entry (when there is
// one), then the back entries, nearest first.
std::vector<HistoryItemRef> trailEntries(const BackForwardList& list);

// Where a boundary offset points in a restored page's list; none when outside it.
HistoryItemRef boundaryItemAt(const BackForwardList& list, int offset);

}  // namespace mirl
