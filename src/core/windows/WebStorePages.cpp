/*
 * Answers messages from store pages: a message is checked against its sender and the page's
 * address, matched to a listing, and then leads to an installation, a question about removal or a
 * plain report. Each of these hands the page the listing's state through pushState, possibly long
 * after the message came, so the tab is held weakly and the state is read afresh.
 */
#include "core/windows/WebStorePages.h"

#include "core/extensions/ExtensionManager.h"
#include "core/extensions/InstallConfirmation.h"
#include "core/extensions/WebStoreBridge.h"
#include "core/profiles/ProfileRuntime.h"
#include "core/tabs/BrowserTab.h"
#include "core/windows/ApplicationState.h"
#include "core/windows/WindowContext.h"

namespace mirl {

namespace {

// The result points into the profile's extension list, so it holds only until that list changes.
// It is null for an unknown profile or a listing that is not installed.
const InstalledExtension* installedListing(ApplicationState& application, const Uuid& profileID,
                                           const std::string& id) {
    const Profile* profile = application.profile(profileID);
    if (!profile) return nullptr;
    for (const auto& record : profile->extensions)
        if (record.storeID == id) return &record;
    return nullptr;
}

// Tells the tab's page the listing's state, unless the page has moved on since `address`.
void pushState(ApplicationState& application, const std::weak_ptr<BrowserTab>& held,
               const std::string& address, const std::string& id) {
    auto tab = held.lock();
    if (!tab) return;
    WebPage* page = tab->isDisposed.get() ? tab->webView() : tab->existingWebView().get();
    if (!page || page->address() != address) return;
    auto* runtime = application.runtime(tab->profileID);
    bool busy = runtime && runtime->extensions().installing.get();
    bool installed = installedListing(application, tab->profileID, id) != nullptr;
    page->evaluateScript(webStoreStateScript(id, installed, busy), ScriptWorld::client,
                         [](const ScriptResult&) {});
}

}  // namespace

std::string webStorePageOrigin(const WindowContext& window) {
    return webStoreOrigin(&window.application.environment().defaults);
}

void handleWebStoreMessage(WindowContext& window, BrowserTab& tab, const StoreMessage& message,
                           const ScriptMessageSender& sender) {
    const auto& page = tab.existingWebView();
    if (!page || !sender.browserWorld) return;
    WebStoreMessage facts{message.action,
                          message.named ? std::optional<std::string>(message.id) : std::nullopt,
                          sender.mainFrame, sender.origin, page->address()};
    auto id = webStoreListing(facts, webStorePageOrigin(window));
    if (!id) return;
    auto* runtime = window.application.runtime(tab.profileID);
    if (!runtime) return;
    ExtensionManager& manager = runtime->extensions();
    // The application outlives its windows, tabs and managers; the tab may go meanwhile.
    ApplicationState& application = window.application;
    // Everything the later report needs is captured here, with the address as it is now, so
    // pushState can tell whether the page has moved on.
    auto push = [&application, held = tab.weakHandle(), address = page->address(), id = *id] {
        pushState(application, held, address, id);
    };
    // While an installation runs, a further "install" starts nothing and just reports the state.
    if (message.action != "install" || manager.installing.get()) return push();
    const InstalledExtension* installed = installedListing(application, tab.profileID, *id);
    // The page shows its busy state by itself until the installation ends.
    if (!installed) return manager.installFromStore(*id, push);
    // Copied because the answer may come after the extension list has changed, which would leave
    // the pointer dangling.
    InstalledExtension record = *installed;
    InstallConfirmation question{"remove " + record.name + "?", "", {"remove", "cancel"}, true};
    const Uuid profileID = tab.profileID;
    bool asked = manager.confirm(question, [&application, profileID, record, push](bool remove) {
        // The runtime is looked up again by profile id, as it may have gone while the question was
        // open.
        if (remove)
            if (auto* runtime = application.runtime(profileID)) runtime->extensions().remove(record);
        push();
    });
    // When the question could not be put, the page still gets its report.
    if (!asked) push();
}

}  // namespace mirl
