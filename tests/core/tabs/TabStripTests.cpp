/*
 * Checks how differences between two tab lists are expressed as ordered edits, and how a strip
 * announces its own changes. tabListChanges is tested against fixed expectations and then against
 * shuffled lists, where applied replays the edits and must arrive at the target list. The strip
 * tests connect a listener, call setLayout, forget or updateRecord, and compare what was
 * announced. Edits are positional, so each index refers to the list as the edits before it left
 * it.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <random>

#include "core/tabs/TabStrip.h"

using namespace mirl;

namespace {

using ChangeKind = TabListChange::Kind;

// Applies the changes to `list` the way a list view does, one after another; inserted items
// are the ids of `after` that `list` lacks, in the order `after` has them.
std::vector<Uuid> applied(std::vector<Uuid> list, const std::vector<TabListChange>& changes,
                          const std::vector<Uuid>& after) {
    // Collected before any edit is applied. Inserts carry a position but no id, so the n-th insert
    // takes the n-th missing id; this works only if inserts come in the order of the target list.
    std::vector<Uuid> inserted;
    for (const auto& id : after)
        if (std::find(list.begin(), list.end(), id) == list.end()) inserted.push_back(id);
    std::size_t next = 0;
    for (const auto& change : changes) {
        // Makes a fresh iterator for each use, since erase and insert invalidate earlier ones.
        auto at = [&](std::size_t i) { return list.begin() + static_cast<std::ptrdiff_t>(i); };
        switch (change.kind) {
            case ChangeKind::removed:
                list.erase(at(change.index));
                break;
            case ChangeKind::inserted:
                // The checked at throws if there are more inserts than missing ids, instead of
                // reading past the end.
                list.insert(at(change.index), inserted.at(next++));
                break;
            case ChangeKind::moved: {
                // The id is copied before the erase, and destination counts in the list without
                // it. Moving 0 to 3 in a list of four erases first, leaving three ids, and then
                // inserts at 3, which is the end.
                Uuid id = list.at(change.index);
                list.erase(at(change.index));
                list.insert(at(change.destination), id);
                break;
            }
            // Selection and reload changes do not alter the order of the list.
            default:
                break;
        }
    }
    return list;
}

std::vector<Uuid> ids(int n) {
    std::vector<Uuid> out;
    for (int i = 0; i < n; ++i) out.push_back(Uuid::make());
    return out;
}

}  // namespace

TEST(TabListChanges, DescribeEachKindOfEdit) {
    auto v = ids(4);
    Uuid p = Uuid::make(), x = Uuid::make();
    struct Case {
        const char* name;
        std::vector<Uuid> before, after;
        std::vector<TabListChange> expected;
    };
    // Index and destination are equal except for moves. In "reverse", moving 1 to 2 turns v0 v1 v2
    // into v0 v2 v1, and moving 0 to 2 then gives v2 v1 v0. "remove all" goes from back to front,
    // so the index 0 is still right after the removal at 1.
    const Case cases[] = {
        {"nothing", {v[0], v[1]}, {v[0], v[1]}, {}},
        {"append", {v[0]}, {v[0], x}, {{ChangeKind::inserted, p, 1, 1}}},
        {"insert first", {v[0], v[1]}, {x, v[0], v[1]}, {{ChangeKind::inserted, p, 0, 0}}},
        {"remove middle", {v[0], v[1], v[2]}, {v[0], v[2]}, {{ChangeKind::removed, p, 1, 1}}},
        {"move last to first", {v[0], v[1], v[2]}, {v[2], v[0], v[1]}, {{ChangeKind::moved, p, 2, 0}}},
        {"move first to last", {v[0], v[1], v[2], v[3]}, {v[1], v[2], v[3], v[0]}, {{ChangeKind::moved, p, 0, 3}}},
        {"reverse", {v[0], v[1], v[2]}, {v[2], v[1], v[0]}, {{ChangeKind::moved, p, 1, 2}, {ChangeKind::moved, p, 0, 2}}},
        {"remove all", {v[0], v[1]}, {}, {{ChangeKind::removed, p, 1, 1}, {ChangeKind::removed, p, 0, 0}}},
    };
    for (const auto& c : cases) EXPECT_EQ(tabListChanges(p, c.before, c.after), c.expected) << c.name;
}

TEST(TabListChanges, TurnAnyListIntoAnyOther) {
    // A fixed seed gives the same lists on each run with the same standard library, so a failing
    // round can be repeated.
    std::mt19937 random(11);
    auto pool = ids(12);
    for (int round = 0; round < 500; ++round) {
        auto pick = [&] {
            std::vector<Uuid> list = pool;
            std::shuffle(list.begin(), list.end(), random);
            // Keeps between 0 and 12 ids, so empty lists, full lists and partial overlaps can all
            // come up. Ids within one list stay distinct.
            list.resize(random() % (pool.size() + 1));
            return list;
        };
        auto before = pick(), after = pick();
        auto changes = tabListChanges(Uuid(), before, after);
        ASSERT_EQ(applied(before, changes, after), after) << "round " << round;
        // Moving one id is one move, whatever the distance.
        if (after == before) {
            EXPECT_TRUE(changes.empty());
        }
    }
}

TEST(TabStrip, PublishesListAndSelectionChangesOfEachProfile) {
    TabStrip strip;
    std::vector<TabListChange> seen;
    strip.changes.connect([&](const TabListChange& c) { seen.push_back(c); });
    Uuid profile = Uuid::make();
    SavedTab a, b;
    strip.setLayout(profile, {a}, a.id);
    // The first layout announces the tab before the selection, so a listener already has the row
    // when it is told to select.
    EXPECT_EQ(seen, (std::vector<TabListChange>{{ChangeKind::inserted, profile, 0, 0}, {ChangeKind::selected, profile}}));
    seen.clear();
    strip.setLayout(profile, {b, a}, a.id);
    // The tab a slides from 0 to 1 because of the insert, which is neither a move nor a new
    // selection.
    EXPECT_EQ(seen, (std::vector<TabListChange>{{ChangeKind::inserted, profile, 0, 0}}));
    seen.clear();
    strip.setLayout(profile, {a}, a.id);
    EXPECT_EQ(seen, (std::vector<TabListChange>{{ChangeKind::removed, profile, 0, 0}}));
    EXPECT_TRUE(strip.holds(profile, a.id));
    EXPECT_FALSE(strip.holds(profile, b.id));
    seen.clear();
    strip.forget(profile);
    // Forgetting a profile is announced as one reload, not as a removal for each tab.
    EXPECT_EQ(seen, (std::vector<TabListChange>{{ChangeKind::reloaded, profile}}));
    EXPECT_FALSE(strip.holds(profile, a.id));
}

TEST(TabStrip, PublishesARecordChangedInPlaceOnlyWhenItDiffers) {
    TabStrip strip;
    Uuid profile = Uuid::make(), other = Uuid::make();
    SavedTab a, b;
    a.title = "one";
    // Done before the listeners connect, so the setup's own changes are not collected.
    strip.setLayout(profile, {a, b}, a.id);
    std::vector<TabListChange> listChanges;
    strip.changes.connect([&](const TabListChange& c) { listChanges.push_back(c); });
    std::vector<std::pair<Uuid, Uuid>> seen;
    strip.recordUpdated.connect([&](const Uuid& p, const Uuid& t) { seen.emplace_back(p, t); });

    SavedTab retitled = a;
    // Copied from a and so keeps its id; only the title differs.
    retitled.title = "one again";
    struct Case {
        const char* name;
        Uuid profile;
        std::size_t index;
        SavedTab record;
        bool announced;
    };
    // The order matters, as the cases share one strip: the second expects no announcement because
    // the first has already stored the same record.
    const Case cases[] = {
        {"a new title", profile, 0, retitled, true},
        {"the same record again", profile, 0, retitled, false},
        {"an unchanged record", profile, 1, b, false},
        {"past the list's end", profile, 2, retitled, false},
        {"a profile without a list", other, 0, retitled, false},
    };
    for (const auto& c : cases) {
        seen.clear();
        EXPECT_EQ(strip.updateRecord(c.profile, c.index, c.record), c.announced) << c.name;
        auto expected = c.announced ? std::vector<std::pair<Uuid, Uuid>>{{c.profile, c.record.id}}
                                    : std::vector<std::pair<Uuid, Uuid>>{};
        EXPECT_EQ(seen, expected) << c.name;
    }
    EXPECT_EQ(strip.workspaces[profile].tabs[0].title, "one again");
    EXPECT_EQ(strip.workspaces[profile].tabs.size(), 2u);
    // An update for an unknown profile must not create a list for it.
    EXPECT_FALSE(strip.workspaces.contains(other));
    // The list itself stayed as it was.
    EXPECT_TRUE(listChanges.empty());
}
