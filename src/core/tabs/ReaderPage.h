#pragma once

#include <sigc++/trackable.h>

#include <memory>
#include <optional>

#include "core/web/ReaderDocument.h"
#include "core/web/WebPage.h"

namespace mirl {

class BrowserTab;

// The reading view's own page for one article: a session that keeps nothing, no page script,
// the content blocker's rules where the tab's profile blocks content, the tab's zoom. Clicks
// inside it scroll within the article or open the link through the window, and only while the
// tab still shows this article in the window's front.
class ReaderPage final : public WebPageDelegate, public sigc::trackable {
public:
    // Makes the page through the tab's window and loads the document; no page when the tab has
    // no window.
    ReaderPage(BrowserTab& tab, const ReaderDocument& document, bool dark);
    ~ReaderPage() override;
    ReaderPage(const ReaderPage&) = delete;
    ReaderPage& operator=(const ReaderPage&) = delete;

    const std::shared_ptr<WebPage>& page() const { return page_; }
    const ReaderDocument& document() const { return document_; }
    // Follows the desktop's colour scheme without loading the document again.
    void setDark(bool dark);
    // The tab, its window and its article are still those this page was made for, and it is
    // the window's selected tab of the selected profile.
    bool isCurrent() const;

    NavigationPolicy decideNavigationPolicy(const NavigationAction& action) override;
    NavigationPolicy decideMainFrameNavigation(const NavigationAction& action,
                                               WebpagePreferences& preferences) override;
    std::vector<HistoryItemRef> historyItems(bool) override { return {}; }
    std::optional<NavigationHandle> goToHistoryItem(const HistoryItemRef&) override { return std::nullopt; }
    bool hasOpenerTrail() const override { return false; }
    bool hasOpenerReturnItem() const override { return false; }
    void pointerLeftPage() override {}
    void pageFocused() override {}

private:
    void finishedLoading();

    std::weak_ptr<BrowserTab> tab_;
    ReaderDocument document_;
    Uuid navigationID_;
    std::optional<bool> dark_;
    bool initializing_ = true;
    std::shared_ptr<WebPage> page_;
};

}  // namespace mirl
