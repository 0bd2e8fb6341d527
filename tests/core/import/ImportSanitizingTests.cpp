#include <gtest/gtest.h>

#include "core/import/ImportSanitizing.h"

using namespace mirl;

namespace {

constexpr double now = 1'700'000'000;

Visit visitAt(std::string address, double unixSeconds, std::int64_t count = 1) {
    Visit visit;
    visit.address = std::move(address);
    visit.date = Date::fromUnixSeconds(unixSeconds);
    visit.count = count;
    return visit;
}

CookieTransfer cookie(std::string name, std::string value, std::string domain = "example.com",
                      std::string path = "/", std::optional<double> expires = std::nullopt) {
    return CookieTransfer{std::move(name), std::move(value), std::move(domain), std::move(path), false,
                          false,           expires};
}

Favorite bookmark(std::string address, std::optional<SavedBookmarkSplit> split = std::nullopt) {
    Favorite favorite;
    favorite.title = address;
    favorite.address = std::move(address);
    favorite.split = std::move(split);
    return favorite;
}

const std::string droppedEnding =
    " excluded because they were invalid, expired, duplicated, conflicting or exceeded import limits.";
const std::string droppedOneEnding =
    " excluded because it was invalid, expired, duplicated, conflicting or exceeded import limits.";

}  // namespace

TEST(ImportAddress, TakesOnlyPlainWebAddresses) {
    struct Case {
        const char* address;
        bool importable;
    };
    const Case cases[] = {
        {"https://example.com/a", true},
        {"http://example.com", true},
        {"https://example.com:65535/", true},
        {"HTTPS://example.com/", false},
        {"https://user@example.com/", false},
        {"https://user:pw@example.com/", false},
        {"https://example.com:0/", false},
        {"ftp://example.com/", false},
        {"javascript:alert(1)", false},
        {"https://example.com/a b", false},
        {"https://example.com/\n", false},
        {"https:///path", false},
        {"", false},
    };
    for (const auto& c : cases) EXPECT_EQ(isImportableAddress(c.address), c.importable) << c.address;
}

TEST(ImportCookie, AcceptsOnlyWhatACookieStoreTakes) {
    struct Case {
        CookieTransfer cookie;
        bool accepted;
        const char* why;
    };
    const Case cases[] = {
        {cookie("a", "b"), true, "plain session cookie"},
        {cookie("a", "b", ".example.com"), true, "leading dot"},
        {cookie("a", "b", "..."), false, "only dots"},
        {cookie("a b", "c"), false, "space in name"},
        {cookie("a", "b\tc"), false, "tab in value"},
        {cookie("a", "b\nc"), false, "line feed in value"},
        {cookie("a", "b c"), true, "space in value"},
        {cookie("a", "ünïcode", "example.com", "/päth"), true, "non-ASCII value and path"},
        {cookie(std::string(1024, 'n'), "v"), true, "1,024 characters"},
        {cookie(std::string(1025, 'n'), "v"), false, "1,025 characters"},
        {cookie("a", std::string(16384, 'v')), true, "16,384 bytes"},
        {cookie("a", std::string(16385, 'v')), false, "16,385 bytes"},
        {cookie("", "v"), false, "empty name"},
        {cookie("a\x7f", "v"), false, "delete in name"},
        {cookie("a", "b", "example.com:8080"), false, "port"},
        {cookie("a", "b", "user@example.com"), false, "user"},
        {cookie("a", "b", "exa mple.com"), false, "space in host"},
        {cookie("a", "b", "example.com", ""), false, "empty path"},
        {cookie("a", "b", "example.com", "path"), false, "no leading slash"},
        {cookie("a", "b", "example.com", "/", now), false, "expires now"},
        {cookie("a", "b", "example.com", "/", now - 1), false, "expired"},
        {cookie("a", "b", "example.com", "/", now + 1), true, "expires later"},
        {cookie("a", "b", "example.com", "/", std::numeric_limits<double>::infinity()), false, "infinite"},
        {cookie("a", "b", "example.com", "/", std::nan("")), false, "not a number"},
    };
    for (const auto& c : cases) {
        auto made = makeImportCookie(c.cookie, now);
        EXPECT_EQ(made.has_value(), c.accepted) << c.why;
        if (made) {
            EXPECT_EQ(made->domain, c.cookie.domain) << c.why;
        }
    }
}

TEST(ImportSanitizing, KeepsVisitsWithinADayAheadAndOnceEach) {
    ProfileImportPreview preview;
    preview.history = {visitAt("https://a.test/", now + 86400),
                       visitAt("https://b.test/", now + 86401),
                       visitAt("https://c.test/", INFINITY),
                       visitAt("https://d.test/", now - 10, 0),
                       visitAt("https://d.test/", now - 10, 7),
                       visitAt("https://d.test/", now - 20, 5'000'000),
                       visitAt("ftp://e.test/", now)};
    auto result = sanitizeImportPreview(preview, now);
    ASSERT_EQ(result.history.size(), 3u);
    EXPECT_EQ(result.history[0].address, "https://a.test/");
    EXPECT_EQ(result.history[1].count, 1);  // the first of two equal visits, raised from 0
    EXPECT_EQ(result.history[2].count, 1'000'000);
    ASSERT_EQ(result.warnings.size(), 1u);
    EXPECT_EQ(result.warnings[0], "4 history entries" + droppedEnding);
}

TEST(ImportSanitizing, KeepsTheNewestTwentyThousandVisits) {
    ProfileImportPreview preview;
    for (int i = 0; i < 25000; ++i)
        preview.history.push_back(visitAt("https://a.test/" + std::to_string(i), now - i));
    auto result = sanitizeImportPreview(preview, now);
    ASSERT_EQ(result.history.size(), 20000u);
    EXPECT_EQ(result.history.front().date.unixSeconds(), now);
    EXPECT_EQ(result.history.back().date.unixSeconds(), now - 19999);
    EXPECT_EQ(result.warnings, std::vector<std::string>{"5000 history entries" + droppedEnding});
    // The preview says how many the limit left out, with those the source held past it.
    EXPECT_EQ(result.historyLeftOut, 5000u);
    preview.historyLeftOut = 80'104;
    EXPECT_EQ(sanitizeImportPreview(preview, now).historyLeftOut, 85'104u);
    EXPECT_EQ(sanitizeImportPreview(result, now).historyLeftOut, 5000u);
}

// Bookmarks and cookies past their limits are counted beside those the reader left out; invalid
// and duplicate entries are not.
TEST(ImportSanitizing, CountsTheBookmarksAndCookiesPastTheLimits) {
    ProfileImportPreview preview;
    for (int i = 0; i < 20'010; ++i) {
        Favorite favorite;
        favorite.address = "https://b.test/" + std::to_string(i);
        preview.bookmarks.push_back(favorite);
    }
    preview.bookmarks.push_back(preview.bookmarks.back());
    preview.bookmarks.push_back(Favorite{});
    for (int i = 0; i < 10'004; ++i)
        preview.cookies.push_back(
            CookieTransfer{"n" + std::to_string(i), "v", ".c.test", "/", false, false, std::nullopt});
    preview.cookies.push_back(CookieTransfer{"bad name", "v", ".c.test", "/", false, false, std::nullopt});
    auto result = sanitizeImportPreview(preview, now);
    EXPECT_EQ(result.bookmarks.size(), 20'000u);
    EXPECT_EQ(result.bookmarksLeftOut, 10u);
    EXPECT_EQ(result.cookies.size(), 10'000u);
    EXPECT_EQ(result.cookiesLeftOut, 4u);
    EXPECT_EQ(result.bookmarks.back().address, "https://b.test/19999");
    EXPECT_EQ(result.cookies.back().name, "n9999");

    preview.bookmarksLeftOut = 7;
    preview.cookiesLeftOut = 3;
    result = sanitizeImportPreview(preview, now);
    EXPECT_EQ(result.bookmarksLeftOut, 17u);
    EXPECT_EQ(result.cookiesLeftOut, 7u);
    // Cleaning a clean preview again keeps what it says.
    EXPECT_EQ(sanitizeImportPreview(result, now).bookmarksLeftOut, 17u);
    EXPECT_EQ(sanitizeImportPreview(result, now).cookiesLeftOut, 7u);
}

TEST(ImportSanitizing, OneDroppedEntryIsSaidInTheSingular) {
    ProfileImportPreview preview;
    preview.history = {visitAt("ftp://a.test/", now)};
    preview.bookmarks = {bookmark("https://a.test/"), bookmark("https://a.test/"),
                         bookmark("https://a.test/")};
    auto result = sanitizeImportPreview(preview, now);
    EXPECT_EQ(
        result.warnings,
        (std::vector<std::string>{
            "1 history entry excluded because it was invalid, expired, duplicated, conflicting or exceeded "
            "import limits.",
            "2 bookmarks" + droppedEnding}));
    preview.bookmarks.pop_back();
    EXPECT_EQ(
        sanitizeImportPreview(preview, now).warnings.back(),
        "1 bookmark excluded because it was invalid, expired, duplicated, conflicting or exceeded import "
        "limits.");
}

TEST(ImportSanitizing, BookmarksBySplitAndFraction) {
    ProfileImportPreview preview;
    preview.bookmarks = {bookmark("https://a.test/"),
                         bookmark("https://a.test/", SavedBookmarkSplit{"https://b.test/", 0.05}),
                         bookmark("https://c.test/", SavedBookmarkSplit{"https://b.test/", 0.04}),
                         bookmark("https://a.test/")};
    auto result = sanitizeImportPreview(preview, now);
    ASSERT_EQ(result.bookmarks.size(), 2u);
    EXPECT_FALSE(result.bookmarks[0].split);
    EXPECT_TRUE(result.bookmarks[1].split);
    EXPECT_EQ(result.warnings, std::vector<std::string>{"2 bookmarks" + droppedEnding});
}

TEST(ImportSanitizing, DropsEveryCookieOfAConflictingIdentity) {
    ProfileImportPreview preview;
    preview.cookies = {cookie("same", "1", "example.com", "/", now + 10),
                       cookie("same", "1", ".EXAMPLE.com", "/", now + 20), cookie("clash", "1"),
                       cookie("clash", "2", ".example.com"), cookie("other", "x")};
    auto result = sanitizeImportPreview(preview, now);
    ASSERT_EQ(result.cookies.size(), 2u);
    EXPECT_EQ(result.cookies[0].name, "same");
    EXPECT_EQ(result.cookies[0].expires, now + 10);
    EXPECT_EQ(result.cookies[1].name, "other");
    EXPECT_EQ(result.warnings, std::vector<std::string>{"3 cookies" + droppedEnding});
}

TEST(ImportSanitizing, BoundsNamesFoldersAndTabs) {
    ProfileImportPreview preview;
    preview.name = "  " + std::string(60, 'n') + "\n";
    for (int i = 0; i < 1001; ++i)
        preview.folders.push_back(BookmarkFolder{Uuid::make(), std::string(90, 'f')});
    auto inLast = bookmark("https://a.test/");
    inLast.folderID = preview.folders.back().id;
    auto inFirst = bookmark("https://b.test/");
    inFirst.folderID = preview.folders.front().id;
    preview.bookmarks = {inLast, inFirst};
    SavedTab noAddress;
    SavedTab web;
    web.address = "https://a.test/";
    web.title = std::string(600, 't');
    web.pinnedTitle = std::string(600, 'p');
    preview.tabs = {noAddress, web};
    auto result = sanitizeImportPreview(preview, now);
    EXPECT_EQ(result.name, std::string(40, 'n'));
    EXPECT_EQ(result.folders.size(), 1000u);
    EXPECT_EQ(result.folders[0].name.size(), 80u);
    EXPECT_FALSE(result.bookmarks[0].folderID);
    EXPECT_EQ(result.bookmarks[1].folderID, preview.folders.front().id);
    ASSERT_EQ(result.tabs.size(), 1u);
    EXPECT_EQ(result.tabs[0].title, std::string(importTitleLength, 't'));
    EXPECT_EQ(result.tabs[0].pinnedTitle, std::string(importTitleLength, 'p'));
    EXPECT_FALSE(result.tabs[0].customTitle);
    EXPECT_EQ(result.warnings, std::vector<std::string>{"1 saved tab" + droppedOneEnding});

    preview.name = " \t ";
    EXPECT_EQ(sanitizeImportPreview(preview, now).name, "");
}

TEST(ImportSanitizing, ACleanedPreviewComesOutTheSame) {
    ProfileImportPreview preview;
    preview.name = "Work";
    preview.history = {visitAt("https://a.test/", now - 5), visitAt("https://a.test/", now - 5)};
    preview.cookies = {cookie("a", "b", "example.com", "/", now + 100)};
    auto once = sanitizeImportPreview(preview, now);
    EXPECT_EQ(sanitizeImportPreview(once, now), once);
    // Only a cookie that expired meanwhile goes, with its own warning.
    auto later = sanitizeImportPreview(once, now + 200);
    EXPECT_TRUE(later.cookies.empty());
    ASSERT_EQ(later.warnings.size(), 2u);
    EXPECT_EQ(later.warnings[1], "1 cookie" + droppedOneEnding);
}

TEST(ImportMerging, AddsOnlyWhatTheProfileLacks) {
    Profile profile;
    profile.name = "Home";
    profile.history = {visitAt("https://a.test/", now - 100)};
    profile.history.edit()[0].title = "mine";
    profile.bookmarkFolders = std::vector<BookmarkFolder>{BookmarkFolder{Uuid::make(), "News"}};
    ProfileImportPreview preview;
    auto sameVisit = visitAt("https://a.test/", now - 100);
    sameVisit.title = "theirs";
    preview.history = {sameVisit, visitAt("https://b.test/", now), visitAt("https://c.test/", now - 200)};
    BookmarkFolder news{Uuid::make(), "News"}, lower{Uuid::make(), "news"}, unused{Uuid::make(), "Unused"};
    preview.folders = {news, lower, unused};
    auto inNews = bookmark("https://n.test/");
    inNews.folderID = news.id;
    auto inLower = bookmark("https://l.test/");
    inLower.folderID = lower.id;
    auto orphan = bookmark("https://o.test/");
    orphan.folderID = Uuid::make();
    preview.bookmarks = {inNews, inLower, orphan};

    auto merged = mergeImportPreview(preview, profile, true, true);
    ASSERT_EQ(merged.history.size(), 3u);
    EXPECT_EQ(merged.history[0].address, "https://b.test/");
    EXPECT_EQ(merged.history[1].title, "mine");
    EXPECT_EQ(merged.history[2].address, "https://c.test/");
    EXPECT_NE(merged.history[0].id, preview.history[1].id);
    ASSERT_EQ(merged.bookmarkFolders->size(), 2u);
    EXPECT_EQ(merged.favorites[0].folderID, profile.bookmarkFolders->front().id);
    EXPECT_EQ((*merged.bookmarkFolders)[1].name, "news");
    EXPECT_EQ(merged.favorites[1].folderID, (*merged.bookmarkFolders)[1].id);
    EXPECT_FALSE(merged.favorites[2].folderID);

    auto twice = mergeImportPreview(preview, merged, true, true);
    EXPECT_EQ(twice, merged);
}

TEST(ImportMerging, RefusesHistoryPastTheLimit) {
    Profile profile;
    profile.name = "Full";
    for (int i = 0; i < 49990; ++i)
        profile.history.push_back(visitAt("https://a.test/" + std::to_string(i), now - i));
    ProfileImportPreview preview;
    for (int i = 0; i < 10; ++i)
        preview.history.push_back(visitAt("https://new.test/" + std::to_string(i), now));
    EXPECT_EQ(mergeImportPreview(preview, profile, true, false).history.size(), 50000u);
    preview.history.push_back(visitAt("https://new.test/last", now));
    try {
        mergeImportPreviews({preview}, {profile}, true, false);
        FAIL();
    } catch (const ProfileImport::Failure& failure) {
        EXPECT_STREQ(failure.what(),
                     "There isn’t room for this history in Full. Create a new profile or leave history "
                     "unchecked. Your "
                     "existing history has been kept.");
    }
    // Nothing new to take: a full profile still accepts it.
    ProfileImportPreview known;
    known.history = {profile.history[0]};
    profile.history.push_back(visitAt("https://more.test/", now - 60000));
    for (int i = 0; i < 20; ++i) profile.history.push_back(visitAt("https://x.test/" + std::to_string(i), 5));
    EXPECT_NO_THROW(mergeImportPreview(known, profile, true, false));
}
