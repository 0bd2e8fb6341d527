/*
 * Checks how a tab opened from another one keeps a path back into its opener's history. A trail is
 * captured from the opener's back/forward list and may link to an earlier trail, forming a chain
 * that items and locate walk. historyDestinations then merges a tab's own list with that chain
 * going back, or with a return entry going forward. A last test covers which load errors are
 * ignored. Entries are compared by object identity, so the tests reuse the same pointers wherever
 * a match is expected.
 */
#include <gtest/gtest.h>

#include "core/tabs/NavigationFailure.h"
#include "core/tabs/OpenerNavigationTrail.h"

using namespace mirl;

namespace {

// A history entry that uses its address as its title too, so one short name is enough to recognize
// it in an expected list.
class Item final : public HistoryItem {
public:
    explicit Item(std::string address) : address_(std::move(address)) {}
    std::string address() const override { return address_; }
    std::string title() const override { return address_; }

private:
    std::string address_;
};

// Carries no data: capture needs a state that is not null, and these tests look at nothing inside
// it.
class State final : public SessionState {};

// Every call creates a new object, so item("current") called twice gives two entries that share an
// address yet do not match.
HistoryItemRef item(const std::string& name) { return std::make_shared<Item>(name); }

// Numbers the entries from 0, so items("o", 2) gives o0 and o1. Used as a back list, index 0 is
// the entry nearest to the current one.
std::vector<HistoryItemRef> items(const std::string& prefix, int count) {
    std::vector<HistoryItemRef> out;
    for (int i = 0; i < count; ++i) out.push_back(item(prefix + std::to_string(i)));
    return out;
}

// Reduces entries to their addresses for readable comparisons. This drops identity, so tests about
// identity compare the pointers instead.
std::vector<std::string> names(const std::vector<HistoryItemRef>& list) {
    std::vector<std::string> out;
    for (const auto& entry : list) out.push_back(entry->address());
    return out;
}

// Captures with a valid state and fills in the arguments that these tests do not vary. The result
// is null when the list has no current entry, so check it before use where that can happen.
OpenerTrailRef trailOf(const BackForwardList& list, OpenerTrailRef previous = nullptr,
                       HistoryItemRef boundary = nullptr) {
    return OpenerNavigationTrail::capture(std::make_shared<State>(), list, std::move(previous), nullptr,
                                          boundary, std::nullopt);
}

}  // namespace

TEST(OpenerNavigationTrail, CapturesTheCurrentEntryThenTheBackEntriesNearestFirst) {
    BackForwardList opener{items("o", 2), item("current"), {item("f")}};
    auto trail = trailOf(opener);
    ASSERT_TRUE(trail);
    EXPECT_EQ(names(trail->entries), (std::vector<std::string>{"current", "o0", "o1"}));
    EXPECT_EQ(trail->sourceURL, "current");
    // Compares the stored pointers, so the trail must hold the very same forward entries. They
    // stay apart from the entries list, which has the current and back entries only.
    EXPECT_EQ(trail->sourceForwardItems, opener.forward);
    EXPECT_TRUE(trail->matchesList(opener));

    // Without a current entry or without state there is no trail.
    EXPECT_FALSE(trailOf(BackForwardList{}));
    EXPECT_FALSE(OpenerNavigationTrail::capture(nullptr, opener, nullptr, nullptr, nullptr, std::nullopt));
}

TEST(OpenerNavigationTrail, MatchesOnlyTheSameEntriesInTheSameOrder) {
    BackForwardList opener{items("o", 2), item("current"), {item("f")}};
    auto trail = trailOf(opener);
    struct Case {
        const char* name;
        BackForwardList list;
        bool matches;
    };
    // The second row uses a new item with the address of the current one and must still fail,
    // which shows that equal addresses are not enough. The others keep the original pointers and
    // change only order or number.
    const Case cases[] = {
        {"same", opener, true},
        {"another current entry", {opener.back, item("current"), opener.forward}, false},
        {"back entries reordered", {{opener.back[1], opener.back[0]}, opener.current, opener.forward}, false},
        {"forward entries dropped", {opener.back, opener.current, {}}, false},
        {"one more back entry",
         {{item("x"), opener.back[0], opener.back[1]}, opener.current, opener.forward},
         false},
    };
    for (const auto& c : cases) EXPECT_EQ(trail->matchesList(c.list), c.matches) << c.name;
}

// The offset counts steps back from the current entry: 0 is the current entry, back[i] is i + 1
// and forward[i] is -(i + 1). So back[2] gives 3 and forward[1] gives -2. A boundary that is null
// or in neither list has no offset.
TEST(OpenerNavigationTrail, PlacesTheBoundaryRelativeToTheCurrentEntry) {
    BackForwardList list{items("b", 3), item("current"), items("f", 2)};
    struct Case {
        HistoryItemRef boundary;
        std::optional<int> offset;
    };
    const Case cases[] = {
        {list.current, 0},       {list.back[0], 1},     {list.back[2], 3},
        {list.forward[0], -1},   {list.forward[1], -2}, {item("elsewhere"), std::nullopt},
        {nullptr, std::nullopt},
    };
    for (const auto& c : cases) {
        auto trail = trailOf(list, nullptr, c.boundary);
        EXPECT_EQ(trail->returnBoundaryOffset, c.offset) << (c.boundary ? c.boundary->address() : "none");
        if (c.offset) {
            // Round trip: the offset applied to the same list must lead to the same entry object.
            EXPECT_EQ(boundaryItemAt(list, *c.offset), c.boundary);
        }
    }
    // One step past either end yields null: the list has three back entries and two forward ones,
    // so 3 and -2 are the last valid offsets.
    EXPECT_FALSE(boundaryItemAt(list, 4));
    EXPECT_FALSE(boundaryItemAt(list, -3));
}

TEST(OpenerNavigationTrail, ItemsAndLocateWalkTheChain) {
    // Captured first because the opener's trail takes it as its previous one.
    auto third = trailOf(BackForwardList{items("t", 1), item("third"), {}});
    auto opener = trailOf(BackForwardList{items("o", 1), item("opener"), {}}, third);
    EXPECT_EQ(names(opener->items(10)), (std::vector<std::string>{"opener", "o0", "third", "t0"}));
    // The limit counts entries over the whole chain, so 3 takes both of the opener's entries and
    // one of the next trail's.
    EXPECT_EQ(names(opener->items(3)), (std::vector<std::string>{"opener", "o0", "third"}));
    EXPECT_TRUE(opener->items(0).empty());

    auto found = opener->locate(third->entries[0]);
    ASSERT_TRUE(found);
    EXPECT_EQ(found->trail, third.get());
    // The index is relative to the trail that was found, not to the chain: this entry comes third
    // in items(10) but is at index 0 of its own trail.
    EXPECT_EQ(found->index, 0u);
    found = opener->locate(opener->entries[1]);
    ASSERT_TRUE(found);
    EXPECT_EQ(found->trail, opener.get());
    EXPECT_EQ(found->index, 1u);
    // Entries are told apart by identity: an equal address is another entry.
    EXPECT_FALSE(opener->locate(item("opener")));
}

// Going back lists the tab's own back entries and then the opener's trail, capped at 30 in total.
TEST(HistoryDestinations, BackDestinationsContinueIntoTheOpener) {
    auto opener = trailOf(BackForwardList{items("o", 2), item("opener"), {}});
    // A new tab with no history of its own goes back into its opener first thing.
    BackForwardList fresh{{}, item("new"), {}};
    EXPECT_EQ(names(historyDestinations(true, fresh, opener.get(), nullptr, nullptr)),
              (std::vector<std::string>{"opener", "o0", "o1"}));
    // Its own back pages come first, nearest first.
    BackForwardList navigated{items("own", 5), item("new"), {}};
    auto back = historyDestinations(true, navigated, opener.get(), nullptr, nullptr);
    EXPECT_EQ(names(back),
              (std::vector<std::string>{"own0", "own1", "own2", "own3", "own4", "opener", "o0", "o1"}));
    // With thirty own pages the opener's no longer appear.
    BackForwardList long_{items("own", 31), item("new"), {}};
    back = historyDestinations(true, long_, opener.get(), nullptr, nullptr);
    // Must hold before back() is called on the vector, which is undefined when it is empty.
    ASSERT_EQ(back.size(), 30u);
    EXPECT_EQ(back.back()->address(), "own29");
    // With 29 own entries one place is left, so the opener's current entry gets in while o0 and o1
    // are cut off.
    BackForwardList almost{items("own", 29), item("new"), {}};
    back = historyDestinations(true, almost, opener.get(), nullptr, nullptr);
    ASSERT_EQ(back.size(), 30u);
    EXPECT_EQ(back.back()->address(), "opener");
}

TEST(HistoryDestinations, ForwardDestinationsLeadBackToTheTabsOwnPagesAfterTheBoundary) {
    BackForwardList list{items("b", 2), item("current"), items("f", 3)};
    auto returnItem = item("own");
    struct Case {
        const char* name;
        HistoryItemRef boundary;
        HistoryItemRef returnItem;
        std::vector<std::string> forward;
    };
    // The boundary ends the part of the list that is kept, and the return entry follows it: with
    // the boundary at f1 the result is f0, f1, own, and f2 is dropped. If the boundary is missing,
    // not found or has no return entry, the forward list is used unchanged.
    const Case cases[] = {
        {"no boundary", nullptr, returnItem, {"f0", "f1", "f2"}},
        {"boundary is the current entry", list.current, returnItem, {"own"}},
        {"boundary in the forward list", list.forward[1], returnItem, {"f0", "f1", "own"}},
        {"boundary in neither list", item("gone"), returnItem, {"f0", "f1", "f2"}},
        {"boundary without a return entry", list.current, nullptr, {"f0", "f1", "f2"}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(names(historyDestinations(false, list, nullptr, c.boundary, c.returnItem)), c.forward)
            << c.name;
    // The cap of 30 applies to forward destinations as well, here cutting 40 entries.
    BackForwardList many{{}, item("current"), items("f", 40)};
    EXPECT_EQ(historyDestinations(false, many, nullptr, nullptr, nullptr).size(), 30u);
}

TEST(NavigationFailure, OnlyReplacedOrHandedOverLoadsAreIgnored) {
    using Kind = NavigationError::Kind;
    const std::pair<Kind, bool> cases[] = {
        {Kind::cancelled, true},
        {Kind::interruptedByPolicyChange, true},
        {Kind::pluginHandledLoad, true},
        {Kind::other, false},
    };
    // The text "x" is the same for every kind, so the outcome can depend on the kind alone. A
    // failure prints the kind as its number.
    for (const auto& [kind, ignorable] : cases)
        EXPECT_EQ(isIgnorableNavigationError(NavigationError{kind, "x"}), ignorable)
            << static_cast<int>(kind);
}
