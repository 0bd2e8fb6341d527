/*
 * Answers three calls that concern the tab's web page: judging a response, taking on a download
 * and passing on a press.
 */
#include "core/base/Text.h"
#include "core/web/DownloadTransfer.h"
#include "core/tabs/BrowserTab.h"

namespace mirl {

NavigationPolicy BrowserTab::decideResponsePolicy(const WebPage* source, const NavigationResponse& response) {
    // A view the tab has since replaced gets its response cancelled, and documentMIMEType stays as
    // it was.
    if (!existingWebView_ || existingWebView_.get() != source || page.get() != BrowserPage::web)
        return NavigationPolicy::cancel;
    // Kept whatever becomes of the response, a download included.
    if (response.mainFrame)
        documentMIMEType = response.mimeType ? std::optional(asciiLowercased(*response.mimeType)) : std::nullopt;
    return responsePolicy(response);
}

// A tab that is no longer in its store ignores the download.
void BrowserTab::pageStartedDownload(const WebPage* source, std::shared_ptr<DownloadTransfer> download) {
    if (isDisposed || !existingWebView_ || existingWebView_.get() != source || !store_ || !store_->contains(*this))
        return;
    features_.tellUntil([&](TabHelper& helper) { return helper.pageStartedDownload(source, download); });
}

void BrowserTab::pagePressed(double x, double y) {
    tellHelpers([x, y](TabHelper& helper) { helper.pagePressed(x, y); });
}

}  // namespace mirl
