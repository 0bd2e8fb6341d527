#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "core/library/HistoryPresentation.h"

namespace mirl {

// Where the lines of the history page stand in its list. Every line of a kind (day, session,
// visit) is as tall as the others of its kind and lines follow each other `spacing` apart, so a
// line's place is arithmetic: no line off screen is measured, and a change of the list places
// again only the lines from the first one that changed.
class HistoryListLayout {
public:
    using Kind = HistoryPresentation::ListItem::Kind;

    struct Heights {
        int day = 0;
        int session = 0;
        int visit = 0;
        int of(Kind kind) const { return kind == Kind::day ? day : kind == Kind::session ? session : visit; }
        bool operator==(const Heights&) const = default;
    };

    // Lines [first, last) of the list.
    struct Range {
        std::size_t first = 0;
        std::size_t last = 0;
        bool contains(std::size_t index) const { return index >= first && index < last; }
        bool operator==(const Range&) const = default;
    };

    HistoryListLayout(int spacing, int bottomPadding) : spacing_(spacing), bottomPadding_(bottomPadding) {}

    // New heights place every line again; the same ones change nothing.
    void setHeights(Heights heights);
    const Heights& heights() const { return heights_; }
    // Places `items`, whose lines before `from` are of the same kinds as those placed before.
    void place(const std::vector<HistoryPresentation::ListItem>& items, std::size_t from = 0);

    std::size_t size() const { return kinds_.size(); }
    int top(std::size_t index) const { return tops_[index]; }
    int height(std::size_t index) const { return heights_.of(static_cast<Kind>(kinds_[index])); }
    // The whole list's height: its lines, the spacing after each, the padding at the bottom.
    int height() const;
    // The lines any part of which lies between `top` and `top + height`.
    Range visible(double top, double height) const;

private:
    void placeFrom(std::size_t from);

    int spacing_;
    int bottomPadding_;
    Heights heights_;
    std::vector<std::uint8_t> kinds_;
    std::vector<int> tops_;
};

}  // namespace mirl
