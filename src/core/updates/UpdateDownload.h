#pragma once

#include <cstdint>
#include <exception>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "core/base/MainQueue.h"

namespace mirl {

// One update archive streamed to a new file that only the user may read (0600), with exactly
// the length the feed announced: an answer other than 200, a declared length that differs, more
// bytes than announced or fewer at the end fail the download and remove the file. Progress and
// the outcome arrive on the main queue; cancel() ends it without a completion.
class UpdateDownload {
public:
    struct Request {
        std::string url;
        std::int64_t length = 0;
        std::filesystem::path file;
        // Seconds without a byte before the transfer gives up.
        double idleTimeout = 60;
    };
    using Progress = std::function<void(std::int64_t received, std::int64_t expected)>;
    // Null on success; otherwise the error, whose message is for the user.
    using Completion = std::function<void(std::exception_ptr)>;

    static std::shared_ptr<UpdateDownload> start(Request request, MainQueue& queue, Progress progress,
                                                 Completion completion);

    virtual ~UpdateDownload() = default;
    virtual void cancel() = 0;
};

}  // namespace mirl
