#include <gtest/gtest.h>

#include "core/model/SavedTab.h"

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
