#include <gtest/gtest.h>

#include "core/base/Json.h"
#include "core/base/TitleLimit.h"
#include "core/base/Url.h"
#include "core/model/Favorite.h"
#include "core/model/SavedTab.h"
#include "core/model/Visit.h"

using namespace mirl;

TEST(SavedTab, APinReturnsToItsPinnedAddressElseToItsOwn) {
    using Address = std::optional<std::string>;
    struct Case {
        Address pinnedAddress;
        Address address;
        Address home;
    };
    const Case cases[] = {
        {"https://home.example/", "https://elsewhere.example/", "https://home.example/"},
        {std::nullopt, "https://elsewhere.example/", "https://elsewhere.example/"},
        {"https://home.example/", std::nullopt, "https://home.example/"},
        {std::nullopt, std::nullopt, std::nullopt},
    };
    for (const auto& c : cases) {
        SavedTab tab;
        tab.pinnedAddress = c.pinnedAddress;
        tab.address = c.address;
        EXPECT_EQ(tab.homeAddress(), c.home)
            << c.pinnedAddress.value_or("-") << " / " << c.address.value_or("-");
    }
}

// A session or a synced record from before the address limit may hold any length; what is read
// and written again is held to it, as the tab itself is.
TEST(SavedTab, AddressesPastTheLimitAreHeldToItWhenReadAndWritten) {
    const std::string filler(addressByteLimit, 'a');
    SavedTab tab;
    tab.address = "https://a.example/page#" + filler;
    tab.pinnedAddress = "https://" + filler + ".example/";
    auto written = encodeDocument(tab);
    EXPECT_LT(written.size(), 1000u);
    auto read = decodeDocument<SavedTab>(written);
    EXPECT_EQ(read.address, "https://a.example/page");
    EXPECT_FALSE(read.pinnedAddress);

    // Written by a program without the limit, the file is read the same way.
    SavedTab old;
    old.address = "https://a.example/page?" + filler;
    auto text = encodeDocument(old);
    auto at = text.find("https:");
    text.replace(at, std::string("https:\\/\\/a.example\\/page").size(),
                 "https:\\/\\/a.example\\/page?" + filler + "#" + filler);
    EXPECT_EQ(decodeDocument<SavedTab>(text).address, "https://a.example/page");

    Visit visit;
    visit.address = "https://a.example/page#" + filler;
    EXPECT_FALSE(isStorableVisit(visit));
    EXPECT_FALSE(makeVisit("t", visit.address, Date{}, std::nullopt, 1));
    EXPECT_EQ(decodeDocument<Visit>(encodeDocument(visit)).address, "https://a.example/page");
}

// A page may have set a title many megabytes long, and a file or another computer may hold one:
// tabs, visits and bookmarks read and write at most the title limit.
TEST(SavedTab, TitlesPastTheLimitAreHeldToItWhenReadAndWritten) {
    const std::string huge(20 * 1024 * 1024, 't');
    const std::string kept(titleCharacterLimit, 't');

    SavedTab tab;
    tab.title = huge;
    tab.pinnedTitle = huge;
    tab.customTitle = huge;
    auto written = encodeDocument(tab);
    EXPECT_LT(written.size(), 4 * titleCharacterLimit);
    auto read = decodeDocument<SavedTab>(written);
    EXPECT_EQ(read.title, kept);
    EXPECT_EQ(read.pinnedTitle, kept);
    EXPECT_EQ(read.customTitle, kept);

    // Written by a program without the limit, the file is read the same way.
    SavedTab old;
    old.title = "x";
    auto text = encodeDocument(old);
    text.replace(text.find("\"x\""), 3, "\"" + huge + "\"");
    EXPECT_EQ(decodeDocument<SavedTab>(text).title, kept);

    auto visit = makeVisit(huge, "https://a.example/", Date{});
    ASSERT_TRUE(visit);
    EXPECT_EQ(visit->title, kept);
    Visit oldVisit = *visit;
    oldVisit.title = huge;
    EXPECT_EQ(decodeDocument<Visit>(encodeDocument(oldVisit)).title, kept);

    auto favorite = makeFavorite(huge, "https://a.example/", std::nullopt);
    ASSERT_TRUE(favorite);
    EXPECT_EQ(favorite->title, kept);
    Favorite oldFavorite = *favorite;
    oldFavorite.title = huge;
    EXPECT_EQ(decodeDocument<Favorite>(encodeDocument(oldFavorite)).title, kept);
}
