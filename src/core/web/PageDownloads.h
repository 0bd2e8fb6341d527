#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "core/base/Bytes.h"

namespace mirl {

class DownloadTransfer;

// Downloads made with a page's session.
class PageDownloads {
public:
    virtual ~PageDownloads() = default;

    // Downloads `address` with the page's session (its cookies; `userAgent`, else the page's own
    // agent); `started` gets the transfer, on a later turn of the main loop, or none when the page
    // can't download.
    virtual void startDownload(const std::string& /*address*/,
                               const std::optional<std::string>& /*userAgent*/,
                               std::function<void(std::shared_ptr<DownloadTransfer>)> started) {
        started(nullptr);
    }
    // Resumes a stopped transfer from what its stop kept (`resumeData`), with the page's
    // session; `started` as above.
    virtual void resumeDownload(const Bytes& /*resumeData*/,
                                std::function<void(std::shared_ptr<DownloadTransfer>)> started) {
        started(nullptr);
    }
};

}  // namespace mirl
