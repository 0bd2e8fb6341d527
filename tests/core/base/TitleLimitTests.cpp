#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "core/base/TitleLimit.h"

namespace mirl {
namespace {

std::string repeatedTitlePiece(std::string_view piece, std::size_t times) {
    std::string out;
    for (std::size_t i = 0; i < times; ++i) out += piece;
    return out;
}

TEST(TitleLimit, ATitlePastTheLimitKeepsItsFirstCharactersWhole) {
    const std::size_t limit = titleCharacterLimit;
    struct Case {
        std::string title;
        std::string kept;
    };
    const Case cases[] = {
        {"", ""},
        {"Example Domain", "Example Domain"},
        {repeatedTitlePiece("a", limit), repeatedTitlePiece("a", limit)},
        {repeatedTitlePiece("a", limit + 1), repeatedTitlePiece("a", limit)},
        {repeatedTitlePiece("a", 20 * 1024 * 1024), repeatedTitlePiece("a", limit)},
        // Characters count, not bytes: a title of 4096 two-, three- and four-byte characters stays.
        {repeatedTitlePiece("é", limit), repeatedTitlePiece("é", limit)},
        {repeatedTitlePiece("€", limit) + "x", repeatedTitlePiece("€", limit)},
        {repeatedTitlePiece("😀", limit + 10), repeatedTitlePiece("😀", limit)},
        // The cut falls after a whole character, never inside one.
        {repeatedTitlePiece("a", limit - 1) + "😀😀", repeatedTitlePiece("a", limit - 1) + "😀"},
        {repeatedTitlePiece("a", limit - 1) + "\xE2\x82\xAC" + "\xE2\x82",
         repeatedTitlePiece("a", limit - 1) + "\xE2\x82\xAC"},
        // A byte that is not UTF-8 counts as one character and is kept as it is.
        {repeatedTitlePiece("\xFF", limit + 5), repeatedTitlePiece("\xFF", limit)},
        {repeatedTitlePiece("a", limit - 1) + "\xE2\x82" + "b", repeatedTitlePiece("a", limit - 1) + "\xE2"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(boundedTitle(c.title), c.kept)
            << c.title.substr(0, 20) << " (" << c.title.size() << " bytes)";
        std::string inPlace = c.title;
        boundTitle(inPlace);
        EXPECT_EQ(inPlace, c.kept);
    }
}

TEST(TitleLimit, TheAnswerViewsTheTitleAndAnAbsentTitleStaysAbsent) {
    const std::string title = repeatedTitlePiece("b", titleCharacterLimit * 3);
    EXPECT_EQ(boundedTitle(title).data(), title.data());
    std::optional<std::string> absent;
    boundTitle(absent);
    EXPECT_FALSE(absent);
    std::optional<std::string> present = title;
    boundTitle(present);
    EXPECT_EQ(present->size(), titleCharacterLimit);
}

}  // namespace
}  // namespace mirl
