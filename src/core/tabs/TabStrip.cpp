/*
 * Turns one tab order into another as a list of small steps, and keeps a window's per-profile tab
 * records while telling listeners what changed. setLayout() stores the new list first, then
 * publishes the steps worked out by tabListChanges() from the ids alone, then the selection. A
 * record whose content changed under the same id gives no step there; updateRecord() announces
 * that case. The free functions at the end work only on the lists they are given and emit nothing.
 */
#include "core/tabs/TabStrip.h"

#include <algorithm>
#include <cstdint>
#include <map>
#include <set>

namespace mirl {

namespace {

// The indexes of a longest increasing run (not necessarily contiguous) of `values`.
std::vector<std::size_t> longestIncreasing(const std::vector<std::size_t>& values) {
    // `tails[k]` is the index of the smallest value that ends a run of k + 1 values, and
    // `previous` links each index to the one before it in its run, SIZE_MAX ending the chain. For
    // the values 1, 3, 0 the longest run is 1, 3, returned as the indexes 0, 1.
    std::vector<std::size_t> tails, previous(values.size(), SIZE_MAX);
    for (std::size_t i = 0; i < values.size(); ++i) {
        auto at = std::lower_bound(tails.begin(), tails.end(), values[i],
                                   [&](std::size_t index, std::size_t value) { return values[index] < value; });
        if (at != tails.begin()) previous[i] = *(at - 1);
        if (at == tails.end())
            tails.push_back(i);
        else
            *at = i;
    }
    std::vector<std::size_t> run;
    for (std::size_t i = tails.empty() ? SIZE_MAX : tails.back(); i != SIZE_MAX; i = previous[i]) run.push_back(i);
    std::reverse(run.begin(), run.end());
    return run;
}

}  // namespace

// Ids must be unique within each list. From A B C D to D A X C: B is removed at 1, leaving A C D
// with targets 1, 3, 0; A and C stay, D moves from 2 to 0, and X is inserted at 2, behind A.
std::vector<TabListChange> tabListChanges(const Uuid& profileID, const std::vector<Uuid>& before,
                                          const std::vector<Uuid>& after) {
    using Kind = TabListChange::Kind;
    std::vector<TabListChange> out;
    std::map<Uuid, std::size_t> target;
    for (std::size_t j = 0; j < after.size(); ++j) target.emplace(after[j], j);
    std::vector<Uuid> current;
    // Removing from the back keeps the smaller indexes valid while the changes are applied one by
    // one.
    for (std::size_t i = before.size(); i-- > 0;)
        if (!target.count(before[i])) out.push_back({Kind::removed, profileID, i, i});
    for (const auto& id : before)
        if (target.count(id)) current.push_back(id);

    // The ids whose order already agrees with `after` stay; every other id goes right behind
    // its predecessor in `after`, which by then stands where it belongs.
    std::vector<std::size_t> targets;
    for (const auto& id : current) targets.push_back(target.at(id));
    std::set<Uuid> staying;
    for (std::size_t i : longestIncreasing(targets)) staying.insert(current[i]);
    auto indexOf = [&](const Uuid& id) {
        return static_cast<std::size_t>(std::find(current.begin(), current.end(), id) - current.begin());
    };
    for (std::size_t j = 0; j < after.size(); ++j) {
        const Uuid& id = after[j];
        if (staying.count(id)) continue;
        std::size_t from = indexOf(id);
        bool present = from < current.size();
        if (present) current.erase(current.begin() + static_cast<std::ptrdiff_t>(from));
        // Looked up after the erase above, so `to` is the position in the list without the moved
        // id, which is also where it ends up.
        std::size_t to = j == 0 ? 0 : indexOf(after[j - 1]) + 1;
        current.insert(current.begin() + static_cast<std::ptrdiff_t>(to), id);
        if (present)
            out.push_back({Kind::moved, profileID, from, to});
        else
            out.push_back({Kind::inserted, profileID, to, to});
    }
    return out;
}

namespace {

std::vector<Uuid> idsOf(const std::vector<SavedTab>& tabs) {
    std::vector<Uuid> ids;
    ids.reserve(tabs.size());
    for (const auto& tab : tabs) ids.push_back(tab.id);
    return ids;
}

}  // namespace

void TabStrip::setLayout(const Uuid& profileID, std::vector<SavedTab> tabs, std::optional<Uuid> selected) {
    WindowWorkspace& workspace = workspaces[profileID];
    auto before = idsOf(workspace.tabs);
    auto previousSelection = workspace.selectedTab;
    workspace.tabs = std::move(tabs);
    workspace.selectedTab = selected;
    // With no listeners the comparison is skipped; the layout is already stored.
    if (changes.empty()) return;
    // Listeners run when the workspace already holds the final list, so a handler that reads it in
    // the middle of the steps sees the end result and not the step it was told of.
    for (const auto& change : tabListChanges(profileID, before, idsOf(workspace.tabs))) changes.emit(change);
    if (previousSelection != selected) changes.emit({TabListChange::Kind::selected, profileID});
}

bool TabStrip::updateRecord(const Uuid& profileID, std::size_t index, SavedTab record) {
    auto workspace = workspaces.find(profileID);
    // Looking up with find() keeps an unknown profile from gaining an empty workspace, as
    // operator[] would give it.
    if (workspace == workspaces.end() || index >= workspace->second.tabs.size()) return false;
    SavedTab& stored = workspace->second.tabs[index];
    if (stored == record) return false;
    stored = std::move(record);
    recordUpdated.emit(profileID, stored.id);
    return true;
}

void TabStrip::reload(const Uuid& profileID) { changes.emit({TabListChange::Kind::reloaded, profileID}); }

bool TabStrip::holds(const Uuid& profileID, const Uuid& tabID) const {
    auto workspace = workspaces.find(profileID);
    if (workspace == workspaces.end()) return false;
    const auto& list = workspace->second.tabs;
    return std::any_of(list.begin(), list.end(), [&](const SavedTab& t) { return t.id == tabID; });
}

void TabStrip::forget(const Uuid& profileID) {
    workspaces.erase(profileID);
    if (closedTabs.erase(profileID)) closedTabsChanged.emit(profileID);
    recentTabIDs.erase(profileID);
    // Comes last, so that views reading the list again find the workspace and the recent tabs
    // already gone.
    reload(profileID);
}

void recordClosedTab(std::vector<ClosedTab>& list, ClosedTab closed) {
    list.push_back(std::move(closed));
    // The oldest stand in front: with 21 entries and a limit of 20, the first one goes.
    if (list.size() > TabStrip::closedTabLimit) list.erase(list.begin(), list.end() - TabStrip::closedTabLimit);
}

std::optional<Uuid> successorAfterClose(const std::vector<SavedTab>& remaining, std::size_t closedIndex,
                                        const std::optional<Uuid>& opener,
                                        const std::optional<Uuid>& splitSuccessor,
                                        const std::optional<Uuid>& recentSuccessor) {
    if (opener) return opener;
    if (splitSuccessor) return splitSuccessor;
    if (recentSuccessor) return recentSuccessor;
    if (remaining.empty()) return std::nullopt;
    // The tab after the closed one has slid into its index. With three tabs left, closing index 1
    // selects index 1, while closing index 3, the former last, is held to index 2.
    return remaining[std::min(closedIndex, remaining.size() - 1)].id;
}

}  // namespace mirl
