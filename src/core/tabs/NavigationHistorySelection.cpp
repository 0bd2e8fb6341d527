/*
 * Keeps the wheel's place as a whole index plus a fractional pull, and derives the drawn position,
 * labels and haptics from them. Steps and scroll deltas both pass through a clamp to the entry
 * list, so index stays on an existing entry whenever there is one. A changed index fires the
 * alignment haptic through feedback, which can still silence it.
 */
#include "core/tabs/NavigationHistorySelection.h"

#include <algorithm>
#include <cmath>

#include "core/base/Desktop.h"
#include "core/model/BrowserPreferences.h"
#include "core/tabs/BrowserTab.h"
#include "core/tabs/TabHost.h"

namespace mirl {

double roundHalfAway(double value) { return std::round(value); }

NavigationHistorySelection::NavigationHistorySelection(std::unique_ptr<NavigationBubbleMotion> motion,
                                                       std::weak_ptr<BrowserTab> tab,
                                                       std::vector<HistoryItemRef> entries, bool backward,
                                                       bool browsingNow, Desktop* desktop,
                                                       HapticPerformer haptics)
    : motion_(std::move(motion)),
      tab_(std::move(tab)),
      entries_(std::move(entries)),
      backward_(backward),
      desktop_(desktop),
      haptics_(std::move(haptics)) {
    browsing.set(browsingNow);
}

void NavigationHistorySelection::feedback(HapticPattern pattern) {
    if (auto tab = tab_.lock()) {
        // Only an explicit "off" silences it; with the tab or its window gone nobody asks.
        if (auto* window = tab->store(); window && !window->preferences().effectiveHaptics())
            return;
    }
    // Without a desktop object this check is skipped and the haptic goes ahead.
    if (desktop_ && !desktop_->applicationActive) return;
    // Calling an empty std::function would throw, hence the test.
    if (haptics_) haptics_(pattern);
}

void NavigationHistorySelection::step(int delta) {
    // With no entries last would be -1, and std::clamp is undefined when its upper bound lies
    // below its lower one.
    if (entries_.empty()) return;
    const int last = static_cast<int>(entries_.size()) - 1;
    const int next = std::clamp(index.get() + delta, 0, last);
    if (next == index.get()) return;
    index = next;
    // Puts the wheel squarely on the new entry. A step refused at either end has already returned,
    // so it leaves pull as it was.
    pull = 0;
    feedback(HapticPattern::alignment);
}

bool NavigationHistorySelection::scroll(double delta, bool ended) {
    if (ended) {
        pull = 0;
        return false;
    }
    // A NaN would survive the clamp and make the cast to int undefined; an empty list would wrap
    // the unsigned size() - 1.
    if (!std::isfinite(delta) || entries_.empty()) return false;
    const double last = static_cast<double>(entries_.size() - 1);
    // The remainder of earlier deltas is carried in pull, so small ones add up. From index 2 with
    // pull 0, a delta of -50 gives 2 + 50/72 = 2.69: index becomes 3 and pull -0.31.
    const double position = std::clamp(index.get() + pull.get() - delta / pointsPerEntry, 0.0, last);
    const int rounded = static_cast<int>(roundHalfAway(position));
    const bool changed = rounded != index.get();
    if (changed) {
        index = rounded;
        feedback(HapticPattern::alignment);
    }
    pull = position - index.get();
    return changed;
}

double NavigationHistorySelection::displayPosition() const {
    const double a = index.get() + pull.get();
    const double b = roundHalfAway(a);
    // c runs from 0 at 0.22 away from the entry to 1 at the midpoint. For a = 2.36, c is 0.5 and
    // the result 2.19; at 2.5 the offset is exactly 0.5, so the curve meets the neighbouring
    // entry's without a jump.
    const double c = std::max(std::abs(a - b) - 0.22, 0.0) / 0.28;
    const double s = a >= b ? 1 : -1;
    return b + s * 0.5 * c * c * (2 - c);
}

void NavigationHistorySelection::announceAppearance() {
    if (announcedAppearance) return;
    announcedAppearance = true;
    feedback(HapticPattern::levelChange);
}

HistoryItemRef NavigationHistorySelection::selectedEntry() const {
    const int i = index.get();
    if (i < 0 || i >= static_cast<int>(entries_.size())) return nullptr;
    return entries_[i];
}

std::string NavigationHistorySelection::positionLabel() const {
    if (!browsing.get()) return {};
    return std::to_string(index.get() + 1) + " / " + std::to_string(entries_.size());
}

std::string NavigationHistorySelection::accessibilityValue() const {
    return std::to_string(index.get() + 1) + " of " + std::to_string(entries_.size());
}

std::string NavigationHistorySelection::accessibilityLabel() const {
    std::string label = backward_ ? "back to " : "forward to ";
    auto entry = selectedEntry();
    if (!entry) return label;
    const auto title = entry->title();
    return label + (title.empty() ? entry->address() : title);
}

}  // namespace mirl
