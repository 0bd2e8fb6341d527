#include <gtest/gtest.h>

#include <sys/stat.h>

#include "core/base/AtomicFile.h"
#include "core/import/ImportSource.h"
#include "core/library/BookmarkArchive.h"
#include "core/library/BookmarkEdits.h"
#include "core/library/window/BookmarkFolderPrompt.h"
#include "core/library/window/FavoritesPageController.h"
#include "core/library/window/HistoryPageController.h"
#include "support/Unprivileged.h"
#include "support/WindowFixture.h"

namespace mirl::test {
namespace {

class Library : public WindowTest {
protected:
    Library() {
        tabs = showPages(2);
        for (auto& tab : tabs) {
            tab->load(*tab->url.get());
            finishLoading(*tab, "Docs " + tab->url.get()->path());
        }
    }

    const Profile& firstProfile() { return *app.profile(first); }
    const std::vector<Favorite>& favorites() { return firstProfile().favorites; }
    // Saves the window's draft as the editor would, with its fields unchanged.
    bool saveDraft() {
        const auto& draft = *window->bookmarkDraft.get();
        return window->library.saveBookmark(draft.title, draft.address, draft.folderID, draft.profileID,
                                            draft.split ? std::optional(draft.split->address) : std::nullopt,
                                            draft.split ? draft.split->fraction : 0.5);
    }
    Uuid makeFolder(const std::string& name) {
        window->library.saveBookmarkFolder(std::nullopt, name);
        return firstProfile().bookmarkFolders->back().id;
    }
    std::string noticeText() {
        const auto& notice = window->feedback.notice.get();
        return notice ? notice->text : "";
    }

    std::vector<std::shared_ptr<BrowserTab>> tabs;
};

TEST_F(Library, SavingThePageTwiceKeepsOneBookmark) {
    window->library.bookmarkCurrentPage(tabs[0].get(), std::nullopt);
    ASSERT_TRUE(window->bookmarkDraft.get());
    EXPECT_EQ(window->bookmarkDraft.get()->title, "Docs /0");
    EXPECT_EQ(window->bookmarkDraft.get()->address, "https://example.com/0");
    EXPECT_EQ(window->bookmarkDraft.get()->profileID, first);
    ASSERT_TRUE(saveDraft());
    EXPECT_EQ(noticeText(), "favorited");
    ASSERT_EQ(favorites().size(), 1u);
    EXPECT_EQ(favorites()[0].address, "https://example.com/0");

    // The page's bookmark fills the next draft: its title and folder, not the page's.
    Uuid folder = makeFolder("reading");
    window->updateProfile(first, [&](Profile& p) {
        p.favorites[0].title = "my docs";
        p.favorites[0].folderID = folder;
    });
    window->bookmarkDraft = std::nullopt;
    window->library.bookmarkCurrentPage(tabs[0].get(), std::nullopt);
    EXPECT_EQ(window->bookmarkDraft.get()->title, "my docs");
    EXPECT_EQ(window->bookmarkDraft.get()->folderID, folder);
    ASSERT_TRUE(saveDraft());
    EXPECT_EQ(favorites().size(), 1u);
}

TEST_F(Library, BookmarkAndHistoryEditsTellSyncOnlyTheirProfile) {
    window->library.bookmarkCurrentPage(tabs[0].get(), std::nullopt);
    ASSERT_TRUE(saveDraft());
    Uuid bookmark = favorites()[0].id;
    Uuid folder = makeFolder("reading");
    Uuid visit = firstProfile().history.visits().front().id;
    struct Case {
        const char* what;
        std::function<void()> edit;
    };
    const Case cases[] = {
        {"a bookmark saved", [&] { ASSERT_TRUE(saveDraft()); }},
        {"a bookmark moved", [&] { window->library.moveBookmark(bookmark, folder); }},
        {"a folder made", [&] { makeFolder("later"); }},
        {"a folder removed", [&] { window->library.deleteBookmarkFolder(folder); }},
        {"a bookmark removed", [&] { window->library.removeFavorite(bookmark); }},
        {"a visit removed", [&] { window->library.deleteVisits({visit}, first); }},
    };
    for (const auto& c : cases) {
        app.takeSyncChanges();
        c.edit();
        EXPECT_EQ(app.takeSyncChanges(), LocalChanges{.profiles = {first}}) << c.what;
        EXPECT_TRUE(app.savePending()) << c.what;
    }
    // What no store names counts as the open tabs; the settings name themselves.
    app.takeSyncChanges();
    window->openTab(Url::parse("https://example.com/new"));
    EXPECT_TRUE(app.takeSyncChanges().openTabs);
    auto preferences = app.preferences();
    preferences.haptics = !preferences.haptics.value_or(true);
    app.setPreferences(preferences);
    EXPECT_TRUE(app.takeSyncChanges().preferences);
}

TEST_F(Library, DraftsOnlyPagesOfThisWindowAndProfile) {
    tabs[1]->url = Url::parse("mirl://history");
    window->library.bookmarkCurrentPage(tabs[1].get(), std::nullopt);
    EXPECT_FALSE(window->bookmarkDraft.get());
    tabs[1]->url = Url::parse("https://user:secret@example.com/");
    window->library.bookmarkCurrentPage(tabs[1].get(), std::nullopt);
    EXPECT_FALSE(window->bookmarkDraft.get());
    // A folder the profile lacks: nothing, with or without a tab.
    window->library.bookmarkCurrentPage(tabs[0].get(), Uuid::make());
    window->library.bookmarkCurrentPage(nullptr, Uuid::make());
    EXPECT_FALSE(window->bookmarkDraft.get());
    // A tab of another window.
    auto other = app.openWindow(std::nullopt, std::nullopt, false);
    other->library.bookmarkCurrentPage(tabs[0].get(), std::nullopt);
    EXPECT_FALSE(other->bookmarkDraft.get());
    // A closed tab.
    auto closed = tabs[0];
    window->closeTab(*closed);
    window->library.bookmarkCurrentPage(closed.get(), std::nullopt);
    EXPECT_FALSE(window->bookmarkDraft.get());

    // No tab: an empty draft in the folder.
    Uuid folder = makeFolder("f");
    window->library.bookmarkCurrentPage(nullptr, folder);
    ASSERT_TRUE(window->bookmarkDraft.get());
    EXPECT_TRUE(window->bookmarkDraft.get()->address.empty());
    EXPECT_EQ(window->bookmarkDraft.get()->folderID, folder);
}

TEST_F(Library, RefusedSavesChangeNothing) {
    window->library.bookmarkCurrentPage(tabs[0].get(), std::nullopt);
    auto draft = *window->bookmarkDraft.get();
    EXPECT_FALSE(
        window->library.saveBookmark(draft.title, draft.address, std::nullopt, second, std::nullopt, 0.5));
    EXPECT_FALSE(
        window->library.saveBookmark(draft.title, "not an address", std::nullopt, first, std::nullopt, 0.5));
    EXPECT_FALSE(
        window->library.saveBookmark(draft.title, draft.address, Uuid::make(), first, std::nullopt, 0.5));
    EXPECT_TRUE(favorites().empty());
    EXPECT_EQ(noticeText(), "");
    // Switching the profile closes the editor.
    window->selectProfile(second, false);
    EXPECT_FALSE(window->bookmarkDraft.get());
    EXPECT_FALSE(
        window->library.saveBookmark(draft.title, draft.address, std::nullopt, first, std::nullopt, 0.5));
}

TEST_F(Library, ASplitBookmarkSaysSo) {
    window->split.show(*tabs[0], *tabs[1]);
    window->split.saveAsBookmark();
    ASSERT_TRUE(saveDraft());
    EXPECT_EQ(noticeText(), "split saved");
    ASSERT_EQ(favorites().size(), 1u);
    EXPECT_TRUE(favorites()[0].split);
    // The split's page on its own is another bookmark.
    window->library.bookmarkCurrentPage(tabs[0].get(), std::nullopt);
    EXPECT_EQ(window->bookmarkDraft.get()->title, "Docs /0");
}

TEST_F(Library, TheFolderPromptCountsOnlyForItsWindowAndProfile) {
    auto prompt = BookmarkFolderPrompt::make(*window, window->library, std::nullopt);
    ASSERT_TRUE(prompt);
    EXPECT_EQ(prompt->messageText(), "new bookmarks folder");
    EXPECT_EQ(prompt->initialText(), "");
    prompt->complete(1001, "cancelled");
    prompt->complete(1000, "  \n ");
    EXPECT_FALSE(firstProfile().bookmarkFolders);
    prompt->complete(1000, "  reading  ");
    ASSERT_TRUE(firstProfile().bookmarkFolders);
    EXPECT_EQ(firstProfile().bookmarkFolders->back().name, "reading");
    Uuid folder = firstProfile().bookmarkFolders->back().id;

    auto rename = BookmarkFolderPrompt::make(*window, window->library, folder);
    EXPECT_EQ(rename->messageText(), "rename folder");
    EXPECT_EQ(rename->initialText(), "reading");
    window->selectProfile(second, false);
    rename->complete(1000, "later");
    window->selectProfile(first, false);
    EXPECT_EQ(firstProfile().bookmarkFolders->back().name, "reading");
    rename->complete(1000, "later");
    EXPECT_EQ(firstProfile().bookmarkFolders->back().name, "later");
    EXPECT_EQ(firstProfile().bookmarkFolders->back().id, folder);

    // A folder deleted before the rename is confirmed stays deleted.
    window->library.deleteBookmarkFolder(folder);
    rename->complete(1000, "again");
    EXPECT_TRUE(firstProfile().bookmarkFolders->empty());
    // A window that is gone ignores the answer.
    std::optional<BookmarkFolderPrompt> late;
    {
        BrowserWindowState gone(app, std::nullopt, first);
        late = BookmarkFolderPrompt::make(gone, gone.library, std::nullopt);
    }
    late->complete(1000, "late");
    EXPECT_TRUE(firstProfile().bookmarkFolders->empty());
}

TEST_F(Library, MovesBookmarksOnlyIntoFoldersThatExist) {
    window->library.bookmarkCurrentPage(tabs[0].get(), std::nullopt);
    saveDraft();
    Uuid id = favorites()[0].id;
    Uuid folder = makeFolder("f");
    window->library.moveBookmark(id, Uuid::make());
    EXPECT_FALSE(favorites()[0].folderID);
    window->library.moveBookmark(id, folder);
    EXPECT_EQ(favorites()[0].folderID, folder);
    window->library.moveBookmark(id, std::nullopt);
    EXPECT_FALSE(favorites()[0].folderID);
}

TEST_F(Library, TheTrashButtonWaitsForABusyProfile) {
    window->library.bookmarkCurrentPage(tabs[0].get(), std::nullopt);
    saveDraft();
    Uuid id = favorites()[0].id;
    app.busyProfileIDs = std::set<Uuid>{first};
    window->library.removeFavorite(id);
    EXPECT_EQ(favorites().size(), 1u);
    app.busyProfileIDs = std::set<Uuid>{};
    window->library.removeFavorite(id);
    EXPECT_TRUE(favorites().empty());
}

TEST_F(Library, ExportsEveryBookmarkAndReportsAFailedWrite) {
    Uuid folder = makeFolder("f");
    window->library.bookmarkCurrentPage(tabs[0].get(), folder);
    saveDraft();
    window->library.bookmarkCurrentPage(tabs[1].get(), std::nullopt);
    saveDraft();
    TempDir folderOnDisk;
    auto file = folderOnDisk / BookmarkArchive::proposedFileName;
    window->library.exportBookmarks(file);
    EXPECT_FALSE(window->error.get());
    auto archive = decodeBookmarkArchive(readFile(file));
    EXPECT_EQ(archive, BookmarkArchive::of(firstProfile()));
    EXPECT_EQ(archive.bookmarks.size(), 2u);
    EXPECT_EQ(archive.folders.size(), 1u);

    std::filesystem::create_directory(folderOnDisk / "read-only");
    ASSERT_EQ(::chmod((folderOnDisk / "read-only").c_str(), 0555), 0);
    runUnprivileged(folderOnDisk.path(), [&] {
        window->library.exportBookmarks(folderOnDisk / "read-only" / BookmarkArchive::proposedFileName);
        ASSERT_TRUE(window->error.get());
        EXPECT_NE(window->error.get()->find("Permission denied"), std::string::npos) << *window->error.get();
    });
}

TEST_F(Library, DeletesVisitsOfTheNamedProfile) {
    std::vector<Visit> visits;
    for (int i = 0; i < 4; ++i) visits.push_back(*makeVisit("v", "https://v.test/" + std::to_string(i), env.clock.now()));
    window->updateProfile(first, [&](Profile& p) { p.history = visits; });
    window->library.deleteVisits({visits[1].id, visits[3].id, Uuid::make()}, first);
    ASSERT_EQ(firstProfile().history.size(), 2u);
    EXPECT_EQ(firstProfile().history[0].id, visits[0].id);
    EXPECT_EQ(firstProfile().history[1].id, visits[2].id);
}

// ---- the history page ----

class HistoryPage : public WindowTest {
protected:
    HistoryPage() {
        Date now = env.clock.now();
        // Two visits of one address and one of another, in one session; a visit of another day.
        for (auto [address, age] : {std::pair{"https://a.test/", 60.0}, {"https://a.test/", 120.0},
                                    {"https://b.test/", 180.0}, {"https://c.test/", 3 * 86400.0}})
            visits.push_back(*makeVisit("page", address, now.addingSeconds(-age)));
        window->updateProfile(first, [&](Profile& p) { p.history = visits; });
        presentation = std::make_unique<HistoryPresentation>(
            app.profiles, window->selectedProfileID,
            HistoryPresentation::Services{env.mainQueue, env.background, env.clock});
        page = std::make_unique<HistoryPageController>(
            *window, window->library, *presentation,
            HistoryPageController::Hooks{
                [this](const std::string& address, bool newTab) { window->openAddress(address, newTab); },
                [this](BrowserPage page) { window->openPage(page); }});
    }
    const HistoryPresentation::Summary& summaryOf(const Uuid& visitID) {
        for (const auto& item : presentation->listItems.get())
            if (item.kind == HistoryPresentation::ListItem::Kind::visit && item.summary.holds(visitID))
                return item.summary;
        throw std::runtime_error("no row");
    }
    std::vector<std::string> menuTitles(const Uuid& visitID) {
        std::vector<std::string> out;
        for (const auto& item : page->rowMenu(summaryOf(visitID))) out.push_back(item.title);
        return out;
    }

    std::vector<Visit> visits;
    std::unique_ptr<HistoryPresentation> presentation;
    std::unique_ptr<HistoryPageController> page;
};

TEST_F(HistoryPage, ARowOfRepeatsSelectsAndDeletesAllItsVisits) {
    const auto& repeated = summaryOf(visits[0].id);
    EXPECT_EQ(repeated.count(), 2u);
    EXPECT_EQ(HistoryPageController::rowLabel(repeated), "page, 2 visits");
    EXPECT_EQ(menuTitles(visits[0].id), (std::vector<std::string>{"open in new tab", "delete 2 visits"}));
    EXPECT_EQ(menuTitles(visits[2].id), (std::vector<std::string>{"open in new tab", "delete visit"}));

    page->select(repeated, false, false, false);
    EXPECT_EQ(page->selection().ids, (std::set<Uuid>{visits[0].id, visits[1].id}));
    EXPECT_EQ(page->deleteButtonTitle(), "delete 2");
    // Ctrl-click adds the other row; its menu then offers the whole selection.
    page->select(summaryOf(visits[2].id), false, true, false);
    EXPECT_EQ(page->selection().ids.size(), 3u);
    EXPECT_EQ(menuTitles(visits[2].id), (std::vector<std::string>{"open in new tab", "delete 3 visits"}));
    EXPECT_EQ(menuTitles(visits[3].id), (std::vector<std::string>{"open in new tab", "delete visit"}));
    // Ctrl-click on the repeated row takes both of its visits out.
    page->select(repeated, false, true, false);
    EXPECT_EQ(page->selection().ids, std::set<Uuid>{visits[2].id});

    EXPECT_TRUE(page->handleKey(HistoryPageController::Key::deleteKey, false));
    ASSERT_TRUE(page->pendingDeletion());
    EXPECT_EQ(visitDeletionTitle(page->pendingDeletion()->ids.size()), "delete 1 visits?");
    EXPECT_EQ(visitDeletionMessage(page->pendingDeletion()->profileName),
              "This removes the selected visits from " + app.profile(first)->name + ". It cannot be undone.");
    page->deleteConfirmedVisits();
    EXPECT_EQ(app.profile(first)->history.size(), 3u);
    EXPECT_TRUE(page->selection().empty());
    EXPECT_FALSE(page->pendingDeletion());
}

TEST_F(HistoryPage, ShiftClickSelectsTheRangeAndKeysAct) {
    page->select(summaryOf(visits[2].id), false, false, false);
    page->select(summaryOf(visits[3].id), false, false, true);
    // From b.test to c.test, across the day.
    EXPECT_EQ(page->selection().ids, (std::set<Uuid>{visits[2].id, visits[3].id}));
    // Return opens the first selected visit in list order, in a new tab.
    auto before = window->tabs().size();
    EXPECT_TRUE(page->handleKey(HistoryPageController::Key::returnKey, false));
    EXPECT_EQ(window->tabs().size(), before + 1);
    EXPECT_EQ(window->selectedTab()->url.get()->absoluteString(), "https://b.test/");

    EXPECT_TRUE(page->handleKey(HistoryPageController::Key::escape, false));
    EXPECT_TRUE(page->selection().empty());
    EXPECT_FALSE(page->handleKey(HistoryPageController::Key::escape, false));
    EXPECT_FALSE(page->handleKey(HistoryPageController::Key::returnKey, false));
    EXPECT_FALSE(page->handleKey(HistoryPageController::Key::deleteKey, false));
    EXPECT_FALSE(page->handleKey(HistoryPageController::Key::a, false));
    EXPECT_TRUE(page->handleKey(HistoryPageController::Key::a, true));
    EXPECT_EQ(page->selection().ids.size(), 4u);
    EXPECT_EQ(page->selection().anchor, presentation->ordered->front());
}

TEST_F(HistoryPage, ABusyProfileKeepsItsVisits) {
    page->select(summaryOf(visits[2].id), false, false, false);
    app.busyProfileIDs = std::set<Uuid>{first};
    page->deleteSelection();
    EXPECT_FALSE(page->pendingDeletion());
    app.busyProfileIDs = std::set<Uuid>{};
    page->deleteSelection();
    ASSERT_TRUE(page->pendingDeletion());
    app.busyProfileIDs = std::set<Uuid>{first};
    page->deleteConfirmedVisits();
    EXPECT_EQ(app.profile(first)->history.size(), 4u);
    EXPECT_TRUE(page->pendingDeletion());
    page->cancelDeletion();
    EXPECT_FALSE(page->pendingDeletion());
}

TEST_F(HistoryPage, AConfirmationAfterAProfileSwitchDeletesFromTheNamedProfile) {
    page->select(summaryOf(visits[2].id), false, false, false);
    page->deleteSelection();
    window->selectProfile(second, false);
    EXPECT_TRUE(page->selection().empty());
    std::vector<Visit> otherVisits = {*makeVisit("other", "https://o.test/", env.clock.now())};
    window->updateProfile(second, [&](Profile& p) { p.history = otherVisits; });
    page->select(summaryOf(otherVisits[0].id), false, false, false);
    page->deleteConfirmedVisits();
    EXPECT_EQ(app.profile(first)->history.size(), 3u);
    EXPECT_EQ(app.profile(second)->history.size(), 1u);
    // The shown profile's selection stays.
    EXPECT_EQ(page->selection().ids, std::set<Uuid>{otherVisits[0].id});
}

TEST_F(HistoryPage, RowsOfAnotherProfileOrNotListedTakeNoInput) {
    const auto summary = summaryOf(visits[2].id);
    presentation->setQuery("c.test");
    EXPECT_FALSE(page->canAct(visits[2].id));
    page->select(summary, false, false, false);
    EXPECT_TRUE(page->selection().empty());
    presentation->setQuery("");
    EXPECT_TRUE(page->canAct(visits[2].id));
    // Selected visits no longer listed leave the selection.
    page->select(summary, false, false, false);
    presentation->setQuery("c.test");
    EXPECT_TRUE(page->selection().empty());
}

TEST_F(HistoryPage, SaysWhyNothingIsListed) {
    presentation->setQuery("nothing like this");
    auto status = page->status();
    EXPECT_EQ(status.title, "no matching visits");
    EXPECT_EQ(status.message, "try another title or address.");
    presentation->setQuery("");
    window->updateProfile(first, [](Profile& p) { p.history.clear(); });
    EXPECT_EQ(page->status().message, "pages you visit in this profile will appear here.");
    window->createProfile("secret", "", true);
    EXPECT_EQ(page->status().message, "private sessions don’t save browsing history.");
    EXPECT_EQ(historyStatus(true, false, true, false).title, "loading history…");
    EXPECT_EQ(historyStatus(false, true, true, false).title, "searching history…");
}

// ---- the bookmarks page ----

class BookmarksPage : public Library {
protected:
    BookmarksPage() {
        folder = makeFolder("reading");
        for (int i = 0; i < 3; ++i)
            window->library.saveBookmark("top " + std::to_string(i), "https://top.test/" + std::to_string(i),
                                         std::nullopt, first, std::nullopt, 0.5);
        window->library.saveBookmark("https://Read.test/", "https://read.test/", folder, first, std::nullopt,
                                     0.5);
        page = std::make_unique<FavoritesPageController>(*window, window->library);
    }
    std::vector<std::string> shownTitles() {
        std::vector<std::string> out;
        for (const auto& f : page->visibleFavorites()) out.push_back(f.title);
        return out;
    }

    Uuid folder;
    std::unique_ptr<FavoritesPageController> page;
};

TEST_F(BookmarksPage, ShowsOneFolderAtATime) {
    EXPECT_EQ(shownTitles(), (std::vector<std::string>{"top 0", "top 1", "top 2"}));
    EXPECT_EQ(page->countText(), "3 bookmarks");
    EXPECT_EQ(page->folderLabel(), (FavoritesPageController::FolderLabel{"favorites", MirlIcon::favorite}));
    page->showFolder(folder);
    EXPECT_EQ(page->countText(), "1 bookmark");
    EXPECT_EQ(page->folderLabel(), (FavoritesPageController::FolderLabel{"reading", MirlIcon::folder}));
    EXPECT_EQ(titleWithoutScheme(page->visibleFavorites()[0].title), "Read.test/");

    // Moving a bookmark out of the shown folder takes it off the page.
    page->moveBookmark(page->visibleFavorites()[0].id, std::nullopt);
    EXPECT_EQ(page->countText(), "0 bookmarks");
    page->addWebsite();
    ASSERT_TRUE(window->bookmarkDraft.get());
    EXPECT_EQ(window->bookmarkDraft.get()->folderID, folder);

    // Deleting the folder from the bar returns its bookmarks and the page to the top level.
    page->moveBookmark(favorites()[0].id, folder);
    page->deleteShownFolder();
    EXPECT_FALSE(page->folderID());
    EXPECT_EQ(page->countText(), "4 bookmarks");
}

TEST_F(BookmarksPage, FollowsTheProfileAndItsFolders) {
    page->showFolder(folder);
    window->selectProfile(second, false);
    EXPECT_FALSE(page->folderID());
    window->selectProfile(first, false);
    page->showFolder(folder);
    // The folder deleted in another window.
    auto other = app.openWindow(first, std::nullopt, false);
    other->library.deleteBookmarkFolder(folder);
    EXPECT_FALSE(page->folderID());
    // A folder id that names no folder still reads as a folder.
    page->showFolder(Uuid::make());
    EXPECT_EQ(page->folderLabel(), (FavoritesPageController::FolderLabel{"favorites", MirlIcon::folder}));
}

TEST_F(BookmarksPage, ImportingAnExportReviewsItsBookmarksIntoTheShownFolder) {
    // This page's own export, read back while a folder shows.
    TempDir folderOnDisk;
    auto file = folderOnDisk / BookmarkArchive::proposedFileName;
    window->library.exportBookmarks(file);
    page->showFolder(folder);
    std::vector<ProfileImportPreview> reviewed;
    auto review = [&](ProfileImportPreview preview) { reviewed.push_back(std::move(preview)); };
    page->importBookmarks(file, review);
    env.settle();
    ASSERT_EQ(reviewed.size(), 1u);
    ASSERT_EQ(reviewed[0].folders.size(), 1u);
    EXPECT_EQ(reviewed[0].folders[0].id, folder);
    EXPECT_EQ(reviewed[0].bookmarks.size(), 4u);
    for (const auto& bookmark : reviewed[0].bookmarks) EXPECT_EQ(bookmark.folderID, folder);
    EXPECT_TRUE(reviewed[0].history.empty() && reviewed[0].cookies.empty() && reviewed[0].tabs.empty());

    // A window that changed profile meanwhile drops it; a file that isn't an export says why.
    page->importBookmarks(file, review);
    window->selectProfile(second, false);
    env.settle();
    EXPECT_EQ(reviewed.size(), 1u);
    EXPECT_FALSE(window->error.get());
    writeFileAtomically(folderOnDisk / "notes.json", "[1, 2, 3]", 0600);
    page->importBookmarks(folderOnDisk / "notes.json", review);
    env.settle();
    EXPECT_EQ(reviewed.size(), 1u);
    EXPECT_TRUE(window->error.get());
}

TEST(BookmarkImportPreview, TakesOneProfilesBookmarksOnly) {
    ProfileImportPreview one;
    Favorite favorite;
    favorite.address = "https://a.test/";
    one.bookmarks.push_back(favorite);
    auto refusal = [](std::vector<ProfileImportPreview> read) -> std::string {
        try {
            bookmarkImportPreview(std::move(read), std::nullopt);
        } catch (const ProfileImport::Failure& failure) {
            return failure.what();
        }
        return "";
    };
    EXPECT_EQ(refusal({one, one}), bookmarkExportHasProfilesText);
    EXPECT_EQ(refusal({ProfileImportPreview{}}), bookmarkExportEmptyText);
    EXPECT_EQ(refusal({}), bookmarkExportEmptyText);
    EXPECT_EQ(refusal({one}), "");
    one.folders.push_back(BookmarkFolder{Uuid::make(), "kept at the top"});
    EXPECT_EQ(bookmarkImportPreview({one}, std::nullopt).folders, one.folders);
}

TEST_F(BookmarksPage, DeletingAfterTheConfirmation) {
    auto bookmark = page->visibleFavorites()[1];
    page->requestDeletion(bookmark);
    EXPECT_EQ(page->deletionMessage(),
              "This removes top 1 from " + app.profile(first)->name + ". It cannot be undone.");
    page->cancelDeletion();
    EXPECT_EQ(page->deletionMessage(), "This removes this bookmark from . It cannot be undone.");
    page->requestDeletion(bookmark);
    app.busyProfileIDs = std::set<Uuid>{first};
    page->deleteConfirmedBookmark();
    EXPECT_EQ(page->visibleFavorites().size(), 3u);
    EXPECT_FALSE(page->pendingDeletion());
    app.busyProfileIDs = std::set<Uuid>{};
    page->requestDeletion(bookmark);
    app.saveSessionNow();
    ASSERT_FALSE(app.savePending());
    page->deleteConfirmedBookmark();
    EXPECT_EQ(shownTitles(), (std::vector<std::string>{"top 0", "top 2"}));
    // The deletion is saved like any other bookmark change.
    EXPECT_TRUE(app.savePending());
    // The trash button removes at once.
    page->removeFavorite(page->visibleFavorites()[0].id);
    EXPECT_EQ(shownTitles(), (std::vector<std::string>{"top 2"}));
}

TEST_F(BookmarksPage, APrivateProfileHasNoFileRow) {
    EXPECT_TRUE(page->showsFileRow());
    window->createProfile("secret", "", true);
    EXPECT_FALSE(page->showsFileRow());
}

TEST_F(BookmarksPage, OpensABookmarkInANewTab) {
    auto before = window->tabs().size();
    page->open(page->visibleFavorites()[2].id);
    EXPECT_EQ(window->tabs().size(), before + 1);
    EXPECT_EQ(window->selectedTab()->url.get()->absoluteString(), "https://top.test/2");
}

}  // namespace
}  // namespace mirl::test
