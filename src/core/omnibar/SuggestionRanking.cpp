#include "core/omnibar/SuggestionRanking.h"

#include <algorithm>
#include <cmath>

#include "core/base/Text.h"
#include "core/base/UnicodeText.h"
#include "core/omnibar/AddressRules.h"
#include "core/sites/PublicSuffix.h"

namespace mirl {

namespace {

std::optional<Url> resolvedDestination(std::string_view destination, const TopLevelDomains& domains) {
    return resolveAddressInput(destination, SearchEngine::google, std::nullopt, domains);
}

std::string withoutLeadingWww(std::string host) {
    if (startsWithIgnoringAsciiCase(host, "www.")) host.erase(0, 4);
    return host;
}

}  // namespace

std::string destinationKey(std::string_view destination, SuggestionKind kind, const TopLevelDomains& domains) {
    if (kind == SuggestionKind::page) return lowercased(destination);
    if (kind != SuggestionKind::search) {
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

bool isExactAddressMatch(const Suggestion& row, std::string_view lowered, std::string_view trimmed,
                         const TopLevelDomains& domains) {
    if (lowered.empty() || containsWhitespaceOrNewline(lowered)) return false;
    if (row.kind == SuggestionKind::search || row.kind == SuggestionKind::page || row.kind == SuggestionKind::command) {
        return false;
    }
    auto url = row.kind == SuggestionKind::tab ? Url::parse(row.destination) : resolvedDestination(row.destination, domains);
    if (!url) return false;
    std::string key = addressMatchKey(trimmed);
    if (addressMatchKey(url->absoluteString()) == key) return true;
    if (suggestionSearchQuery(row, domains)) return false;
    return addressMatchKey(url->host().value_or("")) == key;
}

int relevanceTier(const Suggestion& row, std::string_view lowered, std::string_view trimmed,
                  const TopLevelDomains& domains) {
    if (isExactAddressMatch(row, lowered, trimmed, domains)) return 2;
    if (lowered.empty()) return 0;
    if (suggestionSearchQuery(row, domains)) return 0;
    if (!containsWhitespaceOrNewline(trimmed)) {
        std::string key = addressMatchKey(trimmed);
        if (key.find_first_of("/?#") != std::string::npos && !addressMatchKey(row.destination).starts_with(key)) return 0;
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

bool isOrderedBefore(const ScoredSuggestion& a, int tierA, const ScoredSuggestion& b, int tierB) {
    if (tierA != tierB) return tierA > tierB;
    if (a.score != b.score) return a.score > b.score;
    return a.row.id < b.row.id;
}

int kindLimit(SuggestionKind kind) {
    switch (kind) {
        case SuggestionKind::tab: return 2;
        case SuggestionKind::history: return 2;
        case SuggestionKind::favorite: return 2;
        case SuggestionKind::site: return 3;
        case SuggestionKind::search: return 3;
        case SuggestionKind::page: return 2;
        case SuggestionKind::command: return 6;
        case SuggestionKind::closed: return 6;
    }
    return 0;
}

bool admit(const Suggestion& row, RowSelectionState& state, const std::optional<std::string>& typedHost,
           const TopLevelDomains& domains) {
    std::string key;
    if (row.kind == SuggestionKind::search) {
        key = "search-query:" + lowercased(trimmedWhitespaceAndNewlines(row.title));
    } else if (row.savedSplitID) {
        key = "saved-split:" + row.savedSplitID->toString();
    } else {
        key = destinationKey(row.destination, row.kind, domains);
    }
    if (state.keys.contains(key) || state.rows.size() >= maximumSuggestionRows) return false;
    if (state.kindCounts[row.kind] >= kindLimit(row.kind)) return false;

    std::optional<std::string> siteKey;
    int siteLimit = 2;
    if (row.kind != SuggestionKind::search && row.kind != SuggestionKind::page && row.kind != SuggestionKind::command) {
        auto url = resolvedDestination(row.destination, domains);
        if (url && url->host() && !url->host()->empty()) {
            std::string domain = registrableDomain(*url->host(), publicSuffixRules());
            if (!domain.empty()) siteKey = std::move(domain);
            std::string host = lowercased(withoutLeadingWww(*url->host()));
            if (typedHost && host.starts_with(*typedHost)) siteLimit = 3;
        }
    }
    if (siteKey && state.siteCounts[*siteKey] >= siteLimit) return false;

    state.rows.push_back(row);
    state.keys.insert(std::move(key));
    state.kindCounts[row.kind] += 1;
    if (siteKey) state.siteCounts[*siteKey] += 1;
    return true;
}

std::vector<Suggestion> selectRows(std::vector<ScoredSuggestion> candidates, std::string_view text,
                                   const std::optional<std::string>& typedHost, const TopLevelDomains& domains) {
    std::string_view trimmed = trimmedWhitespaceAndNewlines(text);
    std::string lowered = lowercased(trimmed);
    // A NaN would break the ordering; such a candidate has no meaningful place.
    std::erase_if(candidates, [](const ScoredSuggestion& c) { return !std::isfinite(c.score); });

    if (!trimmed.empty() && !typedHost) {
        double floor = containsWhitespaceOrNewline(trimmed) ? 185 : 160;
        for (auto& candidate : candidates) {
            if (candidate.row.id == "input" && candidate.row.kind == SuggestionKind::search) {
                candidate.score = std::max(candidate.score, floor);
            }
        }
    }

    std::vector<std::pair<int, ScoredSuggestion>> ranked;
    ranked.reserve(candidates.size());
    for (auto& candidate : candidates) {
        int tier = relevanceTier(candidate.row, lowered, trimmed, domains);
        ranked.emplace_back(tier, std::move(candidate));
    }
    std::sort(ranked.begin(), ranked.end(), [](const auto& a, const auto& b) {
        return isOrderedBefore(a.second, a.first, b.second, b.first);
    });

    RowSelectionState state;
    if (ranked.empty()) return {};
    admit(ranked.front().second.row, state, typedHost, domains);

    std::string historyAddress = address(BrowserPage::history);
    std::string downloadsAddress = address(BrowserPage::downloads);
    int pagesOffered = 0;
    for (const auto& [tier, candidate] : ranked) {
        if (pagesOffered == 2) break;
        if (candidate.row.kind != SuggestionKind::page) continue;
        if (!lowered.empty() || candidate.row.destination == historyAddress ||
            candidate.row.destination == downloadsAddress) {
            admit(candidate.row, state, typedHost, domains);
            ++pagesOffered;
        }
    }
    for (const auto& [tier, candidate] : ranked) admit(candidate.row, state, typedHost, domains);

    auto input = std::find_if(ranked.begin(), ranked.end(), [](const auto& c) { return c.second.row.id == "input"; });
    bool listed = std::any_of(state.rows.begin(), state.rows.end(), [](const Suggestion& r) { return r.id == "input"; });
    if (input != ranked.end() && !listed) {
        if (state.rows.size() >= maximumSuggestionRows) state.rows.pop_back();
        state.rows.push_back(input->second.row);
    }
    return std::move(state.rows);
}

std::optional<double> textScore(std::string_view title, std::string_view address, std::string_view queryText,
                                const LocalPageSearch::Query& query) {
    if (queryText.empty()) return 0.0;
    std::string lowerTitle = lowercased(title);
    std::string lowerAddress = lowercased(address);
    std::string host;
    if (auto url = Url::parse(address); url && url->host()) {
        host = *url->host();
        for (std::size_t at = host.find("www."); at != std::string::npos; at = host.find("www.", at)) host.erase(at, 4);
        host = lowercased(host);
    }
    if (host.starts_with(queryText) || lowerAddress.starts_with(queryText)) return 120.0;
    if (lowerTitle.starts_with(queryText)) return 100.0;
    if (host.find(queryText) != std::string::npos) return 95.0;
    if (lowerTitle.find(queryText) != std::string::npos) return 85.0;
    if (lowerAddress.find(queryText) != std::string::npos) return 75.0;
    return query.score(LocalPageSearch::Document(lowerTitle, lowerAddress));
}

RowCollector::RowCollector(std::size_t capacity, Transform transform, Key key)
    : capacity_(capacity), transform_(std::move(transform)), key_(std::move(key)) {
    entries_.reserve(capacity + 1);
}

bool RowCollector::wins(double score, const std::string& id, double otherScore, const std::string& otherID) {
    if (score != otherScore) return score > otherScore;
    return id < otherID;
}

bool RowCollector::insert(double score, const std::function<Suggestion()>& makeRow) {
    if (!std::isfinite(score) || capacity_ == 0) return false;
    bool full = entries_.size() >= capacity_;
    if (full && entries_.back().score > score) return false;
    Suggestion row = makeRow();
    if (full && !wins(score, row.id, entries_.back().score, entries_.back().offered.id)) return false;
    Suggestion result = transform_ ? transform_(row) : row;
    std::string key = key_(result);
    auto same = std::find_if(entries_.begin(), entries_.end(), [&](const Entry& e) { return e.key == key; });
    if (same != entries_.end()) {
        if (!wins(score, row.id, same->score, same->offered.id)) return false;
        entries_.erase(same);
    }
    Entry entry{std::move(row), score, std::move(result), std::move(key)};
    auto position = std::upper_bound(entries_.begin(), entries_.end(), entry, [](const Entry& a, const Entry& b) {
        return wins(a.score, a.offered.id, b.score, b.offered.id);
    });
    entries_.insert(position, std::move(entry));
    if (entries_.size() > capacity_) entries_.pop_back();
    return true;
}

std::vector<ScoredSuggestion> RowCollector::rows() const {
    std::vector<ScoredSuggestion> rows;
    rows.reserve(entries_.size());
    for (const auto& entry : entries_) rows.push_back({entry.result, entry.score});
    return rows;
}

}  // namespace mirl
