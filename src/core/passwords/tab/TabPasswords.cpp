#include "core/passwords/tab/TabPasswords.h"

#include "core/passwords/CredentialScripts.h"
#include "core/tabs/BrowserTab.h"

namespace mirl {

TabPasswords& TabPasswords::attach(BrowserTab& tab) { return tab.attachHelper(std::make_unique<TabPasswords>(tab)); }

TabPasswords* TabPasswords::of(const BrowserTab& tab) { return tab.helper<TabPasswords>(); }

void TabPasswords::addPageScripts(WebPage& page) {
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

void TabPasswords::tabDisposed() {
    if (auto picker = std::move(systemPicker)) picker->finish();
}

}  // namespace mirl
