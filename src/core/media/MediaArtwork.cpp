/*
 * Fetches a player's artwork and turns it into a thumbnail in three hops: the download answers the
 * loader, the bytes go to the background queue for decoding, and the image is posted back to the
 * main queue. Each hop carries the generation it was started under, and both answers compare it
 * with generation_ before they touch the completion. Since cancel raises that number, an answer
 * already on its way finds itself outdated.
 */
#include "core/media/MediaArtwork.h"

#include "core/base/BackgroundQueue.h"
#include "core/base/MainQueue.h"
#include "core/sites/FaviconDecoding.h"
#include "core/sites/IconFrames.h"
#include "core/tabs/MediaSources.h"

namespace mirl {

std::optional<IconImage> mediaArtworkThumbnail(std::string_view bytes) {
    if (bytes.empty() || bytes.size() > mediaArtworkByteLimit) return std::nullopt;
    const ImageFormat format = sniffImageFormat(bytes);
    // The switch has no default: an enumerator left out of it would go on to the decoder, so a new
    // format needs a case here.
    switch (format) {
        case ImageFormat::png:
        case ImageFormat::jpeg:
        case ImageFormat::gif:
        case ImageFormat::webp:
            break;
        case ImageFormat::bmp:
        case ImageFormat::ico:
        case ImageFormat::unknown:
            return std::nullopt;
    }
    if (!isUsableFrame(declaredPixelSize(bytes)) || isCutShortWebP(bytes)) return std::nullopt;
    return decodeRaster(bytes, format);
}

MediaArtworkLoader::MediaArtworkLoader(MainQueue& mainQueue, BackgroundQueue& background)
    : mainQueue_(mainQueue), background_(background) {}

// lifetime_ ends first, so a decoding answer still in the queue finds no loader.
MediaArtworkLoader::~MediaArtworkLoader() {
    lifetime_.end();
    cancel();
}

void MediaArtworkLoader::cancel() {
    ++generation_;
    completion_ = nullptr;
    if (transfer_) transfer_->abandon();
    transfer_.reset();
}

bool MediaArtworkLoader::load(const MediaArtworkIdentity& identity, Completion completion) {
    // identity_ is kept after a failure, a refused address and a cancel alike, so asking again for
    // the same identity does not retry.
    if (identity_ == identity) return false;
    cancel();
    identity_ = identity;
    // Addresses arrive checked; the load checks again, as it is what fetches.
    auto url = identity.url ? mediaArtworkURL(identity.url->absoluteString()) : std::nullopt;
    if (!url) return false;
    completion_ = std::move(completion);
    // Read after cancel has raised it, so this load's answers match until the next cancel or load
    // of another identity.
    const std::uint64_t generation = generation_;
    transfer_ =
        data(*url, static_cast<std::int64_t>(mediaArtworkByteLimit), mediaArtworkTimeout, false, mainQueue_,
             lifetime_.guard([generation](MediaArtworkLoader& loader, AssetResult result) {
                 if (generation != loader.generation_) return;
                 loader.transfer_.reset();
                 if (!result.succeeded()) {
                     // The completion is moved to a local first, so it may itself start another
                     // load, which replaces completion_, without destroying the function that is
                     // running.
                     if (auto done = std::move(loader.completion_)) done(nullptr);
                     return;
                 }
                 loader.decode(generation, result.value());
             }));
    transfers_.add(transfer_);
    return true;
}

void MediaArtworkLoader::decode(std::uint64_t generation, std::string body) {
    auto weak = lifetime_.weak();
    // The job takes the queue's address rather than reach it through the loader, which may be gone
    // by then; the main queue must outlive the job.
    MainQueue* queue = &mainQueue_;
    // The job holds only the bytes; its answer is dropped once the loader or the identity moved on.
    background_.run([weak, queue, generation, body = std::move(body)] {
        auto thumbnail = mediaArtworkThumbnail(body);
        IconImageRef image = thumbnail ? std::make_shared<const IconImage>(std::move(*thumbnail)) : nullptr;
        queue->post([weak, generation, image] {
            auto* loader = Lifetime<MediaArtworkLoader>::get(weak);
            if (!loader || generation != loader->generation_) return;
            if (auto done = std::move(loader->completion_)) done(image);
        });
    });
}

}  // namespace mirl
