/*
 * Keeps the latest press in a tab's page and attaches it, while it is still recent, to a download
 * that page starts, before the download goes to the window's list.
 */
#include "core/downloads/tab/TabDownloads.h"

#include "core/base/Clock.h"
#include "core/downloads/DownloadRequests.h"
#include "core/tabs/BrowserTab.h"

namespace mirl {

TabDownloads& TabDownloads::attach(BrowserTab& tab, const Clock& clock, TabDownloadsHost& host) {
    return tab.features().add(std::make_unique<TabDownloads>(tab, clock, host));
}

TabDownloads* TabDownloads::of(const BrowserTab& tab) { return tab.features().downloads(); }

// The reference itself is never null, so the tab's store decides: without one, the host must not
// be used.
TabDownloadsHost* TabDownloads::host() const { return tab_.store() ? &host_ : nullptr; }

void TabDownloads::pagePressed(double x, double y) { clickOrigin = DownloadClickOrigin{x, y, clock_.monotonic()}; }

bool TabDownloads::pageStartedDownload(const WebPage*, std::shared_ptr<DownloadTransfer>& download) {
    TabHost* store = tab_.store();
    TabDownloadsHost* host = this->host();
    DownloadRequests* downloads = store && host ? host->downloadRequests() : nullptr;
    // Leaving before the move below keeps `download` intact for the caller, as an answer of false
    // requires.
    if (!downloads) return false;
    DownloadRequest request{std::move(download), store->windowID(), tab_.profileID, tab_.existingWebView(),
                            std::nullopt};
    // An older press is dropped, but the download is still registered, just without an origin.
    if (clickOrigin && isRecentClickOrigin(*clickOrigin, clock_.monotonic())) request.clickOrigin = clickOrigin;
    downloads->registerDownload(std::move(request));
    return true;
}

void TabDownloads::openedTab(BrowserTab& opened) {
    if (auto* theirs = of(opened)) theirs->clickOrigin = clickOrigin;
}

}  // namespace mirl
