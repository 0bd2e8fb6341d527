#include "core/model/VisitHistory.h"

#include <algorithm>
#include <atomic>

#include "core/base/Json.h"

namespace mirl {

namespace {

// Visits per block of JSON: a change makes the JSON of the visits it touched, and a block
// outlives its last visit's removal by at most this many visits' text.
constexpr std::uint32_t blockVisits = 1024;
// Neighbouring pieces are joined into one block when one of them is shorter than this, so a
// visit per page load or a retitled visit does not leave a piece of its own for good.
constexpr std::uint32_t smallPiece = blockVisits / 4;
// Changes kept for the history's file between two saves; a history changed more often than
// that between saves (or one no save looks at: a private profile's) is written whole.
constexpr std::size_t keptChanges = 512;

std::uint64_t nextState() {
    static std::atomic<std::uint64_t> last{0};
    return ++last;
}

}  // namespace

VisitHistory::VisitHistory() : shared_(std::make_shared<Shared>()) { shared_->state = nextState(); }

VisitHistory::VisitHistory(std::vector<Visit> visits) : VisitHistory() {
    shared_->visits = std::move(visits);
    shared_->stale = true;
}

void VisitHistory::settle() const {
    auto& shared = *shared_;
    if (!shared.lastUnsettled) return;
    shared.lastUnsettled = false;
    auto& change = shared.changes.back();
    change.visits = {shared.visits[change.index]};
}

void VisitHistory::logChange(VisitHistoryChange change) {
    auto& shared = *shared_;
    if (shared.changes.size() >= keptChanges) return replacedWhole();
    change.before = shared.state;
    change.after = shared.state = nextState();
    shared.changes.push_back(std::move(change));
}

void VisitHistory::replacedWhole() {
    shared_->changes.clear();
    shared_->lastUnsettled = false;
    shared_->state = nextState();
}

std::optional<std::vector<VisitHistoryChange>> VisitHistory::changesSince(std::uint64_t state) const {
    settle();
    const auto& shared = *shared_;
    if (shared.state == state) return std::vector<VisitHistoryChange>{};
    auto from = std::find_if(shared.changes.begin(), shared.changes.end(),
                             [&](const VisitHistoryChange& c) { return c.before == state; });
    if (from == shared.changes.end()) return std::nullopt;
    return std::vector<VisitHistoryChange>(from, shared.changes.end());
}

void VisitHistory::forgetChanges() const {
    settle();
    shared_->changes.clear();
    shared_->changes.shrink_to_fit();
}

std::vector<Visit>& VisitHistory::own() {
    if (shared_.use_count() == 1) {
        // The last copy is gone: whatever it read of the visits happened before this change.
        std::atomic_thread_fence(std::memory_order_acquire);
    } else {
        auto own = std::make_shared<Shared>();
        own->visits = shared_->visits;
        std::lock_guard guard(shared_->piecesLock);
        own->pieces = shared_->pieces;
        own->stale = shared_->stale;
        own->visitsEncoded = shared_->visitsEncoded;
        own->state = shared_->state;
        own->changes = shared_->changes;
        own->lastUnsettled = shared_->lastUnsettled;
        shared_ = std::move(own);
    }
    // An edit through editVisit() ends with the next change.
    settle();
    return shared_->visits;
}

std::vector<Visit>& VisitHistory::edit() {
    auto& visits = own();
    shared_->pieces.clear();
    shared_->stale = true;
    replacedWhole();
    return visits;
}

std::size_t VisitHistory::splitAt(std::size_t index) {
    auto& pieces = shared_->pieces;
    std::size_t start = 0;
    for (std::size_t p = 0; p < pieces.size(); ++p) {
        if (start == index) return p;
        auto& piece = pieces[p];
        if (index < start + piece.count) {
            auto head = static_cast<std::uint32_t>(index - start);
            Piece tail = piece;
            tail.first += head;
            tail.count -= head;
            piece.count = head;
            pieces.insert(pieces.begin() + static_cast<std::ptrdiff_t>(p) + 1, std::move(tail));
            return p + 1;
        }
        start += piece.count;
    }
    return pieces.size();
}

Visit& VisitHistory::editVisit(std::size_t index) {
    auto& visits = own();
    if (!shared_->stale) {
        auto at = splitAt(index);
        splitAt(index + 1);
        shared_->pieces[at] = Piece{nullptr, 0, 1};
    }
    logChange(VisitHistoryChange{.kind = VisitHistoryChange::Kind::set, .index = index});
    shared_->lastUnsettled = !shared_->changes.empty() && shared_->changes.back().after == shared_->state;
    return visits[index];
}

void VisitHistory::inserted(std::size_t at, std::size_t count) {
    if (count == 0) return;
    const auto& visits = shared_->visits;
    // A whole import is written as a new history rather than kept as one change.
    if (count > blockVisits) {
        replacedWhole();
    } else {
        logChange(VisitHistoryChange{.kind = VisitHistoryChange::Kind::insert,
                                 .index = at,
                                 .visits = std::vector<Visit>(visits.begin() + static_cast<std::ptrdiff_t>(at),
                                                              visits.begin() + static_cast<std::ptrdiff_t>(at + count))});
    }
    if (shared_->stale) return;
    auto& pieces = shared_->pieces;
    auto p = splitAt(at);
    pieces.insert(pieces.begin() + static_cast<std::ptrdiff_t>(p),
                  Piece{nullptr, 0, static_cast<std::uint32_t>(count)});
}

void VisitHistory::insert(const_iterator at, Visit visit) {
    auto offset = static_cast<std::size_t>(at - begin());
    auto& visits = own();
    visits.insert(visits.begin() + static_cast<std::ptrdiff_t>(offset), std::move(visit));
    inserted(offset, 1);
}

void VisitHistory::erase(std::size_t first, std::size_t last) {
    if (first < last) eraseRuns({{first, last}});
}

void VisitHistory::resize(std::size_t size) {
    auto before = this->size();
    if (size < before) return eraseRuns({{size, before}}, true);
    own().resize(size);
    inserted(before, size - before);
}

void VisitHistory::eraseRuns(const std::vector<std::pair<std::size_t, std::size_t>>& runs, bool trim) {
    if (runs.empty()) return;
    auto& visits = own();
    logChange(VisitHistoryChange{.kind = VisitHistoryChange::Kind::erase, .runs = runs, .trim = trim});
    if (!shared_->stale) {
        auto& pieces = shared_->pieces;
        for (auto run = runs.rbegin(); run != runs.rend(); ++run) {
            auto from = splitAt(run->first);
            auto to = splitAt(run->second);
            pieces.erase(pieces.begin() + static_cast<std::ptrdiff_t>(from),
                         pieces.begin() + static_cast<std::ptrdiff_t>(to));
        }
    }
    // One pass however many runs: deleting a thousand scattered visits moves each visit once.
    std::size_t kept = runs.front().first, run = 0;
    for (std::size_t read = kept; read < visits.size(); ++read) {
        while (run < runs.size() && read >= runs[run].second) ++run;
        if (run < runs.size() && read >= runs[run].first) continue;
        visits[kept++] = std::move(visits[read]);
    }
    visits.erase(visits.begin() + static_cast<std::ptrdiff_t>(kept), visits.end());
}

std::shared_ptr<const VisitHistory::Block> VisitHistory::encodeBlock(const std::vector<Visit>& visits,
                                                                      std::size_t from, std::size_t to) {
    JsonWriter out;
    out.beginArray();
    auto block = std::make_shared<Block>();
    block->starts.reserve(to - from + 1);
    std::size_t written = 0;
    for (std::size_t i = from; i < to; ++i) {
        // Where the visit's text begins: after the comma the writer puts before it.
        block->starts.push_back(static_cast<std::uint32_t>(out.text().size() + (written ? 1 : 0)));
        if (!isStorableVisit(visits[i])) continue;
        try {
            toJson(out, visits[i]);
        } catch (const JsonWriteError& e) {
            auto index = std::count_if(visits.begin(), visits.begin() + static_cast<std::ptrdiff_t>(i), isStorableVisit);
            throw e.prefixed(jsonIndexComponent(static_cast<std::size_t>(index)));
        }
        ++written;
    }
    block->text = out.take();
    if (written) block->text += ',';
    // Kept until its visits change: without the writer's room to grow.
    block->text.shrink_to_fit();
    block->starts.push_back(static_cast<std::uint32_t>(block->text.size()));
    return block;
}

std::string_view VisitHistory::pieceText(const Piece& piece) {
    const auto& starts = piece.block->starts;
    auto begin = starts[piece.first], end = starts[piece.first + piece.count];
    if (begin == end) return {};
    // Without the comma that follows the piece's last visit.
    return std::string_view(piece.block->text).substr(begin, end - begin - 1);
}

std::uint64_t VisitHistory::makeBlocks(const std::vector<Visit>& visits, std::vector<Piece>& pieces) {
    std::vector<Piece> made;
    std::uint64_t encoded = 0;
    std::size_t start = 0;
    for (std::size_t p = 0; p < pieces.size();) {
        if (pieces[p].block) {
            start += pieces[p].count;
            made.push_back(std::move(pieces[p++]));
            continue;
        }
        std::size_t end = start;
        while (p < pieces.size() && !pieces[p].block) end += pieces[p++].count;
        for (std::size_t from = start; from < end; from += blockVisits) {
            auto to = std::min<std::size_t>(end, from + blockVisits);
            made.push_back(Piece{encodeBlock(visits, from, to), 0, static_cast<std::uint32_t>(to - from)});
        }
        encoded += end - start;
        start = end;
    }
    pieces = std::move(made);
    return encoded;
}

bool VisitHistory::joinSmallPieces(std::vector<Piece>& pieces) {
    std::vector<Piece> joined;
    bool changed = false;
    for (std::size_t p = 0; p < pieces.size();) {
        std::size_t last = p + 1;
        std::uint32_t total = pieces[p].count;
        while (last < pieces.size() && total + pieces[last].count <= blockVisits &&
               std::min(pieces[last - 1].count, pieces[last].count) < smallPiece)
            total += pieces[last++].count;
        if (last == p + 1) {
            joined.push_back(std::move(pieces[p++]));
            continue;
        }
        auto block = std::make_shared<Block>();
        block->text.push_back('[');
        block->starts.reserve(total + 1);
        for (; p < last; ++p) {
            const auto& piece = pieces[p];
            const auto& starts = piece.block->starts;
            auto begin = starts[piece.first], end = starts[piece.first + piece.count];
            auto shift = static_cast<std::uint32_t>(block->text.size()) - begin;
            for (std::uint32_t i = piece.first; i < piece.first + piece.count; ++i)
                block->starts.push_back(starts[i] + shift);
            block->text.append(piece.block->text, begin, end - begin);
        }
        block->starts.push_back(static_cast<std::uint32_t>(block->text.size()));
        block->text.shrink_to_fit();
        joined.push_back(Piece{std::move(block), 0, total});
        changed = true;
    }
    pieces = std::move(joined);
    return changed;
}

void VisitHistory::write(JsonWriter& out) const {
    const auto& visits = shared_->visits;
    std::vector<Piece> pieces;
    bool stale;
    {
        std::lock_guard guard(shared_->piecesLock);
        pieces = shared_->pieces;
        stale = shared_->stale;
    }
    if (stale) {
        pieces.clear();
        if (!visits.empty()) pieces.push_back(Piece{nullptr, 0, static_cast<std::uint32_t>(visits.size())});
    }
    // Made outside the lock: a change on the main thread copies the pieces without waiting
    // for a whole history's JSON.
    auto encoded = makeBlocks(visits, pieces);
    if (joinSmallPieces(pieces) || encoded || stale) {
        // Any other save that made them meanwhile made the same text of the same visits.
        std::lock_guard guard(shared_->piecesLock);
        shared_->pieces = pieces;
        shared_->stale = false;
        shared_->visitsEncoded += encoded;
    }
    out.beginArray();
    // A save's writer takes the blocks' text by reference: the history is not copied again.
    for (const auto& piece : pieces)
        if (auto text = pieceText(piece); !text.empty()) out.encodedShared(text, piece.block);
    out.endArray();
}

std::string VisitHistory::encoded() const {
    JsonWriter out;
    write(out);
    return out.take();
}

std::uint64_t VisitHistory::visitsEncoded() const {
    std::lock_guard guard(shared_->piecesLock);
    return shared_->visitsEncoded;
}

bool VisitHistory::operator==(const VisitHistory& other) const {
    return shared_ == other.shared_ || visits() == other.visits();
}

void toJson(JsonWriter& out, const VisitHistory& value) { value.write(out); }

void fromJson(const JsonIn& in, VisitHistory& out) {
    out = VisitHistory(decodeFirstElements<Visit>(in, historyLimit));
}

}  // namespace mirl
