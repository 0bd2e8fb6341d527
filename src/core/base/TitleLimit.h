#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace mirl {

// The longest title mirl keeps or shows, in characters (Unicode scalar values; a byte that is
// not UTF-8 counts as one). A page can set a title of any length, as often as it likes, and
// every tab, row, hover card, history visit, saved session and synced record would pay for
// each byte; no label shows more than a few hundred characters.
inline constexpr std::size_t titleCharacterLimit = 4096;

// The title as mirl keeps it: `text` itself when it fits the limit, else its first
// titleCharacterLimit characters. The cut never splits a UTF-8 sequence. A leading part of the
// text, so the answer views `text`; it reads no further than the limit.
std::string_view boundedTitle(std::string_view text);

// Cuts a kept title to the limit in place.
void boundTitle(std::string& text);
void boundTitle(std::optional<std::string>& text);

}  // namespace mirl
