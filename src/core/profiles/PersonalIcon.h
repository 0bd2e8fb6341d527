#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "core/sites/IconVocabulary.h"

namespace mirl {

// One glyph a profile, a tab or a group can take as its icon, with the words it is found by.
struct PersonalIcon {
    std::string glyph;     // one scalar; also the entry's identity
    std::string name;      // the Unicode name in lower case, or "symbol " and the decimal value
    std::string category;  // one of `personalIconCategoryOrder`
    IconVocabulary::Entry searchEntry;
};

// The categories, in the order the catalogue lists them.
extern const std::vector<std::string> personalIconCategoryOrder;

// The category a scalar falls into.
const std::string& personalIconCategory(char32_t scalar);
// Whether a scalar the font draws is offered: the symbols and emoji, without arrows, currency,
// letterlike and enclosed letters.
bool offersPersonalIcon(char32_t scalar);

// The catalogue for the scalars a font draws, in category order and by glyph within one.
std::vector<PersonalIcon> buildPersonalIcons(const std::function<bool(char32_t)>& drawable);

// "all" and the categories that occur, in plain string order.
std::vector<std::string> personalIconMenu(const std::vector<PersonalIcon>& catalogue);
// What a picker shows for a search text and a category ("all" for every one): the catalogue's
// order while the text is blank, else the matches by score, best first, then by glyph.
std::vector<const PersonalIcon*> visiblePersonalIcons(const std::vector<PersonalIcon>& catalogue,
                                                      std::string_view query, std::string_view category);
// "12 available icons".
std::string availableIconsText(std::size_t count);

}  // namespace mirl
