#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "core/base/CancellationToken.h"
#include "core/base/Date.h"
#include "core/model/Favorite.h"
#include "core/omnibar/HistorySuggestionWork.h"
#include "core/omnibar/Suggestion.h"

namespace mirl {

// The command palette's matchers.

// 0 for a blank query; none unless every word of the query is in the row's title and detail
// (case- and diacritic-insensitively); else 100 when the folded title begins with the folded
// query, 50 otherwise.
std::optional<double> wonderbarItemMatches(const Suggestion& row, std::string_view query);

// The six best visits for a history-scope search, one per address, best first; nothing when
// cancelled.
std::vector<HistorySuggestionMatch> wonderbarHistoryMatches(const PreparedHistoryRows& rows,
                                                            const AddressVisitCounts& addressVisits,
                                                            const LocalPageSearch::Query& query, Date now,
                                                            const CancellationToken& token);

// Positions of the six best favourites, best first, equal scores in list order (a saved split
// is also found by its second page); nothing when cancelled.
std::vector<std::size_t> wonderbarFavoriteMatches(const std::vector<Favorite>& favorites,
                                                  const LocalPageSearch::Query& query,
                                                  const CancellationToken& token);

// The address a favourite is searched under: its address, and its saved split's second page.
std::string favoriteSearchAddress(const Favorite& favorite);

}  // namespace mirl
