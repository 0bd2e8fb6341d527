#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "core/base/TitleLimit.h"

namespace mirl {
namespace {

std::string repeated(std::string_view piece, std::size_t times) {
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
        {repeated("a", limit), repeated("a", limit)},
        {repeated("a", limit + 1), repeated("a", limit)},
        {repeated("a", 20 * 1024 * 1024), repeated("a", limit)},
        // Characters count, not bytes: a title of 4096 two-, three- and four-byte characters stays.
        {repeated("é", limit), repeated("é", limit)},
        {repeated("€", limit) + "x", repeated("€", limit)},
        {repeated("😀", limit + 10), repeated("😀", limit)},
        // The cut falls after a whole character, never inside one.
        {repeated("a", limit - 1) + "😀😀", repeated("a", limit - 1) + "😀"},
        {repeated("a", limit - 1) + "\xE2\x82\xAC" + "\xE2\x82", repeated("a", limit - 1) + "\xE2\x82\xAC"},
        // A byte that is not UTF-8 counts as one character and is kept as it is.
        {repeated("\xFF", limit + 5), repeated("\xFF", limit)},
        {repeated("a", limit - 1) + "\xE2\x82" + "b", repeated("a", limit - 1) + "\xE2"},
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
    const std::string title = repeated("b", titleCharacterLimit * 3);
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
