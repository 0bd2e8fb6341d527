#pragma once

#include <memory>
#include <optional>

#include "core/downloads/DownloadClickOrigin.h"
#include "core/tabs/TabHelper.h"

namespace mirl {

class Clock;
class DownloadRequests;

// Where a tab's downloads go, beside what the tab asks of its window (`TabHost`); the window
// state's host is both, and gives it to the helper it makes.
class TabDownloadsHost {
public:
    virtual ~TabDownloadsHost() = default;

    // Who takes the downloads of the window's pages; none leaves them to the engine.
    virtual DownloadRequests* downloadRequests() { return nullptr; }
};

// A tab's downloads: the last press in its page, which a download's flight starts from, and the
// hand-off of the page's downloads to the window's download list.
class TabDownloads final : public TabHelper {
public:
    TabDownloads(BrowserTab& tab, const Clock& clock, TabDownloadsHost& host)
        : tab_(tab), clock_(clock), host_(host) {}
    // Adds one to the tab's features; answers the tab's one when it has one already.
    static TabDownloads& attach(BrowserTab& tab, const Clock& clock, TabDownloadsHost& host);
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
    // The window's side; none once the window has let the tab go.
    TabDownloadsHost* host() const;

    BrowserTab& tab_;
    const Clock& clock_;
    TabDownloadsHost& host_;
};

}  // namespace mirl
