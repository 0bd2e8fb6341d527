/*
 * Saves and prints the tab's page, in both cases through presentGuardedSheet. Saving runs in two
 * parts: savePage checks the conditions and shows the panel, and writePage later writes the chosen
 * file as an archive or as HTML. The sheet callbacks hold the tab weakly and look it up again,
 * because it may be gone by the time they run.
 */
#include "core/base/AtomicFile.h"
#include "core/tabs/BrowserTab.h"

namespace mirl {

void BrowserTab::savePage(const std::optional<CommandTrigger>& trigger, const SaveConditions& conditions,
                          std::function<void(const std::string&)> reportError) {
    // Only a web page that has finished loading, in the selected tab, can be saved.
    if (isDisposed || loading || page != BrowserPage::web || !store_ || !store_->isSelectedTab(*this)) return;
    if (!conditions.windowReady || !url.get()) return;
    if (!savePageGestureAllowed(trigger, conditions.assistive, conditions.menuOpen)) return;
    SavePanelOptions options{savePanelTitle, proposedSaveName(title.get())};
    presentGuardedSheet(
        [options, window = windowID](PageSheetPresenter& presenter, PageSheetPresenter::Answered answered) {
            return presenter.showSavePanel(window, options, std::move(answered));
        },
        [handle = weakHandle()] {
            auto tab = handle.lock();
            return tab && tab->store() != nullptr;
        },
        [handle = weakHandle(), queue = &queue_, reportError = std::move(reportError)](const SheetAnswer& answer) {
            // Any response but the first, or one without a file, ends the command without an error
            // report.
            if (answer.response != sheetResponse::first || !answer.files || answer.files->empty()) return;
            // The panel is still closing: the page is written in a later turn.
            queue->post([handle, path = answer.files->front(), reportError] {
                if (auto tab = handle.lock()) tab->writePage(path, reportError);
            });
        });
}

void BrowserTab::writePage(const std::string& path, std::function<void(const std::string&)> reportError) {
    WebPage* view = webView();
    if (!view) return;
    // The path chosen in the panel decides the format. The archive is written by the view; the
    // HTML text is fetched by script and written here.
    if (savedPageFormat(path) == SavedPageFormat::archive) {
        view->saveArchive(path, [reportError](std::optional<std::string> error) {
            if (error) reportError(*error);
        });
        return;
    }
    view->evaluateScript("document.documentElement.outerHTML", ScriptWorld::client,
                         [path, reportError](const ScriptResult& result) {
                             if (result.error) return reportError(*result.error);
                             std::string html;
                             if (result.value && result.value->isString()) html = result.value->asString();
                             // A failed write reaches the user through reportError, like a script
                             // error, instead of escaping from the script's callback.
                             try {
                                 writeFileAtomically(path, html, 0644);
                             } catch (const std::exception& error) {
                                 reportError(error.what());
                             }
                         });
}

void BrowserTab::printPage() {
    if (!store_ || !webView()) return;
    presentGuardedSheet(
        [handle = weakHandle(), window = windowID](PageSheetPresenter& presenter,
                                                  PageSheetPresenter::Answered answered) -> std::unique_ptr<PresentedSheet> {
            // The view is looked up when the sheet's turn comes, not when printing was requested,
            // as it may have changed while waiting. Returning null makes presentGuardedSheet end
            // the request.
            auto tab = handle.lock();
            WebPage* view = tab ? tab->webView() : nullptr;
            if (!view) return nullptr;
            return presenter.showPrint(window, *view, std::move(answered));
        },
        [handle = weakHandle()] {
            auto tab = handle.lock();
            return tab && tab->store() != nullptr && !tab->isDisposed.get();
        },
        [](const SheetAnswer&) {});
}

}  // namespace mirl
