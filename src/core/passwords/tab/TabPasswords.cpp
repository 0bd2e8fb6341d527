#include "core/passwords/tab/TabPasswords.h"

#include "core/passwords/CredentialScripts.h"
#include "core/tabs/BrowserTab.h"
#include "core/tabs/PageScriptMessages.h"

namespace mirl {

TabPasswordsHost* TabPasswordsHost::of(const BrowserTab& tab) { return dynamic_cast<TabPasswordsHost*>(tab.store()); }

TabPasswords& TabPasswords::attach(BrowserTab& tab) { return tab.attachHelper(std::make_unique<TabPasswords>(tab)); }

TabPasswords* TabPasswords::of(const BrowserTab& tab) { return tab.helper<TabPasswords>(); }

void TabPasswords::addPageScripts(PageScripts& page) {
    TabHost* store = tab_.store();
    if (!store) return;
    const BrowserPreferences& preferences = store->preferences();
    if (!pagesGetCredentialsScript(store->profile(tab_.profileID).privateMode, preferences.savePasswords,
                                   preferences.effectiveAutofillPasswords()))
        return;
    if (auto source = credentialsUserScript())
        page.addUserScript(
            UserScript{std::move(*source), ScriptWorld::credentials, ScriptInjectionTime::documentEnd, true});
}

void TabPasswords::cancelFill() {
    if (TabPasswordsHost* host = TabPasswordsHost::of(tab_)) host->cancelPasswordFill(tab_);
}

void TabPasswords::loadStarted(const Url&) { cancelFill(); }

void TabPasswords::pageChanged() { cancelFill(); }

void TabPasswords::pageMessage(std::string_view name, const JsonValue& body, const ScriptMessageSender& sender) {
    if (name != scriptMessageName::password) return;
    if (TabPasswordsHost* host = TabPasswordsHost::of(tab_)) host->passwordMessage(tab_, body, sender);
}

void TabPasswords::tabDisposed() {
    if (auto picker = std::move(systemPicker)) picker->finish();
    cancelFill();
}

}  // namespace mirl
