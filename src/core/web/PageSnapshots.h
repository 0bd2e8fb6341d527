#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace mirl {

// A still picture of a page: 8-bit RGBA rows, premultiplied, `width` × `height` pixels.
struct PageSnapshot {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> rgba;
};

// Pictures of what a page shows.
class PageSnapshots {
public:
    virtual ~PageSnapshots() = default;

    // A picture of the page's top `width` × `height` points of what shows, scaled to
    // `snapshotWidth` points wide; none when the engine could not take it.
    virtual void takeSnapshot(double /*width*/, double /*height*/, int /*snapshotWidth*/,
                              std::function<void(std::shared_ptr<const PageSnapshot>)> done) {
        done(nullptr);
    }
};

}  // namespace mirl
