#pragma once

#include <memory>
#include <optional>

#include "core/downloads/DownloadClickOrigin.h"
#include "core/tabs/TabHelper.h"

namespace mirl {

class Clock;
class DownloadRequests;

// Where a tab's downloads go, beside what the tab asks of its window (`TabHost`); the window
// state's host is both.
class TabDownloadsHost {
public:
    virtual ~TabDownloadsHost() = default;

    // The download side of the tab's window; none without a window or where it takes none.
    static TabDownloadsHost* of(const BrowserTab& tab);

    // Who takes the downloads of the window's pages; none leaves them to the engine.
    virtual DownloadRequests* downloadRequests() { return nullptr; }
};

// A tab's downloads: the last press in its page, which a download's flight starts from, and the
// hand-off of the page's downloads to the window's download list.
class TabDownloads final : public TabHelper {
public:
    TabDownloads(BrowserTab& tab, const Clock& clock) : tab_(tab), clock_(clock) {}
    static TabDownloads& attach(BrowserTab& tab, const Clock& clock);
    // None before the window attached one.
    static TabDownloads* of(const BrowserTab& tab);

    // The last press in the tab's page; a key pressed in the page clears it.
    std::optional<DownloadClickOrigin> clickOrigin;

    void pagePressed(double x, double y) override;
    // Hands the download to the window's download list, with the press it most likely came
    // from (one of at most eight seconds ago); without a list the download stays the engine's.
    bool pageStartedDownload(const WebPage* source, std::shared_ptr<DownloadTransfer>& download) override;
    // A page opened by a press carries the press on, for the download it may start.
    void openedTab(BrowserTab& opened) override;

private:
    BrowserTab& tab_;
    const Clock& clock_;
};

}  // namespace mirl
