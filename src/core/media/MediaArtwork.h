#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string_view>

#include "core/base/Lifetime.h"
#include "core/media/MediaTimeText.h"
#include "core/network/AssetTransfer.h"
#include "core/sites/IconImage.h"

namespace mirl {

class BackgroundQueue;
class MainQueue;

// Artwork is chosen by the page, so only the common raster formats are read, told by their
// signature (never SVG), each by its own decoder.
inline constexpr std::size_t mediaArtworkByteLimit = 1'000'000;
inline constexpr double mediaArtworkTimeout = 8;  // seconds

// The player's thumbnail of downloaded artwork: PNG, JPEG, GIF or WebP of at most 1,000,000
// bytes whose declared size is a usable frame (checked before any pixel is decoded), turned
// upright by its orientation tag and at most 128 pixels on its longer side. None otherwise.
// Safe on any thread.
std::optional<IconImage> mediaArtworkThumbnail(std::string_view bytes);

// One player's artwork: a load per identity, the download through the asset session and the
// decoding on the background queue. A newer identity, or the loader's end, drops what an
// older load still brings. Used on the main thread.
class MediaArtworkLoader {
public:
    // Gets the thumbnail, or none when the load failed.
    using Completion = std::function<void(IconImageRef)>;

    MediaArtworkLoader(MainQueue& mainQueue, BackgroundQueue& background);
    ~MediaArtworkLoader();
    MediaArtworkLoader(const MediaArtworkLoader&) = delete;
    MediaArtworkLoader& operator=(const MediaArtworkLoader&) = delete;

    // Starts a load unless `identity` is the one loaded last; an absent or refused address
    // loads nothing. The completion runs at most once, on the main queue, and only while the
    // identity is still the newest.
    // Returns whether a load started.
    bool load(const MediaArtworkIdentity& identity, Completion completion);
    // Drops the running load.
    void cancel();

    const std::optional<MediaArtworkIdentity>& identity() const { return identity_; }

private:
    void decode(std::uint64_t generation, std::string body);

    MainQueue& mainQueue_;
    BackgroundQueue& background_;
    std::optional<MediaArtworkIdentity> identity_;
    std::uint64_t generation_ = 0;
    Completion completion_;
    std::shared_ptr<AssetTransfer> transfer_;
    AssetTransferGroup transfers_;
    Lifetime<MediaArtworkLoader> lifetime_{this};
};

}  // namespace mirl
