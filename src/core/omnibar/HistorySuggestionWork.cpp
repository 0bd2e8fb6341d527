#include "core/omnibar/HistorySuggestionWork.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <utility>

namespace mirl {

void VisitRowIndex::reserve(std::size_t count) {
    // At most 7 ids per 10 slots keeps the probes short.
    std::size_t wanted = 16;
    while (wanted * 7 < count * 10) wanted *= 2;
    if (wanted <= slots_.size()) return;
    std::vector<Slot> old = std::exchange(slots_, std::vector<Slot>(wanted));
    for (const Slot& slot : old)
        if (slot.rowPlusOne) slots_[slotOf(slot.id)] = slot;
}

std::size_t VisitRowIndex::slotOf(const Uuid& id) const {
    const std::size_t mask = slots_.size() - 1;
    std::size_t at = std::hash<Uuid>()(id) & mask;
    while (slots_[at].rowPlusOne && slots_[at].id != id) at = (at + 1) & mask;
    return at;
}

void VisitRowIndex::assign(const Uuid& id, std::size_t row) {
    if ((size_ + 1) * 10 > slots_.size() * 7) reserve(size_ + 1);
    Slot& slot = slots_[slotOf(id)];
    if (!slot.rowPlusOne) {
        slot.id = id;
        size_ += 1;
    }
    slot.rowPlusOne = row + 1;
}

std::optional<std::size_t> VisitRowIndex::find(const Uuid& id) const {
    if (slots_.empty()) return std::nullopt;
    const Slot& slot = slots_[slotOf(id)];
    if (!slot.rowPlusOne) return std::nullopt;
    return slot.rowPlusOne - 1;
}

namespace {

// A hash of short texts eight bytes at a step: the library's string hash reads them a byte
// at a time through a call.
std::uint64_t textHash(std::string_view text) {
    std::uint64_t h = 0x9e3779b97f4a7c15ULL ^ text.size();
    std::size_t i = 0;
    auto mix = [&h](std::uint64_t word) {
        h = (h ^ word) * 0xbf58476d1ce4e5b9ULL;
        h ^= h >> 31;
    };
    for (; i + 8 <= text.size(); i += 8) {
        std::uint64_t word;
        std::memcpy(&word, text.data() + i, 8);
        mix(word);
    }
    if (i < text.size()) {
        std::uint64_t word = 0;
        std::memcpy(&word, text.data() + i, text.size() - i);
        mix(word);
    }
    h ^= h >> 29;
    h *= 0x94d049bb133111ebULL;
    return h ^ (h >> 32);
}

}  // namespace

void AddressVisitCounts::reserve(std::size_t count) {
    entries_.reserve(count);
    std::size_t wanted = 16;
    while (wanted * 7 < count * 10) wanted *= 2;
    if (wanted > slots_.size()) grow(wanted);
}

void AddressVisitCounts::grow(std::size_t slots) {
    slots_.assign(slots, Slot{});
    const std::size_t mask = slots - 1;
    for (std::size_t e = 0; e < entries_.size(); ++e) {
        std::size_t at = entries_[e].hash & mask;
        while (slots_[at].entryPlusOne) at = (at + 1) & mask;
        slots_[at] = Slot{static_cast<std::uint32_t>(entries_[e].hash >> 32), static_cast<std::uint32_t>(e + 1)};
    }
}

std::size_t AddressVisitCounts::slotOf(std::string_view address, std::uint64_t hash) const {
    const std::size_t mask = slots_.size() - 1;
    const auto tag = static_cast<std::uint32_t>(hash >> 32);
    std::size_t at = hash & mask;
    for (; slots_[at].entryPlusOne; at = (at + 1) & mask) {
        if (slots_[at].tag != tag) continue;
        const Entry& entry = entries_[slots_[at].entryPlusOne - 1];
        if (entry.hash == hash && std::string_view(texts_).substr(entry.offset, entry.length) == address)
            return at;
    }
    return at;
}

std::size_t AddressVisitCounts::add(std::string_view address) {
    if ((entries_.size() + 1) * 10 > slots_.size() * 7) grow(std::max<std::size_t>(16, slots_.size() * 2));
    const std::uint64_t hash = textHash(address);
    Slot& slot = slots_[slotOf(address, hash)];
    if (!slot.entryPlusOne) {
        entries_.push_back(Entry{texts_.size(), address.size(), hash, 0});
        texts_.append(address);
        slot = Slot{static_cast<std::uint32_t>(hash >> 32), static_cast<std::uint32_t>(entries_.size())};
    }
    entries_[slot.entryPlusOne - 1].count += 1;
    return slot.entryPlusOne - 1;
}

std::optional<std::int64_t> AddressVisitCounts::find(std::string_view address) const {
    if (slots_.empty()) return std::nullopt;
    const Slot& slot = slots_[slotOf(address, textHash(address))];
    if (!slot.entryPlusOne) return std::nullopt;
    return entries_[slot.entryPlusOne - 1].count;
}

}  // namespace mirl

namespace mirl::HistorySuggestionWork {

namespace {

// The rows prepared afresh for repeated pages, by title and address. Open addressing with the
// whole hash in the slot: a look-up reads a row's texts only when the hashes agree, where a
// node map would chase a node, a row and two texts through memory for every look-up.
class PageIndex {
public:
    explicit PageIndex(const std::vector<PreparedHistoryVisit>& rows) : rows_(rows), slots_(1024) {}

    static std::uint64_t hashOf(const Visit& visit) {
        std::uint64_t h = std::hash<std::string>{}(visit.title);
        return h ^ (std::hash<std::string>{}(visit.address) + 0x9e3779b97f4a7c15ULL + (h << 6) + (h >> 2));
    }
    // The row prepared for the visit's title and address, if any.
    std::optional<std::size_t> find(const Visit& visit, std::uint64_t hash) const {
        const std::size_t mask = slots_.size() - 1;
        for (std::size_t at = hash & mask; slots_[at].rowPlusOne; at = (at + 1) & mask) {
            const Slot& slot = slots_[at];
            if (slot.hash != hash) continue;
            const Visit& stored = rows_[slot.rowPlusOne - 1].visit;
            if (stored.title == visit.title && stored.address == visit.address) return slot.rowPlusOne - 1;
        }
        return std::nullopt;
    }
    void add(std::uint64_t hash, std::size_t row) {
        if ((size_ + 1) * 10 > slots_.size() * 7) {
            std::vector<Slot> old = std::exchange(slots_, std::vector<Slot>(slots_.size() * 2));
            for (const Slot& slot : old)
                if (slot.rowPlusOne) place(slot);
        }
        place(Slot{hash, row + 1});
        size_ += 1;
    }

private:
    struct Slot {
        std::uint64_t hash = 0;
        std::size_t rowPlusOne = 0;  // 0: empty
    };
    void place(const Slot& slot) {
        const std::size_t mask = slots_.size() - 1;
        std::size_t at = slot.hash & mask;
        while (slots_[at].rowPlusOne) at = (at + 1) & mask;
        slots_[at] = slot;
    }
    const std::vector<PreparedHistoryVisit>& rows_;
    std::vector<Slot> slots_;
    std::size_t size_ = 0;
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

PreparedHistorySnapshot prepare(std::vector<Visit> visits, const PreparedHistorySnapshot* reuse,
                                const CancellationToken& token) {
    PreparedHistorySnapshot snapshot;
    std::size_t n = visits.size();
    snapshot.byID.reserve(n);
    snapshot.hostVisits.reserve(std::min<std::size_t>(n, 2000));
    snapshot.addressVisits.reserve(std::min<std::size_t>(n, 10000));
    snapshot.rows.reserve(n);
    PageIndex pages(snapshot.rows);

    // Each visit's address entry, so the second pass reads its count without hashing the address
    // again.
    constexpr std::size_t notCounted = static_cast<std::size_t>(-1);
    std::vector<std::size_t> counters(n, notCounted);
    std::string hostKey;  // one buffer for the look-ups of catalogue hosts
    TitleForms titleForms;
    for (std::size_t i = 0; i < n; ++i) {
        if (i % 256 == 0 && token.isCancelled()) break;
        counters[i] = snapshot.addressVisits.add(visits[i].address);
    }
    for (std::size_t i = 0; i < n; ++i) {
        if (i % 256 == 0 && token.isCancelled()) break;
        Visit& visit = visits[i];
        const std::int64_t visitsOfAddress =
            counters[i] == notCounted ? 0 : snapshot.addressVisits.countOf(counters[i]);
        bool repeated = visitsOfAddress >= 2;
        const PreparedHistoryVisit* earlier = nullptr;
        if (reuse) {
            if (auto found = reuse->byID.find(visit.id)) earlier = &reuse->rows[*found];
        }
        const Uuid id = visit.id;
        if (earlier && earlier->visit.title == visit.title && earlier->visit.address == visit.address) {
            snapshot.rows.push_back(earlier->withVisit(std::move(visit)));
        } else if (!repeated) {
            snapshot.rows.emplace_back(std::move(visit), &titleForms);
            snapshot.rowsPrepared += 1;
        } else if (std::uint64_t hash = PageIndex::hashOf(visit); auto page = pages.find(visit, hash)) {
            snapshot.rows.push_back(snapshot.rows[*page].withVisit(std::move(visit)));
        } else {
            pages.add(hash, snapshot.rows.size());
            snapshot.rows.emplace_back(std::move(visit), &titleForms);
            snapshot.rowsPrepared += 1;
        }
        PreparedHistoryVisit& row = snapshot.rows.back();
        if (auto host = row.page->catalogHost()) {
            hostKey.assign(*host);
            snapshot.hostVisits[hostKey] += 1;
        }
        row.addressVisits = visitsOfAddress;
        snapshot.byID.assign(id, snapshot.rows.size() - 1);
    }
    return snapshot;
}

std::vector<HistorySuggestionMatch> match(const std::vector<PreparedHistoryVisit>& rows,
                                          const AddressVisitCounts& addressVisits,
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
            visits = addressVisits.find(row.visit.address).value_or(1);
        }
        double score = *m + base + frequencyBonus(visits) + recencyBonus(row.visit.date, now) -
                       (row.page->savedSearch() ? 15 : 0);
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
    for (const auto& entry : held)
        matches.push_back({entry.row->visit, std::string(entry.row->page->label()), entry.score});
    return matches;
}

}  // namespace mirl::HistorySuggestionWork
