/*
 * Connects a tab's events to the window's password handling. It adds the login script where the
 * profile's settings allow it, passes the script's messages to the host, and cancels the window's
 * fill when the page or the tab goes. Calls to the window go through host(), which gives null once
 * the tab has no store, so late events do nothing.
 */
#include "core/passwords/tab/TabPasswords.h"

#include "core/passwords/CredentialScripts.h"
#include "core/tabs/BrowserTab.h"
#include "core/tabs/PageScriptMessages.h"

namespace mirl {

TabPasswords& TabPasswords::attach(BrowserTab& tab, TabPasswordsHost& host) {
    return tab.features().add(std::make_unique<TabPasswords>(tab, host));
}

TabPasswords* TabPasswords::of(const BrowserTab& tab) { return tab.features().passwords(); }

TabPasswordsHost* TabPasswords::host() const { return tab_.store() ? &host_ : nullptr; }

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
    if (TabPasswordsHost* host = this->host()) host->cancelPasswordFill(tab_);
}

void TabPasswords::loadStarted(const Url&) { cancelFill(); }

void TabPasswords::pageChanged() { cancelFill(); }

void TabPasswords::pageMessage(std::string_view name, const JsonValue& body, const ScriptMessageSender& sender) {
    if (name != scriptMessageName::password) return;
    if (TabPasswordsHost* host = this->host()) host->passwordMessage(tab_, body, sender);
}

void TabPasswords::tabDisposed() {
    // Moving the picker out empties systemPicker first, so anything that finish or the cancel
    // below leads to finds no picker in the tab.
    if (auto picker = std::move(systemPicker)) picker->finish();
    cancelFill();
}

}  // namespace mirl
