/*
 * Scores rows against typed text, keeps the best ones under a bound, and picks the few that are
 * shown. ScoredText and textScore() give a title and address a number, and RowCollector::rows()
 * returns the type of list that selectRows() takes. There each row's destination is resolved once,
 * graded into a tier, sorted by isOrderedBefore(), and offered to admit(), which refuses
 * duplicates and rows over a limit. RowSelectionMemo carries the resolved address, tier and
 * admission facts from one selection to the next, so an unchanged row costs little on the next
 * keystroke.
 */
#include "core/omnibar/SuggestionRanking.h"

#include <algorithm>
#include <cmath>
#include <unordered_map>

#include "core/addresses/AddressRules.h"
#include "core/base/Text.h"
#include "core/base/UnicodeText.h"
#include "core/base/UrlValue.h"
#include "core/sites/PublicSuffix.h"

namespace mirl {

namespace {

// The engine is fixed, so a given destination resolves the same way whichever engine the user
// prefers. resolve() relies on this when it looks for Google search words in the result.
std::optional<Url> resolvedDestination(std::string_view destination, const TopLevelDomains& domains) {
    return resolveAddressInput(destination, SearchEngine::google, std::nullopt, domains);
}

}  // namespace

std::string withoutLeadingWww(std::string host) {
    if (startsWithIgnoringAsciiCase(host, "www.")) host.erase(0, 4);
    return host;
}

std::string destinationKey(std::string_view destination, SuggestionKind kind,
                           const TopLevelDomains& domains) {
    if (kind == SuggestionKind::page) return lowercased(destination);
    if (kind != SuggestionKind::search) {
        // Text that names its scheme is parsed as it stands; anything else is read the way typed
        // input is. If neither yields a host, the key falls through to the "search:" form at the
        // end.
        std::optional<Url> url = destination.find("://") != std::string_view::npos
                                     ? Url::parse(destination)
                                     : resolvedDestination(destination, domains);
        if (url && url->host()) {
            std::string text;
            std::optional<std::string> scheme;
            if (url->scheme()) {
                scheme = asciiLowercased(*url->scheme());
                text = *scheme + ":";
            }
            text += "//";
            // User name and password stay in the key, so the same page under two logins counts as
            // two places.
            if (url->user()) {
                text += *url->user();
                if (url->password()) text += ":" + *url->password();
                text += "@";
            }
            text += lowercased(*url->host());
            if (auto port = url->port()) {
                int standard = scheme && *scheme == "https" ? 443 : 80;
                if (*port != standard) text += ":" + std::to_string(*port);
            }
            // Path, query and fragment keep their case, so "/Docs" and "/docs" are different
            // places.
            text += url->path().empty() ? "/" : url->path();
            if (url->query()) text += "?" + *url->query();
            if (url->fragment()) text += "#" + *url->fragment();
            return text;
        }
    }
    return "search:" + lowercased(destination);
}

std::string addressMatchKey(std::string_view text) {
    std::string_view rest = text;
    for (std::string_view prefix : {"https://", "http://", "www."}) {
        if (startsWithIgnoringAsciiCase(rest, prefix)) rest.remove_prefix(prefix.size());
    }
    std::size_t split = rest.find_first_of("/?#");
    std::string_view head = rest.substr(0, split);
    std::string_view tail = split == std::string_view::npos ? std::string_view() : rest.substr(split);
    if (tail == "/") tail = {};
    return lowercased(head) + std::string(tail);
}

namespace {

// What ranking reads of a row's destination, worked out once per row: the destination
// resolved as typed input (none for search, page and command rows) and its search words.
struct Resolved {
    std::optional<Url> url;
    std::optional<std::string> searchQuery;
};

// Closed rows and saved splits get no search words even when their address is a results page, so
// the rules that hold results pages back don't apply to them.
Resolved resolve(const Suggestion& row, const TopLevelDomains& domains) {
    Resolved resolved;
    if (row.kind == SuggestionKind::search || row.kind == SuggestionKind::page ||
        row.kind == SuggestionKind::command) {
        return resolved;
    }
    resolved.url = resolvedDestination(row.destination, domains);
    if (row.kind != SuggestionKind::closed && !row.savedSplitID)
        resolved.searchQuery = googleSearchQuery(resolved.url);
    return resolved;
}

bool isExactAddressMatch(const Suggestion& row, const Resolved& resolved, std::string_view lowered,
                         std::string_view trimmed) {
    if (lowered.empty() || containsWhitespaceOrNewline(lowered)) return false;
    if (row.kind == SuggestionKind::search || row.kind == SuggestionKind::page ||
        row.kind == SuggestionKind::command) {
        return false;
    }
    // A tab's destination is parsed directly rather than read as typed input.
    auto url = row.kind == SuggestionKind::tab ? Url::parse(row.destination) : resolved.url;
    if (!url) return false;
    std::string key = addressMatchKey(trimmed);
    if (addressMatchKey(url->absoluteString()) == key) return true;
    // A results page matches by its full address only. Otherwise typing the search engine's host
    // would lift every past search on it to the top tier.
    if (resolved.searchQuery) return false;
    return addressMatchKey(url->host().value_or("")) == key;
}

// The order of the tests matters: the exact match comes first, so a results page whose full
// address was typed still gets 2 before the search-words test would give it 0.
int relevanceTier(const Suggestion& row, const Resolved& resolved, std::string_view lowered,
                  std::string_view trimmed) {
    if (isExactAddressMatch(row, resolved, lowered, trimmed)) return 2;
    if (lowered.empty()) return 0;
    if (resolved.searchQuery) return 0;
    if (!containsWhitespaceOrNewline(trimmed)) {
        std::string key = addressMatchKey(trimmed);
        if (key.find_first_of("/?#") != std::string::npos &&
            !addressMatchKey(row.destination).starts_with(key))
            return 0;
    }
    switch (row.kind) {
        case SuggestionKind::tab:
        case SuggestionKind::history:
        case SuggestionKind::favorite:
            return 1;
        case SuggestionKind::site:
            return row.id.starts_with("site-") && standardContains(row.title, trimmed) ? 1 : 0;
        default:
            return 0;
    }
}

// The admission facts of a row: its key, its site and that site's limit.
struct Admission {
    std::string key;
    std::optional<std::string> siteKey;
    int siteLimit = 2;
};

// Search rows are keyed by trimmed title, so "Cats" and "cats " are one row. A saved split is
// keyed by its own id and so never collides with a plain row for the same address.
Admission admission(const Suggestion& row, const Resolved& resolved,
                    const std::optional<std::string>& typedHost, const TopLevelDomains& domains) {
    Admission facts;
    if (row.kind == SuggestionKind::search) {
        facts.key = "search-query:" + lowercased(trimmedWhitespaceAndNewlines(row.title));
    } else if (row.savedSplitID) {
        facts.key = "saved-split:" + row.savedSplitID->toString();
    } else {
        facts.key = destinationKey(row.destination, row.kind, domains);
    }
    // Sites are counted by registrable domain, so mail.example.com and docs.example.com share one
    // count. Search, page and command rows have no resolved address and thus no site limit.
    if (resolved.url && resolved.url->host() && !resolved.url->host()->empty()) {
        std::string domain = registrableDomain(*resolved.url->host(), publicSuffixRules());
        if (!domain.empty()) facts.siteKey = std::move(domain);
        std::string host = lowercased(withoutLeadingWww(*resolved.url->host()));
        // The limit belongs to the row, the count to the site. With "docs" typed, a
        // docs.example.com row may enter as the third of its site, but a mail.example.com row may
        // not.
        if (typedHost && host.starts_with(*typedHost)) facts.siteLimit = 3;
    }
    return facts;
}

// All checks come before the first change to the rows and keys, so a refused row uses up none of
// the limits and later rows can still take the place.
bool admit(const Suggestion& row, const Admission& facts, RowSelectionState& state) {
    if (state.keys.contains(facts.key) || state.rows.size() >= maximumSuggestionRows) return false;
    if (state.kindCounts[row.kind] >= kindLimit(row.kind)) return false;
    if (facts.siteKey && state.siteCounts[*facts.siteKey] >= facts.siteLimit) return false;
    state.rows.push_back(row);
    state.keys.insert(facts.key);
    state.kindCounts[row.kind] += 1;
    if (facts.siteKey) state.siteCounts[*facts.siteKey] += 1;
    return true;
}

}  // namespace

bool isExactAddressMatch(const Suggestion& row, std::string_view lowered, std::string_view trimmed,
                         const TopLevelDomains& domains) {
    return isExactAddressMatch(row, resolve(row, domains), lowered, trimmed);
}

int relevanceTier(const Suggestion& row, std::string_view lowered, std::string_view trimmed,
                  const TopLevelDomains& domains) {
    return relevanceTier(row, resolve(row, domains), lowered, trimmed);
}

// The tier outweighs any score: tier 1 with score 10 precedes tier 0 with score 500. The id
// settles ties, which makes the order independent of arrival. Scores must not be NaN, or this is
// no valid order for sorting.
bool isOrderedBefore(const ScoredSuggestion& a, int tierA, const ScoredSuggestion& b, int tierB) {
    if (tierA != tierB) return tierA > tierB;
    if (a.score != b.score) return a.score > b.score;
    return a.row.id < b.row.id;
}

// Commands and closed tabs may fill all six rows; the other kinds are held lower so that one kind
// can't crowd out the rest. A value outside the enumeration gets 0 and is never admitted.
int kindLimit(SuggestionKind kind) {
    switch (kind) {
        case SuggestionKind::tab:
            return 2;
        case SuggestionKind::history:
            return 2;
        case SuggestionKind::favorite:
            return 2;
        case SuggestionKind::site:
            return 3;
        case SuggestionKind::search:
            return 3;
        case SuggestionKind::page:
            return 2;
        case SuggestionKind::command:
            return 6;
        case SuggestionKind::closed:
            return 6;
    }
    return 0;
}

// Resolves the row afresh on each call; selectRows() goes through the memo instead.
bool admit(const Suggestion& row, RowSelectionState& state, const std::optional<std::string>& typedHost,
           const TopLevelDomains& domains) {
    return admit(row, admission(row, resolve(row, domains), typedHost, domains), state);
}

// Only the latest tier and the latest admission are kept, each beside the input it was worked out
// for. A different text or typed host makes selectRows() recompute that part, while the resolved
// address stays.
struct RowSelectionMemo::Facts {
    bool known = false;
    Resolved resolved;
    // The tier for the trimmed text `tierText`.
    std::optional<std::string> tierText;
    int tier = 0;
    // The admission for the typed host `admissionHost`.
    std::optional<Admission> admission;
    std::optional<std::string> admissionHost;
};

struct RowSelectionMemo::Table {
    std::unordered_map<std::string, Facts> rows;
};

RowSelectionMemo::RowSelectionMemo() : table_(std::make_unique<Table>()) {}
// Defined here because the unique_ptr can only destroy Table where Table is a complete type.
RowSelectionMemo::~RowSelectionMemo() = default;

// Returns the row's entry, creating a blank one at first sight. The separators keep neighbouring
// fields from running together. References into an unordered_map survive later insertions, which
// lets selectRows() hold pointers to entries while it adds more.
RowSelectionMemo::Facts& RowSelectionMemo::facts(const Suggestion& row) {
    // Everything the facts depend on: id, kind, split, title and destination.
    std::string key;
    key.reserve(row.id.size() + row.title.size() + row.destination.size() + 4);
    key.append(row.id).append(1, '\x1f').append(1, static_cast<char>('0' + static_cast<int>(row.kind)));
    key.append(row.savedSplitID ? row.savedSplitID->toString() : std::string()).append(1, '\x1f');
    key.append(row.title).append(1, '\x1f').append(row.destination);
    return table_->rows[key];
}

// Clearing destroys every Facts, so any reference from facts() dangles afterwards. The whole table
// goes at once, and the next selection works its rows out again.
void RowSelectionMemo::forgetIfLarge() {
    // A keystroke's pass sees a few hundred rows at most.
    if (table_->rows.size() > 4096) table_->rows.clear();
}

std::vector<Suggestion> selectRows(std::vector<ScoredSuggestion> candidates, std::string_view text,
                                   const std::optional<std::string>& typedHost,
                                   const TopLevelDomains& domains, RowSelectionMemo* memo) {
    RowSelectionMemo local;
    if (!memo) memo = &local;
    memo->forgetIfLarge();
    std::string_view trimmed = trimmedWhitespaceAndNewlines(text);
    std::string lowered = lowercased(trimmed);
    // A NaN would break the ordering; such a candidate has no meaningful place.
    std::erase_if(candidates, [](const ScoredSuggestion& c) { return !std::isfinite(c.score); });

    // Without a typed host, the typed-text search row gets a minimum score: "cats" at 100 rises to
    // 160, "cat food" to 185, and a score of 200 stays. As that row is in tier 0, this moves it
    // only among tier 0 rows.
    if (!trimmed.empty() && !typedHost) {
        double floor = containsWhitespaceOrNewline(trimmed) ? 185 : 160;
        for (auto& candidate : candidates) {
            if (candidate.row.id == "input" && candidate.row.kind == SuggestionKind::search) {
                candidate.score = std::max(candidate.score, floor);
            }
        }
    }

    struct Ranked {
        int tier;
        ScoredSuggestion candidate;
        RowSelectionMemo::Facts* facts;
    };
    std::vector<Ranked> ranked;
    ranked.reserve(candidates.size());
    for (auto& candidate : candidates) {
        // Rows alike in every keyed field share one entry, which is harmless because the stored
        // facts depend on nothing else in the row.
        RowSelectionMemo::Facts& facts = memo->facts(candidate.row);
        if (!facts.known) {
            facts.resolved = resolve(candidate.row, domains);
            facts.known = true;
        }
        if (facts.tierText != trimmed) {
            facts.tier = relevanceTier(candidate.row, facts.resolved, lowered, trimmed);
            facts.tierText = std::string(trimmed);
        }
        ranked.push_back({facts.tier, std::move(candidate), &facts});
    }
    std::sort(ranked.begin(), ranked.end(), [](const Ranked& a, const Ranked& b) {
        return isOrderedBefore(a.candidate, a.tier, b.candidate, b.tier);
    });

    RowSelectionState state;
    auto offer = [&](Ranked& entry) {
        auto& facts = *entry.facts;
        if (!facts.admission || facts.admissionHost != typedHost) {
            facts.admission = admission(entry.candidate.row, facts.resolved, typedHost, domains);
            facts.admissionHost = typedHost;
        }
        return admit(entry.candidate.row, *facts.admission, state);
    };
    if (ranked.empty()) return {};
    // The best candidate goes in first, ahead of the page round below, so pages can never take the
    // top place.
    offer(ranked.front());

    std::string historyAddress = address(BrowserPage::history);
    std::string downloadsAddress = address(BrowserPage::downloads);
    // Up to two pages are placed right after the best row, whatever their rank. With nothing
    // typed, only history and downloads qualify here. Offers are counted, not admissions, so a
    // page that is already the top row uses up one of the two.
    int pagesOffered = 0;
    for (auto& entry : ranked) {
        if (pagesOffered == 2) break;
        const Suggestion& row = entry.candidate.row;
        if (row.kind != SuggestionKind::page) continue;
        if (!lowered.empty() || row.destination == historyAddress || row.destination == downloadsAddress) {
            offer(entry);
            ++pagesOffered;
        }
    }
    // Fills the remaining places in rank order. Rows admitted earlier are offered again and turned
    // away by their key.
    for (auto& entry : ranked) {
        if (state.rows.size() >= maximumSuggestionRows) break;
        offer(entry);
    }

    // The typed-text row is shown even if the limits or the duplicate check refused it. With four
    // rows it becomes the fifth; with six, the last one makes way. It bypasses admit(), so the
    // counts in the state no longer match the rows, and nothing may be offered after this.
    auto input = std::find_if(ranked.begin(), ranked.end(),
                              [](const Ranked& e) { return e.candidate.row.id == "input"; });
    bool listed = std::any_of(state.rows.begin(), state.rows.end(),
                              [](const Suggestion& r) { return r.id == "input"; });
    if (input != ranked.end() && !listed) {
        if (state.rows.size() >= maximumSuggestionRows) state.rows.pop_back();
        state.rows.push_back(input->candidate.row);
    }
    // The explicit move is needed: a member of a local object isn't moved implicitly on return.
    return std::move(state.rows);
}

// If the address doesn't parse or has no host, both host fields stay empty and only title and
// address can match.
ScoredText::ScoredText(std::string_view title, std::string_view address)
    : lowerTitle(lowercased(title)), lowerAddress(lowercased(address)) {
    auto withoutEveryWww = [](std::string text) {
        for (std::size_t at = text.find("www."); at != std::string::npos; at = text.find("www.", at))
            text.erase(at, 4);
        return text;
    };
    if (auto url = Url::parse(address); url && url->host()) {
        host = lowercased(withoutEveryWww(*url->host()));
        documentHost = withoutEveryWww(lowercased(*url->host()));
    }
}

std::optional<double> textScore(const ScoredText& text, std::string_view queryText,
                                const LocalPageSearch::Query& query) {
    if (queryText.empty()) return 0.0;
    if (text.host.starts_with(queryText) || text.lowerAddress.starts_with(queryText)) return 120.0;
    if (text.lowerTitle.starts_with(queryText)) return 100.0;
    if (text.host.find(queryText) != std::string::npos) return 95.0;
    if (text.lowerTitle.find(queryText) != std::string::npos) return 85.0;
    if (text.lowerAddress.find(queryText) != std::string::npos) return 75.0;
    return query.score(LocalPageSearch::Document::fromParts(
        text.lowerTitle, text.lowerAddress, text.documentHost, text.lowerTitle, text.lowerAddress));
}

std::optional<double> textScore(std::string_view title, std::string_view address, std::string_view queryText,
                                const LocalPageSearch::Query& query) {
    // Answers before the address is parsed for nothing.
    if (queryText.empty()) return 0.0;
    return textScore(ScoredText(title, address), queryText, query);
}

RowCollector::RowCollector(std::size_t capacity, Transform transform, Key key)
    : capacity_(capacity), transform_(std::move(transform)), key_(std::move(key)) {
    // insert() briefly holds one entry more than the capacity before it drops the last.
    entries_.reserve(capacity + 1);
}

bool RowCollector::wins(double score, const std::string& id, double otherScore, const std::string& otherID) {
    if (score != otherScore) return score > otherScore;
    return id < otherID;
}

// Keeps entries sorted best first, so the last is the one to beat. With capacity 2 holding a at 90
// and b at 80, c at 85 pushes b out; if c has a's key instead, it is refused, as a scores higher.
bool RowCollector::insert(double score, const std::function<Suggestion()>& makeRow) {
    // The zero-capacity test also protects the back() calls below, which need at least one entry
    // once the collector counts as full.
    if (!std::isfinite(score) || capacity_ == 0) return false;
    bool full = entries_.size() >= capacity_;
    // Only a strictly lower score can be refused without the row; on a tie the id decides, and
    // that needs makeRow().
    if (full && entries_.back().score > score) return false;
    Suggestion row = makeRow();
    if (full && !wins(score, row.id, entries_.back().score, entries_.back().offered.id)) return false;
    Suggestion result = transform_ ? transform_(row) : row;
    // The key comes from the transformed row, but ordering uses the offered row's id, so a
    // transform that changes the id doesn't disturb the order.
    std::string key = key_(result);
    auto same = std::find_if(entries_.begin(), entries_.end(), [&](const Entry& e) { return e.key == key; });
    if (same != entries_.end()) {
        if (!wins(score, row.id, same->score, same->offered.id)) return false;
        entries_.erase(same);
    }
    Entry entry{std::move(row), score, std::move(result), std::move(key)};
    auto position = std::upper_bound(
        entries_.begin(), entries_.end(), entry,
        [](const Entry& a, const Entry& b) { return wins(a.score, a.offered.id, b.score, b.offered.id); });
    entries_.insert(position, std::move(entry));
    // A row that reaches a full collector has already beaten the last entry, so what drops out
    // here is an older row, and returning true stays correct.
    if (entries_.size() > capacity_) entries_.pop_back();
    return true;
}

// Hands out the transformed rows, already in order of score and offered id.
std::vector<ScoredSuggestion> RowCollector::rows() const {
    std::vector<ScoredSuggestion> rows;
    rows.reserve(entries_.size());
    for (const auto& entry : entries_) rows.push_back({entry.result, entry.score});
    return rows;
}

}  // namespace mirl
