/*
 * Places the lines of the history list by running sums and finds those that meet a view. place()
 * stores each line's kind, placeFrom() turns kinds and heights into tops, and visible() searches
 * the tops, which stay sorted.
 */
#include "core/library/HistoryListLayout.h"

#include <algorithm>

namespace mirl {

void HistoryListLayout::setHeights(Heights heights) {
    if (heights == heights_) return;
    heights_ = heights;
    placeFrom(0);
}

void HistoryListLayout::place(const std::vector<HistoryPresentation::ListItem>& items, std::size_t from) {
    // Only lines placed before can be kept, so a `from` beyond the old or the new list is cut to
    // the shorter one.
    from = std::min({from, items.size(), kinds_.size()});
    kinds_.resize(items.size());
    for (std::size_t i = from; i < items.size(); ++i) kinds_[i] = static_cast<std::uint8_t>(items[i].kind);
    placeFrom(from);
}

void HistoryListLayout::placeFrom(std::size_t from) {
    tops_.resize(kinds_.size());
    int y = from == 0 ? 0 : tops_[from - 1] + height(from - 1) + spacing_;
    for (std::size_t i = from; i < kinds_.size(); ++i) {
        tops_[i] = y;
        y += height(i) + spacing_;
    }
}

int HistoryListLayout::height() const {
    if (kinds_.empty()) return 0;
    return tops_.back() + height(kinds_.size() - 1) + spacing_ + bottomPadding_;
}

HistoryListLayout::Range HistoryListLayout::visible(double top, double height) const {
    // Written as a negated comparison so that a NaN height also gives the empty range.
    if (kinds_.empty() || !(height > 0)) return {};
    // The last line that starts at or above `top`, unless `top` lies in the gap after it.
    auto after = std::upper_bound(tops_.begin(), tops_.end(), top);
    std::size_t first = after == tops_.begin() ? 0 : static_cast<std::size_t>(after - tops_.begin()) - 1;
    if (first < kinds_.size() && tops_[first] + this->height(first) <= top) ++first;
    auto end = std::lower_bound(tops_.begin(), tops_.end(), top + height);
    std::size_t last = static_cast<std::size_t>(end - tops_.begin());
    return {first, std::max(first, last)};
}

}  // namespace mirl
