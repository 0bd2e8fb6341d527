#pragma once

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "core/base/CancellationToken.h"
#include "core/base/Date.h"
#include "core/model/Visit.h"
#include "core/omnibar/PreparedRecords.h"

namespace mirl {

// Row positions by visit id, in one open-addressed table: a hash node per visit would cost
// about as much as preparing a row.
class VisitRowIndex {
public:
    // Room for `count` ids without growing.
    void reserve(std::size_t count);
    // Sets the row of `id`, replacing an earlier one.
    void assign(const Uuid& id, std::size_t row);
    std::optional<std::size_t> find(const Uuid& id) const;
    // The number of distinct ids.
    std::size_t size() const { return size_; }

private:
    struct Slot {
        Uuid id;
        // The row plus one; 0 for an empty slot.
        std::size_t rowPlusOne = 0;
    };
    std::size_t slotOf(const Uuid& id) const;
    std::vector<Slot> slots_;
    std::size_t size_ = 0;
};

// Visits per address, in one open-addressed table over one buffer of address texts: a hash
// node and a text per address cost more than the counting.
class AddressVisitCounts {
public:
    // Room for `count` addresses without growing.
    void reserve(std::size_t count);
    // Counts one more visit of `address` and gives its entry, which stays while the table grows
    // and in its copies.
    std::size_t add(std::string_view address);
    // Counts one visit fewer of the entry's address.
    void remove(std::size_t entry);
    std::int64_t countOf(std::size_t entry) const { return entries_[entry].count; }
    // The visits of `address`; none when it has none.
    std::optional<std::int64_t> find(std::string_view address) const;
    // The number of distinct addresses with visits.
    std::size_t size() const { return counted_; }
    bool empty() const { return counted_ == 0; }

private:
    struct Entry {
        std::size_t offset = 0;
        std::size_t length = 0;
        std::uint64_t hash = 0;
        std::int64_t count = 0;
    };
    struct Slot {
        // The upper half of the entry's hash, so most unequal texts are never read.
        std::uint32_t tag = 0;
        // The entry plus one; 0 for an empty slot.
        std::uint32_t entryPlusOne = 0;
    };
    // The slot of `address`, or the empty slot where it belongs.
    std::size_t slotOf(std::string_view address, std::uint64_t hash) const;
    void grow(std::size_t slots);
    std::string texts_;
    // An address whose visits are all gone keeps its entry (at 0), so entries never move.
    std::vector<Entry> entries_;
    std::vector<Slot> slots_;
    std::size_t counted_ = 0;
};

// The rows of a prepared history in visit order. They sit in blocks that never change once
// made and are shared between preparations: preparing again after a new visit makes the new
// row and shares every other one.
class PreparedHistoryRows {
    struct Block {
        std::shared_ptr<const std::vector<PreparedHistoryVisit>> rows;
        std::size_t begin = 0;
        std::size_t end = 0;
    };

public:
    class const_iterator {
    public:
        using iterator_category = std::forward_iterator_tag;
        using value_type = PreparedHistoryVisit;
        using difference_type = std::ptrdiff_t;
        using pointer = const PreparedHistoryVisit*;
        using reference = const PreparedHistoryVisit&;

        const_iterator() = default;
        reference operator*() const { return *row_; }
        pointer operator->() const { return row_; }
        const_iterator& operator++() {
            if (++row_ == blockEnd_) enter(block_ + 1);
            return *this;
        }
        const_iterator operator++(int) {
            const_iterator before = *this;
            ++*this;
            return before;
        }
        bool operator==(const const_iterator& other) const { return row_ == other.row_; }

    private:
        friend class PreparedHistoryRows;
        const_iterator(const Block* block, const Block* blocksEnd) : blocksEnd_(blocksEnd) { enter(block); }
        void enter(const Block* block) {
            block_ = block;
            if (block_ == blocksEnd_) {
                row_ = blockEnd_ = nullptr;
                return;
            }
            row_ = block_->rows->data() + block_->begin;
            blockEnd_ = block_->rows->data() + block_->end;
        }
        const Block* block_ = nullptr;
        const Block* blocksEnd_ = nullptr;
        const PreparedHistoryVisit* row_ = nullptr;
        const PreparedHistoryVisit* blockEnd_ = nullptr;
    };

    PreparedHistoryRows() = default;
    // The rows as one block.
    PreparedHistoryRows(std::vector<PreparedHistoryVisit> rows);

    std::size_t size() const { return size_; }
    bool empty() const { return size_ == 0; }
    std::size_t blockCount() const { return blocks_.size(); }
    const PreparedHistoryVisit& operator[](std::size_t index) const;
    const_iterator begin() const { return const_iterator(blocks_.data(), blocks_.data() + blocks_.size()); }
    const_iterator end() const { return const_iterator(); }

    // Rows put before the first join a first block shorter than this, and a row replaced in
    // one is copied with it, so a visit at a time does not make blocks without end.
    static constexpr std::size_t shortBlock = 1024;

    // The rows with `front` put before the first and the last `dropped` left out.
    PreparedHistoryRows extended(std::vector<PreparedHistoryVisit> front, std::size_t dropped) const;
    // The rows with the one at `index` replaced.
    PreparedHistoryRows replaced(std::size_t index, PreparedHistoryVisit row) const;

private:
    void add(Block block);
    // Where the row at `index` is: its block and its place in the block's vector.
    std::pair<std::size_t, std::size_t> locate(std::size_t index) const;

    std::vector<Block> blocks_;
    // The index of each block's first row.
    std::vector<std::size_t> starts_;
    std::size_t size_ = 0;
};

// One prepared history: a row per visit, in visit order, with visit counts per address and per
// catalogue host. `byID` gives the position in `rows` of a visit's row (the later one when an id
// repeats); a snapshot made by extending another leaves it empty.
struct PreparedHistorySnapshot {
    PreparedHistoryRows rows;
    VisitRowIndex byID;
    std::unordered_map<std::string, std::int64_t> hostVisits;
    AddressVisitCounts addressVisits;
    std::int64_t rowsPrepared = 0;
};

// How a history differs from the one a snapshot was prepared from when visits came and went
// only at its ends, as they do while browsing: visits put before the first (newest), rows gone
// from the end, and rows whose visit changed in place.
struct HistoryChange {
    std::vector<Visit> added;
    std::size_t dropped = 0;
    // A row's position among the snapshot's rows, and its visit now.
    std::vector<std::pair<std::size_t, Visit>> changed;
    bool operator==(const HistoryChange&) const = default;
};

struct HistorySuggestionMatch {
    Visit visit;
    std::string label;
    double score = 0;
    bool operator==(const HistorySuggestionMatch&) const = default;
};

// The background halves of history suggestions. Both work on copies, touch no shared state and
// poll `token` every 256 visits.
namespace HistorySuggestionWork {

// Prepares every visit, reusing the row of an unchanged visit (same id, title and address) in
// `reuse` (the previous preparation of the same profile, if any) and the row of a page already
// prepared in this run. A cancelled run returns what it has. The rows take the visits over.
PreparedHistorySnapshot prepare(std::vector<Visit> visits, const PreparedHistorySnapshot* reuse,
                                const CancellationToken& token);

// How `visits` differs from the history `rows` were prepared from, or none when it changed in
// another way, or so much that preparing it afresh costs about as much. Reads every visit once
// and copies only the ones that changed; made on the main thread, so a new visit does not copy
// the whole history.
std::optional<HistoryChange> changeSince(const PreparedHistoryRows& rows, const std::vector<Visit>& visits);

// The snapshot of the history `change` makes of `previous`'s: the added and changed visits are
// prepared, every other row is shared with `previous`.
PreparedHistorySnapshot extend(const PreparedHistorySnapshot& previous, HistoryChange change);

// The best `limit` visits for the query, best first: match score, a base bonus (35 for an empty
// text, else 20), a bonus for visits of the address (at most 20), one for recency (12 less the
// age in days, when not negative), less 15 for a results page. Cancelled: nothing.
std::vector<HistorySuggestionMatch> match(const PreparedHistoryRows& rows,
                                          const AddressVisitCounts& addressVisits,
                                          const LocalPageSearch::Query& query, bool emptyText, Date now,
                                          std::int64_t limit, const CancellationToken& token);

// The score parts shared with the palette's history search.
double frequencyBonus(std::int64_t visits);
double recencyBonus(Date visitDate, Date now);

}  // namespace HistorySuggestionWork

}  // namespace mirl
