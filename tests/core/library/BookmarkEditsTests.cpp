#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "core/base/UrlValue.h"
#include "core/library/BookmarkArchive.h"
#include "core/library/BookmarkEdits.h"
#include "core/library/BookmarkURL.h"

using namespace mirl;

namespace {

Favorite favorite(const std::string& title, const std::string& address, std::optional<Uuid> folder = std::nullopt,
                  std::optional<SavedBookmarkSplit> split = std::nullopt) {
    Favorite f;
    f.title = title;
    f.address = address;
    f.folderID = folder;
    f.split = split;
    return f;
}

BookmarkFields fields(std::string title, std::string address, std::optional<Uuid> folder = std::nullopt,
                      std::optional<std::string> split = std::nullopt, double fraction = 0.5) {
    return BookmarkFields{std::move(title), std::move(address), folder, std::move(split), fraction};
}

// Saves the fields the way the window does: checked, then updated or appended.
bool save(Profile& profile, const BookmarkFields& fields) {
    auto bookmark = bookmarkToSave(profile, fields);
    if (!bookmark) return false;
    updateOrAppendBookmark(profile, *bookmark);
    return true;
}

std::string repeated(const std::string& part, int count) {
    std::string out;
    for (int i = 0; i < count; ++i) out += part;
    return out;
}

}  // namespace

TEST(BookmarkEdits, UpdatesTheBookmarkOfTheSameAddressInPlace) {
    // Each saved address differs from the stored one only in what normalising removes.
    struct Case {
        const char* stored;
        const char* saved;
    };
    const Case cases[] = {
        {"https://example.com/", "example.com"},
        {"https://example.com", "https://example.com/"},
        {"https://example.com/", "HTTPS://EXAMPLE.COM"},
        {"https://example.com/a", "https://example.com:443/a"},
        {"http://example.com/", "http://Example.com:80"},
    };
    for (const auto& c : cases) {
        Profile profile;
        Uuid folder = Uuid::make();
        profile.bookmarkFolders = std::vector<BookmarkFolder>{{folder, "reading"}};
        profile.favorites = {favorite("first", "https://first.example/"), favorite("old", c.stored),
                             favorite("last", "https://last.example/")};
        Uuid id = profile.favorites[1].id;
        ASSERT_TRUE(save(profile, fields("new title", c.saved, folder))) << c.saved;
        ASSERT_EQ(profile.favorites.size(), 3u) << c.saved;
        EXPECT_EQ(profile.favorites[1].id, id) << c.saved;
        EXPECT_EQ(profile.favorites[1].title, "new title") << c.saved;
        EXPECT_EQ(profile.favorites[1].folderID, folder) << c.saved;
        EXPECT_EQ(profile.favorites[1].address, normalizedBookmarkURL(c.saved)->absoluteString()) << c.saved;
    }
}

TEST(BookmarkEdits, AppendsOtherAddressesAndKinds) {
    Profile profile;
    profile.favorites = {favorite("page", "https://example.com/")};
    // Another path, another scheme, and a split with the same left page are new bookmarks.
    ASSERT_TRUE(save(profile, fields("other", "https://example.com/other")));
    ASSERT_TRUE(save(profile, fields("plain", "http://example.com/")));
    ASSERT_TRUE(save(profile, fields("split", "https://example.com/", std::nullopt, "right.example", 0.4)));
    ASSERT_EQ(profile.favorites.size(), 4u);
    EXPECT_EQ(profile.favorites[0].title, "page");
    EXPECT_EQ(profile.favorites[3].split, (SavedBookmarkSplit{"https://right.example/", 0.4}));
    // Saving the page again with no folder moves it to the top level and leaves the split.
    profile.favorites[0].folderID = Uuid::make();
    ASSERT_TRUE(save(profile, fields("page again", "example.com")));
    EXPECT_EQ(profile.favorites.size(), 4u);
    EXPECT_EQ(profile.favorites[0].title, "page again");
    EXPECT_FALSE(profile.favorites[0].folderID);
    EXPECT_TRUE(profile.favorites[3].split);
}

TEST(BookmarkEdits, SplitsMatchByBothAddressesAndClampTheirFraction) {
    Profile profile;
    ASSERT_TRUE(save(profile, fields("both", "left.example", std::nullopt, "right.example", 0.5)));
    struct Case {
        double fraction;
        double stored;
    };
    const Case cases[] = {{0.3, 0.3}, {0.01, 0.05}, {0.99, 0.95}, {-4, 0.05}, {0.05, 0.05}};
    for (const auto& c : cases) {
        ASSERT_TRUE(save(profile, fields("both", "https://LEFT.example", std::nullopt, "https://right.example:443/", c.fraction)));
        ASSERT_EQ(profile.favorites.size(), 1u);
        EXPECT_EQ(profile.favorites[0].split->fraction, c.stored) << c.fraction;
    }
    // Another right page is another bookmark.
    ASSERT_TRUE(save(profile, fields("both", "left.example", std::nullopt, "third.example", 0.5)));
    EXPECT_EQ(profile.favorites.size(), 2u);
    for (double fraction : {std::nan(""), std::numeric_limits<double>::infinity()})
        EXPECT_FALSE(save(profile, fields("both", "left.example", std::nullopt, "right.example", fraction)));
    EXPECT_FALSE(save(profile, fields("both", "left.example", std::nullopt, "", 0.5)));
    EXPECT_FALSE(save(profile, fields("both", "left.example", std::nullopt, "right example", 0.5)));
    EXPECT_EQ(profile.favorites.size(), 2u);
}

TEST(BookmarkEdits, RefusesUnknownFoldersAndBadAddresses) {
    Profile profile;
    Uuid folder = Uuid::make();
    EXPECT_FALSE(save(profile, fields("x", "example.com", folder)));
    profile.bookmarkFolders = std::vector<BookmarkFolder>{{folder, "f"}};
    EXPECT_TRUE(save(profile, fields("x", "example.com", folder)));
    deleteBookmarkFolder(profile, folder);
    EXPECT_FALSE(save(profile, fields("x", "example.com", folder)));
    EXPECT_FALSE(save(profile, fields("x", "exa mple.com")));
    EXPECT_FALSE(save(profile, fields("x", "intranet")));
    EXPECT_EQ(profile.favorites.size(), 1u);
}

TEST(BookmarkEdits, CleansTitles) {
    struct Case {
        std::string typed;
        std::string stored;
    };
    const Case cases[] = {
        {"first line\n\nsecond line", "first line second line"},
        {"  padded  ", "padded"},
        {"a\r\nb\u2028c", "a b c"},
        {"line\n   \nother", "line     other"},
        {repeated("x", 250), repeated("x", 200)},
        // Characters, not bytes, are counted: a flag is one character.
        {repeated("\U0001F1E9\U0001F1EA", 201), repeated("\U0001F1E9\U0001F1EA", 200)},
        {"", "example.com"},
        {"  \n ", "example.com"},
    };
    for (const auto& c : cases) {
        Profile profile;
        ASSERT_TRUE(save(profile, fields(c.typed, "https://Example.com/page")));
        EXPECT_EQ(profile.favorites[0].title, c.stored) << c.typed;
    }
}

TEST(BookmarkEdits, EditsFolders) {
    Profile profile;
    saveBookmarkFolder(profile, std::nullopt, "reading");
    saveBookmarkFolder(profile, std::nullopt, "reading");
    saveBookmarkFolder(profile, std::nullopt, repeated("n", 100));
    ASSERT_TRUE(profile.bookmarkFolders);
    ASSERT_EQ(profile.bookmarkFolders->size(), 3u);
    EXPECT_EQ((*profile.bookmarkFolders)[1].name, "reading");
    EXPECT_NE((*profile.bookmarkFolders)[0].id, (*profile.bookmarkFolders)[1].id);
    EXPECT_EQ((*profile.bookmarkFolders)[2].name, repeated("n", 80));

    Uuid reading = (*profile.bookmarkFolders)[0].id;
    saveBookmarkFolder(profile, reading, "later");
    EXPECT_EQ(bookmarkFolderName(profile, reading), "later");
    saveBookmarkFolder(profile, Uuid::make(), "nowhere");
    EXPECT_EQ(profile.bookmarkFolders->size(), 3u);

    profile.favorites = {favorite("a", "a.example", reading), favorite("b", "b.example"),
                         favorite("c", "c.example", reading), favorite("d", "d.example", reading)};
    Uuid b = profile.favorites[1].id;
    moveBookmark(profile, b, reading);
    EXPECT_EQ(profile.favorites[1].folderID, reading);
    moveBookmark(profile, b, std::nullopt);
    EXPECT_FALSE(profile.favorites[1].folderID);
    moveBookmark(profile, Uuid::make(), reading);

    deleteBookmarkFolder(profile, reading);
    EXPECT_FALSE(hasBookmarkFolder(profile, reading));
    ASSERT_EQ(profile.favorites.size(), 4u);
    for (const auto& f : profile.favorites) EXPECT_FALSE(f.folderID) << f.title;
    EXPECT_EQ(profile.favorites[0].title, "a");
    EXPECT_EQ(profile.favorites[3].title, "d");

    Profile never;
    saveBookmarkFolder(never, Uuid::make(), "renamed");
    deleteBookmarkFolder(never, Uuid::make());
    EXPECT_FALSE(never.bookmarkFolders);
}

TEST(BookmarkEdits, RemovesEveryBookmarkWithTheID) {
    Profile profile;
    profile.favorites = {favorite("a", "a.example"), favorite("b", "b.example"), favorite("c", "c.example")};
    profile.favorites[2].id = profile.favorites[0].id;
    // The id may be read from the list it is removed from.
    removeFavorite(profile, profile.favorites[0].id);
    ASSERT_EQ(profile.favorites.size(), 1u);
    EXPECT_EQ(profile.favorites[0].title, "b");
}

TEST(BookmarkEdits, DraftsAPageFromItsBookmark) {
    Profile profile;
    Uuid folder = Uuid::make(), other = Uuid::make();
    profile.bookmarkFolders = std::vector<BookmarkFolder>{{folder, "f"}, {other, "o"}};
    profile.favorites = {favorite("split", "https://example.com/", std::nullopt, SavedBookmarkSplit{"https://b.example/", 0.5}),
                         favorite("stored title", "https://EXAMPLE.com:443", folder),
                         favorite("top level", "https://top.example/")};

    auto draft = pageBookmarkDraft(profile, Url::parse("https://example.com/"), "page title", other);
    ASSERT_TRUE(draft);
    EXPECT_EQ(draft->profileID, profile.id);
    EXPECT_EQ(draft->title, "stored title");
    EXPECT_EQ(draft->address, "https://example.com/");
    EXPECT_EQ(draft->folderID, folder);
    EXPECT_FALSE(draft->split);

    // A bookmark without a folder leaves the given one.
    draft = pageBookmarkDraft(profile, Url::parse("https://top.example/"), "page title", other);
    EXPECT_EQ(draft->title, "top level");
    EXPECT_EQ(draft->folderID, other);

    draft = pageBookmarkDraft(profile, Url::parse("https://new.example/x"), "page title", std::nullopt);
    EXPECT_EQ(draft->title, "page title");
    EXPECT_EQ(draft->address, "https://new.example/x");
    EXPECT_FALSE(draft->folderID);

    for (const char* address : {"mirl://history", "ftp://example.com/", "HTTPS://example.com/",
                                "https://user:pw@example.com/", "about:blank"})
        EXPECT_FALSE(pageBookmarkDraft(profile, Url::parse(address), "t", std::nullopt)) << address;
    EXPECT_FALSE(pageBookmarkDraft(profile, std::nullopt, "t", std::nullopt));

    auto empty = emptyBookmarkDraft(profile.id, folder);
    EXPECT_TRUE(empty.title.empty());
    EXPECT_TRUE(empty.address.empty());
    EXPECT_EQ(empty.folderID, folder);
    EXPECT_NE(empty.id, emptyBookmarkDraft(profile.id, folder).id);
}

TEST(BookmarkEdits, FindsThePlainBookmarkOfAPage) {
    std::vector<Favorite> favorites = {
        favorite("split", "https://example.com/", std::nullopt, SavedBookmarkSplit{"https://b.example/", 0.5}),
        favorite("odd", "not an address"), favorite("page", "example.com")};
    EXPECT_EQ(pageBookmarkIndex(favorites, *Url::parse("https://example.com")), 2u);
    EXPECT_FALSE(pageBookmarkIndex(favorites, *Url::parse("https://b.example/")));
}

TEST(BookmarkEdits, ShowsTitlesWithoutAScheme) {
    EXPECT_EQ(titleWithoutScheme("HTTPS://Example.com"), "Example.com");
    EXPECT_EQ(titleWithoutScheme("http://a"), "a");
    EXPECT_EQ(titleWithoutScheme("https:/a"), "https:/a");
    EXPECT_EQ(titleWithoutScheme("a page"), "a page");
}

TEST(BookmarkArchive, WritesEveryBookmarkAndFolder) {
    Profile profile;
    Uuid folder = *Uuid::fromString("00000000-0000-0000-0000-00000000000F");
    profile.bookmarkFolders = std::vector<BookmarkFolder>{{folder, "f"}};
    Favorite top = favorite("top", "https://a.example/");
    top.id = *Uuid::fromString("00000000-0000-0000-0000-000000000001");
    Favorite inFolder = favorite("in", "https://b.example/", folder, SavedBookmarkSplit{"https://c.example/", 0.5});
    inFolder.id = *Uuid::fromString("00000000-0000-0000-0000-000000000002");
    profile.favorites = {top, inFolder};

    std::string text = encodeBookmarkArchive(BookmarkArchive::of(profile));
    EXPECT_EQ(text,
              "{\"version\":1,\"bookmarks\":[{\"id\":\"00000000-0000-0000-0000-000000000001\",\"title\":\"top\","
              "\"address\":\"https:\\/\\/a.example\\/\"},{\"id\":\"00000000-0000-0000-0000-000000000002\",\"title\":\"in\","
              "\"address\":\"https:\\/\\/b.example\\/\",\"folderID\":\"00000000-0000-0000-0000-00000000000F\","
              "\"split\":{\"address\":\"https:\\/\\/c.example\\/\",\"fraction\":0.5}}],\"folders\":[{\"id\":"
              "\"00000000-0000-0000-0000-00000000000F\",\"name\":\"f\"}]}");
    EXPECT_EQ(decodeBookmarkArchive(text), BookmarkArchive::of(profile));
    EXPECT_EQ(encodeBookmarkArchive(BookmarkArchive::of(Profile{})), "{\"version\":1,\"bookmarks\":[],\"folders\":[]}");
}
