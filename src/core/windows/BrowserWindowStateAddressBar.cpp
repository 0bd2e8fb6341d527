// What the address bar asks of its window: closing it, turning typed text into an address,
// opening it here or in a new tab, built-in pages, the alternate search and the page's focus.

#include <algorithm>

#include "core/addresses/AddressRules.h"
#include "core/ai/ChatSession.h"
#include "core/ai/tab/TabChat.h"
#include "core/base/Text.h"
#include "core/model/SearchRedirect.h"
#include "core/omnibar/SuggestionEngine.h"
#include "core/tabs/BrowserTab.h"
#include "core/tabs/ComparableAddress.h"
#include "core/windows/ApplicationState.h"
#include "core/windows/BrowserWindowState.h"
#include "core/windows/NativeWindow.h"
#include "core/windows/WindowCoordinator.h"

namespace mirl {

// Closes the bar and pauses its suggestions together. The engine pointer may be null, so the bar
// is dismissed whether or not there is an engine to suspend.
void BrowserWindowState::dismissOmnibar() {
    omnibar.dismiss();
    if (suggestionEngine_) suggestionEngine_->suspend();
}

// Opens nothing itself. The result may be empty, and openAddress takes that as a reason to leave
// the window as it is.
std::optional<Url> BrowserWindowState::url(std::string_view input,
                                           const std::optional<Url>& currentURL) const {
    const auto& preferences = application.preferences();
    return resolveAddressInput(input, currentURL, preferences.effectiveSearchEngine(),
                               preferences.customSearchTemplate, application.environment().topLevelDomains);
}

std::optional<Url> BrowserWindowState::searchURL(std::string_view query) const {
    const auto& preferences = application.preferences();
    return mirl::searchURL(preferences.effectiveSearchEngine(), query, preferences.customSearchTemplate);
}

// Resolves the text before touching any state, so input that gives no address returns with the bar
// still open and its text still there to correct.
void BrowserWindowState::openAddress(const std::string& text, bool newTab) {
    const bool barOpen = omnibar.visible.get();
    auto address = url(text, barOpen ? omnibar.originalURL() : std::nullopt);
    if (!address) return;

    // Typing a pin's address opens it beside the page instead of replacing the page.
    bool pinMatched = false;
    // The pin check is skipped when the bar was closed on entry, so such a call can load a pinned
    // address in the selected tab. The profile's pin list is optional, and a missing one counts as
    // no match.
    if (barOpen)
        if (const auto& pins = profileRecord(selectedProfileID.get()).pinShortcuts)
            pinMatched = std::any_of(pins->begin(), pins->end(), [&](const SavedTab& pin) {
                return isOnPinnedPage(pin.homeAddress(), *address);
            });
    // Hidden after barOpen and the pin check have been settled. createsTab is left alone here
    // because the tests below still read it.
    omnibar.visible = false;

    if (auto page = browserPageFromInternalURL(*address)) {
        showPage(*page, newTab || omnibar.createsTab.get());
        return;
    }
    // The selected tab is reused when the caller, the bar and the pin check all allow it. For
    // example, with newTab false and createsTab false, text that matches a pin's home address sets
    // pinMatched and goes on to openTab. Having no selected tab leads there too.
    if (!newTab && !omnibar.createsTab.get() && !pinMatched)
        if (auto selected = selectedTab()) {
            selected->load(*address, false);
            return;
        }
    openTab(*address, selectedProfileID.get(), false, nullptr, true);
}

void BrowserWindowState::showPage(BrowserPage page, bool newTab) {
    switch (page) {
        // Ignores newTab: the first tab settled on its URL is selected, and a tab without an
        // address is opened if there is none.
        case BrowserPage::web: {
            for (const auto& tab : tabs())
                if (tab->isSettledOnURL()) {
                    selectTab(*tab);
                    return;
                }
            openTab(std::nullopt, std::nullopt, false, nullptr, true);
            return;
        }
        case BrowserPage::settings:
        case BrowserPage::extensions:
        case BrowserPage::profiles:
            // These pages belong to the coordinator's settings display, so no tab is opened or
            // changed, and without a coordinator the request does nothing.
            if (application.coordinator) application.coordinator->showSettings(*this, *settingsSection(page));
            return;
        case BrowserPage::ask:
            // Leaves before a tab is opened or replaced. openAlternateSearch tests the same
            // preference beforehand so that it can fall back to a plain address.
            if (!application.preferences().effectiveAiFeaturesEnabled()) return;
            replaceWithPage(page, newTab);
            return;
        case BrowserPage::history:
        case BrowserPage::downloads:
        case BrowserPage::favorites:
        case BrowserPage::cookies:
        case BrowserPage::about:
            replaceWithPage(page, newTab);
            return;
    }
}

void BrowserWindowState::replaceWithPage(BrowserPage page, bool newTab) {
    if (newTab || !selectedTab()) openTab(std::nullopt, std::nullopt, false, nullptr, true);
    // Read after openTab, since that call may have changed the selection.
    auto tab = selectedTab();
    if (!tab) return;
    // A tab that is one half of the split ends the split before it turns into a built-in page. The
    // local variable hides the member of the same name, which is why end() is reached through
    // this->split.
    if (const auto& split = this->split.browserSplit.get();
        split && (split->left == tab->id || split->right == tab->id))
        this->split.end();
    // Must run before showBuiltInPage, because it compares the page the tab is leaving with the
    // one it is going to. A tab that has no chat yet is not given one.
    if (page != BrowserPage::ask && tab->page.get() == BrowserPage::ask)
        if (auto* chat = TabChat::existingChatGPTSearchOf(*tab)) chat->startNewChat();
    tab->showBuiltInPage(page);
    updateSavedTab(*tab);
}

void BrowserWindowState::openAlternateSearch(const std::string& query) {
    const auto& preferences = application.preferences();
    SearchRedirect redirect;
    // With no stored setting, a default redirect with Google's query template is used. A stored
    // but disabled one ends the call without searching.
    if (preferences.alternateSearch) {
        redirect = *preferences.alternateSearch;
        if (!redirect.enabled) return;
    } else {
        redirect.customTemplate = queryTemplate(SearchEngine::google, std::nullopt);
    }
    using Provider = SearchRedirect::Provider;
    const Provider provider = redirect.provider;
    if (provider == Provider::automatic || provider == Provider::chatgpt || provider == Provider::claude ||
        provider == Provider::appleIntelligence) {
        if (!preferences.effectiveAiFeaturesEnabled()) {
            openAddress(query, false);
            return;
        }
        std::string question(trimmedWhitespaceAndNewlines(query));
        if (question.empty()) return;
        bool newTab = omnibar.createsTab.get();
        // A selected tab already on the ask page is reused, and so is one settled on its URL. A
        // tab on another page that is not settled keeps its page, and the question gets a new tab,
        // as it does when nothing is selected.
        if (!newTab) {
            auto selected = selectedTab();
            if (!selected)
                newTab = true;
            else if (selected->page.get() != BrowserPage::ask)
                newTab = !selected->isSettledOnURL();
        }
        omnibar.visible = false;
        // Cleared once its value is held in newTab; left set, it would make the next openAddress
        // open a new tab.
        omnibar.createsTab = false;
        showPage(BrowserPage::ask, newTab);
        // Stays empty for the automatic provider, which leaves the choice to startQuestion. Apple
        // Intelligence maps to the private cloud if that is the preferred provider, and otherwise
        // to the on-device one.
        std::optional<AIProvider> override;
        if (provider == Provider::chatgpt) override = AIProvider::chatgpt;
        if (provider == Provider::claude) override = AIProvider::claude;
        if (provider == Provider::appleIntelligence)
            override = preferences.aiProvider == AIProvider::privateCloud ? AIProvider::privateCloud
                                                                          : AIProvider::onDevice;
        if (auto tab = selectedTab()) TabChat::chatGPTSearchOf(*tab).startQuestion(question, override);
        return;
    }
    if (auto address = redirect.searchURL(query)) {
        // Goes back through openAddress as text, so the bar's rules about pins and new tabs apply
        // to the search address as well.
        openAddress(address->absoluteString(), false);
        return;
    }
    // A blank query ends quietly; the message about the template appears when there was something
    // to search for.
    if (!trimmedWhitespaceAndNewlines(query).empty())
        error = std::string("use an HTTPS search URL with one {query} placeholder");
}

void BrowserWindowState::focusPage() {
    // Each test here and below guards against taking the keyboard from something else: onboarding,
    // the address bar, the find bar, a fullscreen element, another window or an attached sheet.
    if (application.onboardingVisible.get() || omnibar.visible.get() || find.visible.get()) return;
    auto tab = selectedTab();
    if (!tab || tab->page.get() != BrowserPage::web || !tab->url.get()) return;
    const auto& page = tab->existingWebView();
    if (!page || page->isInElementFullscreen()) return;
    if (!nativeWindow_ || !nativeWindow_->isKeyWindow() || nativeWindow_->hasAttachedSheet()) return;
    // The reader's own page takes the focus once the reader comes; until then it is the page.
    auto reader = tab->readerWebView.lock();
    const auto& view = reader && tab->readerArticle.get() ? reader : page;
    if (!nativeWindow_->showsPage(*view)) return;
    // Leaves a view that already has the focus undisturbed.
    if (nativeWindow_->pageHasFocus(*view)) return;
    nativeWindow_->focusPage(*view);
}

}  // namespace mirl
