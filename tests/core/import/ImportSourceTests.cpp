#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>

#include "ImportFixtures.h"
#include "core/base/AtomicFile.h"
#include "core/import/BrowserDatabases.h"
#include "core/import/ImportFiles.h"
#include "core/import/ImportSource.h"
#include "support/TempDir.h"

using namespace mirl;
using namespace mirl::test;
namespace fs = std::filesystem;

namespace {

const std::string protectedWarning =
    "1 protected cookie wasn’t read. Use unlock encrypted cookies for a supported browser, or import a "
    "readable "
    "cookies.json export.";

// A Chromium time: microseconds since 1601.
std::string chromiumTime(double unixSeconds) {
    return std::to_string(static_cast<long long>((unixSeconds + 11644473600.0) * 1'000'000));
}

// The copies of the import go into a temporary folder of this test's own, so what stays is seen.
class ImportSourceTest : public ::testing::Test {
protected:
    void SetUp() override {
        fs::create_directories(tmp.path());
        previousTmp =
            std::getenv("TMPDIR") ? std::optional<std::string>(std::getenv("TMPDIR")) : std::nullopt;
        setenv("TMPDIR", tmp.path().c_str(), 1);
    }
    void TearDown() override {
        setDatabaseCopiedHookForTesting(nullptr);
        if (previousTmp)
            setenv("TMPDIR", previousTmp->c_str(), 1);
        else
            unsetenv("TMPDIR");
    }
    bool temporaryFoldersLeft() const { return !fs::is_empty(tmp.path()); }

    fs::path chromiumProfile(bool withSession = true) {
        auto folder = home / "Default";
        fs::create_directories(folder);
        double soon = 1'900'000'000;
        makeDatabase(folder / "History",
                     "CREATE TABLE urls(id INTEGER PRIMARY KEY, url TEXT, title TEXT, visit_count INTEGER, "
                     "last_visit_time INTEGER);"
                     "INSERT INTO urls VALUES(1,'https://a.test/','A',3," +
                         chromiumTime(1'705'526'400) +
                         ");"
                         "INSERT INTO urls VALUES(2,'https://b.test/',NULL,0," +
                         chromiumTime(1'705'000'000) +
                         ");"
                         "INSERT INTO urls VALUES(3,'ftp://c.test/','C',1," +
                         chromiumTime(1'705'000'000) + ");");
        writeBytes(
            folder / "Bookmarks",
            R"({"roots":{"bookmark_bar":{"children":[{"url":"https://bookmark.test/","name":"B"}]}}})");
        writeBytes(folder / "Preferences", R"({"profile":{"name":"Person 1"}})");
        std::string v10 = *encryptChromiumCookieForTesting("ten", ".v10.test", "v10", "peanuts", true);
        std::string v11 = *encryptChromiumCookieForTesting("eleven", ".v11.test", "v11", key, true);
        makeDatabase(
            folder / "Cookies",
            "CREATE TABLE meta(key TEXT, value TEXT); INSERT INTO meta VALUES('version','24');"
            "CREATE TABLE cookies(name TEXT, value TEXT, host_key TEXT, path TEXT, is_secure INTEGER, "
            "is_httponly INTEGER, expires_utc INTEGER, encrypted_value BLOB, top_frame_site_key TEXT);"
            "INSERT INTO cookies VALUES('plain','p','.plain.test','/',1,0," +
                chromiumTime(soon) +
                ",X'','');"
                "INSERT INTO cookies VALUES('ten','','.v10.test','/',0,1,0," +
                sqlBlob(v10) +
                ",'');"
                "INSERT INTO cookies VALUES('eleven','','.v11.test','/',0,0,0," +
                sqlBlob(v11) +
                ",'');"
                "INSERT INTO cookies VALUES('partitioned','x','.p.test','/',0,0,0,X'','https://top.test');");
        if (withSession)
            writeBytes(folder / "Sessions" / "Session_13350000000000000",
                       snss({snssCommand(0, ints({1, 7})), pinned(7, true),
                             navigation(7, 0, "https://pinned.test/", "Pinned")}));
        return folder;
    }

    fs::path firefoxProfile() {
        auto folder = home / "abc.default-release";
        fs::create_directories(folder);
        makeDatabase(
            folder / "places.sqlite",
            "CREATE TABLE moz_places(id INTEGER PRIMARY KEY, url TEXT, title TEXT, visit_count INTEGER, "
            "last_visit_date INTEGER);"
            "INSERT INTO moz_places VALUES(1,'https://f.test/','F',0,1705526400000000);"
            "INSERT INTO moz_places VALUES(2,'https://never.test/','N',1,NULL);"
            "INSERT INTO moz_places VALUES(3,'https://folder.test/',NULL,2,1705000000000000);"
            "CREATE TABLE moz_bookmarks(id INTEGER PRIMARY KEY, type INTEGER, fk INTEGER, parent INTEGER, "
            "position INTEGER, title TEXT);"
            "INSERT INTO moz_bookmarks VALUES(1,2,NULL,0,0,NULL);"
            "INSERT INTO moz_bookmarks VALUES(2,2,NULL,1,0,'toolbar');"
            "INSERT INTO moz_bookmarks VALUES(3,1,3,2,1,NULL);"
            "INSERT INTO moz_bookmarks VALUES(4,1,1,1,2,'Own title');");
        makeDatabase(
            folder / "cookies.sqlite",
            "CREATE TABLE moz_cookies(name TEXT, value TEXT, host TEXT, path TEXT, isSecure INTEGER, "
            "isHttpOnly INTEGER, expiry INTEGER, originAttributes TEXT);"
            "INSERT INTO moz_cookies VALUES('sec','1','.ff.test','/',1,1,1900000000,'');"
            "INSERT INTO moz_cookies VALUES('ms','2','ms.test','/',2,0,1900000000000,'');"
            "INSERT INTO moz_cookies "
            "VALUES('container','3','c.test','/',0,0,1900000000,'^userContextId=1');");
        writeBytes(
            folder / "sessionstore-backups" / "recovery.jsonlz4",
            mozLz4(R"({"windows":[{"tabs":[{"pinned":true,"entries":[{"url":"https://ff-pin.test/"}]}]}]})"));
        return folder;
    }

    TempDir root;
    TempDir tmp;
    fs::path home = root.path();
    std::optional<std::string> previousTmp;
    const std::string key = "secret-service-password";
};

struct FileState {
    std::string bytes;
    std::int64_t modified = 0;
    bool operator==(const FileState&) const = default;
};

std::map<fs::path, FileState> snapshotOf(const fs::path& folder) {
    std::map<fs::path, FileState> files;
    for (const auto& entry : fs::recursive_directory_iterator(folder)) {
        if (!entry.is_regular_file()) continue;
        struct stat info {};
        ::stat(entry.path().c_str(), &info);
        files[entry.path()] = {readFile(entry.path()),
                               info.st_mtim.tv_sec * 1'000'000'000LL + info.st_mtim.tv_nsec};
    }
    return files;
}

// The preview's cookies as name=value, in its order.
std::vector<std::string> previewCookieNames(const ProfileImportPreview& preview) {
    std::vector<std::string> names;
    for (const auto& cookie : preview.cookies) names.push_back(cookie.name + "=" + cookie.value);
    return names;
}

}  // namespace

TEST_F(ImportSourceTest, ReadsAChromiumProfileWithAndWithoutItsKey) {
    auto folder = chromiumProfile();
    auto before = snapshotOf(folder);

    auto previews = readImportSource(folder);
    ASSERT_EQ(previews.size(), 1u);
    const auto& preview = previews[0];
    EXPECT_EQ(preview.name, "Default");
    ASSERT_EQ(preview.history.size(), 2u);
    EXPECT_EQ(preview.history[0].address, "https://a.test/");
    EXPECT_EQ(preview.history[0].date.unixSeconds(), 1'705'526'400);
    EXPECT_EQ(preview.history[0].count, 3);
    EXPECT_EQ(preview.history[1].title, "");
    EXPECT_EQ(preview.history[1].count, 1);
    ASSERT_EQ(preview.bookmarks.size(), 1u);
    ASSERT_EQ(preview.tabs.size(), 1u);
    EXPECT_EQ(preview.tabs[0].address, "https://pinned.test/");
    EXPECT_TRUE(preview.tabs[0].pinned);
    EXPECT_EQ(previewCookieNames(preview), (std::vector<std::string>{"plain=p", "ten=ten"}));
    EXPECT_EQ(preview.cookies[0].expires, 1'900'000'000);
    EXPECT_FALSE(preview.cookies[1].expires);
    EXPECT_EQ(preview.warnings, std::vector<std::string>{protectedWarning});

    auto unlocked = readImportSource(folder, key);
    EXPECT_EQ(previewCookieNames(unlocked[0]),
              (std::vector<std::string>{"plain=p", "ten=ten", "eleven=eleven"}));
    EXPECT_TRUE(unlocked[0].warnings.empty());

    EXPECT_EQ(snapshotOf(folder), before);
    EXPECT_FALSE(temporaryFoldersLeft());
}

TEST_F(ImportSourceTest, ReadsAFirefoxProfile) {
    auto folder = firefoxProfile();
    auto before = snapshotOf(folder);
    auto previews = readImportSource(folder);
    ASSERT_EQ(previews.size(), 1u);
    const auto& preview = previews[0];
    ASSERT_EQ(preview.history.size(), 2u);
    EXPECT_EQ(preview.history[0].address, "https://f.test/");
    EXPECT_EQ(preview.history[0].date.unixSeconds(), 1'705'526'400);
    EXPECT_EQ(preview.history[0].count, 1);
    ASSERT_EQ(preview.folders.size(), 1u);
    EXPECT_EQ(preview.folders[0].name, "bookmarks toolbar");
    ASSERT_EQ(preview.bookmarks.size(), 2u);
    EXPECT_EQ(preview.bookmarks[0].address, "https://folder.test/");
    EXPECT_EQ(preview.bookmarks[0].title, "https://folder.test/");
    EXPECT_EQ(preview.bookmarks[0].folderID, preview.folders[0].id);
    EXPECT_EQ(preview.bookmarks[1].title, "Own title");
    EXPECT_FALSE(preview.bookmarks[1].folderID);
    ASSERT_EQ(preview.cookies.size(), 2u);
    EXPECT_TRUE(preview.cookies[0].secure);
    EXPECT_TRUE(preview.cookies[0].httpOnly);
    EXPECT_FALSE(preview.cookies[1].secure);
    // Milliseconds in newer versions read as the same second.
    EXPECT_EQ(preview.cookies[1].expires, 1'900'000'000);
    ASSERT_EQ(preview.tabs.size(), 1u);
    EXPECT_EQ(preview.tabs[0].address, "https://ff-pin.test/");
    EXPECT_TRUE(preview.warnings.empty());
    EXPECT_EQ(snapshotOf(folder), before);
    EXPECT_FALSE(temporaryFoldersLeft());
}

TEST_F(ImportSourceTest, ALogAppearingWhileCopyingRefusesTheDatabase) {
    auto folder = chromiumProfile(false);
    fs::path created;
    setDatabaseCopiedHookForTesting([&](const fs::path& source) {
        if (source.filename() != "History") return;
        created = fs::path(source.string() + "-wal");
        writeBytes(created, "log");
    });
    auto previews = readImportSource(folder);
    EXPECT_TRUE(previews[0].history.empty());
    EXPECT_EQ(previews[0].warnings.front(),
              "history: The source browser is changing its data. Close it and try again.");
    EXPECT_FALSE(temporaryFoldersLeft());
    fs::remove(created);

    setDatabaseCopiedHookForTesting([&](const fs::path& source) { writeBytes(source, "changed"); });
    EXPECT_EQ(importFailureText([&] { queryDatabaseCopy(folder / "Cookies", "SELECT 1"); }),
              "The source browser is changing its data. Close it and try again.");
    EXPECT_FALSE(temporaryFoldersLeft());
}

TEST_F(ImportSourceTest, BadInputGivesItsTextAndKeepsNothing) {
    auto folder = home / "Broken";
    writeBytes(folder / "History", "this is not a database at all, only text");
    writeBytes(folder / "Bookmarks", "{");
    auto previews = readImportSource(folder);
    ASSERT_EQ(previews.size(), 1u);
    EXPECT_TRUE(previews[0].history.empty());
    ASSERT_EQ(previews[0].warnings.size(), 2u);
    EXPECT_EQ(previews[0].warnings[0], std::string("history: ") + damagedDatabaseText);
    EXPECT_TRUE(previews[0].warnings[1].starts_with("bookmarks: ")) << previews[0].warnings[1];
    EXPECT_FALSE(temporaryFoldersLeft());

    fs::create_symlink(chromiumProfile(), home / "Linked");
    EXPECT_EQ(importFailureText([&] { readImportSource(home / "Linked"); }),
              "Choose the original folder or file, rather than a symbolic link.");

    auto empty = home / "Empty";
    fs::create_directories(empty);
    EXPECT_EQ(importFailureText([&] { readImportSource(empty); }),
              "No supported browsing data found. Choose a Chromium, Firefox, or WebKit profile folder, or an "
              "exported "
              "bookmarks/session file.");
    fs::create_directories(empty / "SessionsEncrypted");
    EXPECT_EQ(readImportSource(empty)[0].warnings,
              std::vector<std::string>{"This browser encrypts its saved session; pinned tabs weren’t read."});

    auto large = home / "large.json";
    writeBytes(large, "[" + std::string(50'000'000 - 2, ' ') + "]");
    EXPECT_EQ(readImportSource(large).size(), 1u);
    writeBytes(large, "[" + std::string(50'000'000 - 1, ' ') + "]");
    EXPECT_EQ(importFailureText([&] { readImportSource(large); }),
              "Choose a regular export file smaller than 50 MB.");
    fs::create_symlink(folder / "Bookmarks", home / "link.json");
    EXPECT_EQ(importFailureText([&] { readImportFile(home / "link.json"); }),
              "Choose a regular export file smaller than 50 MB.");

    auto truncated = home / "Truncated";
    makeDatabase(truncated / "cookies.sqlite.tmp", "CREATE TABLE moz_cookies(name TEXT);");
    auto bytes = readFile(truncated / "cookies.sqlite.tmp");
    writeBytes(truncated / "cookies.sqlite", bytes.substr(0, 100));
    auto cut = readImportSource(truncated);
    EXPECT_TRUE(cut[0].cookies.empty());
    EXPECT_TRUE(cut[0].warnings.front().starts_with("Firefox cookies: ")) << cut[0].warnings.front();
}

TEST_F(ImportSourceTest, PicksHistoryAndCookieFilesByName) {
    auto folder = home / "Names";
    makeDatabase(folder / "History.db",
                 "CREATE TABLE history_items(id INTEGER PRIMARY KEY, url TEXT, visit_count INTEGER);"
                 "CREATE TABLE history_visits(history_item INTEGER, visit_time REAL, title TEXT);"
                 "INSERT INTO history_items VALUES(1,'https://safari.test/',2500000);"
                 "INSERT INTO history_visits VALUES(1,726000000,'S');");
    writeBytes(folder / "history", "not read");
    writeBytes(
        folder / "cookies.json",
        R"([{"name":"j","value":"1","domain":"json.test","path":"/","secure":false,"httpOnly":false}])");
    makeDatabase(folder / "Network" / "Cookies", "CREATE TABLE unrelated(x);");
    auto preview = readImportSource(folder)[0];
    ASSERT_EQ(preview.history.size(), 1u);
    EXPECT_EQ(preview.history[0].date.unixSeconds(), 1'704'307'200);
    EXPECT_EQ(preview.history[0].count, 1'000'000);
    ASSERT_EQ(preview.cookies.size(), 1u);
    EXPECT_EQ(preview.cookies[0].name, "j");
    EXPECT_TRUE(preview.warnings.empty());

    // Without cookies.json, Network/Cookies is read when Cookies is no regular file.
    fs::remove(folder / "cookies.json");
    fs::create_directories(folder / "Cookies");
    auto second = readImportSource(folder)[0];
    ASSERT_EQ(second.warnings.size(), 1u);
    EXPECT_EQ(second.warnings[0], "Chromium cookies: This database has an unsupported format.");
}

// The history past the limit is left out, and the preview says how much.
TEST_F(ImportSourceTest, AHistoryPastTheLimitSaysHowMuchWasLeftOut) {
    const std::string rows =
        "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 20104) ";
    struct Case {
        const char* file;
        std::string sql;
        std::size_t leftOut;
    };
    const Case cases[] = {
        {"History",
         "CREATE TABLE urls(id INTEGER PRIMARY KEY, url TEXT, title TEXT, visit_count INTEGER, "
         "last_visit_time "
         "INTEGER);" +
             rows +
             "INSERT INTO urls SELECT i, 'https://h.test/' || i, 't', 1, 13350000000000000 + i FROM n;",
         104},
        {"places.sqlite",
         "CREATE TABLE moz_places(id INTEGER PRIMARY KEY, url TEXT, title TEXT, visit_count INTEGER, "
         "last_visit_date INTEGER);" +
             rows +
             "INSERT INTO moz_places SELECT i, 'https://f.test/' || i, 't', 1, 1705526400000000 + i FROM n;"
             "INSERT INTO moz_places VALUES(30000, 'https://never.test/', 'unvisited', 0, NULL);",
         104},
        {"History",
         "CREATE TABLE urls(id INTEGER PRIMARY KEY, url TEXT, title TEXT, visit_count INTEGER, "
         "last_visit_time INTEGER); INSERT INTO urls VALUES(1, 'https://one.test/', 'o', 1, 1);",
         0},
    };
    int index = 0;
    for (const auto& c : cases) {
        auto folder = home / ("cut" + std::to_string(index++));
        makeDatabase(folder / c.file, c.sql);
        auto preview = readImportSource(folder).at(0);
        EXPECT_EQ(preview.history.size(), c.leftOut ? 20000u : 1u) << c.file;
        EXPECT_EQ(preview.historyLeftOut, c.leftOut) << c.file;
    }
    EXPECT_FALSE(temporaryFoldersLeft());
}

// Bookmarks and cookies past the limits are left out the same way, whichever reader stopped.
TEST_F(ImportSourceTest, BookmarksAndCookiesPastTheLimitsSayHowManyWereLeftOut) {
    auto upTo = [](int last) {
        return "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < " +
               std::to_string(last) + ") ";
    };
    std::string chromiumBookmarks = R"({"roots":{"bookmark_bar":{"children":[)";
    for (int i = 0; i < 20'005; ++i)
        chromiumBookmarks +=
            std::string(i ? "," : "") + R"({"url":"https://b.test/)" + std::to_string(i) + R"(","name":"b"})";
    chromiumBookmarks += R"(,{"name":"late folder","children":[{"url":"https://late.test/"}]}]}}})";
    std::string cookiesJson = "[";
    for (int i = 0; i < 10'004; ++i)
        cookiesJson += std::string(i ? "," : "") + R"({"name":"n)" + std::to_string(i) +
                       R"(","value":"v","domain":".j.test","path":"/","secure":false,"httpOnly":false})";
    cookiesJson += "]";
    struct Case {
        const char* file;
        std::string content;
        bool database;
        std::size_t bookmarks, bookmarksLeftOut, cookies, cookiesLeftOut;
    };
    const Case cases[] = {
        {"Bookmarks", chromiumBookmarks, false, 20'000, 6, 0, 0},
        // The statement's 20,000 rows hold the root folder and 19,999 bookmarks; a place: address
        // past them is no web bookmark.
        {"places.sqlite",
         "CREATE TABLE moz_places(id INTEGER PRIMARY KEY, url TEXT, title TEXT, visit_count INTEGER, "
         "last_visit_date INTEGER);"
         "CREATE TABLE moz_bookmarks(id INTEGER PRIMARY KEY, type INTEGER, fk INTEGER, parent INTEGER, "
         "position INTEGER, title TEXT);" +
             upTo(20'010) + "INSERT INTO moz_places SELECT i, 'https://f.test/' || i, 't', 1, NULL FROM n;" +
             "INSERT INTO moz_places VALUES(30000, 'place:sort=8', 'query', 0, NULL);"
             "INSERT INTO moz_bookmarks VALUES(1, 2, NULL, 0, 0, 'root');" +
             upTo(20'010) + "INSERT INTO moz_bookmarks SELECT i + 1, 1, i, 1, i, 'b' FROM n;" +
             "INSERT INTO moz_bookmarks VALUES(30000, 1, 30000, 1, 30000, 'q');",
         true, 19'999, 11, 0, 0},
        {"Cookies",
         "CREATE TABLE cookies(name TEXT, value TEXT, host_key TEXT, path TEXT, is_secure INTEGER, "
         "is_httponly INTEGER, expires_utc INTEGER, encrypted_value BLOB, top_frame_site_key TEXT);" +
             upTo(10'003) +
             "INSERT INTO cookies SELECT 'n' || i, 'v', '.c.test', '/', 0, 0, 0, X'', '' FROM n;" +
             "INSERT INTO cookies VALUES('partitioned','x','.p.test','/',0,0,0,X'','https://top.test');",
         true, 0, 0, 10'000, 3},
        {"cookies.sqlite",
         "CREATE TABLE moz_cookies(name TEXT, value TEXT, host TEXT, path TEXT, isSecure INTEGER, "
         "isHttpOnly INTEGER, expiry INTEGER, originAttributes TEXT);" +
             upTo(10'002) +
             "INSERT INTO moz_cookies SELECT 'n' || i, 'v', '.f.test', '/', 0, 0, 1900000000, '' FROM n;" +
             "INSERT INTO moz_cookies "
             "VALUES('container','3','c.test','/',0,0,1900000000,'^userContextId=1');",
         true, 0, 0, 10'000, 2},
        {"cookies.json", cookiesJson, false, 0, 0, 10'000, 4},
    };
    int index = 0;
    for (const auto& c : cases) {
        auto folder = home / ("capped" + std::to_string(index++));
        if (c.database)
            makeDatabase(folder / c.file, c.content);
        else
            writeBytes(folder / c.file, c.content);
        auto preview = readImportSource(folder).at(0);
        EXPECT_EQ(preview.bookmarks.size(), c.bookmarks) << c.file;
        EXPECT_EQ(preview.bookmarksLeftOut, c.bookmarksLeftOut) << c.file;
        EXPECT_EQ(preview.cookies.size(), c.cookies) << c.file;
        EXPECT_EQ(preview.cookiesLeftOut, c.cookiesLeftOut) << c.file;
    }
    // A bookmarks file exported as HTML.
    std::string html = "<!DOCTYPE NETSCAPE-Bookmark-file-1>\n<DL><p>\n";
    for (int i = 0; i < 20'003; ++i) html += "<DT><A HREF=\"https://h.test/" + std::to_string(i) + "\">h</A>\n";
    writeBytes(home / "bookmarks.html", html + "</DL><p>\n");
    auto preview = readImportSource(home / "bookmarks.html").at(0);
    EXPECT_EQ(preview.bookmarks.size(), 20'000u);
    EXPECT_EQ(preview.bookmarksLeftOut, 3u);
    EXPECT_FALSE(temporaryFoldersLeft());
}

TEST_F(ImportSourceTest, ReadsExportFiles) {
    struct Case {
        const char* name;
        std::string bytes;
        std::string failure;
        std::size_t previews;
    };
    std::string profiles;
    for (int i = 0; i < 10; ++i)
        profiles += std::string(i ? "," : "") + R"({"id":")" + Uuid::make().toString() + R"(","name":"P)" +
                    std::to_string(i) + R"("})";
    const Case cases[] = {
        {"archive2.json", R"({"version":2,"bookmarks":[],"folders":[]})",
         "This file isn’t a supported profile, bookmarks, or cookies export.", 0},
        {"empty.json", "[]", "", 1},
        {"cookies.json",
         R"([{"name":"a","value":"b","domain":"x.test","path":"/","secure":true,"httpOnly":false,"expires":1900000000}])",
         "", 1},
        {"noSecure.json", R"([{"name":"a","value":"b","domain":"x.test","path":"/","httpOnly":false}])",
         "This file isn’t a supported profile, bookmarks, or cookies export.", 0},
    };
    for (const auto& c : cases) {
        writeBytes(home / c.name, c.bytes);
        if (!c.failure.empty()) {
            EXPECT_EQ(importFailureText([&] { readImportSource(home / c.name); }), c.failure) << c.name;
            continue;
        }
        auto previews = readImportSource(home / c.name);
        ASSERT_EQ(previews.size(), c.previews) << c.name;
        EXPECT_EQ(previews[0].name, "imported") << c.name;
    }
    EXPECT_EQ(readImportSource(home / "cookies.json")[0].cookies.size(), 1u);
}

TEST_F(ImportSourceTest, ReadsSingleFilesByExtension) {
    writeBytes(home / "Saved.HTML", R"(<DT><A HREF="https://html.test/">Page</A>)");
    auto html = readImportSource(home / "Saved.HTML");
    EXPECT_EQ(html[0].name, "Saved");
    ASSERT_EQ(html[0].bookmarks.size(), 1u);

    writeBytes(home / "recovery.jsonlz4",
               mozLz4(R"({"windows":[{"tabs":[{"pinned":true,"entries":[{"url":"https://lz.test/"}]}]}]})"));
    auto session = readImportSource(home / "recovery.jsonlz4");
    EXPECT_EQ(session[0].name, "Firefox");
    EXPECT_EQ(session[0].tabs.size(), 1u);
}
