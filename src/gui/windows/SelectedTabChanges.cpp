/*
 * Keeps signal connections on the selected tab and its page, and moves them when either is
 * replaced. Window signals only schedule check_, which calls follow() and runs changed_ if it
 * reports a difference. Signals of the tab or page call changed_ directly.
 */
#include "gui/windows/SelectedTabChanges.h"

#include "core/tabs/BrowserTab.h"
#include "core/tabs/TabStrip.h"

namespace mirl {

namespace {

void disconnectAll(std::vector<sigc::connection>& connections) {
    for (auto& connection : connections) connection.disconnect();
    connections.clear();
}

}  // namespace

SelectedTabChanges::SelectedTabChanges(Window window, std::function<Signals(BrowserTab&)> tabSignals,
                                       std::function<Signals(WebPage&)> pageSignals, std::function<void()> changed)
    : window_(std::move(window)),
      tabSignals_(std::move(tabSignals)),
      pageSignals_(std::move(pageSignals)),
      changed_(std::move(changed)) {
    windowConnections_.push_back(window_.tabStrip.changes.connect([this](const TabListChange&) { check_.schedule(); }));
    windowConnections_.push_back(window_.profileChanged.connect([this] { check_.schedule(); }));
    // The result is dropped, so changed_ does not run for the first selection.
    follow();
}

SelectedTabChanges::~SelectedTabChanges() {
    disconnectAll(windowConnections_);
    disconnectAll(tabConnections_);
    disconnectAll(pageConnections_);
}

bool SelectedTabChanges::follow() {
    auto tab = window_.selectedTab();
    std::shared_ptr<WebPage> page;
    if (tab) page = tab->existingWebView();
    const bool first = !followed_;
    followed_ = true;
    // An equal address is not enough, as a new tab may reuse a freed one's; tab_ has then expired.
    // An empty weak_ptr counts as expired too, so testing tabShown_ keeps "still no tab" from
    // being a change.
    const bool otherTab = first || tab.get() != tabShown_ || (tabShown_ && tab_.expired());
    const bool otherPage = first || page.get() != pageShown_ || (pageShown_ && page_.expired());
    if (otherTab) {
        disconnectAll(tabConnections_);
        tab_ = tab;
        tabShown_ = tab.get();
        if (tab && tabSignals_)
            for (auto* signal : tabSignals_(*tab)) tabConnections_.push_back(signal->connect([this] { changed_(); }));
    }
    // Checked apart from the tab: a page made later in the same tab gets connected while the tab's
    // connections stay.
    if (otherPage) {
        disconnectAll(pageConnections_);
        page_ = page;
        pageShown_ = page.get();
        if (page && pageSignals_)
            for (auto* signal : pageSignals_(*page)) pageConnections_.push_back(signal->connect([this] { changed_(); }));
    }
    return otherTab || otherPage;
}

}  // namespace mirl
