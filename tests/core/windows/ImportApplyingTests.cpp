/*
 * Runs imports through a window's importPreviews and checks their effects in memory, in the
 * session file and in the cookie stores. A new profile is saved to the session file before its
 * first cookie is written, and its tabs aren't there yet at that point. The previews are made by
 * hand, and apply copies what the completion reports into an Outcome. Fake stores can hold writes
 * back and the main queue is run by the test, so the state can be looked at in the middle of an
 * import as well as at its end.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "core/base/AtomicFile.h"
#include "core/base/JsonValue.h"
#include "core/import/ImportApplying.h"
#include "core/import/ImportCommit.h"
#include "support/WindowFixture.h"

namespace mirl::test {
namespace {

// What the completion reported. The finished flag tells an import that succeeded from one whose
// completion hasn't run, since failure is empty in both cases.
struct Outcome {
    bool finished = false;
    std::vector<Uuid> filled;
    std::optional<std::string> failure;
};

CookieTransfer cookie(const std::string& domain, const std::string& name, const std::string& value) {
    CookieTransfer made;
    made.domain = domain;
    made.path = "/";
    made.name = name;
    made.value = value;
    return made;
}

SavedTab importedTab(const std::string& address, const std::string& title, bool pinned) {
    SavedTab tab;
    tab.address = address;
    tab.title = title;
    tab.pinned = pinned;
    return tab;
}

// What the Chromium reader gives for a profile: a visit, a bookmark, cookies and a saved
// pinned tab.
ProfileImportPreview chromiumPreview(const std::string& name) {
    ProfileImportPreview preview;
    preview.name = name;
    Visit visit;
    visit.title = "read";
    visit.address = "https://history.test/read";
    visit.date = Date::fromUnixSeconds(1'700'000'000);
    preview.history.push_back(visit);
    Favorite favorite;
    favorite.title = "kept";
    favorite.address = "https://bookmark.test/";
    preview.bookmarks.push_back(favorite);
    // The same cookie twice, as two browsers' spellings of the domain give it.
    preview.cookies.push_back(cookie("Site.test", "sid", "1"));
    preview.cookies.push_back(cookie(".site.test", "sid", "1"));
    preview.cookies.push_back(cookie("other.test", "theme", "dark"));
    preview.tabs.push_back(importedTab("https://pinned.test/", "pinned page", true));
    // This text can't be opened as an address, so the tab has to be left out: two tabs in the
    // preview give one imported tab.
    preview.tabs.push_back(importedTab("not an address", "skipped", false));
    return preview;
}

class ImportApplying : public WindowTest {
protected:
    ImportRequest newProfileRequest(std::vector<ProfileImportPreview> previews) {
        ImportRequest request;
        // The names are copied before the previews are moved into the request, because the move
        // takes the contents out of the parameter.
        for (const auto& preview : previews) request.names.push_back(preview.name);
        request.previews = std::move(previews);
        request.newProfiles = true;
        request.cookies = true;
        request.tabs = true;
        request.destination = first;
        return request;
    }
    // The completion holds the outcome by reference and may run after this method has returned.
    // The outcome therefore has to live until the import is finished, including the runs of the
    // main queue that get it there.
    void apply(const ImportRequest& request, Outcome& outcome) {
        window->importPreviews(request, [&outcome](std::vector<Uuid> filled, std::exception_ptr failure) {
            outcome.finished = true;
            outcome.filled = std::move(filled);
            // A null pointer means success and must not reach rethrow_exception. Otherwise
            // rethrowing is the way to get at the exception, whose text is what the tests compare.
            if (!failure) return;
            try {
                std::rethrow_exception(failure);
            } catch (const std::exception& e) {
                outcome.failure = e.what();
            }
        });
    }
    // Throws when no store has been made for the profile yet. The cast is unchecked and relies on
    // the stores of the test environment being fakes.
    FakeWebsiteDataStore& storeOf(const Uuid& profileID) {
        return static_cast<FakeWebsiteDataStore&>(*env.dataStores.persistent.at(profileID));
    }
    // Reads the file anew on each call, so it shows what has been written so far and not what is
    // in memory.
    JsonValue savedSession() { return parseJson(readFile(env.dataDirectory() / "session.json")); }
    std::vector<std::string> savedProfileNames() {
        std::vector<std::string> names;
        // Kept in a variable because the loop walks an array inside it; a temporary in the loop's
        // range could be destroyed before the first step.
        auto session = savedSession();
        for (const auto& profile : session["profiles"].asArray()) names.push_back(profile["name"].asString());
        return names;
    }
};

TEST_F(ImportApplying, ANewProfileIsSavedBeforeItsCookiesAndTabsThenShown) {
    // Has to be set before the import makes the new profile's store. Its writes then wait to be
    // released, which stops the import at its first cookie.
    env.dataStores.holdNewStores = true;
    Outcome outcome;
    apply(newProfileRequest({chromiumPreview("Work")}), outcome);

    // The session on disk holds the new profile while its first cookie is still being written,
    // and no tab has opened.
    ASSERT_FALSE(outcome.finished);
    ASSERT_EQ(app.profiles->size(), 3u);
    const Uuid made = app.profiles->back().id;
    EXPECT_EQ(savedProfileNames(), (std::vector<std::string>{"personal", "school", "Work"}));
    EXPECT_TRUE(app.profileImportInProgress);
    EXPECT_EQ(app.busyProfileIDs.get(), (std::set<Uuid>{first, made}));
    EXPECT_TRUE(window->savedTabs(made).empty());
    EXPECT_EQ(window->selectedProfileID.get(), first);

    // A second import meanwhile is refused, and changes nothing.
    Outcome second;
    // The local outcome hides the fixture's profile of the same name for the rest of this test.
    apply(newProfileRequest({chromiumPreview("Other")}), second);
    // The refusal arrives within the call itself, as the test hasn't run the main queue in
    // between.
    ASSERT_TRUE(second.finished);
    EXPECT_EQ(second.failure, importNoRoomText);
    EXPECT_EQ(app.profiles->size(), 3u);

    auto& store = storeOf(made);
    ASSERT_EQ(store.held.size(), 1u);  // one write at a time
    // Releasing one write lets the next one start, so the loop goes on until nothing is held. Work
    // the import has put on the main queue is run after that, before the outcome is read.
    while (store.releaseOne()) {
    }
    env.mainQueue.runUntilIdle();

    ASSERT_TRUE(outcome.finished);
    // The streamed text is evaluated only if the expectation fails, which is when there is a
    // failure to dereference.
    EXPECT_FALSE(outcome.failure) << *outcome.failure;
    EXPECT_EQ(outcome.filled, std::vector<Uuid>{made});
    // Three cookies went in. Site.test and .site.test are one once case and the leading dot are
    // ignored, and the spelling that came first is the one written.
    ASSERT_EQ(store.cookies.size(), 2u);
    EXPECT_EQ(store.cookies[0].domain, "Site.test");
    EXPECT_EQ(store.cookies[1].name, "theme");

    const Profile& profile = *app.profile(made);
    EXPECT_EQ(profile.emoji, "\U0001F331");
    EXPECT_EQ(profile.tint, 2);
    ASSERT_EQ(profile.history.size(), 1u);
    EXPECT_EQ(profile.history[0].address, "https://history.test/read");
    ASSERT_EQ(profile.favorites.size(), 1u);

    // The imported tab is pinned and in the background: the profile opens on its start page.
    auto tabs = window->savedTabs(made);
    ASSERT_EQ(tabs.size(), 2u);
    // Puts the pinned tab at 0 and the start page at 1 whatever order they were saved in, so the
    // checks below don't depend on it.
    std::stable_partition(tabs.begin(), tabs.end(), [](const SavedTab& tab) { return tab.pinned; });
    EXPECT_TRUE(tabs[0].pinned);
    EXPECT_EQ(tabs[0].pinnedTitle, "pinned page");
    EXPECT_EQ(tabs[0].customTitle, "pinned page");
    EXPECT_EQ(tabs[0].address, "https://pinned.test/");
    EXPECT_FALSE(tabs[1].pinned);
    EXPECT_FALSE(tabs[1].address);

    EXPECT_EQ(window->selectedProfileID.get(), made);
    auto shown = window->selectedTab();
    ASSERT_TRUE(shown);
    EXPECT_EQ(shown->id, tabs[1].id);
    EXPECT_FALSE(shown->pinned.get());
    EXPECT_FALSE(app.profileImportInProgress);
    EXPECT_TRUE(app.busyProfileIDs->empty());
    auto session = savedSession();
    // The file is read again after the completion: the one imported visit has to be on disk as
    // well as in memory.
    EXPECT_EQ(session["profiles"].asArray().back()["history"].asArray().size(), 1u);
}

TEST_F(ImportApplying, AFailedSavePutsEverythingBackAndWritesNoCookieNorOpensATab) {
    // A tab that was there before the import, so that putting things back can be told from leaving
    // the workspace empty.
    window->tabStrip.workspaces[first].tabs = {savedPage("https://before.test/")};
    // These are copies, so they keep the earlier state whatever the import does to the originals.
    auto profilesBefore = app.profiles.get();
    auto workspacesBefore = window->tabStrip.workspaces;
    // A folder in the session file's place makes every write of it fail.
    std::filesystem::create_directories(env.dataDirectory() / "session.json" / "held");

    Outcome outcome;
    // Two new profiles, so the undo has to take back more than the last one added.
    apply(newProfileRequest({chromiumPreview("Work"), chromiumPreview("Play")}), outcome);
    env.mainQueue.runUntilIdle();

    ASSERT_TRUE(outcome.finished);
    EXPECT_EQ(outcome.failure, importSaveFailedText);
    EXPECT_TRUE(outcome.filled.empty());
    EXPECT_EQ(app.profiles.get(), profilesBefore);
    EXPECT_EQ(window->tabStrip.workspaces.size(), workspacesBefore.size());
    ASSERT_EQ(window->tabStrip.workspaces[first].tabs.size(), 1u);
    // Compares ids, so a new tab with the same address wouldn't pass for the old one.
    EXPECT_EQ(window->tabStrip.workspaces[first].tabs[0].id, workspacesBefore[first].tabs[0].id);
    // Goes through all stores that were made, because the ids of profiles taken back again aren't
    // known here.
    for (const auto& [id, store] : env.dataStores.persistent)
        EXPECT_TRUE(static_cast<FakeWebsiteDataStore&>(*store).cookies.empty());
    EXPECT_EQ(window->selectedProfileID.get(), first);
    EXPECT_FALSE(app.profileImportInProgress);
    EXPECT_TRUE(app.busyProfileIDs->empty());
}

TEST_F(ImportApplying, AnExistingProfileGetsTheLibraryAndBackgroundTabsWithoutSwitching) {
    auto preview = chromiumPreview("Chromium");
    preview.cookies.clear();
    ImportRequest request;
    request.previews = {preview};
    request.names = {"ignored"};
    request.tabs = true;
    // The request leaves newProfiles at its default, so the import fills this existing profile and
    // the count stays at two.
    request.destination = second;

    Outcome outcome;
    apply(request, outcome);
    env.mainQueue.runUntilIdle();

    ASSERT_TRUE(outcome.finished);
    EXPECT_FALSE(outcome.failure) << *outcome.failure;
    EXPECT_EQ(outcome.filled, std::vector<Uuid>{second});
    EXPECT_EQ(app.profiles->size(), 2u);
    EXPECT_EQ(app.profile(second)->history.size(), 1u);
    EXPECT_EQ(app.profile(second)->favorites.size(), 1u);
    // Just the pinned page: the tab with the unusable address is left out, and no start page is
    // added as it is for a new profile.
    ASSERT_EQ(window->savedTabs(second).size(), 1u);
    EXPECT_TRUE(window->savedTabs(second)[0].pinned);
    // The destination isn't the selected profile, so staying on first shows that the import didn't
    // switch.
    EXPECT_EQ(window->selectedProfileID.get(), first);
    EXPECT_TRUE(app.busyProfileIDs->empty());
    auto session = savedSession();
    EXPECT_EQ(session["profiles"].asArray()[1]["favorites"].asArray().size(), 1u);
}

}  // namespace
}  // namespace mirl::test
