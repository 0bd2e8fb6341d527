#pragma once

#include <memory>
#include <optional>

#include "core/base/Uuid.h"
#include "core/downloads/DownloadClickOrigin.h"
#include "core/web/DownloadTransfer.h"

namespace mirl {

class WebPage;

// A page's download as the tab hands it over.
struct DownloadRequest {
    std::shared_ptr<DownloadTransfer> download;
    // The window whose tab the download came from.
    Uuid ownerWindowID;
    Uuid profileID;
    // The page it came from; it may go before the download does.
    std::weak_ptr<WebPage> sourceWebView;
    // Where the user last pressed in the page, when that was at most 8 seconds ago, for the
    // download's flight to start from.
    std::optional<DownloadClickOrigin> clickOrigin;
};

// Takes the downloads of every window's pages; the application's download list puts each at
// its front and follows its transfer.
class DownloadRequests {
public:
    virtual ~DownloadRequests() = default;
    virtual void registerDownload(DownloadRequest request) = 0;
};

}  // namespace mirl
