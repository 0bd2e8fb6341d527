#pragma once

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "core/base/CancellationToken.h"
#include "core/base/Date.h"
#include "core/model/Visit.h"
#include "core/omnibar/PreparedRecords.h"

namespace mirl {

// One prepared history: a row per visit, in visit order, with visit counts per address and per
// catalogue host. `byID` gives the position in `rows` of a visit's row (the later one when an id
// repeats).
struct PreparedHistorySnapshot {
    std::vector<PreparedHistoryVisit> rows;
    std::unordered_map<Uuid, std::size_t> byID;
    std::unordered_map<std::string, std::int64_t> hostVisits;
    std::unordered_map<std::string, std::int64_t> addressVisits;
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
// prepared in this run. A cancelled run returns what it has.
PreparedHistorySnapshot prepare(const std::vector<Visit>& visits, const PreparedHistorySnapshot* reuse,
                                const CancellationToken& token);

// The best `limit` visits for the query, best first: match score, a base bonus (35 for an empty
// text, else 20), a bonus for visits of the address (at most 20), one for recency (12 less the
// age in days, when not negative), less 15 for a results page. Cancelled: nothing.
std::vector<HistorySuggestionMatch> match(const std::vector<PreparedHistoryVisit>& rows,
                                          const std::unordered_map<std::string, std::int64_t>& addressVisits,
                                          const LocalPageSearch::Query& query, bool emptyText, Date now,
                                          std::int64_t limit, const CancellationToken& token);

// The score parts shared with the palette's history search.
double frequencyBonus(std::int64_t visits);
double recencyBonus(Date visitDate, Date now);

}  // namespace HistorySuggestionWork

}  // namespace mirl
