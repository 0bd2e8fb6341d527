#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "core/base/Bytes.h"

namespace mirl {

// The head of the answer a download came with, as far as saving and resuming it need.
struct DownloadResponse {
    // The answer's address, after redirects; empty when the engine does not say.
    std::string address;
    std::optional<std::string> mimeType;
    // The declared length of the body; -1 when none was declared.
    std::int64_t expectedLength = -1;
    // The validators a later ranged request can ask the same version with.
    std::optional<std::string> entityTag;
    std::optional<std::string> lastModified;
    // A body sent encoded (gzip …) arrives longer or shorter than its declared length.
    std::optional<std::string> contentEncoding;
    // "Accept-Ranges: bytes": a ranged request can ask for the rest.
    bool acceptsRanges = false;
    bool operator==(const DownloadResponse&) const = default;
};

// Where the bytes go: a path to write them to, or none to cancel the transfer (which then
// ends through `failed`).
using DestinationAnswer = std::function<void(std::optional<std::filesystem::path>)>;

// What a transfer reports while it runs, on the main thread. Exactly one of `finished` and
// `failed` ends it, unless the owner cancels it first.
struct DownloadTransferEvents {
    // Asks where to write, once, with the answer's head and the name the server proposes.
    // The answer may come later; it is called at most once.
    std::function<void(const DownloadResponse& response, const std::string& suggestedName, DestinationAnswer answer)>
        decideDestination;
    // More bytes arrived, or the expected length became known.
    std::function<void()> progressed;
    // Every byte is in the file named by the destination answer.
    std::function<void()> finished;
    // The transfer stopped on its own: the engine's message and, where the bytes so far were
    // kept beside the destination, what resumes it.
    std::function<void(const std::string& message, std::optional<Bytes> resumeData)> failed;
};

// A file transfer: one the web engine started for a page (a navigation answered with
// download, a link of the context menu, a restart), or one that resumes a stopped transfer.
// The bytes go to the destination answer; the owner moves the finished file to where the
// user wants it.
class DownloadTransfer {
public:
    virtual ~DownloadTransfer() = default;

    // The address first asked for; none when the engine does not say.
    virtual std::optional<std::string> originalAddress() const = 0;
    // Bytes arrived so far, and the expected total (below 1: unknown).
    virtual std::int64_t receivedBytes() const = 0;
    virtual std::int64_t expectedBytes() const = 0;
    // The share done, 0 to 1, as the engine estimates it.
    virtual double fractionCompleted() const = 0;
    // The user agent the transfer asks with, kept so a resume asks with the same one; none when
    // the engine does not say.
    virtual std::optional<std::string> userAgent() const { return std::nullopt; }

    // From now on the events go to `events`, replacing earlier ones; empty events stop them.
    virtual void follow(DownloadTransferEvents events) = 0;
    // Ends the transfer; no event follows. With `keepPartial`, what arrived so far is kept
    // beside the destination and `done` gets what resumes it; else (or when nothing could be
    // kept) `done` gets none. `done` runs once, on the main thread, possibly before this
    // returns.
    virtual void cancel(bool keepPartial, std::function<void(std::optional<Bytes> resumeData)> done) = 0;
};

// Where a stopped transfer keeps what arrived so far: beside its destination.
inline std::filesystem::path partialTransferPath(const std::filesystem::path& destination) {
    auto path = destination;
    path += ".partial";
    return path;
}

}  // namespace mirl
