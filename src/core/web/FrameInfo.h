#pragma once

#include <cstdint>
#include <string>

namespace mirl {

// A frame of a page as the browser's own part of the web process reports it, never as the
// page describes itself: a page script can't forge any of it.
struct FrameInfo {
    // The engine's id of the frame; a cross-site navigation that moves the page to another web
    // process gives its frames new ids.
    std::uint64_t frameID = 0;
    bool mainFrame = false;
    // The origin of the frame's document ("https://example.com:8443"), "null" for an opaque one.
    std::string origin;
    bool operator==(const FrameInfo&) const = default;
};

}  // namespace mirl
