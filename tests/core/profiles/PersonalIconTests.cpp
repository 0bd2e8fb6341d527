/*
 * Checks the catalogue of emoji and symbols from which a profile picks its icon: which scalars are
 * offered, which category each tested one falls into, and how a picker filters and orders them. A
 * predicate takes the place of the font, so results do not depend on installed fonts. The picker
 * yields pointers to icons, so a test keeps its catalogue in a local while reading the glyphs.
 */
#include <gtest/gtest.h>

#include <set>

#include "core/profiles/PersonalIcon.h"

using namespace mirl;

namespace {

std::vector<std::string> glyphsOf(const std::vector<const PersonalIcon*>& icons) {
    std::vector<std::string> out;
    for (const auto* icon : icons) out.push_back(icon->glyph);
    return out;
}

// The set plays the font: what it holds can be drawn. The lambda copies it and so does not depend
// on the parameter's lifetime.
std::vector<PersonalIcon> catalogueOf(std::set<char32_t> drawable) {
    return buildPersonalIcons([drawable](char32_t c) { return drawable.count(c) > 0; });
}

}  // namespace

TEST(PersonalIconTest, EachScalarFallsIntoTheFirstCategoryThatHoldsIt) {
    struct Case { char32_t scalar; const char* category; };
    // The category does not always follow the meaning: the game controller 0x1F3AE is nature.
    // 0x1F92F and 0x1F930 are direct neighbours on two sides of a boundary.
    const Case cases[] = {
        {0x1F600, "faces"},  {0x1F92F, "faces"},   {0x1F930, "objects & activities"},
        {0x1F331, "nature"}, {0x1F300, "weather"}, {0x2600, "weather"},
        {0x2605, "symbols"}, {0x1F4BC, "people & objects"}, {0x1F680, "places & transport"},
        {0x1F3AE, "nature"}, {0x1FA80, "objects & activities"}, {0x2460, "symbols"},
    };
    for (const auto& c : cases) EXPECT_EQ(personalIconCategory(c.scalar), c.category) << std::hex << static_cast<unsigned long>(c.scalar);
}

TEST(PersonalIconTest, OffersSymbolsAndEmojiButNoArrowsLettersOrMoney) {
    struct Case { char32_t scalar; bool offered; };
    // Being an emoji is neither enough nor required: the arrow 0x2194 is one and is left out,
    // while the circled digit 0x2460 is none and is offered.
    const Case cases[] = {
        {0x00A9, false},   // copyright, though an emoji
        {0x2122, false},   // trade mark: letterlike
        {0x2194, false},   // an arrow
        {0x1F4B2, false},  // heavy dollar sign
        {0x1F130, false},  // an enclosed letter
        {0x2460, true},    // circled digit one
        {0x25A0, true},    // black square, not a symbol by category
        {0x0041, false},   // a letter
        {0x2600, true},    // black sun with rays
        {0x2708, true},    // airplane
        {0x231A, true},    // watch: an emoji
        {0x2302, false},   // house: a symbol, but neither emoji nor in the dingbat ranges
        {0x1F600, true},
    };
    for (const auto& c : cases) EXPECT_EQ(offersPersonalIcon(c.scalar), c.offered) << std::hex << static_cast<unsigned long>(c.scalar);
}

TEST(PersonalIconTest, TheCatalogueHoldsWhatTheFontDrawsInCategoryOrder) {
    auto icons = catalogueOf({0x2460, 0x2600, 0x1F331, 0x1F601, 0x1F600, 0x41, 0xA9, 0x2194});
    std::vector<std::string> glyphs, categories;
    for (const auto& icon : icons) {
        glyphs.push_back(icon.glyph);
        categories.push_back(icon.category);
    }
    EXPECT_EQ(glyphs, (std::vector<std::string>{"😀", "😁", "🌱", "☀", "①"}));
    EXPECT_EQ(categories, (std::vector<std::string>{"faces", "faces", "nature", "weather", "symbols"}));
    EXPECT_EQ(icons[0].name, "grinning face");
    EXPECT_EQ(icons[0].searchEntry.name, "grinning face faces");
    // After "all" the menu is alphabetical, unlike the catalogue, where weather comes before
    // symbols.
    EXPECT_EQ(personalIconMenu(icons), (std::vector<std::string>{"all", "faces", "nature", "symbols", "weather"}));
    EXPECT_TRUE(catalogueOf({}).empty());
    EXPECT_EQ(personalIconMenu({}), std::vector<std::string>{"all"});
}

TEST(PersonalIconTest, APickerShowsTheCategoryOrTheBestMatchesFirst) {
    auto icons = catalogueOf({0x2600, 0x1F31E, 0x2601, 0x1F600, 0x1F331, 0x2605, 0x2B50});
    struct Case { const char* query; const char* category; std::vector<std::string> glyphs; };
    // A blank query lists the category in catalogue order. With a query the category still
    // filters, so "stars" finds two symbols but no faces. The plural also finds icons named with
    // "star".
    const Case cases[] = {
        {"", "all", {"😀", "🌱", "☀", "☁", "🌞", "★", "⭐"}},
        {"   \n", "weather", {"☀", "☁", "🌞"}},
        {"", "faces", {"😀"}},
        {"seedling", "all", {"🌱"}},
        {"stars", "symbols", {"★", "⭐"}},
        {"stars", "faces", {}},
        {"zzzzz", "all", {}},
        {"the", "all", {}},                 // only a stop word
    };
    for (const auto& c : cases) {
        EXPECT_EQ(glyphsOf(visiblePersonalIcons(icons, c.query, c.category)), c.glyphs) << c.query << " in " << c.category;
    }
    // The glyph itself, with or without its variation selector, comes first.
    for (const char* glyph : {"☀", "☀\uFE0F"}) {
        auto shown = glyphsOf(visiblePersonalIcons(icons, glyph, "all"));
        // Stops here on an empty result, since front() on an empty vector is undefined.
        ASSERT_FALSE(shown.empty());
        EXPECT_EQ(shown.front(), "☀");
    }
    EXPECT_EQ(availableIconsText(0), "0 available icons");
    EXPECT_EQ(availableIconsText(12), "12 available icons");
}
