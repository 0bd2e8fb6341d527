// Pages that open windows and close themselves, and the windows the browser refused them.
#include "core/base/Resources.h"
#include "core/base/Text.h"
#include "core/base/SiteOriginKey.h"
#include "core/tabs/BrowserTab.h"
#include "core/tabs/PopupPolicy.h"

namespace mirl {

namespace {

// Answers true when the frame's repeated call opened a window: the page's world hears the
// browser's event and marks it.
constexpr const char* reopenScript =
    "(() => { const e = new CustomEvent('mirl-open-blocked-popup', {detail: %TOKEN%, cancelable: true});"
    " window.dispatchEvent(e); return e.defaultPrevented; })()";

std::optional<std::string> siteKeyOfOrigin(const std::string& origin) {
    auto url = Url::parse(origin);
    return url ? siteOriginKey(*url) : std::nullopt;
}

}  // namespace

bool BrowserTab::allowsAutomaticPopups(const std::string& origin) const {
    auto key = siteKeyOfOrigin(origin);
    if (!key || !store_) return false;
    const Profile& profile = store_->profile(profileID);
    if (!profile.siteSettings) return false;
    auto it = profile.siteSettings->find(*key);
    return it != profile.siteSettings->end() && it->second.automaticPopups.value_or(false);
}

WebPage* BrowserTab::createPage(const NavigationAction& action) {
    if (isDisposed || !existingWebView_ || page != BrowserPage::web) return nullptr;
    NewWindowRequest request;
    request.hasWindow = store_ != nullptr;
    request.address = action.address;
    // The user's own press of the notice's "open pop-up" counts as a gesture.
    request.userInitiated = action.userInitiated || reopeningBlockedPopup_;
    request.fromMainFrame = action.sourceFrame && action.sourceFrame->mainFrame;
    // The asking frame's site when the browser knows the frame; else the page's, whose setting
    // the engine applied to every frame of the page.
    std::string origin = action.sourceFrame ? action.sourceFrame->origin : existingWebView_->address();
    request.automaticPopupsAllowed = allowsAutomaticPopups(origin);
    request.contextMenuWindowURL = contextMenuWindowURL;
    NewWindowDecision decision = decideNewWindow(request);
    if (decision.consumeContextMenuURL) contextMenuWindowURL.reset();
    WebPageConfiguration configuration;
    if (pageConfiguration) configuration = *pageConfiguration;
    configuration.relatedPage = existingWebView_;
    auto shared = std::make_shared<const WebPageConfiguration>(configuration);
    std::shared_ptr<BrowserTab> opened;
    switch (decision.answer) {
        case NewWindowAnswer::refuse:
            return nullptr;
        case NewWindowAnswer::openPopupWindow:
            opened = store_->openWindowForPage(*this, shared);
            break;
        case NewWindowAnswer::openExternally:
            // After the engine's call: the page's question is settled before anything else opens.
            queue_.post([handle = weakHandle(), target = *action.address, action] {
                if (auto tab = handle.lock(); tab && tab->store_) tab->store_->openExternally(target, *tab, action);
            });
            return nullptr;
        case NewWindowAnswer::openTab:
            opened = store_->openTabForPage(*this, shared);
            break;
    }
    if (!opened) return nullptr;
    tellHelpers([&opened](TabHelper& helper) { helper.openedTab(*opened); });
    // The engine loads the request into the returned page: the tab must not load it again.
    opened->loaded = true;
    bool hasAddress = action.address && !action.address->empty();
    auto target = Url::parse(hasAddress ? *action.address : "about:blank");
    opened->setURL(target);
    if (opened->isDisposed) return opened->disposedWebView_.lock().get();
    WebPage* made = opened->webView();
    // The site's settings go on the page before the engine sends the request: set only once the
    // answer came, they would make the page ask for it a second time.
    if (made && target) opened->applySiteSettings(*target);
    return made;
}

void BrowserTab::openInNewWindowFromMenu(const std::string& address) {
    if (isDisposed || !existingWebView_ || page != BrowserPage::web) return;
    contextMenuWindowURL = address;
    // A script the browser runs has no gesture of its own: the engine lets it open a window only
    // while the page may open windows by itself. The engine asks for the window before the call
    // returns.
    existingWebView_->setJavaScriptCanOpenWindowsAutomatically(true);
    std::weak_ptr<WebPage> view = existingWebView_;
    existingWebView_->callAsyncScript(
        pageScript("open-window.js"), JsonValue::object({{"address", address}}), ScriptWorld::client,
        [handle = weakHandle(), view](const ScriptResult&) {
            auto tab = handle.lock();
            if (!tab) return;
            // A link the engine never asked for opens nothing later by surprise.
            tab->contextMenuWindowURL.reset();
            if (auto page = view.lock(); page && page == tab->existingWebView_) {
                page->setJavaScriptCanOpenWindowsAutomatically(false);
                if (tab->url.get()) tab->applySiteSettings(*tab->url.get());
            }
        });
}

void BrowserTab::pageDidClose(const WebPage* source) {
    if (!store_) return;
    // The page let the user's own close go ahead.
    if (closeRequested && source == existingWebView_.get()) return store_->closeTab(*this);
    PageCloseRequest request;
    request.samePage = source && source == existingWebView_.get();
    request.showsWebPage = page == BrowserPage::web;
    request.hasWindow = true;
    request.popupWindow = store_->isPopupWindow();
    request.tabsInWindow = store_->tabCount();
    request.pendingOpenerReturn = pendingOpenerReturn != nullptr;
    switch (decidePageClose(request)) {
        case PageCloseAnswer::ignore:
            break;
        case PageCloseAnswer::closeWindow:
            store_->closeWindow();
            break;
        case PageCloseAnswer::closeTab:
            store_->closeTab(*this);
            break;
    }
}

void BrowserTab::handleBlockedPopupMessage(const std::string& token, const ScriptMessageSender& sender) {
    if (!Uuid::fromString(token)) return;
    if (allowsAutomaticPopups(sender.origin)) return;
    if (!store_ || isDisposed || !store_->isSelectedTab(*this)) return;
    auto key = siteKeyOfOrigin(sender.origin);
    if (!key) return;
    blockedPopup = BlockedPopup{token, sender.frameID, currentNavigation.id};
    auto site = Url::parse(*key);
    std::string host = site && site->host() && !site->host()->empty() ? asciiLowercased(*site->host()) : "this site";
    store_->showBlockedPopupNotice("pop-up blocked from " + host, [handle = weakHandle(), token] {
        if (auto tab = handle.lock()) tab->openBlockedPopup(token);
    });
}

void BrowserTab::openBlockedPopup(const std::string& token) {
    if (!blockedPopup || blockedPopup->token != token || blockedPopup->navigationID != currentNavigation.id)
        return;
    if (isDisposed || !store_ || !store_->isSelectedTab(*this) || store_->selectedProfileID() != profileID) return;
    if (!existingWebView_) return;
    auto popup = *blockedPopup;
    blockedPopup.reset();
    // A script the browser runs has no gesture of its own: the engine lets it open a window only
    // while the page may open windows by itself.
    reopeningBlockedPopup_ = true;
    existingWebView_->setJavaScriptCanOpenWindowsAutomatically(true);
    std::string script = reopenScript;
    script.replace(script.find("%TOKEN%"), 7, "'" + token + "'");
    std::weak_ptr<WebPage> view = existingWebView_;
    existingWebView_->evaluateScriptInFrame(
        popup.frameID, script, [handle = weakHandle(), view, popup](const FrameScriptResult& answer) {
            auto tab = handle.lock();
            if (!tab) return;
            tab->reopeningBlockedPopup_ = false;
            if (auto page = view.lock(); page && page == tab->existingWebView_) {
                page->setJavaScriptCanOpenWindowsAutomatically(false);
                if (tab->url.get()) tab->applySiteSettings(*tab->url.get());
            }
            if (tab->isDisposed || tab->currentNavigation.id != popup.navigationID || !tab->store_ ||
                !tab->store_->isSelectedTab(*tab))
                return;
            bool opened = answer.result.value && answer.result.value->isBool() && answer.result.value->asBool();
            if (!opened) tab->store_->showPopupReopenFailedNotice();
        });
}

void BrowserTab::clearBlockedPopup() {
    blockedPopup.reset();
    if (store_ && store_->isSelectedTab(*this)) store_->dismissBlockedPopupNotice();
}

}  // namespace mirl
