#pragma once

#include <cstdint>
#include <memory>
#include <vector>

namespace mirl {

// A decoded icon: 8-bit RGBA pixels with straight (not premultiplied) alpha, rows of
// `width` × 4 bytes, top row first. Views turn it into a texture of their own.
struct IconImage {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> rgba;

    bool operator==(const IconImage&) const = default;
};

// Icons are shared between the caches and every view that shows them, never changed.
using IconImageRef = std::shared_ptr<const IconImage>;

}  // namespace mirl
