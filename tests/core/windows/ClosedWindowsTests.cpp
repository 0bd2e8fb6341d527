/*
 * Exercises the stack of closed windows as plain data: entries go in with push, are trimmed by
 * profile with forget, and come out through takeReopenable or take. No browser window is built;
 * each stack test makes its own stack and fills it with entries from the closed helper. The
 * profile list handed to canReopen, takeReopenable and take decides which workspaces of an entry
 * still count. The last test checks the wording of the question asked before closing a window that
 * has tabs in other profiles.
 */
#include <gtest/gtest.h>

#include "core/web/WebPage.h"
#include "core/windows/ClosedWindows.h"

using namespace mirl;

namespace {

// Carries nothing, because the tests only count these states and look them up by tab id.
struct State final : SessionState {};

Profile profile(bool privateMode = false) {
    Profile p;
    p.id = Uuid::make();
    p.privateMode = privateMode;
    return p;
}

// A closed window with one tab, and its state, per profile.
ClosedWindow closed(const std::vector<Uuid>& profiles, const Uuid& selected) {
    ClosedWindow window;
    window.saved.selectedProfile = selected;
    for (const auto& id : profiles) {
        SavedTab tab;
        tab.address = "https://example.com/" + id.toString();
        window.saved.workspaces[id].tabs.push_back(tab);
        // Filed under the tab's own id, so a test can tell which tab a remaining state belongs to.
        window.interactionStates[tab.id] = std::make_shared<State>();
    }
    return window;
}

}  // namespace

TEST(ClosedWindows, KeepsTheTenNewest) {
    auto home = profile();
    ClosedWindowStack stack;
    std::vector<Uuid> ids;
    // Eleven pushes are one too many: ids[0] drops out, ids[1] becomes the front and ids[10], the
    // newest, is the back.
    for (int i = 0; i < 11; ++i) {
        auto window = closed({home.id}, home.id);
        ids.push_back(window.saved.id);
        stack.push(window);
    }
    ASSERT_EQ(stack.entries().size(), 10u);
    EXPECT_EQ(stack.entries().front().saved.id, ids[1]);
    EXPECT_EQ(stack.entries().back().saved.id, ids[10]);
}

TEST(ClosedWindows, RemovingAProfileTakesItsWorkspaceAndTabStates) {
    auto a = profile(), b = profile();
    auto window = closed({a.id, b.id}, b.id);
    // The result is a separate value. The window keeps both workspaces, which is why it can still
    // be indexed by a.id below and pushed whole later.
    auto left = window.removing(b.id);
    ASSERT_TRUE(left);
    EXPECT_EQ(left->saved.workspaces.size(), 1u);
    EXPECT_EQ(left->saved.selectedProfile, a.id);
    EXPECT_EQ(left->interactionStates.size(), 1u);
    EXPECT_TRUE(left->interactionStates.count(window.saved.workspaces[a.id].tabs[0].id));
    // Taking away the last workspace leaves no window to keep, so the result is empty.
    EXPECT_FALSE(left->removing(a.id));

    ClosedWindowStack stack;
    stack.push(closed({a.id}, a.id));
    stack.push(window);
    // The first entry held only a and disappears; the second is trimmed to b. That makes one entry
    // out of two.
    stack.forget(a.id);
    ASSERT_EQ(stack.entries().size(), 1u);
    EXPECT_EQ(stack.entries()[0].saved.selectedProfile, b.id);
}

TEST(ClosedWindows, ReopensTheNewestUsableEntryWithOnlyRegularProfiles) {
    auto regular = profile(), secret = profile(true), deleted = profile();
    // Leaving a profile out of this list is all that makes it deleted as far as the stack can
    // tell.
    std::vector<Profile> profiles{regular, secret};
    ClosedWindowStack stack;
    auto older = closed({regular.id, secret.id}, secret.id);
    stack.push(older);
    stack.push(closed({deleted.id}, deleted.id));
    EXPECT_TRUE(stack.canReopen(profiles));

    auto reopened = stack.takeReopenable(profiles);
    ASSERT_TRUE(reopened);
    // The newest only named a deleted profile: it is gone, and the older one comes back with
    // its regular workspace only, selected, under a new id.
    EXPECT_TRUE(stack.entries().empty());
    EXPECT_NE(reopened->saved.id, older.saved.id);
    EXPECT_EQ(reopened->saved.workspaces.size(), 1u);
    EXPECT_EQ(reopened->saved.selectedProfile, regular.id);
    EXPECT_EQ(reopened->interactionStates.size(), 1u);
    EXPECT_FALSE(stack.takeReopenable(profiles));

    // A private profile doesn't make an entry reopenable, even while it is still in the list.
    stack.push(closed({secret.id}, secret.id));
    EXPECT_FALSE(stack.canReopen(profiles));
}

// An entry taken by its id comes back as the newest would, the others stay; an id the stack
// doesn't hold, or an entry with nothing left to reopen, takes and announces nothing.
TEST(ClosedWindows, TakesTheEntryNamedByItsID) {
    auto regular = profile(), deleted = profile();
    std::vector<Profile> profiles{regular};
    ClosedWindowStack stack;
    int announced = 0;
    stack.changed.connect([&] { ++announced; });
    auto first = closed({regular.id}, regular.id), unusable = closed({deleted.id}, deleted.id),
         last = closed({regular.id}, regular.id);
    // A known time, to show that the entry keeps when it was closed although its id is replaced.
    first.closedAt = Date{100};
    for (const auto& window : {first, unusable, last}) stack.push(window);
    // Drops whatever the pushes announced, so the count below covers take alone.
    announced = 0;

    EXPECT_FALSE(stack.take(Uuid::make(), profiles));
    EXPECT_FALSE(stack.take(unusable.saved.id, profiles));
    EXPECT_EQ(announced, 0);
    EXPECT_EQ(stack.entries().size(), 3u);

    auto taken = stack.take(first.saved.id, profiles);
    ASSERT_TRUE(taken);
    EXPECT_NE(taken->saved.id, first.saved.id);
    EXPECT_EQ(taken->saved.workspaces.size(), 1u);
    EXPECT_EQ(taken->closedAt, Date{100});
    EXPECT_EQ(announced, 1);
    ASSERT_EQ(stack.entries().size(), 2u);
    // The unusable entry stays: take looks only at the entry it was given, while takeReopenable
    // discards unusable newer ones on its way.
    EXPECT_EQ(stack.entries()[0].saved.id, unusable.saved.id);
    EXPECT_EQ(stack.entries()[1].saved.id, last.saved.id);
}

TEST(ClosedWindows, TheQuestionBeforeClosingCountsTabsAndProfiles) {
    struct Case {
        int tabs, profiles;
        const char* message;
        const char* informative;
    };
    const Case cases[] = {
        {1, 1, "close tab in another profile?",
         "This window also contains 1 tab in another profile. Closing it closes that tab too."},
        {3, 1, "close tabs in another profile?",
         "This window also contains 3 tabs in another profile. Closing it closes those tabs too."},
        {2, 2, "close tabs in other profiles?",
         "This window also contains 2 tabs in 2 other profiles. Closing it closes those tabs too."},
    };
    // Tabs and profiles change the wording separately. With 3 and 1 the text says "3 tabs in
    // another profile"; with 2 and 2 the number of profiles is written out too.
    for (const auto& c : cases) {
        auto question = closeQuestion(c.tabs, c.profiles);
        EXPECT_EQ(question.message, c.message);
        EXPECT_EQ(question.informative, c.informative);
    }
}
