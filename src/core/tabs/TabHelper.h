#pragma once

#include <memory>
#include <string_view>

namespace mirl {

class BrowserTab;
class DownloadTransfer;
class JsonValue;
class PageScripts;
class Url;
class WebPage;
struct ScriptMessageSender;

// A feature's part of one tab, kept by the tab for its life: it hears the page events the
// feature needs, so that the tab knows no feature beyond this interface. The window adds a
// tab's helpers to its features as it makes the tab (TabHost::attachFeatures, TabFeatures).
class TabHelper {
public:
    virtual ~TabHelper() = default;

    // The tab's page was pressed, at a point in the page.
    virtual void pagePressed(double /*x*/, double /*y*/) {}
    // The tab's current page `source` started a download; true when the helper took it.
    virtual bool pageStartedDownload(const WebPage* /*source*/, std::shared_ptr<DownloadTransfer>& /*download*/) {
        return false;
    }
    // The tab's page `page` has the tab's own scripts; a helper adds its feature's after them.
    virtual void addPageScripts(PageScripts& /*page*/) {}
    // The tab's page opened `opened` for a new window it asked for.
    virtual void openedTab(BrowserTab& /*opened*/) {}
    // The tab starts a load of its own of `target`, away from what it showed; the tab still
    // holds the address it showed.
    virtual void loadStarted(const Url& /*target*/) {}
    // The tab's page starts another navigation: what the tab showed is left.
    virtual void pageChanged() {}
    // The tab settled on `address`, the page its engine shows: a navigation committed, or the
    // page stayed when its user chose to.
    virtual void pageShown(const Url& /*address*/) {}
    // The tab's navigation finished; `fromOrigin` when it was a reload from origin.
    virtual void pageLoaded(bool /*fromOrigin*/) {}
    // A message of the browser's page scripts, one the tab leaves to its features, from the
    // tab's current web page.
    virtual void pageMessage(std::string_view /*name*/, const JsonValue& /*body*/,
                             const ScriptMessageSender& /*sender*/) {}
    // The tab is about to go, while it still reaches its window; then it is gone from it.
    virtual void tabDisposing() {}
    virtual void tabDisposed() {}
};

}  // namespace mirl
