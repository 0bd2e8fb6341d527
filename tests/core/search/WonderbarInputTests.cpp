#include <gtest/gtest.h>

#include "core/search/WonderbarInput.h"

namespace mirl {
namespace {

TEST(WonderbarInput, Parsing) {
    using Kind = WonderbarInput::Kind;
    struct Case {
        const char* text;
        std::optional<WonderbarInput> expected;
    };
    const Case cases[] = {
        {"", std::nullopt},
        {"   ", std::nullopt},
        {">", WonderbarInput{Kind::command, "", std::nullopt}},
        {"  >  new tab  ", WonderbarInput{Kind::command, "new tab", std::nullopt}},
        {"a > b", std::nullopt},
        {"@", WonderbarInput{Kind::scopeCompletion, "", std::nullopt}},
        {"@HI", WonderbarInput{Kind::scopeCompletion, "hi", std::nullopt}},
        {"@history", WonderbarInput{Kind::scoped, "", WonderbarScope::history}},
        {"@Tabs\tnews  ", WonderbarInput{Kind::scoped, "news", WonderbarScope::tabs}},
        {"@closed  two words ", WonderbarInput{Kind::scoped, "two words", WonderbarScope::closed}},
        {"@xyz", std::nullopt},
        {"@xyz more", std::nullopt},
        {"@hi more", std::nullopt},
        {"@ tabs", std::nullopt},
        {"@@tabs", std::nullopt},
        {"example.com", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(parseWonderbarInput(c.text), c.expected) << c.text;
}

TEST(WonderbarInput, ScopeNamesAreExact) {
    EXPECT_EQ(wonderbarScopeFromString("bookmarks"), WonderbarScope::bookmarks);
    EXPECT_EQ(wonderbarScopeFromString("Bookmarks"), std::nullopt);
    EXPECT_EQ(WonderbarCommand::scope(WonderbarScope::closed).scopeValue(), WonderbarScope::closed);
    EXPECT_NE(WonderbarCommand::scope(WonderbarScope::tabs).key(),
              WonderbarCommand::scope(WonderbarScope::closed).key());
}

}  // namespace
}  // namespace mirl
