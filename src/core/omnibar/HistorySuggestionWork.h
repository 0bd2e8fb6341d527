#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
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
    // Counts one more visit of `address` and gives its entry, which stays while the table grows.
    std::size_t add(std::string_view address);
    std::int64_t countOf(std::size_t entry) const { return entries_[entry].count; }
    // The visits of `address`; none when it has none.
    std::optional<std::int64_t> find(std::string_view address) const;
    // The number of distinct addresses.
    std::size_t size() const { return entries_.size(); }
    bool empty() const { return entries_.empty(); }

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
    std::vector<Entry> entries_;
    std::vector<Slot> slots_;
};

// One prepared history: a row per visit, in visit order, with visit counts per address and per
// catalogue host. `byID` gives the position in `rows` of a visit's row (the later one when an id
// repeats).
struct PreparedHistorySnapshot {
    std::vector<PreparedHistoryVisit> rows;
    VisitRowIndex byID;
    std::unordered_map<std::string, std::int64_t> hostVisits;
    AddressVisitCounts addressVisits;
    std::int64_t rowsPrepared = 0;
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

// The best `limit` visits for the query, best first: match score, a base bonus (35 for an empty
// text, else 20), a bonus for visits of the address (at most 20), one for recency (12 less the
// age in days, when not negative), less 15 for a results page. Cancelled: nothing.
std::vector<HistorySuggestionMatch> match(const std::vector<PreparedHistoryVisit>& rows,
                                          const AddressVisitCounts& addressVisits,
                                          const LocalPageSearch::Query& query, bool emptyText, Date now,
                                          std::int64_t limit, const CancellationToken& token);

// The score parts shared with the palette's history search.
double frequencyBonus(std::int64_t visits);
double recencyBonus(Date visitDate, Date now);

}  // namespace HistorySuggestionWork

}  // namespace mirl
