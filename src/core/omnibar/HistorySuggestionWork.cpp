#include "core/omnibar/HistorySuggestionWork.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace mirl::HistorySuggestionWork {

namespace {

struct PageKey {
    const std::string* title;
    const std::string* address;
    bool operator==(const PageKey& other) const {
        return *title == *other.title && *address == *other.address;
    }
};

struct PageKeyHash {
    std::size_t operator()(const PageKey& key) const {
        std::size_t h = std::hash<std::string>{}(*key.title);
        return h ^ (std::hash<std::string>{}(*key.address) + 0x9e3779b97f4a7c15ULL + (h << 6) + (h >> 2));
    }
};

// A kept match: its score, its row and its insertion slot. Ids are compared as UUIDs: the
// byte order of a UUID is the order of its upper-case text, so no text is made while matching.
struct Entry {
    double score = 0;
    const PreparedHistoryVisit* row = nullptr;
    std::int64_t slot = 0;
};

// Higher score first, then the smaller id text.
bool ranksBefore(const Entry& a, const Entry& b) {
    if (a.score != b.score) return a.score > b.score;
    return a.row->visit.id < b.row->visit.id;
}

// A heap whose root is the entry that ranks last.
void siftDown(std::vector<Entry>& heap, std::size_t position) {
    for (;;) {
        std::size_t left = 2 * position + 1;
        if (left >= heap.size()) return;
        std::size_t later = left;
        std::size_t right = left + 1;
        if (right < heap.size() && ranksBefore(heap[left], heap[right])) later = right;
        if (!ranksBefore(heap[position], heap[later])) return;
        std::swap(heap[position], heap[later]);
        position = later;
    }
}

}  // namespace

double frequencyBonus(std::int64_t visits) {
    // From 15 visits on the bonus is 20; below, the few values are worked out once.
    static const auto small = [] {
        std::array<double, 15> values{};
        for (std::size_t i = 0; i < values.size(); ++i)
            values[i] = std::min(5.0 * std::log2(static_cast<double>(i) + 1), 20.0);
        return values;
    }();
    if (visits >= 0 && visits < static_cast<std::int64_t>(small.size())) return small[static_cast<std::size_t>(visits)];
    return std::min(5.0 * std::log2(static_cast<double>(visits) + 1), 20.0);
}

double recencyBonus(Date visitDate, Date now) {
    double age = now.secondsSince(visitDate) / 86400.0;
    double bonus = 12 - age;
    return bonus >= 0 ? bonus : 0;
}

PreparedHistorySnapshot prepare(const std::vector<Visit>& visits, const PreparedHistorySnapshot* reuse,
                                const CancellationToken& token) {
    PreparedHistorySnapshot snapshot;
    std::size_t n = visits.size();
    snapshot.byID.reserve(n);
    snapshot.hostVisits.reserve(std::min<std::size_t>(n, 2000));
    snapshot.addressVisits.reserve(std::min<std::size_t>(n, 10000));
    snapshot.rows.reserve(n);
    std::unordered_map<PageKey, std::size_t, PageKeyHash> pages;

    // Each visit's counter, so the second pass reads its count without hashing the address again
    // (map entries stay where they are while the map grows).
    std::vector<const std::int64_t*> counters(n, nullptr);
    for (std::size_t i = 0; i < n; ++i) {
        if (i % 256 == 0 && token.isCancelled()) break;
        auto& count = snapshot.addressVisits[visits[i].address];
        count += 1;
        counters[i] = &count;
    }
    for (std::size_t i = 0; i < n; ++i) {
        if (i % 256 == 0 && token.isCancelled()) break;
        const Visit& visit = visits[i];
        const std::int64_t visitsOfAddress = counters[i] ? *counters[i] : 0;
        bool repeated = visitsOfAddress >= 2;
        std::optional<PreparedHistoryVisit> row;
        const PreparedHistoryVisit* earlier = nullptr;
        if (reuse) {
            if (auto found = reuse->byID.find(visit.id); found != reuse->byID.end())
                earlier = &reuse->rows[found->second];
        }
        if (earlier && earlier->visit.title == visit.title && earlier->visit.address == visit.address) {
            row = earlier->withVisit(visit);
        } else if (repeated) {
            // One look-up finds the page's first row or claims the position this row takes.
            auto [page, added] =
                pages.try_emplace(PageKey{&visit.title, &visit.address}, snapshot.rows.size());
            if (added) {
                row.emplace(visit);
                snapshot.rowsPrepared += 1;
            } else {
                row = snapshot.rows[page->second].withVisit(visit);
            }
        } else {
            row.emplace(visit);
            snapshot.rowsPrepared += 1;
        }
        if (row->page->catalogHost) snapshot.hostVisits[*row->page->catalogHost] += 1;
        row->addressVisits = visitsOfAddress;
        snapshot.byID.insert_or_assign(visit.id, snapshot.rows.size());
        snapshot.rows.push_back(std::move(*row));
    }
    return snapshot;
}

std::vector<HistorySuggestionMatch> match(const std::vector<PreparedHistoryVisit>& rows,
                                          const std::unordered_map<std::string, std::int64_t>& addressVisits,
                                          const LocalPageSearch::Query& query, bool emptyText, Date now,
                                          std::int64_t limit, const CancellationToken& token) {
    if (rows.empty() || limit <= 0) return {};
    double base = emptyText ? 35 : 20;
    std::size_t capacity = static_cast<std::size_t>(limit);
    std::vector<Entry> held;
    held.reserve(std::min(rows.size(), capacity));
    for (std::size_t i = 0; i < rows.size(); ++i) {
        if (i % 256 == 0 && token.isCancelled()) return {};
        const PreparedHistoryVisit& row = rows[i];
        auto m = row.match(query);
        if (!m) continue;
        std::int64_t visits = row.addressVisits;
        if (visits == 0) {
            auto counted = addressVisits.find(row.visit.address);
            visits = counted == addressVisits.end() ? 1 : counted->second;
        }
        double score = *m + base + frequencyBonus(visits) + recencyBonus(row.visit.date, now) -
                       (row.page->savedSearch ? 15 : 0);
        if (held.size() == capacity && held.front().score > score) continue;
        Entry entry{score, &row, 0};
        if (held.size() < capacity) {
            entry.slot = static_cast<std::int64_t>(held.size());
            held.push_back(std::move(entry));
            if (held.size() == capacity) {
                for (std::size_t parent = held.size() / 2; parent-- > 0;) siftDown(held, parent);
            }
        } else if (ranksBefore(entry, held.front())) {
            entry.slot = held.front().slot;
            held.front() = std::move(entry);
            siftDown(held, 0);
        }
    }
    std::sort(held.begin(), held.end(), [](const Entry& a, const Entry& b) {
        if (a.score != b.score) return a.score > b.score;
        if (a.row->visit.id != b.row->visit.id) return a.row->visit.id < b.row->visit.id;
        return a.slot < b.slot;
    });
    std::vector<HistorySuggestionMatch> matches;
    matches.reserve(held.size());
    for (const auto& entry : held) matches.push_back({entry.row->visit, entry.row->page->label, entry.score});
    return matches;
}

}  // namespace mirl::HistorySuggestionWork
