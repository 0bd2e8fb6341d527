/*
 * Tests the settings search, which matches a query against a fixed index plus the saved websites
 * and application names handed in. A query is split into words, folded for case and accents and
 * lightly stemmed, and an entry has to hold every word. Ranking is a separate step that uses the
 * words as typed, so tests about matching compare sorted titles or membership, and tests about
 * order compare positions.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "core/settings/SettingsSearchResult.h"

namespace mirl {
namespace {

std::vector<std::string> titles(const std::vector<SettingsSearchResult>& results) {
    std::vector<std::string> out;
    for (const auto& result : results) out.push_back(result.title);
    return out;
}

// Compares whole titles, so part of one does not count as listed.
bool lists(const std::vector<SettingsSearchResult>& results, const std::string& title) {
    const auto all = titles(results);
    return std::find(all.begin(), all.end(), title) != all.end();
}

// The battery defaults to present, so entries that depend on it are searched unless a test says
// otherwise.
std::vector<SettingsSearchResult> search(const std::string& query,
                                         const std::vector<std::string>& websites = {}, bool battery = true,
                                         const std::vector<std::string>& apps = {}) {
    return matchSettings(query, websites, battery, apps);
}

TEST(SettingsSearch, TheIndexHasUniqueAnchorsInKnownSections) {
    const auto& index = settingsSearchIndex();
    EXPECT_EQ(index.size(), 63u);
    std::vector<std::string> ids;
    for (const auto& entry : index) {
        ids.push_back(entry.id);
        // An origin marks a saved website, so the fixed entries must have none.
        EXPECT_FALSE(entry.websiteOrigin) << entry.id;
    }
    std::sort(ids.begin(), ids.end());
    // Equal ids stand next to each other once sorted, so one pass finds a duplicate. They have to
    // be unique because a result is opened by its id.
    EXPECT_EQ(std::adjacent_find(ids.begin(), ids.end()), ids.end());
    EXPECT_FALSE(lists(index, "trackpad haptics"));
}

TEST(SettingsSearch, AQueryWithoutWordsFindsNothing) {
    for (const char* query : {"", "   ", "…!?", " - "})
        EXPECT_TRUE(search(query, {"https://a.com"}).empty()) << query;
}

TEST(SettingsSearch, CaseAccentsAndTheFinalSOfLongWordsDoNotMatter) {
    const auto tabs = search("TABS");
    EXPECT_TRUE(lists(tabs, "restore windows and tabs"));
    EXPECT_TRUE(lists(tabs, "sleep idle tabs"));
    // "tabs" has four letters: not stemmed, so "tab" alone does not hold it.
    EXPECT_FALSE(lists(tabs, "pinned tab layout"));
    // The same entries, ranked by the words as typed.
    auto accented = titles(search("Pàsswords")), plain = titles(search("password"));
    std::sort(accented.begin(), accented.end());
    std::sort(plain.begin(), plain.end());
    EXPECT_EQ(accented, plain);
    EXPECT_TRUE(lists(search("password"), "offer to save login passwords"));
}

TEST(SettingsSearch, PowerFindsThePowerSaverOnlyWithABattery) {
    EXPECT_TRUE(lists(search("power", {}, true), "power saver"));
    const auto without = search("power", {}, false);
    EXPECT_FALSE(lists(without, "power saver"));
    // These entries match "power" through text outside their titles and do not depend on a
    // battery.
    EXPECT_TRUE(lists(without, "performance indicator"));
    EXPECT_TRUE(lists(without, "game mode"));
}

TEST(SettingsSearch, EveryWordMustMatch) {
    // "dark" is found in "appearance" and "mode" in the title "game mode", but no entry holds
    // both.
    EXPECT_TRUE(search("dark mode").empty());
    EXPECT_EQ(titles(search("dark theme")), std::vector<std::string>{"appearance"});
}

TEST(SettingsSearch, TheSectionKeyIsSearchedToo) {
    const auto privacy = search("privacy");
    ASSERT_EQ(privacy.size(), 4u);
    for (const auto& result : privacy) EXPECT_EQ(result.section, "privacy") << result.title;
}

TEST(SettingsSearch, AnApplicationWithALinkChoiceFindsAppLinks) {
    EXPECT_FALSE(lists(search("zotero"), "app links"));
    // An application name adds to the searchable text of "app links" and is no result of its own.
    EXPECT_EQ(titles(search("zotero", {}, true, {"Files", "Zotero"})), std::vector<std::string>{"app links"});
}

TEST(SettingsSearch, SavedWebsitesAreTitledWithoutTheirScheme) {
    struct Case {
        const char* key;
        const char* query;
        const char* title;
    };
    // Only http and https are cut from the title, in either case; another scheme stays, and so
    // does a port. The id and origin below keep the key exactly as saved, since they have to lead
    // back to the record.
    const Case cases[] = {
        {"https://example.com", "example", "example.com"},
        {"HTTPS://Quokka.example", "quokka", "Quokka.example"},
        {"http://localhost:8080", "localhost", "localhost:8080"},
        {"file://wombat", "wombat", "file://wombat"},
    };
    for (const auto& c : cases) {
        const auto results = search(c.query, {c.key});
        ASSERT_EQ(results.size(), 1u) << c.key;
        EXPECT_EQ(results[0].title, c.title);
        EXPECT_EQ(results[0].id, c.key);
        EXPECT_EQ(results[0].section, "websites");
        EXPECT_EQ(results[0].websiteOrigin, std::optional<std::string>(c.key));
    }
}

TEST(SettingsSearch, TitlesHoldingTheWordsComeFirstThenInPlainOrder) {
    const auto results = titles(search("tab"));
    // Guards the indexing below, which counts back from the end.
    ASSERT_GE(results.size(), 4u);
    const std::vector<std::string> last = {results[results.size() - 2], results.back()};
    EXPECT_EQ(last, (std::vector<std::string>{"browsing trails", "sync across computers · experimental"}));
    // The last two match through other text and come after the titles that hold "tab". Each group
    // is in plain order by itself, so the list as a whole is not sorted.
    const std::vector<std::string> first(results.begin(), results.end() - 2);
    EXPECT_TRUE(std::is_sorted(first.begin(), first.end()));
    for (const auto& title : first) EXPECT_NE(title.find("tab"), std::string::npos) << title;
}

TEST(SettingsSearch, AFoldedWordDoesNotCountAgainstCapitalsInATitle) {
    // "chatgpt" counts in neither title as written; "accounts" only in the second's, which goes
    // first although plain order puts "ChatGPT account rules" before it.
    const auto results = titles(search("chatgpt accounts"));
    ASSERT_EQ(results.size(), 2u);
    EXPECT_EQ(results[0], "ChatGPT accounts");
    EXPECT_EQ(results[1], "ChatGPT account rules");
}

TEST(SettingsSearch, CookiesListsAllowAndManageCookiesFirst) {
    const auto results = search("cookies");
    ASSERT_FALSE(results.empty());
    EXPECT_EQ(results[0].title, "allow and manage cookies");
    EXPECT_EQ(results[0].section, "privacy");
    // This id is what becomes the selected setting when the result is opened.
    EXPECT_EQ(results[0].id, "cookies");
}

}  // namespace
}  // namespace mirl
