#pragma once

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "core/omnibar/Suggestion.h"
#include "core/search/LocalPageSearch.h"

namespace mirl {

class TopLevelDomains;

// A candidate row with its score (higher is better).
struct ScoredSuggestion {
    Suggestion row;
    double score = 0;
    bool operator==(const ScoredSuggestion&) const = default;
};

// The text by which rows, open tabs and learned choices are recognised as one place: a page's
// address lower-cased; for other kinds but search, an address with a host, its scheme and host
// lower-cased, a default port dropped and an empty path made "/"; otherwise "search:" and the
// text lower-cased.
std::string destinationKey(std::string_view destination, SuggestionKind kind, const TopLevelDomains& domains);

// The host without one leading "www." of any case.
std::string withoutLeadingWww(std::string host);

// The comparison form of an address: "https://", "http://" and "www." dropped (each once, in
// that order, in any case), the part before the first "/", "?" or "#" lower-cased, a lone "/"
// tail dropped.
std::string addressMatchKey(std::string_view text);
// The row leads to the typed address itself (its full address, or its host unless it is a
// results page).
bool isExactAddressMatch(const Suggestion& row, std::string_view lowered, std::string_view trimmed,
                         const TopLevelDomains& domains);
// 2 for an exact address match, 1 for a strong match (tabs, history, bookmarks, catalogue sites
// whose title holds the text; a typed path must begin the row's address), 0 otherwise.
int relevanceTier(const Suggestion& row, std::string_view lowered, std::string_view trimmed,
                  const TopLevelDomains& domains);
// Tier, then score, then id: a strict weak order of candidates whose tiers are given.
bool isOrderedBefore(const ScoredSuggestion& a, int tierA, const ScoredSuggestion& b, int tierB);

// The admission state of one selection.
struct RowSelectionState {
    std::vector<Suggestion> rows;
    std::set<std::string> keys;
    std::map<SuggestionKind, int> kindCounts;
    std::map<std::string, int> siteCounts;
};

constexpr std::size_t maximumSuggestionRows = 6;
int kindLimit(SuggestionKind kind);

// Admits one row under the duplicate check, the six-row total and the per-kind and per-site
// limits; returns whether it was admitted.
bool admit(const Suggestion& row, RowSelectionState& state, const std::optional<std::string>& typedHost,
           const TopLevelDomains& domains);
// What selection works out about a row: its resolved address, and its tier and admission key
// for the text and typed host they were worked out for. Keystrokes select from much the same
// rows, so one memo serves them all while the list of top-level domains stays the same.
class RowSelectionMemo {
public:
    RowSelectionMemo();
    ~RowSelectionMemo();
    RowSelectionMemo(const RowSelectionMemo&) = delete;
    RowSelectionMemo& operator=(const RowSelectionMemo&) = delete;
    struct Facts;
    Facts& facts(const Suggestion& row);
    // Called before a selection, never during one (its facts are held by reference): keeps the
    // memo from growing past what a few keystrokes need.
    void forgetIfLarge();

private:
    struct Table;
    std::unique_ptr<Table> table_;
};

// Orders the candidates and picks at most six rows to show, always keeping the typed-text row.
// `text` is the trimmed typed text. Candidates whose score is not a finite number are left out.
std::vector<Suggestion> selectRows(std::vector<ScoredSuggestion> candidates, std::string_view text,
                                   const std::optional<std::string>& typedHost,
                                   const TopLevelDomains& domains, RowSelectionMemo* memo = nullptr);

// The match score of a title and an address that are not prepared in advance, against the
// match key (typed host or lower-cased text) and its prepared query.
std::optional<double> textScore(std::string_view title, std::string_view address, std::string_view queryText,
                                const LocalPageSearch::Query& query);

// A title and an address prepared for textScore(): both lower-cased and the address's host
// without any "www.".
struct ScoredText {
    std::string lowerTitle;
    std::string lowerAddress;
    std::string host;
    // The host of the document made from the lower-cased texts ("www." removed after lower-casing).
    std::string documentHost;
    ScoredText(std::string_view title, std::string_view address);
};
std::optional<double> textScore(const ScoredText& text, std::string_view queryText,
                                const LocalPageSearch::Query& query);

// The best rows of a ranking pass, at most one per key, ordered by score and then id. A weak
// candidate is turned away before its row is built.
class RowCollector {
public:
    using Transform = std::function<Suggestion(const Suggestion&)>;
    using Key = std::function<std::string(const Suggestion&)>;

    struct Entry {
        Suggestion offered;
        double score = 0;
        Suggestion result;
        std::string key;
    };

    RowCollector(std::size_t capacity, Transform transform, Key key);

    // Returns whether the row entered.
    bool insert(double score, const std::function<Suggestion()>& makeRow);
    std::vector<ScoredSuggestion> rows() const;
    const std::vector<Entry>& entries() const { return entries_; }

private:
    static bool wins(double score, const std::string& id, double otherScore, const std::string& otherID);

    std::size_t capacity_;
    Transform transform_;
    Key key_;
    std::vector<Entry> entries_;
};

}  // namespace mirl
