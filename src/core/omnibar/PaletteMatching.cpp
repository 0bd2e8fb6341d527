/*
 * Scores palette rows, history visits and favourites against a query. The history and favourite
 * matchers each make one pass, keeping a sorted list of at most six entries instead of sorting
 * every match. Both poll the cancellation token as they go and drop partial results when it is
 * set.
 */
#include "core/omnibar/PaletteMatching.h"

#include <algorithm>

#include "core/base/Text.h"
#include "core/base/UnicodeText.h"

namespace mirl {

std::optional<double> wonderbarItemMatches(const Suggestion& row, std::string_view query) {
    std::string_view trimmed = trimmedWhitespaceAndNewlines(query);
    if (trimmed.empty()) return 0.0;
    // The space keeps a word from matching across the end of the title and the start of the
    // detail.
    std::string searchable = row.title + " " + row.detail;
    for (const auto& word : whitespaceSeparatedWords(trimmed)) {
        if (!standardContains(searchable, word)) return std::nullopt;
    }
    // The whole trimmed query must begin the title: "git hub" finds "GitHub" by its two words but
    // scores 50.
    return folded(row.title).starts_with(folded(trimmed)) ? 100.0 : 50.0;
}

std::vector<HistorySuggestionMatch> wonderbarHistoryMatches(const PreparedHistoryRows& rows,
                                                            const AddressVisitCounts& addressVisits,
                                                            const LocalPageSearch::Query& query, Date now,
                                                            const CancellationToken& token) {
    constexpr std::size_t limit = 6;
    // UUIDs order as their upper-case text does.
    std::vector<std::pair<HistorySuggestionMatch, Uuid>> list;
    auto before = [](const auto& a, const auto& b) {
        if (a.first.score != b.first.score) return a.first.score > b.first.score;
        return a.second < b.second;
    };
    // The same for every row of a call, so it shifts the returned scores without changing their
    // order.
    double base = query.text.empty() ? 35 : 20;
    std::size_t i = 0;
    for (const auto& row : rows) {
        if ((i++ & 0xFF) == 0 && token.isCancelled()) return {};
        auto m = row.match(query);
        if (!m) continue;
        std::int64_t visits = addressVisits.find(row.visit.address).value_or(1);
        // A saved search whose match gives 85 for a non-empty query gets 85 + 20 - 15 = 90 before
        // the two bonuses.
        double score = *m + base + HistorySuggestionWork::frequencyBonus(visits) +
                       HistorySuggestionWork::recencyBonus(row.visit.date, now) -
                       (row.page->savedSearch() ? 15 : 0);
        // Only a strictly lower score is skipped here; an equal one may still win its place by the
        // smaller id.
        if (list.size() == limit && list.back().first.score > score) continue;
        std::pair<HistorySuggestionMatch, Uuid> entry{{row.visit, std::string(row.page->label()), score},
                                                      row.visit.id};
        auto same = std::find_if(list.begin(), list.end(),
                                 [&](const auto& e) { return e.first.visit.address == row.visit.address; });
        if (same != list.end()) {
            // The better visit of an address stays. A beaten one is erased before the insertion,
            // which keeps the list sorted and free of duplicate addresses.
            if (!before(entry, *same)) continue;
            list.erase(same);
        }
        list.insert(std::upper_bound(list.begin(), list.end(), entry, before), std::move(entry));
        if (list.size() > limit) list.pop_back();
    }
    std::vector<HistorySuggestionMatch> matches;
    for (auto& entry : list) matches.push_back(std::move(entry.first));
    return matches;
}

std::string favoriteSearchAddress(const Favorite& favorite) {
    return favorite.split ? favorite.address + " " + favorite.split->address : favorite.address;
}

std::vector<std::size_t> wonderbarFavoriteMatches(const std::vector<Favorite>& favorites,
                                                  const LocalPageSearch::Query& query,
                                                  const CancellationToken& token) {
    constexpr std::size_t limit = 6;
    std::vector<std::pair<std::size_t, double>> list;
    for (std::size_t i = 0; i < favorites.size(); ++i) {
        if ((i & 0x7F) == 0 && token.isCancelled()) return {};
        auto score =
            query.score(LocalPageSearch::Document(favorites[i].title, favoriteSearchAddress(favorites[i])));
        if (!score) continue;
        // A tie with the last entry of a full list loses, since the earlier favourite has
        // precedence.
        if (list.size() == limit && list.back().second >= *score) continue;
        // Finds the first entry with a lower score, so equals go behind: 70 enters 90, 70, 50 at
        // index 2.
        auto position = std::upper_bound(list.begin(), list.end(), *score,
                                         [](double s, const auto& entry) { return s > entry.second; });
        list.insert(position, {i, *score});
        if (list.size() > limit) list.pop_back();
    }
    // The loop polls once per 128 favourites; this catches a cancellation since the last poll.
    if (token.isCancelled()) return {};
    std::vector<std::size_t> positions;
    for (const auto& entry : list) positions.push_back(entry.first);
    return positions;
}

}  // namespace mirl
