/*
 * Switches the tab between its page and a readable article taken from it. showReader closes an
 * open article, or else runs a script in the page whose later answer fills readerDocument and
 * readerArticle. closeReader clears both, detaches the reader's own web view and gives the finder
 * back to the page.
 */
#include "core/base/Resources.h"
#include "core/tabs/BrowserTab.h"
#include "core/tabs/TabHost.h"

namespace mirl {

void BrowserTab::showReader() {
    if (readerArticle.get()) return closeReader();
    if (!url.get() || page.get() != BrowserPage::web || !existingWebView_) return;
    // The script answers later, so navigation, address and page are remembered now and compared
    // with the tab's state then.
    Uuid navigation = currentNavigation.id;
    Url address = *url.get();
    std::weak_ptr<WebPage> view = existingWebView_;
    existingWebView_->callAsyncScript(
        pageScript("reader-article.js"), JsonValue::object(), ScriptWorld::client,
        [handle = weakHandle(), navigation, address, view](const ScriptResult& result) {
            auto tab = handle.lock();
            if (!tab || tab->isDisposed.get()) return;
            if (result.error) {
                // An error from a page already left is dropped without a message.
                if (tab->currentNavigation.id == navigation && tab->store_)
                    tab->store_->showError(*result.error);
                return;
            }
            // An answer for a page the tab no longer shows is dropped.
            if (tab->currentNavigation.id != navigation || tab->url.get() != address ||
                view.lock() != tab->existingWebView_)
                return;
            auto document = readerDocumentFrom(result.value.value_or(JsonValue()), address, tab->title.get());
            if (!document) {
                if (tab->store_) tab->store_->showError(noReadableArticleMessage);
                return;
            }
            // The text is copied out first, because the next line moves the document away.
            std::string text = document->text;
            tab->readerDocument = std::move(document);
            tab->readerArticle = std::move(text);
        });
}

void BrowserTab::closeReader() {
    // Must be read before the fields below are cleared; it keeps the finder from being reset when
    // no reader was open.
    bool shown = readerArticle.get() || readerDocument.get() || !readerWebView.expired();
    if (auto reader = readerWebView.lock()) {
        reader->stop();
        reader->setDelegate(nullptr);
    }
    readerWebView.reset();
    if (shown) {
        finder.reset(true);
        finder.setWebView(isDisposed.get() ? nullptr : existingWebView_.get());
    }
    readerArticle = std::nullopt;
    readerDocument = std::nullopt;
}

}  // namespace mirl
