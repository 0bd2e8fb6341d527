/*
 * Opens and finishes the editor of a tab's name or pinned address. make checks that editing is
 * possible and fills in the texts; complete runs when the editor ends, finds the window and tab
 * again, and either stores the text and updates the saved tab or leaves the tab unchanged. Only an
 * unusable address is reported, through the window's error.
 */
#include "core/tabs/window/TabTextPrompt.h"

#include "core/addresses/AddressRules.h"
#include "core/base/Text.h"
#include "core/tabs/BrowserTab.h"
#include "core/windows/ApplicationState.h"
#include "core/windows/TabHoverController.h"
#include "core/windows/WindowContext.h"

namespace mirl {

std::optional<TabTextPrompt> TabTextPrompt::make(WindowContext& window, TabHoverController& hover,
                                                 BrowserTab& tab, bool pinnedPage) {
    if (pinnedPage && !tab.pinned.get()) return std::nullopt;
    if (tab.isDisposed.get() || !window.application.coordinator) return std::nullopt;
    // Comes after the checks, so a refused editor leaves the hover card open.
    hover.dismiss();
    TabTextPrompt prompt;
    prompt.window_ = window.weakHandle();
    prompt.tab_ = tab.weakHandle();
    prompt.pinnedPage_ = pinnedPage;
    if (pinnedPage) {
        prompt.messageText_ = "edit pinned page";
        prompt.informativeText_ = "the return button will open this address.";
        // The stored pin address comes first, then the page's current one; with neither the field
        // starts empty.
        if (tab.pinnedAddress)
            prompt.initialText_ = *tab.pinnedAddress;
        else if (tab.url.get())
            prompt.initialText_ = tab.url.get()->absoluteString();
    } else {
        prompt.messageText_ = "rename tab";
        prompt.informativeText_ = "this name appears in the sidebar.";
        prompt.initialText_ = tab.displayTitle();
    }
    return prompt;
}

void TabTextPrompt::complete(bool saved, const std::string& text) const {
    if (!saved) return;
    auto* context = WindowContext::of(window_);
    auto tab = tab_.lock();
    if (!context || !tab || tab->isDisposed.get()) return;
    WindowContext& window = *context;
    if (pinnedPage_ && !tab->pinned.get()) return;
    // The edit is dropped if the window has switched to another profile meanwhile.
    if (tab->profileID != window.selectedProfileID.get()) return;
    const std::string trimmed(trimmedWhitespaceAndNewlines(text));
    if (!pinnedPage_) {
        std::optional<std::string> value;
        // Blank text leaves `value` unset, which clears the stored name.
        if (!trimmed.empty()) value = prefixCharacters(trimmed, titleLimit);
        if (tab->pinned.get())
            tab->pinnedTitle = value;
        else
            tab->customTitle = value;
        window.updateSavedTab(*tab);
        return;
    }
    // An address typed with another scheme is refused, not searched for.
    auto typed = Url::parse(trimmed);
    const bool otherScheme = typed && typed->scheme() && typed->host() && *typed->scheme() != "http" &&
                             *typed->scheme() != "https";
    auto url = otherScheme ? std::nullopt : resolveAddressInput(trimmed, SearchEngine::google, std::nullopt,
                                   window.application.environment().topLevelDomains);
    const bool web = url && (url->scheme() == std::string("https") || url->scheme() == std::string("http"));
    // A stored address never keeps credentials, not even a password alone.
    if (!web || !url->host() || url->user() || url->password()) {
        window.error = std::string("use a valid website address");
        return;
    }
    tab->pinnedAddress = url->absoluteString();
    window.updateSavedTab(*tab);
}

}  // namespace mirl
