/*
 * Builds a catalogue of glyphs that can serve as icons and filters it for a picker. Scalars from
 * four fixed ranges pass a drawable callback and a test on Unicode data, then get a name, a
 * category and a search entry, and are sorted once. The menu and the filtered list both work from
 * that finished catalogue. The filtered list holds pointers into it, so the catalogue must stay
 * alive and unchanged while the list is in use.
 */
#include "core/profiles/PersonalIcon.h"

#include <unicode/uchar.h>

#include <algorithm>

#include "core/base/Text.h"

namespace mirl {

namespace {

// Empty when ICU reports an error or has no name for the scalar; buildPersonalIcons then makes up
// a name from the number.
std::string unicodeName(char32_t c) {
    char buffer[256];
    UErrorCode status = U_ZERO_ERROR;
    int32_t length = u_charName(static_cast<UChar32>(c), U_UNICODE_CHAR_NAME, buffer, sizeof buffer, &status);
    if (U_FAILURE(status) || length <= 0) return {};
    return std::string(buffer, static_cast<std::size_t>(length));
}

bool within(char32_t c, char32_t from, char32_t to) { return c >= from && c <= to; }

// A category missing from the list ranks one past the last, so it would sort to the end.
std::size_t categoryRank(const std::string& category) {
    auto found = std::find(personalIconCategoryOrder.begin(), personalIconCategoryOrder.end(), category);
    return static_cast<std::size_t>(found - personalIconCategoryOrder.begin());
}

}  // namespace

const std::vector<std::string> personalIconCategoryOrder = {
    "faces", "nature", "weather", "people & objects", "places & transport", "objects & activities", "symbols"};

// The first matching range wins, so the narrow ranges must stay ahead of the broad 0x1F000 test:
// 0x1F680 gives order[4], but would give order[5] if that test came first. The indices tie this
// function to the order of the list above.
const std::string& personalIconCategory(char32_t c) {
    const auto& order = personalIconCategoryOrder;
    if (within(c, 0x1F600, 0x1F64F) || within(c, 0x1F900, 0x1F92F)) return order[0];
    if (within(c, 0x1F330, 0x1F43F)) return order[1];
    if (within(c, 0x1F300, 0x1F32F) || within(c, 0x2600, 0x2604)) return order[2];
    if (within(c, 0x1F440, 0x1F4FF)) return order[3];
    if (within(c, 0x1F680, 0x1F6FF)) return order[4];
    if (within(c, 0x1F000, 0x1FFFF)) return order[5];
    return order[6];
}

bool offersPersonalIcon(char32_t c) {
    if (c == 0xA9 || c == 0xAE || within(c, 0x2100, 0x214F)) return false;
    const std::string name = unicodeName(c);
    if (name.find("ARROW") != std::string::npos || name.find("DOLLAR SIGN") != std::string::npos) return false;
    if (within(c, 0x1F100, 0x1F2FF)) return false;
    // Accepted ahead of the category test, which would refuse some of these: U+2460, a circled
    // digit, counts as a number and not as an other symbol.
    if (within(c, 0x2460, 0x2473) || within(c, 0x24EA, 0x24FF) || within(c, 0x25A0, 0x25FF) ||
        within(c, 0x2776, 0x2793))
        return true;
    // Digits and # carry the emoji property too, and this test is what keeps them out.
    if (u_charType(static_cast<UChar32>(c)) != U_OTHER_SYMBOL) return false;
    return u_hasBinaryProperty(static_cast<UChar32>(c), UCHAR_EMOJI) || within(c, 0x2600, 0x2793);
}

std::vector<PersonalIcon> buildPersonalIcons(const std::function<bool(char32_t)>& drawable) {
    static const std::pair<char32_t, char32_t> ranges[] = {
        {0x21, 0x7E}, {0xA1, 0xFF}, {0x2000, 0x2BFF}, {0x1F000, 0x1FFFF}};
    std::vector<PersonalIcon> icons;
    for (auto [from, to] : ranges) {
        for (char32_t c = from; c <= to; ++c) {
            if (!drawable(c) || !offersPersonalIcon(c)) continue;
            std::string name = asciiLowercased(unicodeName(c));
            if (name.empty()) name = "symbol " + std::to_string(static_cast<unsigned long>(c));
            const std::string& category = personalIconCategory(c);
            std::string glyph;
            appendUtf8(glyph, c);
            // Built before the next line moves glyph and name away. The category is part of the
            // search text.
            IconVocabulary::Entry entry(glyph, name + " " + category);
            icons.push_back({std::move(glyph), std::move(name), category, std::move(entry)});
        }
    }
    // Comparing UTF-8 strings byte by byte gives code point order.
    std::stable_sort(icons.begin(), icons.end(), [](const PersonalIcon& a, const PersonalIcon& b) {
        auto ra = categoryRank(a.category), rb = categoryRank(b.category);
        return ra != rb ? ra < rb : a.glyph < b.glyph;
    });
    return icons;
}

std::vector<std::string> personalIconMenu(const std::vector<PersonalIcon>& catalogue) {
    std::vector<std::string> categories;
    for (const auto& icon : catalogue)
        if (std::find(categories.begin(), categories.end(), icon.category) == categories.end())
            categories.push_back(icon.category);
    std::sort(categories.begin(), categories.end());
    categories.insert(categories.begin(), "all");
    return categories;
}

std::vector<const PersonalIcon*> visiblePersonalIcons(const std::vector<PersonalIcon>& catalogue,
                                                      std::string_view query, std::string_view category) {
    const bool every = category == "all";
    std::vector<const PersonalIcon*> shown;
    if (trimmedWhitespaceAndNewlines(query).empty()) {
        for (const auto& icon : catalogue)
            if (every || icon.category == category) shown.push_back(&icon);
        return shown;
    }
    std::vector<std::pair<int, const PersonalIcon*>> scored;
    for (const auto& icon : catalogue) {
        if (!every && icon.category != category) continue;
        // A score of zero still counts as a match, since the test is whether there is a score at
        // all.
        if (auto score = icon.searchEntry.score(query)) scored.emplace_back(*score, &icon);
    }
    std::sort(scored.begin(), scored.end(), [](const auto& a, const auto& b) {
        return a.first != b.first ? a.first > b.first : a.second->glyph < b.second->glyph;
    });
    for (const auto& [score, icon] : scored) shown.push_back(icon);
    return shown;
}

std::string availableIconsText(std::size_t count) { return std::to_string(count) + " available icons"; }

}  // namespace mirl
