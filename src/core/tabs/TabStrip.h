#pragma once

#include <sigc++/signal.h>

#include <cstddef>
#include <map>
#include <memory>
#include <optional>
#include <vector>

#include "core/base/Date.h"
#include "core/base/Uuid.h"
#include "core/model/SavedTab.h"
#include "core/model/WindowWorkspace.h"

namespace mirl {

class SessionState;

// A tab closed in a window, kept for reopening: its record, its page's history and when it
// closed.
struct ClosedTab {
    SavedTab saved;
    std::shared_ptr<SessionState> interactionState;
    Date closedAt;
};

// One change of a profile's tab list in a window, in the order the list went through them:
// applying the changes one after another to the old list gives the new one.
struct TabListChange {
    enum class Kind {
        inserted,  // at `index`
        removed,   // from `index`
        moved,     // from `index` to `destination` (its position after the move)
        selected,  // the selection changed
        reloaded,  // the whole list changed; read it again
    };
    Kind kind = Kind::reloaded;
    Uuid profileID;
    std::size_t index = 0;
    std::size_t destination = 0;

    bool operator==(const TabListChange&) const = default;
};

// The removals, insertions and moves that turn the ids `before` into `after`.
std::vector<TabListChange> tabListChanges(const Uuid& profileID, const std::vector<Uuid>& before,
                                          const std::vector<Uuid>& after);

// The tab layout of one window: per profile, its workspace (the ordered records, groups and
// selection), the tabs in the order they were selected, and the closed tabs kept for
// reopening. Every write of a profile's list through setLayout is published as typed changes.
class TabStrip {
public:
    // At most this many closed tabs are kept per profile.
    static constexpr std::size_t closedTabLimit = 20;

    std::map<Uuid, WindowWorkspace> workspaces;
    // Per profile, the tabs in the order they were selected, the latest last.
    std::map<Uuid, std::vector<Uuid>> recentTabIDs;
    // Per profile, the closed tabs, oldest first.
    std::map<Uuid, std::vector<ClosedTab>> closedTabs;

    sigc::signal<void(const TabListChange&)> changes;
    // A profile's closed tabs changed: one closed, was reopened or went with the window.
    sigc::signal<void(const Uuid& profileID)> closedTabsChanged;
    // A tab's record changed in place (its title, address, loading, pin): rows that show it
    // read it again. The list itself is as it was.
    sigc::signal<void(const Uuid& profileID, const Uuid& tabID)> recordUpdated;
    // A profile's groups, the order of groups and tabs, or its pins changed around the list:
    // views that arrange the tabs read them again.
    sigc::signal<void(const Uuid& profileID)> arrangementChanged;

    // Replaces a profile's records and selection, publishing the difference.
    void setLayout(const Uuid& profileID, std::vector<SavedTab> tabs, std::optional<Uuid> selected);
    // Replaces the record at `index` of a profile's list, keeping its place; announced when it
    // differs. Returns whether it did.
    bool updateRecord(const Uuid& profileID, std::size_t index, SavedTab record);
    // Announces that a profile's list was changed wholesale.
    void reload(const Uuid& profileID);
    bool holds(const Uuid& profileID, const Uuid& tabID) const;
    // Drops everything the window keeps for a profile.
    void forget(const Uuid& profileID);
};

// Appends a closed tab and keeps only the newest `TabStrip::closedTabLimit`.
void recordClosedTab(std::vector<ClosedTab>& list, ClosedTab closed);

// The tab selected after a close, by the order of preference: the opener in this window, the
// other half of a split, the most recently selected live tab, the tab now at the closed tab's
// position, the last tab, none. `closedIndex` is where the closed tab stood.
std::optional<Uuid> successorAfterClose(const std::vector<SavedTab>& remaining, std::size_t closedIndex,
                                        const std::optional<Uuid>& opener,
                                        const std::optional<Uuid>& splitSuccessor,
                                        const std::optional<Uuid>& recentSuccessor);

}  // namespace mirl
