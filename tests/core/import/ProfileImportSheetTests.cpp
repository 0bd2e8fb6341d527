#include <gtest/gtest.h>

#include "core/import/ProfileImportSheet.h"
#include "support/ManualBackgroundQueue.h"
#include "support/ManualMainQueue.h"

using namespace mirl;

namespace {

ProfileImportPreview previewOf(const std::string& name, std::size_t visits, std::size_t bookmarks,
                               std::size_t cookies = 0, std::size_t tabs = 0, std::size_t pinned = 0) {
    ProfileImportPreview preview;
    preview.name = name;
    for (std::size_t i = 0; i < visits; ++i) {
        Visit visit;
        visit.address = "https://visit.test/" + std::to_string(i);
        visit.date = Date::fromUnixSeconds(1'700'000'000 + static_cast<double>(i));
        preview.history.push_back(visit);
    }
    for (std::size_t i = 0; i < bookmarks; ++i) {
        Favorite favorite;
        favorite.address = "https://mark.test/" + std::to_string(i);
        preview.bookmarks.push_back(favorite);
    }
    for (std::size_t i = 0; i < cookies; ++i) {
        CookieTransfer cookie;
        cookie.name = "c" + std::to_string(i);
        cookie.value = "v";
        cookie.domain = "cookie.test";
        cookie.path = "/";
        preview.cookies.push_back(cookie);
    }
    for (std::size_t i = 0; i < tabs; ++i) {
        SavedTab tab;
        tab.address = "https://tab.test/" + std::to_string(i);
        tab.pinned = i < pinned;
        preview.tabs.push_back(tab);
    }
    return preview;
}

ImportBrowser browserAt(const std::string& id, const std::filesystem::path& root) {
    return ImportBrowser{id, id + " browser", "", {root}, std::nullopt};
}

// A sheet over fake readers: what each read gives is set by the test, and both queues run
// only when the test says.
struct Sheet : ::testing::Test {
    test::ManualClock clock;
    test::ManualMainQueue mainQueue{clock};
    test::ManualBackgroundQueue background;
    std::vector<Profile> profiles = std::vector<Profile>(2);
    std::set<Uuid> busy;
    std::vector<ImportBrowser> installed = {browserAt("chromium", "/home/u/.config/chromium"),
                                            browserAt("firefox", "/home/u/.mozilla/firefox")};
    std::vector<ProfileImportPreview> browserRead = {previewOf("Default", 3, 2, 1, 1, 1)};
    std::optional<std::string> browserFailure;
    DataAccess access = DataAccess::denied;
    std::vector<ImportBrowser> browsersRead;
    std::vector<std::optional<std::string>> keysRead;
    std::vector<std::filesystem::path> sourcesRead;
    std::vector<ImportRequest> requests;
    ImportCompletion pendingCommit;
    std::unique_ptr<ProfileImportSheet> sheet;

    void SetUp() override {
        profiles[0].name = "personal";
        profiles[1].name = "school";
    }
    ProfileImportSheet::Services services() {
        return {
            .installedBrowsers = [this] { return installed; },
            .readBrowser =
                [this](const ImportBrowser& browser, const std::optional<std::string>& key) {
                    keysRead.push_back(key);
                    browsersRead.push_back(browser);
                    if (browserFailure) throw ProfileImport::Failure(*browserFailure);
                    return browserRead;
                },
            .checkAccess = [this](const ImportBrowser&) { return access; },
            .readSource =
                [this](const std::filesystem::path& path) {
                    sourcesRead.push_back(path);
                    return std::vector<ProfileImportPreview>{previewOf("export", 0, 0)};
                },
            .cookieKey = [](const ImportBrowser&) { return std::string("peanuts"); },
            .profiles = [this]() -> const std::vector<Profile>& { return profiles; },
            .busyProfileIDs = [this]() -> const std::set<Uuid>& { return busy; },
            .importPreviews =
                [this](const ImportRequest& request, ImportCompletion done) {
                    requests.push_back(request);
                    pendingCommit = std::move(done);
                },
        };
    }
    ProfileImportSheet& open(std::optional<ProfileImportPreview> ready = std::nullopt,
                             bool newProfile = true) {
        sheet = std::make_unique<ProfileImportSheet>(services(), mainQueue, background, profiles[0].id,
                                                     std::move(ready), newProfile);
        sheet->appear();
        settle();
        return *sheet;
    }
    void settle() {
        while (background.runAll() + mainQueue.runUntilIdle() > 0) {
        }
    }
};

}  // namespace

TEST_F(Sheet, ListsBrowsersAndReadsTheChosenOneIntoOptions) {
    auto& s = open();
    ASSERT_EQ(s.browsers.size(), 2u);
    EXPECT_FALSE(s.scanning);
    EXPECT_EQ(s.title(), "import browsing data");
    EXPECT_EQ(s.stepLabel(), "import step 1 of 3");

    s.load(s.browsers[0], std::nullopt, std::nullopt);
    EXPECT_TRUE(s.busy);
    EXPECT_EQ(s.title(), "import from chromium browser");
    EXPECT_EQ(s.progressText(), "reading your data…");
    // A second browser while the first is read is ignored.
    s.load(s.browsers[1], std::nullopt, std::nullopt);
    EXPECT_EQ(s.selectedBrowser->id, "chromium");
    settle();

    EXPECT_FALSE(s.busy);
    EXPECT_EQ(s.step, 1);
    EXPECT_EQ(s.name, "Default");
    EXPECT_TRUE(s.history);
    EXPECT_TRUE(s.bookmarks);
    EXPECT_FALSE(s.cookies);
    EXPECT_EQ(s.historyDetail(), "3 visits");
    EXPECT_EQ(s.bookmarkDetail(), "2 bookmarks");
    EXPECT_EQ(s.cookieDetail(), "1 readable cookie");
    EXPECT_EQ(s.tabDetail(), "1 tab · 1 pinned");
    EXPECT_TRUE(s.newProfile);
    EXPECT_TRUE(s.canImport());
    EXPECT_EQ(
        s.importSummary(),
        "Import into a new profile named Default. Existing bookmarks, history and sign-in cookies are kept. "
        "Source files stay untouched.");
}

TEST_F(Sheet, AReadThatWasSupersededOrOutlivedTheSheetChangesNothing) {
    auto& s = open();
    s.load(s.browsers[0], std::nullopt, std::nullopt);
    s.goBack();
    s.close();  // a new operation id
    settle();
    EXPECT_EQ(s.step, 0);
    EXPECT_TRUE(s.previews.empty());
    EXPECT_TRUE(s.busy);  // left to the newer operation

    // Results of a sheet that is gone are dropped without touching it.
    auto& again = open();
    again.load(again.browsers[0], std::nullopt, std::nullopt);
    sheet.reset();
    settle();
}

TEST_F(Sheet, AScanDroppedWhileHiddenStillLetsTheReopenedSheetScan) {
    auto& s = open();
    s.disappear();
    installed.push_back(browserAt("vivaldi", "/home/u/.config/vivaldi"));
    s.scan();
    settle();
    EXPECT_EQ(s.browsers.size(), 2u);  // dropped: the sheet wasn't on screen
    s.appear();
    settle();
    EXPECT_EQ(s.browsers.size(), 3u);
}

TEST_F(Sheet, AFailedBrowserReadShowsInTheBrowserPaneWithItsAccess) {
    browserFailure = "Chromium’s data couldn’t be read.";
    auto& s = open();
    s.load(s.browsers[0], std::nullopt, std::nullopt);
    settle();
    EXPECT_EQ(s.step, 0);
    EXPECT_EQ(s.error, browserFailure);
    EXPECT_EQ(s.dataAccess, DataAccess::denied);
    EXPECT_FALSE(s.showsErrorLine());
    EXPECT_EQ(s.browserPaneMessage(),
              "the system denies your user permission to read chromium browser’s data folder. give your user "
              "read access to it, then choose it again.");
    s.goBack();
    EXPECT_FALSE(s.error);
}

TEST_F(Sheet, TheAccessHelpComesAfterAChosenFolderIsRefusedAndContinuesOnceReadable) {
    browserFailure = "The folder can’t be read.";
    auto& s = open();
    s.load(s.browsers[0], std::nullopt, std::nullopt);
    settle();
    EXPECT_FALSE(s.offersAccessHelp());  // no folder chosen yet
    s.useDataFolder("/chosen/folder", s.browsers[0]);
    settle();
    ASSERT_TRUE(s.offersAccessHelp());
    s.showAccessHelp();
    EXPECT_TRUE(s.checkingAccess);
    settle();
    EXPECT_EQ(s.accessHelpTitle(), "access to chromium browser");
    EXPECT_EQ(s.accessStatusLine(), "the system denied access to this browser’s source files");
    EXPECT_FALSE(s.offersContinue());

    access = DataAccess::partial;
    browserFailure.reset();
    s.recheckAccess();
    settle();
    EXPECT_EQ(s.accessStatusLine(), "some source files are readable; other locations are blocked");
    ASSERT_TRUE(s.offersContinue());
    s.continueAfterAccess();
    settle();
    EXPECT_FALSE(s.requestingAccess);
    EXPECT_EQ(s.step, 1);
    EXPECT_EQ(browsersRead.back().roots, std::vector<std::filesystem::path>{"/chosen/folder"});
}

TEST_F(Sheet, NothingReadableAfterCleaningStaysOnTheSources) {
    ProfileImportPreview junk;
    junk.name = "junk";
    junk.folders.push_back(BookmarkFolder{Uuid::make(), "only a folder"});
    junk.warnings.push_back("a warning");
    Favorite unsafe;
    unsafe.address = "javascript:alert(1)";
    junk.bookmarks.push_back(unsafe);
    browserRead = {junk};
    auto& s = open();
    s.load(s.browsers[0], std::nullopt, std::nullopt);
    settle();
    EXPECT_EQ(s.step, 0);
    EXPECT_EQ(s.error, ProfileImportSheet::nothingReadableText);
}

TEST_F(Sheet, AChosenFolderLoadsTheOneBrowserItBelongsToElseReadsAsASource) {
    struct Case {
        const char* path;
        std::optional<std::string> browser;
    };
    auto folder = std::filesystem::temp_directory_path() / ("mirl-sheet-" + Uuid::make().toString());
    installed = {browserAt("inside", folder / "a" / "b"), browserAt("other", "/nowhere/else")};
    const Case cases[] = {
        {"", "inside"},         // the folder holds the root
        {"a/b", std::nullopt},  // not there: read as a file source
    };
    std::filesystem::create_directories(folder / "a");
    for (const auto& c : cases) {
        auto& s = open();
        sourcesRead.clear();
        s.openSource(folder / c.path);
        if (c.browser) {
            ASSERT_TRUE(s.selectedBrowser) << c.path;
            EXPECT_EQ(s.selectedBrowser->id, *c.browser);
            EXPECT_EQ(s.selectedBrowser->roots, std::vector<std::filesystem::path>{folder / c.path});
        } else {
            EXPECT_FALSE(s.selectedBrowser) << c.path;
            settle();
            EXPECT_EQ(sourcesRead.size(), 1u);
            EXPECT_EQ(s.error, ProfileImportSheet::noDataInSourceText);
            EXPECT_TRUE(s.showsErrorLine());
        }
        settle();
    }
    std::filesystem::remove_all(folder);
}

TEST_F(Sheet, OptionsResetAndTheRoomRules) {
    browserRead = {previewOf("One", 1, 1, 1, 1), previewOf("Two", 1234, 0, 2), previewOf("Three", 0, 5)};
    profiles.resize(6);
    auto& s = open();
    s.load(s.browsers[0], std::nullopt, std::nullopt);
    settle();
    ASSERT_EQ(s.previews.size(), 3u);
    EXPECT_EQ(s.room(), 2u);
    // Singular words for one.
    EXPECT_EQ(s.historyDetail(), "1 visit");
    EXPECT_EQ(s.bookmarkDetail(), "1 bookmark");
    EXPECT_EQ(s.tabDetail(), "1 tab · 0 pinned");

    s.cookies = true;
    s.name = "edited";
    s.setSelected(1);
    EXPECT_EQ(s.name, "Two");
    EXPECT_FALSE(s.cookies);
    EXPECT_FALSE(s.bookmarks);
    EXPECT_EQ(s.historyDetail(), "1,234 visits");
    // A history cut at the limit says how much the source holds.
    s.previews[1].historyLeftOut = 98'870;
    EXPECT_EQ(s.historyDetail(), "the 1,234 most recent of 100,104 visits");
    // So do bookmarks and cookies past theirs.
    EXPECT_EQ(s.cookieDetail(), "2 readable cookies");
    s.previews[1].cookiesLeftOut = 1;
    EXPECT_EQ(s.cookieDetail(), "the first 2 of 3 cookies");
    s.previews[1].bookmarks.resize(20'000);
    s.previews[1].bookmarksLeftOut = 5'310;
    EXPECT_EQ(s.bookmarkDetail(), "the first 20,000 of 25,310 bookmarks");
    s.previews[1].bookmarks.clear();
    s.previews[1].bookmarksLeftOut = 0;

    // Three new profiles don't fit beside six.
    s.setImportAll(true);
    EXPECT_TRUE(s.history);
    EXPECT_TRUE(s.bookmarks);
    EXPECT_FALSE(s.canImport());
    profiles.resize(5);
    EXPECT_TRUE(s.canImport());
    s.cookies = true;
    EXPECT_EQ(
        s.importSummary(),
        "Import into 3 new profiles. Existing bookmarks, history and sign-in cookies are kept. Source files "
        "stay untouched. Imported cookies may sign you in to websites.");

    s.setImportAll(false);
    s.setNewProfile(true);
    s.cookies = true;
    s.setNewProfile(false);
    EXPECT_FALSE(s.cookies);
    profiles.resize(9);
    EXPECT_EQ(s.room(), 0u);
}

TEST_F(Sheet, CanImportRefusesWhatTheImportWould) {
    auto& s = open(previewOf("ready", 2, 0, 0, 1));
    EXPECT_EQ(s.step, 1);
    EXPECT_TRUE(s.history);
    EXPECT_FALSE(s.bookmarks);
    s.newProfile = true;
    EXPECT_TRUE(s.canImport());

    s.name = "   ";
    EXPECT_FALSE(s.canImport());
    s.name = "  work  ";
    EXPECT_TRUE(s.canImport());
    EXPECT_NE(s.importSummary().find("a new profile named   work  ."), std::string::npos);

    busy = {profiles[0].id};
    EXPECT_FALSE(s.canImport());
    busy.clear();
    profiles[0].privateMode = true;
    EXPECT_FALSE(s.canImport());
    profiles[0].privateMode = false;

    s.newProfile = false;
    s.tabs = true;
    s.history = false;
    EXPECT_EQ(
        s.importSummary(),
        "Import into personal. Existing bookmarks, history and sign-in cookies are kept. Source files stay "
        "untouched. This opens 1 tab and contacts its website.");
    s.tabs = false;
    EXPECT_FALSE(s.canImport());  // nothing chosen holds data
}

TEST_F(Sheet, TheCommitHandsOverTheChoicesAndEndsOnTheCompletion) {
    browserRead = {previewOf("A", 1, 0), previewOf("B", 0, 1)};
    auto& s = open();
    s.load(s.browsers[0], std::nullopt, std::nullopt);
    settle();
    s.setImportAll(true);
    s.requestImport();
    EXPECT_TRUE(s.confirmImport);
    s.commitImport();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].names, (std::vector<std::string>{"A", "B"}));
    EXPECT_TRUE(requests[0].newProfiles);
    EXPECT_EQ(requests[0].destination, profiles[0].id);
    EXPECT_TRUE(s.committing);
    EXPECT_FALSE(s.mayClose());
    EXPECT_EQ(s.progressText(), "bringing it over…");
    bool dismissed = false;
    s.dismissed.connect([&] { dismissed = true; });
    s.close();
    EXPECT_FALSE(dismissed);

    // A failure keeps the options.
    pendingCommit({}, std::make_exception_ptr(ProfileImport::Failure(importSaveFailedText)));
    EXPECT_EQ(s.step, 1);
    EXPECT_EQ(s.error, importSaveFailedText);
    EXPECT_TRUE(s.showsErrorLine());
    EXPECT_TRUE(s.canImport());

    s.commitImport();
    Profile a, b;
    a.name = "A";
    b.name = "B";
    profiles.push_back(a);
    profiles.push_back(b);
    pendingCommit({a.id, b.id}, nullptr);
    EXPECT_EQ(s.step, 2);
    EXPECT_EQ(s.completedNames, (std::vector<std::string>{"A", "B"}));
    EXPECT_EQ(s.title(), "import complete");
    s.finish();
    EXPECT_TRUE(dismissed);
}

TEST_F(Sheet, UnlockingCookiesReadsTheBrowserAgainWithItsKey) {
    browserRead[0].warnings.push_back("1 protected cookie wasn’t read.");
    auto& s = open();
    s.load(s.browsers[0], std::nullopt, std::nullopt);
    settle();
    ASSERT_TRUE(s.offersUnlockCookies());
    EXPECT_FALSE(s.offersAnotherDataFolder());
    s.unlockEncryptedCookies(*s.selectedBrowser);
    settle();
    EXPECT_EQ(keysRead, (std::vector<std::optional<std::string>>{std::nullopt, std::string("peanuts")}));
    EXPECT_EQ(s.step, 1);
    EXPECT_FALSE(s.cookies);
}
