/*
 * Builds a separate web page for one article, loads the article's HTML into it and answers that
 * page's navigation requests. The navigation and document identifiers taken at construction are
 * later compared with the tab's present ones, and that result guards link handling and the final
 * focus step. The page pointer stays empty if the tab has no store or no page could be made, and
 * the other methods allow for that.
 */
#include "core/tabs/ReaderPage.h"

#include <sigc++/adaptors/hide.h>

#include <algorithm>

#include "core/tabs/BrowserTab.h"
#include "core/tabs/TabHost.h"

namespace mirl {

ReaderPage::ReaderPage(BrowserTab& tab, const ReaderDocument& document, bool dark)
    : tab_(tab.weakHandle()), document_(document), navigationID_(tab.currentNavigation.id), dark_(dark) {
    TabHost* store = tab.store();
    if (!store) return;
    WebPageConfiguration configuration;
    configuration.ephemeralData = true;
    configuration.allowsContentJavaScript = false;
    page_ = std::shared_ptr<WebPage>(store->pageFactory().makePage(configuration));
    if (!page_) return;
    page_->setJavaScriptCanOpenWindowsAutomatically(false);
    const Profile& profile = store->profile(tab.profileID);
    const auto& host = document_.originalURL.host();
    // An address without a host never counts as allowed, so the rules apply to it whenever the
    // profile's blocker is on.
    bool allowed = host && std::find(profile.allowedSites.begin(), profile.allowedSites.end(), *host) !=
                               profile.allowedSites.end();
    if (profile.blockerEnabled && !allowed)
        for (const auto& list : store->contentRuleLists()) page_->addContentRuleList(list);
    page_->setPageZoom(tab.existingWebView() ? tab.existingWebView()->pageZoom() : 1.0);
    // The delegate and the finish signal are connected before loading starts, so the article's own
    // first load is already decided and noticed here.
    page_->setDelegate(this);
    page_->navigationFinished().connect(sigc::hide(sigc::mem_fun(*this, &ReaderPage::finishedLoading)));
    tab.readerWebView = page_;
    page_->loadHTML(document_.html(dark), document_.originalURL.absoluteString());
}

ReaderPage::~ReaderPage() {
    if (!page_) return;
    page_->stop();
    // The tab was handed a shared reference to the page, so the page can outlive this object.
    // Clearing the delegate keeps it from calling into a destroyed one.
    page_->setDelegate(nullptr);
}

void ReaderPage::setDark(bool dark) {
    // Without a page the stored value stays as it was; with one, an unchanged value runs no
    // script.
    if (dark_ == dark || !page_) return;
    dark_ = dark;
    page_->evaluateScript(
        std::string("document.documentElement.dataset.theme = '") + (dark ? "dark" : "light") + "'",
        ScriptWorld::client, nullptr);
}

bool ReaderPage::isCurrent() const {
    auto tab = tab_.lock();
    ReaderCurrency currency;
    currency.viewNavigationID = navigationID_;
    currency.viewDocumentID = document_.id;
    // If the tab is gone, the tab's fields keep their defaults and only this view's two
    // identifiers are filled in.
    if (tab) {
        TabHost* store = tab->store();
        currency.tabExists = !tab->isDisposed.get();
        currency.windowExists = store != nullptr;
        currency.tabNavigationID = tab->currentNavigation.id;
        if (const auto& shown = tab->readerDocument.get()) currency.tabDocumentID = shown->id;
        currency.tabID = tab->id;
        if (store && store->isSelectedTab(*tab)) currency.selectedTabID = tab->id;
        currency.tabProfileID = tab->profileID;
        if (store) currency.selectedProfileID = store->selectedProfileID();
    }
    return isReaderCurrent(currency);
}

NavigationPolicy ReaderPage::decideNavigationPolicy(const NavigationAction& action) {
    auto decision = decideReaderNavigation(isCurrent(), initializing_, action, document_.originalURL);
    // The link is opened by the tab's store, apart from the policy returned for this page. If the
    // tab or its store has gone, the address is dropped and the policy still stands.
    if (decision.open)
        if (auto tab = tab_.lock(); tab && tab->store())
            tab->store()->openAddress(*decision.open, decision.newTab);
    return decision.policy;
}

NavigationPolicy ReaderPage::decideMainFrameNavigation(const NavigationAction&,
                                                       WebpagePreferences& preferences) {
    // Set again for each main-frame navigation, so content scripts stay off whatever the
    // preferences passed in say.
    preferences.allowsContentJavaScript = false;
    return NavigationPolicy::allow;
}

void ReaderPage::finishedLoading() {
    // Cleared before the currency check, so that even a page the tab has left stops treating later
    // navigations as its initial load.
    initializing_ = false;
    if (!isCurrent()) return;
    auto tab = tab_.lock();
    // The tab and store are used without checks from here on, relying on isCurrent() having just
    // returned true. The finder is reset before it is pointed at the article's page.
    tab->finder.reset(true);
    tab->finder.setWebView(page_.get());
    tab->store()->focusPage();
}

}  // namespace mirl
