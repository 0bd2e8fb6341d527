#include <gtest/gtest.h>
#include <lz4.h>
#include <plist/plist.h>

#include <cmath>
#include <cstring>

#include "ImportFixtures.h"
#include "core/import/BookmarkReaders.h"
#include "core/import/ImportedPinnedTabs.h"
#include "core/import/WebKitCookieFile.h"
#include "support/TempDir.h"

using namespace mirl;
using namespace mirl::test;

namespace {

std::string binaryPlist(plist_t root) {
    char* data = nullptr;
    std::uint32_t length = 0;
    plist_to_bin(root, &data, &length);
    std::string bytes(data, length);
    free(data);
    plist_free(root);
    return bytes;
}

plist_t dictionary(std::initializer_list<std::pair<const char*, plist_t>> members) {
    plist_t dict = plist_new_dict();
    for (const auto& [key, value] : members) plist_dict_set_item(dict, key, value);
    return dict;
}

plist_t array(std::initializer_list<plist_t> elements) {
    plist_t list = plist_new_array();
    for (auto element : elements) plist_array_append_item(list, element);
    return list;
}

// A cookie record of a binary cookie file, its four texts behind the 56-byte header.
std::string webKitRecord(const std::string& domain, const std::string& name, const std::string& path,
                         const std::string& value, std::uint32_t flags, double expiry,
                         bool terminateValue = true) {
    std::string texts = domain + '\0' + name + '\0' + path + '\0' + value;
    if (terminateValue) texts.push_back('\0');
    std::string record;
    test::putLittle32(record, static_cast<std::uint32_t>(56 + texts.size()));
    test::putLittle32(record, 0);
    test::putLittle32(record, flags);
    test::putLittle32(record, 0);
    std::uint32_t offset = 56;
    for (const auto* text : {&domain, &name, &path, &value}) {
        test::putLittle32(record, offset);
        offset += static_cast<std::uint32_t>(text->size() + 1);
    }
    record.append(8, '\0');
    std::uint64_t bits = 0;
    std::memcpy(&bits, &expiry, 8);
    for (int i = 0; i < 8; ++i) record.push_back(static_cast<char>(bits >> (8 * i)));
    record.append(8, '\0');
    return record + texts;
}

std::string webKitPage(const std::vector<std::string>& records) {
    std::string page;
    test::putLittle32(page, 0x100);
    test::putLittle32(page, static_cast<std::uint32_t>(records.size()));
    std::uint32_t offset = 8 + 4 * static_cast<std::uint32_t>(records.size());
    for (const auto& record : records) {
        test::putLittle32(page, offset);
        offset += static_cast<std::uint32_t>(record.size());
    }
    for (const auto& record : records) page += record;
    return page;
}

std::string webKitFile(const std::vector<std::string>& pages) {
    std::string file = "cook";
    test::putBig32(file, static_cast<std::uint32_t>(pages.size()));
    for (const auto& page : pages) test::putBig32(file, static_cast<std::uint32_t>(page.size()));
    for (const auto& page : pages) file += page;
    return file;
}

}  // namespace

TEST(ChromiumBookmarks, ReadsRootsInOrderIntoFlatFolders) {
    const char* json = R"json({"roots":{
        "synced":{"children":[{"url":"https://synced.test/","name":"S"}]},
        "bookmark_bar":{"name":"Bookmarks bar","children":[
            {"url":"https://bar.test/","name":"Bar"},
            {"name":"News","children":[
                {"url":"https://news.test/","name":"N"},
                {"name":"Deep","children":[{"url":"https://deep.test/"}]},
                {"name":"","children":[{"url":"https://unnamed.test/","name":"U"}]}]},
            {"name":"Mixed","children":[{"url":"https://mixed.test/"}, 3]},
            {"url":"https://both.test/","name":"Both","children":[{"url":"https://child.test/"}]},
            {"url":"javascript:alert(1)","name":"Bookmarklet"},
            {"url":"https://user@site.test/","name":"User"}]},
        "other":{"children":[{"url":"https://other.test/","name":7}]}}})json";
    ProfileImportPreview preview;
    readChromiumBookmarksJson(json, preview);
    ASSERT_EQ(preview.folders.size(), 2u);
    EXPECT_EQ(preview.folders[0].name, "News");
    EXPECT_EQ(preview.folders[1].name, "Deep");
    std::vector<std::pair<std::string, std::optional<Uuid>>> got;
    for (const auto& b : preview.bookmarks) got.emplace_back(b.address, b.folderID);
    const std::vector<std::pair<std::string, std::optional<Uuid>>> expected = {
        {"https://bar.test/", std::nullopt},           {"https://news.test/", preview.folders[0].id},
        {"https://deep.test/", preview.folders[1].id}, {"https://unnamed.test/", preview.folders[0].id},
        {"https://both.test/", std::nullopt},          {"https://other.test/", std::nullopt},
        {"https://synced.test/", std::nullopt},
    };
    EXPECT_EQ(got, expected);
    EXPECT_EQ(preview.bookmarks[5].title, "https://other.test/");
}

TEST(ChromiumBookmarks, StopsAtDepthTwentyAndTwentyThousand) {
    std::string json = R"({"roots":{"bar":)";
    for (int depth = 0; depth < 21; ++depth)
        json += R"({"name":"F)" + std::to_string(depth) + R"(","children":[{"url":"https://d)" +
                std::to_string(depth) + R"(.test/"},)";
    json += "{}";
    for (int depth = 0; depth < 21; ++depth) json += "]}";
    json += "}}";
    ProfileImportPreview preview;
    readChromiumBookmarksJson(json, preview);
    // A bookmark at depth 20 is ignored: the last one read sits at depth 19.
    ASSERT_EQ(preview.bookmarks.size(), 19u);
    EXPECT_EQ(preview.bookmarks.back().address, "https://d18.test/");

    ProfileImportPreview full;
    full.bookmarks.resize(20000);
    readChromiumBookmarksJson(
        R"({"roots":{"bar":{"children":[{"name":"F","children":[{"url":"https://x.test/"}]}]}}})", full);
    EXPECT_EQ(full.bookmarks.size(), 20000u);
    EXPECT_TRUE(full.folders.empty());
}

TEST(FirefoxBookmarks, TopFoldersTakeTheNamesFirefoxShows) {
    const std::vector<std::vector<std::string>> rows = {
        {"1", "0", "2", "", ""},
        {"2", "1", "2", "menu", ""},
        {"3", "1", "2", "toolbar", ""},
        {"4", "1", "2", "tags", ""},
        {"5", "1", "2", "unfiled", ""},
        {"6", "1", "2", "mobile", ""},
        {"7", "3", "2", "toolbar", ""},  // a folder of the user's own, named like a top folder
        {"8", "3", "1", "On the toolbar", "https://a.test/"},
        {"9", "7", "1", "In the user's folder", "https://b.test/"},
        {"10", "5", "1", "", "https://c.test/"},
    };
    ProfileImportPreview preview;
    addFirefoxBookmarkRows(rows, preview);
    std::vector<std::string> names;
    for (const auto& folder : preview.folders) names.push_back(folder.name);
    EXPECT_EQ(names, (std::vector<std::string>{"bookmarks menu", "bookmarks toolbar", "tags",
                                               "other bookmarks", "mobile bookmarks", "toolbar"}));
    ASSERT_EQ(preview.bookmarks.size(), 3u);
    EXPECT_EQ(preview.bookmarks[0].folderID, preview.folders[1].id);
    EXPECT_EQ(preview.bookmarks[1].folderID, preview.folders[5].id);
    EXPECT_EQ(preview.bookmarks[2].folderID, preview.folders[3].id);
    EXPECT_EQ(preview.bookmarks[2].title, "https://c.test/");
}

TEST(SafariBookmarks, WalksTheTreeWithTopListsAsFolders) {
    auto bytes = binaryPlist(dictionary(
        {{"Children",
          array({
              dictionary({{"Title", plist_new_string("BookmarksBar")},
                          {"Children", array({
                                           dictionary({{"URLString", plist_new_string("https://a.test/")},
                                                       {"URIDictionary",
                                                        dictionary({{"title", plist_new_string("A")}})}}),
                                           plist_new_string("not a node"),
                                           dictionary({{"URLString", plist_new_string("ftp://b.test/")}}),
                                       })}}),
              dictionary({{"URLString", plist_new_string("https://top.test/")}}),
          })}}));
    ProfileImportPreview preview;
    readSafariBookmarksPlist(bytes, preview);
    ASSERT_EQ(preview.folders.size(), 1u);
    EXPECT_EQ(preview.folders[0].name, "BookmarksBar");
    ASSERT_EQ(preview.bookmarks.size(), 2u);
    EXPECT_EQ(preview.bookmarks[0].title, "A");
    EXPECT_EQ(preview.bookmarks[0].folderID, preview.folders[0].id);
    EXPECT_EQ(preview.bookmarks[1].title, "https://top.test/");
    EXPECT_FALSE(preview.bookmarks[1].folderID);

    ProfileImportPreview untouched;
    EXPECT_THROW(readSafariBookmarksPlist("not a property list", untouched), ProfileImport::Failure);
}

TEST(OrionBookmarks, OrdersByIndexThenIdAndFilesByParent) {
    auto entry = [](const char* type, std::optional<std::uint64_t> index, plist_t title, const char* url,
                    const char* parent) {
        plist_t dict = dictionary({{"type", plist_new_string(type)}});
        if (index) plist_dict_set_item(dict, "index", plist_new_uint(*index));
        if (title) plist_dict_set_item(dict, "title", title);
        if (url) plist_dict_set_item(dict, "url", plist_new_string(url));
        if (parent) plist_dict_set_item(dict, "parentId", plist_new_string(parent));
        return dict;
    };
    auto bytes = binaryPlist(dictionary({
        {"0", entry("folder", 0, plist_new_string("root"), nullptr, nullptr)},
        {"f", entry("folder", 5, nullptr, nullptr, "0")},
        {"c", entry("bookmark", 2, plist_new_string("Two"), "https://two.test/", "f")},
        {"b", entry("bookmark", std::nullopt, plist_new_string(""), "https://zero.test/", "0")},
        {"a", entry("bookmark", 1, nullptr, "https://one.test/", nullptr)},
        {"s", entry("separator", 0, nullptr, nullptr, nullptr)},
    }));
    ProfileImportPreview preview;
    readOrionBookmarksPlist(bytes, preview);
    ASSERT_EQ(preview.folders.size(), 1u);
    EXPECT_EQ(preview.folders[0].name, "folder");
    ASSERT_EQ(preview.bookmarks.size(), 3u);
    EXPECT_EQ(preview.bookmarks[0].address, "https://zero.test/");
    EXPECT_EQ(preview.bookmarks[0].title, "");
    EXPECT_EQ(preview.bookmarks[1].title, "https://one.test/");
    EXPECT_EQ(preview.bookmarks[2].folderID, preview.folders[0].id);

    ProfileImportPreview other;
    EXPECT_EQ(importFailureText([&] { readOrionBookmarksPlist(binaryPlist(array({})), other); }),
              "This Orion bookmarks file has an unsupported format.");
}

TEST(WebKitCookies, ReadsPagesAndSkipsDamagedRecords) {
    auto good = webKitRecord(".example.com", "sid", "/", "v", 0x5, 725846400.0);
    auto httpOnly = webKitRecord("example.com", "h", "/p", "w", 0x4, 0.0);
    auto unterminated = webKitRecord("example.com", "x", "/", "open", 0, 0.0, false);
    auto noExpiry = webKitRecord("example.com", "n", "/", "nan", 0, std::nan(""));
    auto endless = webKitRecord("example.com", "i", "/", "inf", 0, HUGE_VAL);
    std::string tooSmall = good;
    tooSmall[0] = 55;
    auto cookies =
        readWebKitCookieBytes(webKitFile({webKitPage({good, tooSmall, unterminated, noExpiry, httpOnly}),
                                          webKitPage({endless}), webKitPage({}) /* a count of 0 */}));
    ASSERT_EQ(cookies.size(), 2u);
    EXPECT_EQ(cookies[0], (CookieTransfer{"sid", "v", ".example.com", "/", true, true, 1704153600.0}));
    EXPECT_EQ(cookies[1], (CookieTransfer{"h", "w", "example.com", "/p", false, true, 978307200.0}));

    EXPECT_TRUE(readWebKitCookieBytes(std::string("cook\0\0\0\0", 8)).empty());
    struct Case {
        std::string bytes;
        const char* text;
    };
    std::string pastTheEnd = webKitFile({webKitPage({good})});
    pastTheEnd.pop_back();
    std::string manyPages = "cook";
    test::putBig32(manyPages, 10001);
    manyPages.append(4 * 10001, '\0');
    const Case cases[] = {
        {std::string("COOK\0\0\0\0", 8), "Invalid WebKit cookie file."},
        {"cook", "Invalid WebKit cookie file."},
        {manyPages, "Invalid WebKit cookie file."},
        {pastTheEnd, "Truncated WebKit cookie page."},
    };
    for (const auto& c : cases)
        EXPECT_EQ(importFailureText([&] { readWebKitCookieBytes(c.bytes); }), c.text) << c.text;
}

TEST(WebKitCookies, KeepsTheFirstTenThousand) {
    std::vector<std::string> records;
    for (int i = 0; i < 6000; ++i)
        records.push_back(webKitRecord("a.test", "n" + std::to_string(i), "/", "v", 0, 1e9));
    auto cookies = readWebKitCookieBytes(webKitFile({webKitPage(records), webKitPage(records)}));
    ASSERT_EQ(cookies.size(), 10000u);
    EXPECT_EQ(cookies[5999].name, "n5999");
    EXPECT_EQ(cookies[6000].name, "n0");
    // Asked, the reader counts the readable cookies past the limit; a damaged one is not counted.
    records.push_back(webKitRecord("a.test", "open", "/", "v", 0, 1e9, false));
    std::size_t leftOut = 0;
    cookies = readWebKitCookieBytes(webKitFile({webKitPage(records), webKitPage(records)}), &leftOut);
    EXPECT_EQ(cookies.size(), 10000u);
    EXPECT_EQ(leftOut, 2000u);
}

TEST(FirefoxSession, ReadsPinnedTabsPlainAndCompressed) {
    const std::string json = R"({"windows":[{"tabs":[
        {"pinned":true,"entries":[{"url":"https://old.test/"},{"url":"https://last.test/","title":"Last"}]},
        {"pinned":true,"index":1,"entries":[{"url":"https://first.test/","title":""}]},
        {"pinned":true,"index":0,"entries":[{"url":"https://zero.test/"}]},
        {"pinned":false,"entries":[{"url":"https://unpinned.test/"}]},
        {"pinned":true,"entries":[{"url":"about:config"}]},
        {"pinned":true,"entries":[{"url":"https://u:p@creds.test/"}]}]}]})";
    for (const auto& bytes : {json, mozLz4(json)}) {
        auto tabs = readFirefoxSession(bytes);
        ASSERT_EQ(tabs.size(), 2u);
        EXPECT_EQ(tabs[0].title, "Last");
        EXPECT_EQ(tabs[0].address, "https://last.test/");
        EXPECT_EQ(tabs[0].pinnedAddress, "https://last.test/");
        EXPECT_TRUE(tabs[0].pinned);
        EXPECT_EQ(tabs[1].title, "");
    }
    EXPECT_TRUE(readFirefoxSession(R"({"windows":[]})").empty());
    const std::string header = mozLz4("{}").substr(0, 12);
    const std::string failing[] = {header, mozLz4(json, 0),
                                   mozLz4(json, static_cast<std::uint32_t>(json.size() + 10)),
                                   R"({"tabs":[]})", "[1]"};
    for (const auto& bytes : failing)
        EXPECT_EQ(importFailureText([&] { readFirefoxSession(bytes); }), incompleteSessionText)
            << bytes.size();
    EXPECT_THROW(readFirefoxSession("not json"), JsonError);
}

TEST(ChromiumSession, ReplaysCommandsToPinnedTabs) {
    auto tabs = readChromiumSession(snss({
        snssCommand(0, ints({2, 10})),
        snssCommand(2, ints({10, 0})),
        pinned(10, true),
        navigation(10, 0, "https://a0.test/", "A0"),
        navigation(10, 1, "https://a1.test/", ""),
        snssCommand(0, ints({1, 11})),
        snssCommand(2, ints({11, 5})),
        pinned(11, true),
        navigation(11, 0, "https://b.test/", "B"),
        snssCommand(7, ints({11, 0})),
        snssCommand(0, ints({1, 12})),
        snssCommand(2, ints({12, 5})),
        pinned(12, true),
        navigation(12, 0, "https://c.test/", "C"),
        pinned(13, true),
        navigation(13, 0, "https://closed.test/", "X"),
        snssCommand(16, ints({13})),
        pinned(14, true),
        pinned(14, false),
        navigation(14, 0, "https://unpinned.test/", "U"),
        pinned(15, true),
        navigation(15, 0, "file:///etc/passwd", "F"),
        snssCommand(7, ints({15, 0})),
        snssCommand(0, ints({9, 16})),
        pinned(16, true),
        navigation(16, 0, "https://gone.test/", "G"),
        snssCommand(17, ints({9})),
    }));
    std::vector<std::pair<std::string, std::string>> got;
    for (const auto& tab : tabs) got.emplace_back(*tab.address, tab.title);
    const std::vector<std::pair<std::string, std::string>> expected = {
        {"https://b.test/", "B"}, {"https://c.test/", "C"}, {"https://a1.test/", "https://a1.test/"}};
    EXPECT_EQ(got, expected);

    EXPECT_TRUE(readChromiumSession(snss({})).empty());
    struct Case {
        std::string bytes;
        const char* text;
    };
    const Case cases[] = {
        {snss({pinned(1, true)}) + "x", incompleteSessionText},
        {snss({}) + std::string("\0\0", 2), incompleteSessionText},
        {"SNS", incompleteSessionText},
        {snss({}, 2), encryptedSessionText},
        {snss({}, 4), encryptedSessionText},
    };
    for (const auto& c : cases) EXPECT_EQ(importFailureText([&] { readChromiumSession(c.bytes); }), c.text);
}

TEST(ChromiumSession, ReturnsTheFirstFiveHundred) {
    std::vector<std::string> commands;
    for (int tab = 0; tab < 600; ++tab) {
        commands.push_back(snssCommand(2, ints({tab, tab})));
        commands.push_back(pinned(tab, true));
        commands.push_back(navigation(tab, 0, "https://t" + std::to_string(tab) + ".test/", "T"));
    }
    auto tabs = readChromiumSession(snss(commands));
    ASSERT_EQ(tabs.size(), 500u);
    EXPECT_EQ(tabs.back().address, "https://t499.test/");
}
