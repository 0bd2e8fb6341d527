#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/base/JsonFwd.h"
#include "core/model/Visit.h"

namespace mirl {

// One change of a history, as its file's journal records it: visits put in at `index`, the
// visit at `index` replaced, or runs [first, last) of visits taken out. Indices are those of
// the history at the moment of the change.
struct VisitHistoryChange {
    enum class Kind { insert, set, erase };
    Kind kind = Kind::insert;
    std::size_t index = 0;
    std::vector<Visit> visits;
    std::vector<std::pair<std::size_t, std::size_t>> runs;
    // An erase that only cuts the oldest visits past the history's limit, not one the user or an
    // extension asked for: its visits may stay in the journal until the next whole write.
    bool trim = false;
    // The history's state before and after it (see VisitHistory::changeState).
    std::uint64_t before = 0;
    std::uint64_t after = 0;

    bool operator==(const VisitHistoryChange&) const = default;
};

// A profile's history, newest first. A copy shares the visits until one side changes them, so
// the snapshot of every session save takes the history without copying up to 50,000 visits.
// The visits' JSON is kept in pieces across changes: a new visit, a retitled one, a trimmed end
// or a removal makes only the JSON of the visits it touched, so a save after a page load no
// longer encodes the whole history again. The text written is always what encoding every visit
// afresh makes.
class VisitHistory {
public:
    using value_type = Visit;
    using size_type = std::size_t;
    using const_iterator = std::vector<Visit>::const_iterator;
    using iterator = const_iterator;
    using const_reference = const Visit&;
    using reference = const Visit&;

    VisitHistory();
    VisitHistory(std::vector<Visit> visits);  // NOLINT: a history is its visits
    VisitHistory(std::initializer_list<Visit> visits) : VisitHistory(std::vector<Visit>(visits)) {}

    const std::vector<Visit>& visits() const { return shared_->visits; }
    operator const std::vector<Visit>&() const { return shared_->visits; }  // NOLINT
    std::size_t size() const { return visits().size(); }
    bool empty() const { return visits().empty(); }
    const_iterator begin() const { return visits().begin(); }
    const_iterator end() const { return visits().end(); }
    const Visit& operator[](std::size_t index) const { return visits()[index]; }
    const Visit& front() const { return visits().front(); }
    const Visit& back() const { return visits().back(); }

    // The visits to change as a whole, no longer shared with any copy; all their JSON is made
    // again at the next save. Keep the reference only for the change at hand. The changes below
    // keep the JSON of the visits they leave alone.
    std::vector<Visit>& edit();
    // One visit to change in place; only its JSON is made again.
    Visit& editVisit(std::size_t index);
    void insert(const_iterator at, Visit visit);
    template <class Iterator>
    void insert(const_iterator at, Iterator first, Iterator last) {
        auto offset = static_cast<std::size_t>(at - begin());
        auto& visits = own();
        auto before = visits.size();
        visits.insert(visits.begin() + static_cast<std::ptrdiff_t>(offset), first, last);
        inserted(offset, visits.size() - before);
    }
    void erase(std::size_t first, std::size_t last);
    void push_back(Visit visit) { insert(end(), std::move(visit)); }
    void pop_back() { erase(size() - 1, size()); }
    void clear() { erase(0, size()); }
    void reserve(std::size_t size) { own().reserve(size); }
    void resize(std::size_t size);
    // Removes the visits `remove` accepts; the others keep their JSON.
    template <class Remove>
    void eraseIf(Remove remove) {
        std::vector<std::pair<std::size_t, std::size_t>> runs;
        const auto& all = visits();
        for (std::size_t i = 0; i < all.size(); ++i) {
            if (!remove(all[i])) continue;
            if (!runs.empty() && runs.back().second == i)
                ++runs.back().second;
            else
                runs.emplace_back(i, i + 1);
        }
        eraseRuns(runs);
    }

    // Appends the JSON array of the storable visits, making the JSON of the visits changed
    // since it was last made. Safe to call from any thread while no one changes this history.
    void write(JsonWriter& out) const;
    std::string encoded() const;
    // How many visits' JSON this history and the ones it was copied from have made: what a
    // change costs the next save.
    std::uint64_t visitsEncoded() const;

    bool operator==(const VisitHistory& other) const;

    // Names the visits as they are now: two histories with the same state hold the same visits.
    // Every change gives a new one, and so does a history made or replaced as a whole.
    std::uint64_t changeState() const { return shared_->state; }
    // The changes that lead from `state` to this history, oldest first, when they are all still
    // kept: none when the history was replaced as a whole since, or never had that state. A
    // history keeps only a bounded number of changes; its file asks for them at every save.
    // Main thread only.
    std::optional<std::vector<VisitHistoryChange>> changesSince(std::uint64_t state) const;
    // Lets go of the kept changes (they have been written).
    void forgetChanges() const;

private:
    // The JSON of a run of visits: each storable visit's text followed by a comma, behind a
    // leading bracket; starts[i] is where the text of the run's visit i begins (a visit left
    // out has none), and the last entry is where the run's text ends.
    struct Block {
        std::string text;
        std::vector<std::uint32_t> starts;
    };
    // Consecutive visits of the history: `count` visits of `block` from its visit `first`, or,
    // without a block, visits whose JSON is still to be made.
    struct Piece {
        std::shared_ptr<const Block> block;
        std::uint32_t first = 0;
        std::uint32_t count = 0;
    };
    struct Shared {
        std::vector<Visit> visits;
        // Covers the visits in order. Saves on the writer's thread fill the pieces without a
        // block while the main thread may copy them for a change: both hold the lock.
        std::mutex piecesLock;
        std::vector<Piece> pieces;
        // Changed as a whole: the pieces no longer say which JSON still holds.
        bool stale = false;
        std::uint64_t visitsEncoded = 0;
        // The changes since the state the history's file last heard of. The last one may be a
        // visit still being edited through editVisit(): its new form is taken at the next change
        // or when the changes are asked for.
        std::uint64_t state;
        std::vector<VisitHistoryChange> changes;
        bool lastUnsettled = false;
    };

    // The visits, no longer shared, with their pieces kept.
    std::vector<Visit>& own();
    void settle() const;
    void logChange(VisitHistoryChange change);
    void replacedWhole();
    void inserted(std::size_t at, std::size_t count);
    void eraseRuns(const std::vector<std::pair<std::size_t, std::size_t>>& runs, bool trim = false);
    // Splits the piece holding the visit at `index` so that a piece begins there; returns it.
    std::size_t splitAt(std::size_t index);
    static std::shared_ptr<const Block> encodeBlock(const std::vector<Visit>& visits, std::size_t from,
                                                    std::size_t to);
    static std::string_view pieceText(const Piece& piece);
    // Makes the JSON of the pieces without it; returns how many visits that encoded.
    static std::uint64_t makeBlocks(const std::vector<Visit>& visits, std::vector<Piece>& pieces);
    static bool joinSmallPieces(std::vector<Piece>& pieces);

    std::shared_ptr<Shared> shared_;
};

void toJson(JsonWriter& out, const VisitHistory& value);
// At most historyLimit visits are read; those past them cost only their text.
void fromJson(const JsonIn& in, VisitHistory& out);

}  // namespace mirl
