/*
 * Prepares browsing history for matching, keeps that preparation current and ranks the rows that
 * fit a query. prepare() builds a whole snapshot of rows and visit counts; when a newer visit list
 * arrives, changeSince() describes the difference if it is small, and extend() applies it to make
 * a new snapshot, leaving the old one intact. Rows sit in shared, immutable blocks, so snapshots
 * can have most of their storage in common. match() scores each row against the query and keeps
 * the best few. The hash tables for ids, addresses and pages use open addressing and rely on
 * power-of-two sizes with free slots.
 */
#include "core/omnibar/HistorySuggestionWork.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <utility>

namespace mirl {

// Grows the table to a power of two and never shrinks it. For 100 ids, 128 slots fail (896 <
// 1000), so 256 are used.
void VisitRowIndex::reserve(std::size_t count) {
    // At most 7 ids per 10 slots keeps the probes short.
    std::size_t wanted = 16;
    while (wanted * 7 < count * 10) wanted *= 2;
    if (wanted <= slots_.size()) return;
    // The new table must be in place before the ids move, because slotOf() works out positions
    // from the current size.
    std::vector<Slot> old = std::exchange(slots_, std::vector<Slot>(wanted));
    for (const Slot& slot : old)
        if (slot.rowPlusOne) slots_[slotOf(slot.id)] = slot;
}

// Returns the id's slot, or the empty slot where it belongs. The table must not be empty and must
// have a free slot, or the mask is meaningless and the search may not end.
std::size_t VisitRowIndex::slotOf(const Uuid& id) const {
    const std::size_t mask = slots_.size() - 1;
    std::size_t at = std::hash<Uuid>()(id) & mask;
    while (slots_[at].rowPlusOne && slots_[at].id != id) at = (at + 1) & mask;
    return at;
}

void VisitRowIndex::assign(const Uuid& id, std::size_t row) {
    // Growing comes first since it moves every slot. With 16 slots the twelfth id makes 120 > 112
    // and doubles the table; an empty table starts at 16.
    if ((size_ + 1) * 10 > slots_.size() * 7) reserve(size_ + 1);
    Slot& slot = slots_[slotOf(id)];
    if (!slot.rowPlusOne) {
        slot.id = id;
        size_ += 1;
    }
    // Stored one higher so that 0 can mean an empty slot. A known id simply gets its new row.
    slot.rowPlusOne = row + 1;
}

std::optional<std::size_t> VisitRowIndex::find(const Uuid& id) const {
    // With no slots the mask in slotOf() would wrap around, so an unused index answers here.
    if (slots_.empty()) return std::nullopt;
    const Slot& slot = slots_[slotOf(id)];
    if (!slot.rowPlusOne) return std::nullopt;
    return slot.rowPlusOne - 1;
}

namespace {

// A hash of short texts eight bytes at a step: the library's string hash reads them a byte
// at a time through a call.
std::uint64_t textHash(std::string_view text) {
    // The length enters the start value because the last word is padded with zeros: texts
    // differing only in trailing zero bytes would otherwise mix the same words.
    std::uint64_t h = 0x9e3779b97f4a7c15ULL ^ text.size();
    std::size_t i = 0;
    auto mix = [&h](std::uint64_t word) {
        h = (h ^ word) * 0xbf58476d1ce4e5b9ULL;
        h ^= h >> 31;
    };
    for (; i + 8 <= text.size(); i += 8) {
        std::uint64_t word;
        // memcpy reads from unaligned positions legally. The word follows the machine's byte
        // order, so the hash is for use in memory, not for storage or exchange.
        std::memcpy(&word, text.data() + i, 8);
        mix(word);
    }
    // A text of 20 bytes is mixed as two full words and a last one holding 4 bytes and 4 zeros.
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

// Makes room for `count` different addresses, in both the entry list and the slot table, under the
// same 7-in-10 limit as VisitRowIndex.
void AddressVisitCounts::reserve(std::size_t count) {
    entries_.reserve(count);
    std::size_t wanted = 16;
    while (wanted * 7 < count * 10) wanted *= 2;
    if (wanted > slots_.size()) grow(wanted);
}

// Rebuilds the slots from the hashes kept in the entries, without reading any text. Entries keep
// their numbers, which rows hold as addressEntry. `slots` must be a power of two.
void AddressVisitCounts::grow(std::size_t slots) {
    slots_.assign(slots, Slot{});
    const std::size_t mask = slots - 1;
    for (std::size_t e = 0; e < entries_.size(); ++e) {
        std::size_t at = entries_[e].hash & mask;
        while (slots_[at].entryPlusOne) at = (at + 1) & mask;
        slots_[at] = Slot{static_cast<std::uint32_t>(entries_[e].hash >> 32), static_cast<std::uint32_t>(e + 1)};
    }
}

// Compares the 32-bit tag in the slot first, then the full hash, then the text, so most mismatches
// end without touching the entry. Returns the matching slot or the first empty one.
std::size_t AddressVisitCounts::slotOf(std::string_view address, std::uint64_t hash) const {
    const std::size_t mask = slots_.size() - 1;
    const auto tag = static_cast<std::uint32_t>(hash >> 32);
    std::size_t at = hash & mask;
    for (; slots_[at].entryPlusOne; at = (at + 1) & mask) {
        if (slots_[at].tag != tag) continue;
        const Entry& entry = entries_[slots_[at].entryPlusOne - 1];
        // Entries store offsets, not pointers, because texts_ may move its buffer as addresses are
        // appended.
        if (entry.hash == hash && std::string_view(texts_).substr(entry.offset, entry.length) == address)
            return at;
    }
    return at;
}

// Counts one visit and returns the entry's number, which stays valid for the table's life and in
// copies of it. That number lets callers use countOf() and remove() without hashing again.
std::size_t AddressVisitCounts::add(std::string_view address) {
    // Must precede the slot look-up, as growing would invalidate the reference taken below.
    if ((entries_.size() + 1) * 10 > slots_.size() * 7) grow(std::max<std::size_t>(16, slots_.size() * 2));
    const std::uint64_t hash = textHash(address);
    Slot& slot = slots_[slotOf(address, hash)];
    if (!slot.entryPlusOne) {
        entries_.push_back(Entry{texts_.size(), address.size(), hash, 0});
        texts_.append(address);
        slot = Slot{static_cast<std::uint32_t>(hash >> 32), static_cast<std::uint32_t>(entries_.size())};
    }
    Entry& entry = entries_[slot.entryPlusOne - 1];
    // counted_ follows the addresses with at least one visit, so one that fell to zero and returns
    // is counted again.
    if (entry.count++ == 0) counted_ += 1;
    return slot.entryPlusOne - 1;
}

// The entry stays in place at zero. Erasing it would shift the entry numbers held by rows and
// slots, and break the probe chains. A count already at zero is left alone.
void AddressVisitCounts::remove(std::size_t entry) {
    if (entries_[entry].count > 0 && --entries_[entry].count == 0) counted_ -= 1;
}

std::optional<std::int64_t> AddressVisitCounts::find(std::string_view address) const {
    if (slots_.empty()) return std::nullopt;
    const Slot& slot = slots_[slotOf(address, textHash(address))];
    if (!slot.entryPlusOne) return std::nullopt;
    std::int64_t count = entries_[slot.entryPlusOne - 1].count;
    // An address whose visits were all removed looks the same as one never seen.
    if (count == 0) return std::nullopt;
    return count;
}

PreparedHistoryRows::PreparedHistoryRows(std::vector<PreparedHistoryVisit> rows) {
    std::size_t count = rows.size();
    add(Block{std::make_shared<const std::vector<PreparedHistoryVisit>>(std::move(rows)), 0, count});
}

void PreparedHistoryRows::add(Block block) {
    // Skipping empty blocks keeps the starts strictly rising, which locate() needs, and lets
    // replaced() pass empty ends without checking.
    if (block.begin == block.end) return;
    starts_.push_back(size_);
    size_ += block.end - block.begin;
    blocks_.push_back(std::move(block));
}

// Gives the block and the position within its row vector; `index` must be below the size. With
// starts 0, 100 and 150, index 120 falls in block 1, 20 rows after that block's begin.
std::pair<std::size_t, std::size_t> PreparedHistoryRows::locate(std::size_t index) const {
    auto after = std::upper_bound(starts_.begin(), starts_.end(), index);
    auto block = static_cast<std::size_t>(after - starts_.begin()) - 1;
    return {block, blocks_[block].begin + (index - starts_[block])};
}

const PreparedHistoryVisit& PreparedHistoryRows::operator[](std::size_t index) const {
    auto [block, at] = locate(index);
    return (*blocks_[block].rows)[at];
}

// Puts `front` before the existing rows and leaves out the last `dropped`. Whole blocks are shared
// and only their bounds change, so this object and its rows stay as they were.
PreparedHistoryRows PreparedHistoryRows::extended(std::vector<PreparedHistoryVisit> front,
                                                  std::size_t dropped) const {
    PreparedHistoryRows out;
    std::size_t keep = size_ - std::min(dropped, size_);
    std::size_t first = 0;
    if (!front.empty() && !blocks_.empty() && keep > 0) {
        const Block& head = blocks_.front();
        std::size_t headRows = std::min(head.end - head.begin, keep);
        // A short first block is copied into the new front block, so a run of small additions
        // doesn't leave one block for each.
        if (headRows < shortBlock) {
            front.insert(front.end(), head.rows->begin() + static_cast<std::ptrdiff_t>(head.begin),
                         head.rows->begin() + static_cast<std::ptrdiff_t>(head.begin + headRows));
            keep -= headRows;
            first = 1;
        }
    }
    if (!front.empty()) out = PreparedHistoryRows(std::move(front));
    for (std::size_t b = first; b < blocks_.size() && keep > 0; ++b) {
        Block block = blocks_[b];
        // Cuts the block where the kept rows end. With blocks of 100 and 50 rows and 60 dropped,
        // 90 are kept: the first block is cut to 90 and the second is left out.
        block.end = std::min(block.end, block.begin + keep);
        keep -= block.end - block.begin;
        out.add(std::move(block));
    }
    return out;
}

// Returns the same rows with one exchanged; `index` must be in range. Blocks without that row are
// shared as they are.
PreparedHistoryRows PreparedHistoryRows::replaced(std::size_t index, PreparedHistoryVisit row) const {
    auto [at, position] = locate(index);
    PreparedHistoryRows out;
    for (std::size_t b = 0; b < blocks_.size(); ++b) {
        if (b != at) {
            out.add(blocks_[b]);
            continue;
        }
        const Block& block = blocks_[b];
        // A short block is cheap to copy and stays in one piece. Splitting it would add blocks and
        // slow every locate().
        if (block.end - block.begin < shortBlock) {
            std::vector<PreparedHistoryVisit> copy(
                block.rows->begin() + static_cast<std::ptrdiff_t>(block.begin),
                block.rows->begin() + static_cast<std::ptrdiff_t>(block.end));
            copy[position - block.begin] = std::move(row);
            out.add(Block{std::make_shared<const std::vector<PreparedHistoryVisit>>(std::move(copy)), 0,
                          block.end - block.begin});
            continue;
        }
        // A long block is split around the row instead of copied. Replacing position 300 in a
        // block from 0 to n leaves 0 to 300, the single new row, and 301 to n, with both outer
        // parts sharing the old vector.
        out.add(Block{block.rows, block.begin, position});
        out.add(Block{std::make_shared<const std::vector<PreparedHistoryVisit>>(1, std::move(row)), 0, 1});
        out.add(Block{block.rows, position + 1, block.end});
    }
    return out;
}

}  // namespace mirl

namespace mirl::HistorySuggestionWork {

namespace {

// The rows prepared afresh for repeated pages, by title and address. Open addressing with the
// whole hash in the slot: a look-up reads a row's texts only when the hashes agree, where a
// node map would chase a node, a row and two texts through memory for every look-up.
class PageIndex {
public:
    // Holds a reference to the vector prepare() is still filling, and stores row numbers, so rows
    // added later can be found. The vector must outlive the index.
    explicit PageIndex(const std::vector<PreparedHistoryVisit>& rows) : rows_(rows), slots_(1024) {}

    // The caller computes this once and hands it to both find() and add().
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
    // Doesn't look for an equal page, so find() must have come up empty first. Doubling re-places
    // the old slots by their stored hashes.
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
    // The position at which the match was first held; a replacement takes over the slot of the
    // entry it pushes out. Used as the last tie-break in the final sort.
    std::int64_t slot = 0;
};

// Higher score first, then the smaller id text.
bool ranksBefore(const Entry& a, const Entry& b) {
    if (a.score != b.score) return a.score > b.score;
    return a.row->visit.id < b.row->visit.id;
}

// A heap whose root is the entry that ranks last.
void siftDown(std::vector<Entry>& heap, std::size_t position) {
    // Moves the entry down while a child ranks after it, swapping with the lower-ranked child so
    // the heap rule holds for both. Both subtrees must already be heaps.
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

// Five points for each doubling of visits plus one: 1 visit gives 5, 3 give 10, 7 give 15 and 15
// reach the cap of 20.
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

// Starts at 12 and loses a point a day, fractions included: a visit 3 days old earns 9, and one of
// 12 days or more earns 0.
double recencyBonus(Date visitDate, Date now) {
    double age = now.secondsSince(visitDate) / 86400.0;
    double bonus = 12 - age;
    return bonus >= 0 ? bonus : 0;
}

// Counts every address in a first pass, so the second already knows at the first visit whether the
// address repeats. Each row then comes from `reuse`, from an equal page prepared earlier in this
// run, or from fresh preparation. A cancelled run returns what it had finished, so the caller has
// to check the token before relying on the result.
PreparedHistorySnapshot prepare(std::vector<Visit> visits, const PreparedHistorySnapshot* reuse,
                                const CancellationToken& token) {
    PreparedHistorySnapshot snapshot;
    std::size_t n = visits.size();
    snapshot.byID.reserve(n);
    snapshot.hostVisits.reserve(std::min<std::size_t>(n, 2000));
    snapshot.addressVisits.reserve(std::min<std::size_t>(n, 10000));
    std::vector<PreparedHistoryVisit> rows;
    // The loop adds at most one row per visit, so this room is enough and the rows never move
    // while they are being indexed.
    rows.reserve(n);
    PageIndex pages(rows);

    // A snapshot made by extending another has no index of its rows: they are indexed here.
    const VisitRowIndex* reusable = reuse ? &reuse->byID : nullptr;
    VisitRowIndex reuseIndex;
    if (reuse && reuse->byID.size() == 0 && !reuse->rows.empty()) {
        reuseIndex.reserve(reuse->rows.size());
        std::size_t position = 0;
        for (const auto& row : reuse->rows) reuseIndex.assign(row.visit.id, position++);
        reusable = &reuseIndex;
    }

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
        // Visits the first pass didn't reach count as zero, and so as not repeated.
        const std::int64_t visitsOfAddress =
            counters[i] == notCounted ? 0 : snapshot.addressVisits.countOf(counters[i]);
        bool repeated = visitsOfAddress >= 2;
        const PreparedHistoryVisit* earlier = nullptr;
        if (reusable) {
            if (auto found = reusable->find(visit.id)) earlier = &reuse->rows[*found];
        }
        // Copied now because the visit is moved into its row before the id is recorded at the end
        // of the loop.
        const Uuid id = visit.id;
        // The prepared page depends on title and address, so equal ones allow reuse. The new visit
        // still replaces the old, which brings in changes to its other fields.
        if (earlier && earlier->visit.title == visit.title && earlier->visit.address == visit.address) {
            rows.push_back(earlier->withVisit(std::move(visit)));
        } else if (!repeated) {
            // An address seen once can't share a page within this run, so hashing and indexing it
            // are skipped.
            rows.emplace_back(std::move(visit), &titleForms);
            snapshot.rowsPrepared += 1;
        } else if (std::uint64_t hash = PageIndex::hashOf(visit); auto page = pages.find(visit, hash)) {
            rows.push_back(rows[*page].withVisit(std::move(visit)));
        } else {
            // Records the number the next row is about to get, so it must run before the row is
            // added.
            pages.add(hash, rows.size());
            rows.emplace_back(std::move(visit), &titleForms);
            snapshot.rowsPrepared += 1;
        }
        PreparedHistoryVisit& row = rows.back();
        if (auto host = row.page->catalogHost()) {
            hostKey.assign(*host);
            snapshot.hostVisits[hostKey] += 1;
        }
        // Set on reused rows too, since an entry number only has meaning in the addressVisits
        // table of its own snapshot.
        if (counters[i] != notCounted) row.addressEntry = static_cast<std::uint32_t>(counters[i]);
        snapshot.byID.assign(id, rows.size() - 1);
    }
    snapshot.rows = PreparedHistoryRows(std::move(rows));
    return snapshot;
}

// Recognises a list made of new visits in front, then the known rows in the same order, perhaps
// with some missing at the end. For rows A B C and visits X A B, one is added, two are kept and
// one is dropped. Anything else gives none, an empty list included, and calls for prepare().
std::optional<HistoryChange> changeSince(const PreparedHistoryRows& rows, const std::vector<Visit>& visits) {
    // Beyond these a fresh preparation costs about as much, and keeps the blocks few.
    constexpr std::size_t mostAdded = 4096;
    // Each changed row may split a block in three, so their number is limited along with that of
    // the blocks.
    constexpr std::size_t mostChanged = 64;
    constexpr std::size_t mostBlocks = 256;
    if (rows.empty() || rows.blockCount() > mostBlocks) return std::nullopt;
    const Uuid& firstID = rows[0].visit.id;
    std::size_t added = 0;
    while (added < visits.size() && added <= mostAdded && visits[added].id != firstID) ++added;
    // Visits after the last row came some other way.
    if (added == visits.size() || added > mostAdded || visits.size() - added > rows.size())
        return std::nullopt;

    HistoryChange change;
    std::size_t kept = std::min(rows.size(), visits.size() - added);
    change.dropped = rows.size() - kept;
    std::size_t position = 0;
    for (const auto& row : rows) {
        if (position == kept) break;
        const Visit& now = visits[added + position];
        // Ids must agree place by place. A visit removed from the middle or inserted there shifts
        // the rest and ends the comparison.
        if (now.id != row.visit.id) return std::nullopt;
        if (now != row.visit) {
            if (change.changed.size() == mostChanged) return std::nullopt;
            // The position counts in the old rows; extend() adds the shift caused by the new
            // visits.
            change.changed.emplace_back(position, now);
        }
        ++position;
    }
    change.added.assign(visits.begin(), visits.begin() + static_cast<std::ptrdiff_t>(added));
    return change;
}

// Applies a change found by changeSince() against these same rows, whose positions and dropped
// count it takes on trust. The result has no byID index; prepare() builds one when it needs to
// reuse such a snapshot.
PreparedHistorySnapshot extend(const PreparedHistorySnapshot& previous, HistoryChange change) {
    PreparedHistorySnapshot snapshot;
    // Copied with all its entries, so the entry numbers in rows shared with the previous snapshot
    // also fit the new table.
    snapshot.addressVisits = previous.addressVisits;
    snapshot.hostVisits = previous.hostVisits;
    // Takes a row out of both counts. A host is erased when its count runs out, while an address
    // entry stays at zero to keep the numbering.
    auto forget = [&](const PreparedHistoryVisit& row) {
        if (row.addressEntry != PreparedHistoryVisit::noAddressEntry)
            snapshot.addressVisits.remove(row.addressEntry);
        if (auto host = row.page->catalogHost()) {
            auto counted = snapshot.hostVisits.find(std::string(*host));
            if (counted != snapshot.hostVisits.end() && --counted->second <= 0)
                snapshot.hostVisits.erase(counted);
        }
    };
    TitleForms titleForms;
    // Prepares a visit afresh and adds it to both counts, the reverse of forget(). The address is
    // read from the row because the visit has been moved into it.
    auto prepared = [&](Visit visit) {
        PreparedHistoryVisit row(std::move(visit), &titleForms);
        row.addressEntry = static_cast<std::uint32_t>(snapshot.addressVisits.add(row.visit.address));
        if (auto host = row.page->catalogHost()) snapshot.hostVisits[std::string(*host)] += 1;
        snapshot.rowsPrepared += 1;
        return row;
    };

    const PreparedHistoryRows& rows = previous.rows;
    // Rows from this position on have left the list, and their visits are uncounted below.
    std::size_t kept = rows.size() - change.dropped;
    std::size_t position = 0;
    for (const auto& row : rows) {
        if (position++ >= kept) forget(row);
    }
    std::vector<PreparedHistoryVisit> front;
    front.reserve(change.added.size());
    for (auto& visit : change.added) front.push_back(prepared(std::move(visit)));
    // Taken before `front` is moved away; afterwards its size would no longer tell how far the old
    // rows shifted.
    const std::size_t shift = front.size();
    PreparedHistoryRows result = rows.extended(std::move(front), change.dropped);
    for (auto& [at, visit] : change.changed) {
        // The old version is uncounted before the new one is counted, so a changed title alone
        // leaves the address count as it was. Changed rows lie among the kept ones, so none is
        // forgotten twice.
        forget(rows[at]);
        result = result.replaced(at + shift, prepared(std::move(visit)));
    }
    snapshot.rows = std::move(result);
    return snapshot;
}

// Returns at most `limit` matches, best first. `rows` and `addressVisits` must belong to the same
// snapshot, because rows refer to counts by entry number. Cancellation gives an empty list, not a
// partial one.
std::vector<HistorySuggestionMatch> match(const PreparedHistoryRows& rows,
                                          const AddressVisitCounts& addressVisits,
                                          const LocalPageSearch::Query& query, bool emptyText, Date now,
                                          std::int64_t limit, const CancellationToken& token) {
    if (rows.empty() || limit <= 0) return {};
    double base = emptyText ? 35 : 20;
    std::size_t capacity = static_cast<std::size_t>(limit);
    std::vector<Entry> held;
    held.reserve(std::min(rows.size(), capacity));
    std::size_t i = 0;
    for (const PreparedHistoryVisit& row : rows) {
        if (i++ % 256 == 0 && token.isCancelled()) return {};
        auto m = row.match(query);
        if (!m) continue;
        // A row without an entry number is looked up by its address, and an unknown address counts
        // as one visit.
        std::int64_t visits = row.addressEntry != PreparedHistoryVisit::noAddressEntry
                                  ? addressVisits.countOf(row.addressEntry)
                                  : addressVisits.find(row.visit.address).value_or(1);
        // With typed text, a query match of 50, 3 visits and an age of 2 days, the score is 50 +
        // 20 + 10 + 10 = 90; a saved search would get 75.
        double score = *m + base + frequencyBonus(visits) + recencyBonus(row.visit.date, now) -
                       (row.page->savedSearch() ? 15 : 0);
        // Once the list is full its front is the lowest-ranked entry, so a lower score can be
        // dismissed at once. Equal scores go on, as the id may still decide.
        if (held.size() == capacity && held.front().score > score) continue;
        Entry entry{score, &row, 0};
        if (held.size() < capacity) {
            entry.slot = static_cast<std::int64_t>(held.size());
            held.push_back(std::move(entry));
            // The heap is built only when the list fills up, from the last parent back to the
            // root. With fewer matches than the limit, the final sort is all that is needed.
            if (held.size() == capacity) {
                for (std::size_t parent = held.size() / 2; parent-- > 0;) siftDown(held, parent);
            }
        } else if (ranksBefore(entry, held.front())) {
            // The new entry takes the place of the lowest-ranked one and sinks to its position,
            // which brings the next candidate for removal to the front.
            entry.slot = held.front().slot;
            held.front() = std::move(entry);
            siftDown(held, 0);
        }
    }
    // Heap order isn't sorted order, so the kept entries are sorted here. The slot makes the
    // result definite even when score and id are both equal.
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
