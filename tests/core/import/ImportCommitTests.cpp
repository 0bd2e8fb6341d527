#include <gtest/gtest.h>

#include "core/import/ImportCommit.h"

using namespace mirl;

namespace {

std::vector<Profile> regularProfiles(std::size_t count) {
    std::vector<Profile> profiles(count);
    for (std::size_t i = 0; i < count; ++i) profiles[i].name = "P" + std::to_string(i);
    return profiles;
}

ProfileImportPreview withBookmark(const char* name = "Source") {
    ProfileImportPreview preview;
    preview.name = name;
    Favorite favorite;
    favorite.address = "https://bookmark.test/";
    preview.bookmarks.push_back(favorite);
    return preview;
}

std::string refusal(const ImportRequest& request, const std::vector<Profile>& profiles,
                    const std::set<Uuid>& busy = {}, bool running = false) {
    try {
        prepareImport(request, profiles, busy, running);
    } catch (const ProfileImport::Failure& failure) {
        return failure.what();
    }
    return "";
}

}  // namespace

TEST(ImportCommit, RefusesWhatWouldNotFitOrHoldsNothing) {
    auto six = regularProfiles(6);
    auto eight = regularProfiles(8);
    auto request = [&](std::size_t previews, bool newProfiles, const std::vector<Profile>& profiles) {
        ImportRequest r;
        for (std::size_t i = 0; i < previews; ++i) {
            r.previews.push_back(withBookmark());
            r.names.push_back("New " + std::to_string(i));
        }
        r.newProfiles = newProfiles;
        r.destination = profiles.front().id;
        return r;
    };
    auto privateProfiles = six;
    privateProfiles[0].privateMode = true;
    auto onlyFolders = request(1, true, six);
    onlyFolders.previews[0].bookmarks.clear();
    onlyFolders.previews[0].folders.push_back(BookmarkFolder{Uuid::make(), "F"});
    auto blankName = request(1, true, six);
    blankName.names[0] = "  \n";
    auto cookiesIntoExisting = request(1, false, six);
    cookiesIntoExisting.cookies = true;
    auto unknown = request(1, true, six);
    unknown.destination = Uuid::make();
    auto counts = request(2, true, six);
    counts.names.pop_back();

    struct Case {
        const char* why;
        ImportRequest request;
        const std::vector<Profile>& profiles;
        std::set<Uuid> busy;
        bool running;
        std::string text;
    };
    const Case cases[] = {
        {"8 profiles, a new one", request(1, true, eight), eight, {}, false, importNoRoomText},
        {"8 profiles, into one", request(1, false, eight), eight, {}, false, ""},
        {"6 and 2 new", request(2, true, six), six, {}, false, ""},
        {"6 and 3 new", request(3, true, six), six, {}, false, importNoRoomText},
        {"two into one", request(2, false, six), six, {}, false, importNoRoomText},
        {"private destination",
         request(1, true, privateProfiles),
         privateProfiles,
         {},
         false,
         importNoRoomText},
        {"busy destination", request(1, true, six), six, {six[0].id}, false, importNoRoomText},
        {"unknown destination", unknown, six, {}, false, importNoRoomText},
        {"another import", request(1, true, six), six, {}, true, importNoRoomText},
        {"names and previews differ", counts, six, {}, false, importNoRoomText},
        {"blank name", blankName, six, {}, false, importNothingReadableText},
        {"folders only", onlyFolders, six, {}, false, importNothingReadableText},
        {"cookies into an existing profile",
         cookiesIntoExisting,
         six,
         {},
         false,
         importCookiesNeedNewProfileText},
    };
    for (const auto& c : cases) EXPECT_EQ(refusal(c.request, c.profiles, c.busy, c.running), c.text) << c.why;
}

TEST(ImportCommit, MakesNewProfilesWithNamesAndTints) {
    auto three = regularProfiles(3);
    ImportRequest request;
    request.previews = {withBookmark("A"), withBookmark("B")};
    request.names = {" " + std::string(50, 'n') + " ", "Second"};
    request.newProfiles = true;
    request.destination = three[0].id;
    auto prepared = prepareImport(request, three, {}, false);
    ASSERT_EQ(prepared.profiles.size(), 2u);
    EXPECT_EQ(prepared.profiles[0].name, std::string(40, 'n'));
    EXPECT_EQ(prepared.profiles[0].emoji, "\U0001F331");
    EXPECT_EQ(prepared.profiles[0].tint, 3);
    EXPECT_EQ(prepared.profiles[1].tint, 0);
    EXPECT_EQ(prepared.profiles[1].favorites.size(), 1u);
    EXPECT_TRUE(prepared.profiles[1].blockerEnabled);
    EXPECT_NE(prepared.profiles[0].id, prepared.profiles[1].id);

    request.newProfiles = false;
    request.previews.pop_back();
    request.names.pop_back();
    auto into = prepareImport(request, three, {}, false);
    ASSERT_EQ(into.profiles.size(), 1u);
    EXPECT_EQ(into.profiles[0].id, three[0].id);
    EXPECT_EQ(into.profiles[0].name, "P0");
    EXPECT_TRUE(three[0].favorites.empty());
}

TEST(ImportCommit, WritesEachCookieIdentityOnce) {
    ProfileImportPreview preview;
    preview.cookies = {{"a", "1", ".Example.test", "/", true, false, 2e9},
                       {"a", "1", "example.test", "/", true, false, 2e9},
                       {"b", "2", "example.test", "/", false, true, std::nullopt},
                       {"old", "3", "example.test", "/", false, false, 1e9}};
    auto cookies = importCookiesToWrite(preview, 1.5e9);
    ASSERT_EQ(cookies.size(), 2u);
    EXPECT_EQ(cookies[0].domain, ".Example.test");
    EXPECT_TRUE(cookies[0].secure);
    EXPECT_EQ(cookies[0].expires->unixSeconds(), 2e9);
    EXPECT_FALSE(cookies[1].expires);
    EXPECT_TRUE(cookies[1].httpOnly);
}
