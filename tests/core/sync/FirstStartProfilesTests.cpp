/*
 * Checks which profiles untouchedFirstStartProfiles counts as unused since the first start. Each
 * test begins with the snapshot from freshComputer(), changes something in it or in the chosen
 * appearance, and compares the returned ids. A change to a profile, or to its part of a window,
 * takes out that profile alone, while a synced setting or a chosen appearance takes out both.
 */
#include <gtest/gtest.h>

#include <functional>

#include "SyncTestRecords.h"
#include "core/session/SessionLoad.h"
#include "core/app/FirstStartProfiles.h"

namespace mirl {
namespace {

using namespace synctest;

// A first start as the session load leaves it: its two profiles, each in the one window with a
// start page open.
BrowserSnapshot freshComputer() {
    BrowserSnapshot snapshot;
    snapshot.profiles = makeDefaultProfiles();
    SavedWindow window;
    // The workspaces are keyed by the ids just made. makeDefaultProfiles() gives new ids on each
    // call, so a second call here would leave the tabs belonging to no profile.
    for (const auto& profile : snapshot.profiles) window.workspaces[profile.id].tabs = {SavedTab{}};
    window.selectedProfile = snapshot.profiles.front().id;
    snapshot.windows = std::vector<SavedWindow>{window};
    return snapshot;
}

TEST(UntouchedFirstStartProfiles, OnlyProfilesNobodyUsedSinceTheFirstStart) {
    struct Case {
        const char* change;
        // Changes the snapshot in place, before it is judged.
        std::function<void(BrowserSnapshot&)> apply;
        // Whether "personal" and "school" still count as unused.
        bool personal;
        bool school;
    };
    // Finds the profile by position, which holds only until a change inserts another in front.
    auto personal = [](BrowserSnapshot& s) -> Profile& { return s.profiles[0]; };
    auto school = [](BrowserSnapshot& s) -> Profile& { return s.profiles[1]; };
    // Needs the snapshot's window list to be set, as freshComputer() leaves it.
    auto tabsOf = [](BrowserSnapshot& s, const Profile& p) -> std::vector<SavedTab>& {
        return (*s.windows)[0].workspaces[p.id].tabs;
    };
    // More blank start pages don't count as use, but a custom title on one does, and so does a
    // website. A synced setting counts once it is set, even to its default value, because setting
    // it was somebody's choice. The setting that stays on this computer doesn't count.
    const Case cases[] = {
        {"nothing", [](BrowserSnapshot&) {}, true, true},
        {"a second start page", [&](BrowserSnapshot& s) { tabsOf(s, personal(s)).push_back(SavedTab{}); },
         true, true},
        {"a website open",
         [&](BrowserSnapshot& s) { tabsOf(s, school(s)).push_back(webTab(5, "https://a.example/")); }, true,
         false},
        {"a start page renamed", [&](BrowserSnapshot& s) { tabsOf(s, personal(s))[0].customTitle = "mine"; },
         false, true},
        {"renamed", [&](BrowserSnapshot& s) { school(s).name = "work"; }, true, false},
        {"another emoji", [&](BrowserSnapshot& s) { personal(s).emoji = "🐝"; }, false, true},
        {"another colour", [&](BrowserSnapshot& s) { school(s).tint = 4; }, true, false},
        {"a visit", [&](BrowserSnapshot& s) { personal(s).history = VisitHistory{Visit{}}; }, false, true},
        {"a favourite", [&](BrowserSnapshot& s) { school(s).favorites.push_back(Favorite{}); }, true, false},
        {"a bookmark folder",
         [&](BrowserSnapshot& s) {
             school(s).bookmarkFolders = std::vector<BookmarkFolder>{BookmarkFolder{}};
         },
         true, false},
        {"a pin",
         [&](BrowserSnapshot& s) {
             personal(s).pinShortcuts = std::vector<SavedTab>{webTab(6, "https://b.example/", true)};
         },
         false, true},
        {"a pinned group",
         [&](BrowserSnapshot& s) { school(s).pinnedGroups = std::vector<TabGroup>{TabGroup{}}; }, true,
         false},
        {"a window group",
         [&](BrowserSnapshot& s) {
             (*s.windows)[0].workspaces[personal(s).id].groups = std::vector<TabGroup>{TabGroup{}};
         },
         false, true},
        {"an extension", [&](BrowserSnapshot& s) { personal(s).extensions.push_back(InstalledExtension{}); },
         false, true},
        {"a look of its own", [&](BrowserSnapshot& s) { school(s).personalization = Personalization{}; },
         true, false},
        {"a site setting",
         [&](BrowserSnapshot& s) {
             personal(s).siteSettings = std::map<std::string, SiteSettings>{{"https://a.example", {}}};
         },
         false, true},
        {"the blocker off", [&](BrowserSnapshot& s) { school(s).blockerEnabled = false; }, true, false},
        {"a site allowed", [&](BrowserSnapshot& s) { personal(s).allowedSites = {"a.example"}; }, false,
         true},
        {"cookies refused", [&](BrowserSnapshot& s) { school(s).blocksCookies = true; }, true, false},
        {"a synced setting changed", [](BrowserSnapshot& s) { s.preferences.sidebarWidth = 300; }, false,
         false},
        {"a synced setting set to its default",
         [](BrowserSnapshot& s) { s.preferences.restoreSession = true; }, false, false},
        {"a setting that stays here", [](BrowserSnapshot& s) { s.preferences.syncSideChats = true; }, true,
         true},
        {"a third profile made", [](BrowserSnapshot& s) { s.profiles.push_back(profile(9)); }, true, true},
        {"a private profile open",
         [](BrowserSnapshot& s) {
             // Has the name and look of the unused "personal", so only its private mode tells the
             // two apart. Standing first, it also shifts the other profiles' positions.
             auto hidden = makeDefaultProfiles()[0];
             hidden.privateMode = true;
             s.profiles.insert(s.profiles.begin(), hidden);
         },
         true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.change);
        // Built anew for each case, so that no change carries over to the next.
        auto snapshot = freshComputer();
        c.apply(snapshot);
        auto untouched = untouchedFirstStartProfiles(snapshot, std::nullopt);
        // Searched by name, since the profiles may have moved and their ids differ from run to
        // run.
        bool hasPersonal = false, hasSchool = false;
        for (const auto& p : snapshot.profiles) {
            if (p.privateMode || !untouched.contains(p.id)) continue;
            hasPersonal = hasPersonal || p.name == "personal";
            hasSchool = hasSchool || p.name == "school";
        }
        EXPECT_EQ(hasPersonal, c.personal);
        EXPECT_EQ(hasSchool, c.school);
        // A private profile and one added later are never reported, however unused they are.
        for (const auto& p : snapshot.profiles)
            if (p.privateMode || p.id == id(9)) {
                EXPECT_FALSE(untouched.contains(p.id)) << p.name;
            }
    }
}

TEST(UntouchedFirstStartProfiles, AnAppearanceChosenMeansTheComputerIsInUse) {
    // Without an appearance, or with "system", both profiles still count as unused. Either fixed
    // choice leaves none, although nothing in the snapshot has changed.
    const struct {
        std::optional<std::string> appearance;
        std::size_t untouched;
    } cases[] = {{std::nullopt, 2}, {"system", 2}, {"dark", 0}, {"light", 0}};
    for (const auto& c : cases)
        EXPECT_EQ(untouchedFirstStartProfiles(freshComputer(), c.appearance).size(), c.untouched)
            << c.appearance.value_or("(unset)");
}

TEST(UntouchedFirstStartProfiles, EachFirstStartProfileStandsForOneProfile) {
    auto snapshot = freshComputer();
    // Equal in content to the first profile but with an id of its own, and last in the list.
    auto copy = makeDefaultProfiles()[0];  // a second, unused "personal"
    snapshot.profiles.push_back(copy);
    auto untouched = untouchedFirstStartProfiles(snapshot, std::nullopt);
    // Of the two alike, the earlier one is taken. Comparing the whole set also shows that the
    // copy's id is absent.
    EXPECT_EQ(untouched, (std::set<Uuid>{snapshot.profiles[0].id, snapshot.profiles[1].id}));
}

}  // namespace
}  // namespace mirl
