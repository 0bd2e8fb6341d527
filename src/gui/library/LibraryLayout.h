#pragma once

namespace mirl {

// The column of the library lists: at most 600 points wide, centred, 28 points clear at the sides.
inline constexpr int libraryColumnWidth = 600;
inline constexpr int libraryColumnPadding = 28;

}  // namespace mirl
