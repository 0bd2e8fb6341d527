#include <gtest/gtest.h>
#include <sqlite3.h>

#include <algorithm>
#include <set>

#include "ImportFixtures.h"
#include "core/base/JsonValue.h"
#include "core/import/BrowserDiscovery.h"
#include "core/import/ImportFiles.h"
#include "support/TempDir.h"

// The profiles Debian's chromium and firefox-esr made (fixtures/make-browser-profiles), read as
// the import reads them, with the counts of what their own files hold.

using namespace mirl;
using mirl::test::countOf;
namespace fs = std::filesystem;

namespace {

const fs::path fixtures = fs::path(MIRL_TESTS_DIR) / "core/import/fixtures";

// The bookmarks of a Chromium "Bookmarks" file: its nodes with an address.
std::size_t chromiumBookmarkCount(const JsonValue& node) {
    if (!node.isObject() && !node.isArray()) return 0;
    std::size_t count = node.isObject() && node.find("url") ? 1 : 0;
    if (node.isArray())
        for (const auto& child : node.asArray()) count += chromiumBookmarkCount(child);
    else
        for (const auto& [key, child] : node.asObject()) count += chromiumBookmarkCount(child);
    return count;
}

ImportBrowser browserAt(const std::string& id, const std::string& name, const fs::path& root) {
    return {id, name, "", {root}, std::nullopt};
}

}  // namespace

TEST(BrowserFixtures, ChromiumProfilesOfBothPasswordStoresReadWhole) {
    struct Case {
        const char* folder;
        bool keyring;
    };
    for (const auto& c : {Case{"chromium-basic", false}, Case{"chromium-keyring", true}}) {
        SCOPED_TRACE(c.folder);
        auto root = fixtures / c.folder;
        auto profile = root / "Default";
        std::optional<std::string> key;
        if (c.keyring) key = readImportFile(root / "safe-storage-password");
        auto previews = readImportProfiles(browserAt("chromium", "Chromium Web Browser", root), key);
        ASSERT_EQ(previews.size(), 1u);
        const auto& preview = previews[0];
        EXPECT_EQ(preview.name, "Your Chromium");
        EXPECT_EQ(preview.history.size(), countOf(profile / "History", "SELECT count(*) FROM urls"));
        EXPECT_EQ(preview.historyLeftOut, 0u);
        auto bookmarks = parseJson(readImportFile(profile / "Bookmarks"));
        EXPECT_EQ(preview.bookmarks.size(), chromiumBookmarkCount(bookmarks["roots"]));
        ASSERT_EQ(preview.folders.size(), 1u);
        EXPECT_EQ(preview.folders[0].name, "loopback pages");
        EXPECT_EQ(preview.cookies.size(), countOf(profile / "Cookies", "SELECT count(*) FROM cookies"));
        for (const auto& cookie : preview.cookies) EXPECT_EQ(cookie.value, "yes") << cookie.name;
        ASSERT_EQ(preview.tabs.size(), 1u);
        EXPECT_TRUE(preview.tabs[0].pinned);
        EXPECT_TRUE(preview.tabs[0].address->ends_with("/one.html")) << *preview.tabs[0].address;
        EXPECT_TRUE(preview.warnings.empty()) << preview.warnings.front();
    }
}

TEST(BrowserFixtures, AChromiumKeyringProfileWithoutItsPasswordSaysWhatItLeftOut) {
    auto root = fixtures / "chromium-keyring";
    auto previews = readImportProfiles(browserAt("chromium", "Chromium Web Browser", root), std::nullopt);
    ASSERT_EQ(previews.size(), 1u);
    EXPECT_TRUE(previews[0].cookies.empty());
    ASSERT_EQ(previews[0].warnings.size(), 1u);
    EXPECT_NE(previews[0].warnings[0].find("3 protected cookies weren’t read"), std::string::npos)
        << previews[0].warnings[0];
}

TEST(BrowserFixtures, AFirefoxProfileTakesItsNameAndFolderNamesAsFirefoxShowsThem) {
    auto root = fixtures / "firefox";
    auto previews = readImportProfiles(browserAt("firefox-esr", "Firefox ESR", root), std::nullopt);
    ASSERT_EQ(previews.size(), 1u);
    const auto& preview = previews[0];
    fs::path profile;
    for (const auto& entry : fs::directory_iterator(root))
        if (entry.is_directory()) profile = entry.path();
    EXPECT_EQ(preview.name, "default-esr");
    EXPECT_EQ(preview.history.size(),
              countOf(profile / "places.sqlite",
                      "SELECT count(*) FROM moz_places WHERE last_visit_date IS NOT NULL"));
    EXPECT_EQ(preview.bookmarks.size(),
              countOf(profile / "places.sqlite", "SELECT count(*) FROM moz_bookmarks WHERE type = 1"));
    std::set<std::string> folders;
    for (const auto& folder : preview.folders) folders.insert(folder.name);
    for (const char* shown : {"bookmarks toolbar", "bookmarks menu", "other bookmarks", "loopback pages"})
        EXPECT_TRUE(folders.count(shown)) << shown;
    for (const char* internal : {"toolbar", "menu", "unfiled"})
        EXPECT_FALSE(folders.count(internal)) << internal;
    EXPECT_EQ(preview.cookies.size(),
              countOf(profile / "cookies.sqlite", "SELECT count(*) FROM moz_cookies"));
    ASSERT_EQ(preview.tabs.size(), 1u);
    EXPECT_TRUE(preview.tabs[0].pinned);
    EXPECT_TRUE(preview.tabs[0].address->ends_with("/one.html")) << *preview.tabs[0].address;
}
