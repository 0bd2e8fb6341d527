#pragma once

#include <cstddef>
#include <optional>

#include "core/base/Bytes.h"
#include "core/sites/IconImage.h"

namespace mirl {

struct Profile;

// Custom pictures larger than this are never decoded for display.
constexpr std::size_t largestProfileIconBytes = 100'000;

// The picture that a profile's custom icon bytes show; none for absent, empty or oversized
// bytes and for bytes that are no image. Decoded pictures are kept in a process-wide cache of
// 64; a failure is not kept, so the same bytes are tried again next time. Main thread.
IconImageRef profileIconImage(const std::optional<Bytes>& png);

// What stands for a profile: its custom picture when one decodes, else its emoji, else the
// profile symbol (the private-mode symbol for a private profile).
enum class ProfileIconFace { picture, emoji, profileSymbol, privateSymbol };
ProfileIconFace profileIconFace(const Profile& profile);

}  // namespace mirl
