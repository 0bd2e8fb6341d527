#include "core/base/Text.h"
#include "core/downloads/DownloadRequests.h"
#include "core/web/DownloadTransfer.h"
#include "core/tabs/BrowserTab.h"

namespace mirl {

NavigationPolicy BrowserTab::decideResponsePolicy(const WebPage* source, const NavigationResponse& response) {
    if (!existingWebView_ || existingWebView_.get() != source || page.get() != BrowserPage::web)
        return NavigationPolicy::cancel;
    // Kept whatever becomes of the response, a download included.
    if (response.mainFrame)
        documentMIMEType = response.mimeType ? std::optional(asciiLowercased(*response.mimeType)) : std::nullopt;
    return responsePolicy(response);
}

void BrowserTab::pageStartedDownload(const WebPage* source, std::shared_ptr<DownloadTransfer> download) {
    // A page the tab no longer shows, or a tab without its window, hands nothing on: the
    // download stays the engine's.
    if (isDisposed || !existingWebView_ || existingWebView_.get() != source || !store_ || !store_->contains(*this))
        return;
    DownloadRequests* downloads = store_->downloadRequests();
    if (!downloads) return;
    DownloadRequest request{std::move(download), store_->windowID(), profileID, existingWebView_, std::nullopt};
    if (downloadClickOrigin && isRecentClickOrigin(*downloadClickOrigin, clock_.monotonic()))
        request.clickOrigin = downloadClickOrigin;
    downloads->registerDownload(std::move(request));
}

void BrowserTab::pagePressed(double x, double y) { downloadClickOrigin = DownloadClickOrigin{x, y, clock_.monotonic()}; }

}  // namespace mirl
