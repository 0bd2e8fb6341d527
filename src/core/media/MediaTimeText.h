#pragma once

#include <optional>
#include <string>

#include "core/base/UrlValue.h"

namespace mirl {

// A playback time as the players show it: "m:ss" below an hour, "h:mm:ss" from one; "--:--"
// for a negative, endless or absurdly large value.
std::string mediaTimeText(double seconds);

// What a player's artwork is loaded for: a new address, title or artist loads it again.
struct MediaArtworkIdentity {
    std::optional<Url> url;
    std::string title;
    std::string artist;
    bool operator==(const MediaArtworkIdentity&) const = default;
};

}  // namespace mirl
