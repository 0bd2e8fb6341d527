/*
 * Feeds hand-written sidebar JSON and profiles.ini text to two readers and checks what they make
 * of it. The Arc tests build items that name their parents and expect each tab in the space its
 * chain of parents leads to, with limits on the number of spaces and the length of the chain. The
 * Firefox test reads one ini text twice, for the folders alone and for the folders with their
 * names.
 */
#include <gtest/gtest.h>

#include "core/import/FirefoxProfiles.h"
#include "core/import/ImportSource.h"

using namespace mirl;

namespace {

// Gives one key and object pair of the items array, without a comma after it. The extra text lands
// inside "value", so it must be empty or begin with a comma, and nothing is escaped.
std::string arcItem(const std::string& id, const std::string& parent, const std::string& extra) {
    return R"("i",{"value":{"id":")" + id + R"(","parentID":")" + parent + R"(")" + extra + "}}";
}

}  // namespace

TEST(ArcSidebar, ReadsSpacesWithTheirPinnedTabs) {
    // The list mixes key strings with objects. "bare" has no "value" around it and gives no space,
    // so two spaces are left.
    std::string json =
        R"({"sidebarSyncState":{"spaceModels":["s1",{"value":{"id":"S1","title":"Work","containerIDs":["top"]}},)"
        R"({"id":"bare","title":"Skipped"},"s2",{"value":{"id":"S2","title":"Home"}}],"items":[)";
    // Sits under "top", the container that Work names, so the tabs inside it belong to Work.
    json +=
        arcItem("pinbox", "top",
                R"(,"data":{"itemContainer":{"containerType":{"spaceItems":{"_0":"X","_1":"pinned"}}}})") +
        ",";
    json +=
        arcItem("t1", "pinbox", R"(,"title":"One","data":{"tab":{"savedURL":"https://one.test/"}})") + ",";
    // Its own isPinned of false wins over the pinned container it lies in, and without a title the
    // tab's savedTitle is used.
    json +=
        arcItem("t2", "pinbox",
                R"(,"isPinned":false,"data":{"tab":{"savedURL":"https://two.test/","savedTitle":"Two"}})") +
        ",";
    // Lies in Work's container as well but gives no tab, since its address is an ftp one.
    json += arcItem("t3", "top", R"(,"data":{"tab":{"savedURL":"ftp://three.test/"}})") + ",";
    // Two items that are each other's parent: the walk up from "loop" has to end, and its tab
    // lands in no space.
    json += arcItem("c1", "c2", "") + "," + arcItem("c2", "c1", "") + ",";
    json += arcItem("loop", "c1", R"(,"data":{"tab":{"savedURL":"https://loop.test/"}})") + ",";
    // Home names no containers and this item's parent doesn't exist, so the space's id in "_0" is
    // what ties it to Home.
    json +=
        arcItem("home", "none", R"(,"data":{"itemContainer":{"containerType":{"spaceItems":{"_0":"S2"}}}})") +
        ",";
    json += arcItem("h1", "home", R"(,"data":{"tab":{"savedURL":"https://home.test/","isPinned":true}})");
    json += "]}}";
    auto spaces = readArcSidebarJson(json);
    ASSERT_EQ(spaces.size(), 2u);
    EXPECT_EQ(spaces[0].name, "Work");
    ASSERT_EQ(spaces[0].tabs.size(), 2u);
    EXPECT_EQ(spaces[0].tabs[0].title, "One");
    EXPECT_TRUE(spaces[0].tabs[0].pinned);
    EXPECT_EQ(spaces[0].tabs[0].pinnedAddress, "https://one.test/");
    EXPECT_EQ(spaces[0].tabs[1].title, "Two");
    EXPECT_FALSE(spaces[0].tabs[1].pinned);
    EXPECT_FALSE(spaces[0].tabs[1].pinnedAddress);
    EXPECT_EQ(spaces[0].bookmarks.size(), 2u);
    ASSERT_EQ(spaces[1].tabs.size(), 1u);
    EXPECT_TRUE(spaces[1].tabs[0].pinned);

    // Without a list of spaces the reader throws; it doesn't return an empty result.
    EXPECT_THROW(readArcSidebarJson(R"({"sidebarSyncState":{"items":[]}})"), ProfileImport::Failure);
}

TEST(ArcSidebar, ReadsAtMostAHundredSpacesAndWalksAHundredParents) {
    std::string spaces;
    for (int i = 0; i < 150; ++i)
        spaces +=
            std::string(i ? "," : "") + R"({"value":{"id":"S)" + std::to_string(i) + R"(","title":"T"}})";
    EXPECT_EQ(
        readArcSidebarJson(R"({"sidebarSyncState":{"spaceModels":[)" + spaces + R"(],"items":[]}})").size(),
        100u);

    // Builds n0 under "top", each further item under the one before it, and a tab under the last.
    auto chain = [](int length) {
        std::string items;
        for (int i = 0; i < length; ++i)
            items += R"({"value":{"id":"n)" + std::to_string(i) + R"(","parentID":")" +
                     (i == 0 ? std::string("top") : "n" + std::to_string(i - 1)) + R"("}},)";
        items += R"({"value":{"id":"tab","parentID":"n)" + std::to_string(length - 1) +
                 R"(","data":{"tab":{"savedURL":"https://deep.test/"}}}})";
        return R"({"sidebarSyncState":{"spaceModels":[{"value":{"id":"S","title":"T","containerIDs":["top"]}}],"items":[)" +
               items + "]}}";
    };
    // From the tab, chain(99) passes n98 down to n0 and meets "top" as the hundredth parent. In
    // chain(100) "top" would be the hundred and first, so the tab is left out.
    EXPECT_EQ(readArcSidebarJson(chain(99))[0].tabs.size(), 1u);
    EXPECT_EQ(readArcSidebarJson(chain(100))[0].tabs.size(), 0u);
}

TEST(FirefoxProfiles, ListsTheFoldersItNames) {
    // General and Install are not profile sections, Profile2 leads out of the base folder and
    // Profile3 repeats Profile1's folder, so two folders remain. Profile1 has Windows line ends,
    // which must not stick to its values.
    const char* ini =
        "[General]\nStartWithLastProfile=1\nPath=not-a-profile\n\n"
        "[Profile1]\r\nName=default\r\nIsRelative=1\r\nPath=Profiles/abc.default\r\n"
        "[Profile0]\nName=release\nIsRelative=0\nPath=/elsewhere/xyz.release\n"
        "[Profile2]\nPath=../../outside\n"
        "[Profile3]\nPath=Profiles/abc.default\n"
        "[Install4F96D1932A9F858E]\nDefault=Profiles/abc.default\n";
    auto folders = firefoxProfileFolders(ini, "/home/u/.mozilla/firefox");
    // In the order of the file and not by section number: Profile1 stands before Profile0.
    const std::vector<std::filesystem::path> expected = {"/home/u/.mozilla/firefox/Profiles/abc.default",
                                                         "/elsewhere/xyz.release"};
    EXPECT_EQ(folders, expected);
    EXPECT_TRUE(firefoxProfileFolders("", "/b").empty());

    // The names Firefox shows for them; a section without one gives none.
    auto profiles = firefoxProfiles(ini, "/home/u/.mozilla/firefox");
    ASSERT_EQ(profiles.size(), 2u);
    EXPECT_EQ(profiles[0].folder, expected[0]);
    EXPECT_EQ(profiles[0].name, "default");
    EXPECT_EQ(profiles[1].name, "release");
    // This section has no IsRelative either and still gives a profile.
    EXPECT_EQ(firefoxProfiles("[Profile0]\nPath=p\n", "/b").at(0).name, "");
}
