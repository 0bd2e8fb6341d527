/*
 * Turns a Return, click, Tab or Escape in the address bar into a browser action. commit() offers
 * the input to alternateSubmit() first and runs submit() only when that returns false. Both check
 * the Capture, bring the suggestion engine up to date when no row was given, and ask it for a
 * target. submit() then branches on which optional id the target carries, and the order of those
 * branches matters because the earlier ones return before the choice is recorded. The free
 * functions at the end do the opening of URLs, pinned shortcuts and saved splits.
 */
#include "core/omnibar/window/OmnibarController.h"

#include <algorithm>
#include <cmath>

#include "core/addresses/AddressRules.h"
#include "core/model/BrowserPreferences.h"
#include "core/network/TopLevelDomains.h"
#include "core/omnibar/SuggestionEngine.h"
#include "core/profiles/ProfileRuntime.h"
#include "core/search/WonderbarInput.h"
#include "core/tabs/BrowserTab.h"
#include "core/tabs/ComparableAddress.h"
#include "core/windows/ApplicationState.h"
#include "core/windows/BrowserWindowState.h"
#include "core/windows/WindowCoordinator.h"
#include "core/windows/WindowPalette.h"

namespace mirl {

namespace {

// Returns a reference to the live query, so code that needs the same text throughout takes a copy,
// as submit() does.
const std::string& currentText(const BrowserWindowState& window) { return window.omnibar.editing.query.get(); }

// Defined by exclusion: a kind added to SuggestionKind counts as a place unless it is listed here.
bool isPlaceKind(SuggestionKind kind) {
    return kind != SuggestionKind::search && kind != SuggestionKind::page && kind != SuggestionKind::command;
}

// The words a search row searches: the typed text for the typed-text row, else the row's.
std::string searchPhrase(const Suggestion& row, const std::string& typed) {
    // The id "input" marks the typed-text row, whose own title and destination are ignored here.
    // For other rows the title is only the fallback: title "cats" with an empty destination
    // searches "cats".
    if (row.id == "input") return typed;
    return row.destination.empty() ? row.title : row.destination;
}

}  // namespace

OmnibarController::OmnibarController(BrowserWindowState& window, CopyText copyText)
    : window_(window), copyText_(std::move(copyText)) {}

OmnibarController::Capture OmnibarController::capture() const {
    return {window_.omnibar.focusID.get(), window_.selectedProfileID.get()};
}

// A callback can run after the state it was made for has changed, so visibility, opening, profile
// and membership in the application's window list must all still hold. Comparing focusID is what
// tells a reopened bar from the one the callback belongs to, since both are visible.
bool OmnibarController::isActive(const Capture& capture) const {
    if (!window_.omnibar.visible.get()) return false;
    if (window_.omnibar.focusID.get() != capture.focusID) return false;
    if (window_.selectedProfileID.get() != capture.profileID) return false;
    const auto& windows = window_.application.windows.get();
    return std::any_of(windows.begin(), windows.end(),
                       [this](const std::shared_ptr<BrowserWindowState>& w) { return w.get() == &window_; });
}

// Called where no row was handed in, because the engine may then still hold results for earlier
// text or another profile. A current engine is left alone, so repeated calls do not restart its
// work.
void OmnibarController::refreshIfStale() {
    auto& engine = window_.suggestionEngine();
    if (!engine.isCurrent(currentText(window_), window_.selectedProfileID.get()))
        engine.update(currentText(window_), window_.suggestionStore());
}

std::optional<ModifiedReturnAction> OmnibarController::modifiedAction(const OmnibarKeys& keys) const {
    // The mirl:: prefix is needed: inside this class the plain name finds the member function,
    // which hides the free one.
    return mirl::modifiedAction(keys, window_.application.preferences().alternateSearch);
}

bool OmnibarController::alternateSubmit(const OmnibarKeys& keys, const std::optional<Suggestion>& row,
                                        const Capture& capture, const std::optional<std::string>& shownText) {
    // Text that parses as special input goes to submit() whatever modifier is held.
    if (parseWonderbarInput(currentText(window_))) return false;
    if (!isActive(capture)) return false;
    auto action = modifiedAction(keys);
    if (!action) return false;
    // A row clicked after the text moved on is dropped: shown for "ca" while the field reads
    // "cat", it returns true so that commit() does not pass it to submit() either. A row given
    // without shownText is dropped too, since nullopt differs from every string.
    if (row && shownText != currentText(window_)) return true;
    if (!row) refreshIfStale();
    auto& engine = window_.suggestionEngine();
    auto target = engine.submission(currentText(window_), capture.profileID, row);
    if (row && !target) return true;
    // A saved split stands for two addresses, so no single URL could be opened or copied; submit()
    // opens the pair instead.
    if (target && target->savedSplitID) return false;

    if (*action == ModifiedReturnAction::alternateSearch) {
        // Only a suggested phrase replaces the typed text. With "cat" typed, the suggestion "cat
        // food" searches "cat food", while an address row still searches "cat".
        const bool suggestedPhrase = target && target->kind == SuggestionKind::search && target->id != "input";
        window_.openAlternateSearch(suggestedPhrase ? target->title : std::string(currentText(window_)));
        return true;
    }
    // A suggested search phrase that reads like an address still searches.
    std::optional<Url> url;
    if (target && target->kind == SuggestionKind::search)
        url = window_.searchURL(searchPhrase(*target, currentText(window_)));
    else
        url = window_.url(target ? target->destination : currentText(window_), std::nullopt);
    // True with nothing done: the input counts as settled, so commit() does not fall back to the
    // ordinary action, and the bar stays open.
    if (!url) return true;
    switch (*action) {
        case ModifiedReturnAction::newTab:
            openOmnibarURL(window_, *url, false);
            break;
        case ModifiedReturnAction::backgroundTab:
            openOmnibarURL(window_, *url, true);
            break;
        case ModifiedReturnAction::copyAddress:
            if (copyText_) copyText_(url->absoluteString());
            window_.feedback.post(BrowserNotice::Kind::copied, "check", "address copied");
            break;
        case ModifiedReturnAction::alternateSearch:
            break;
    }
    return true;
}

void OmnibarController::submit(const std::optional<Suggestion>& row, const Capture& capture,
                               const std::optional<std::string>& shownText) {
    if (!isActive(capture)) return;
    if (row && shownText != currentText(window_)) return;
    if (!row) refreshIfStale();
    auto& engine = window_.suggestionEngine();
    const std::string text = currentText(window_);
    auto target = engine.submission(text, capture.profileID, row);
    if (row && !target) return;
    // Special input for which the engine has no target does nothing; without this line it would
    // reach openAddress() below as if it were an address.
    if (parseWonderbarInput(text) && !target) return;

    if (target && target->command) {
        performWonderbarCommand(window_, *target->command, copyText_);
        return;
    }
    if (target && target->closedTabID) {
        if (window_.selectedProfileRecord().privateMode) return;
        // The row may have outlived its entry, so the list is read again before the bar is
        // dismissed; a tab no longer listed leaves the bar as it is.
        auto closed = window_.recentlyClosedTabs();
        if (std::none_of(closed.begin(), closed.end(), [&](const auto& c) { return c.id == *target->closedTabID; }))
            return;
        window_.dismissOmnibar();
        window_.reopenClosedTab(*target->closedTabID);
        return;
    }
    if (target && target->savedSplitID) {
        for (const auto& favorite : window_.selectedProfileRecord().favorites)
            if (favorite.id == *target->savedSplitID && favorite.split) {
                openSavedSplit(window_, favorite);
                break;
            }
        return;
    }
    // Commands, closed tabs and saved splits have returned by now, so only the remaining kinds of
    // target are recorded, together with the text typed for them.
    if (target) engine.recordChoice(*target, text, window_.suggestionStore());

    if (target && target->pinnedShortcutID) {
        if (!isPlaceKind(target->kind)) return;
        auto url = window_.url(target->destination, std::nullopt);
        if (!url) return;
        openPinnedShortcut(window_, *target->pinnedShortcutID, *url);
        window_.focusPage();
        return;
    }
    if (target && target->tabID) {
        auto runtime = window_.application.runtimes().find(capture.profileID);
        if (runtime == window_.application.runtimes().end()) return;
        auto tab = runtime->second->tab(*target->tabID);
        if (!tab || tab->isDisposed.get()) return;
        // The tab may belong to another window, and it or that window may have closed since the
        // row was made. Each lookup that fails ends the action before any window is changed.
        auto* owner = BrowserWindowState::owner(*tab);
        if (!owner) return;
        const auto& windows = window_.application.windows.get();
        if (std::none_of(windows.begin(), windows.end(), [owner](const auto& w) { return w.get() == owner; }))
            return;
        // The owner may be showing another profile, so it switches to the tab's profile before the
        // tab is selected.
        if (owner->selectedProfileID.get() != tab->profileID) owner->selectProfile(tab->profileID, false);
        owner->selectTab(*tab);
        window_.omnibar.visible = false;
        owner->omnibar.visible = false;
        if (owner != &window_ && window_.application.coordinator) window_.application.coordinator->showWindow(*owner);
        owner->focusPage();
        return;
    }
    // A remote or suggested search phrase searches even when it reads like an address.
    std::string address = text;
    // Passing the phrase through searchURL() first means a phrase such as "example.org" reaches
    // openAddress() as a search URL. The bare phrase is passed only when no search URL can be
    // made.
    if (target && target->kind == SuggestionKind::search) {
        const std::string phrase = searchPhrase(*target, text);
        auto url = window_.searchURL(phrase);
        address = url ? url->absoluteString() : phrase;
    } else if (target && target->id != "input") {
        address = target->destination;
    }
    window_.openAddress(address, false);
}

void OmnibarController::commit(const OmnibarKeys& keys, const std::optional<Suggestion>& row,
                               const Capture& capture, const std::optional<std::string>& shownText) {
    if (!alternateSubmit(keys, row, capture, shownText)) submit(row, capture, shownText);
}

void OmnibarController::moveSelection(int step, const Capture& capture) {
    if (!isActive(capture)) return;
    // Refreshing first makes the step count through the rows for the present text rather than
    // those of an earlier one.
    refreshIfStale();
    window_.suggestionEngine().moveSelection(step);
}

void OmnibarController::complete(const Capture& capture) {
    if (!isActive(capture)) return;
    refreshIfStale();
    auto target = window_.suggestionEngine().submission(currentText(window_), capture.profileID);
    if (!target) return;
    // A command with a scope only fills in its prefix and a trailing space, ready for more typing:
    // a scope whose name is "x" gives "@x ". Other special input is left unchanged below.
    if (target->command)
        if (auto scope = target->command->scopeValue()) {
            window_.omnibar.setQuery(std::string("@") + toString(*scope) + " ");
            return;
        }
    if (parseWonderbarInput(currentText(window_))) return;
    window_.omnibar.setQuery(suggestionFieldText(*target, window_.application.environment().topLevelDomains));
}

void OmnibarController::cancel(const Capture& capture) {
    if (isActive(capture)) window_.omnibar.visible = false;
}

void openOmnibarURL(BrowserWindowState& window, const Url& url, bool background) {
    auto selected = window.selectedTab();
    if (!background && selected && selected->isSettledOnURL()) {
        window.omnibar.createsTab = false;
        selected->load(url, false);
    } else {
        window.openTab(url, std::nullopt, false, nullptr, !background);
    }
    // Both paths close the bar here, so callers need not do it themselves.
    window.omnibar.visible = false;
}

// The first pinned tab with this shortcut decides the result: if its home address is not the same
// page as the URL, the search ends with false instead of trying later tabs.
bool openPinnedShortcut(BrowserWindowState& window, const Uuid& shortcutID, const Url& url) {
    for (const auto& tab : window.tabs()) {
        if (!tab->pinned.get() || tab->pinnedShortcutID != shortcutID) continue;
        if (!isOnPinnedPage(pinHomeAddress(tab->pinnedAddress, tab->savedTab().address), url)) return false;
        openOmnibarURL(window, url, false);
        return true;
    }
    return false;
}

bool openSavedSplit(BrowserWindowState& window, const Favorite& favorite) {
    if (!favorite.split) return false;
    auto left = window.url(favorite.address, std::nullopt);
    auto right = window.url(favorite.split->address, std::nullopt);
    // All checks come before the bar is dismissed, so an unusable favorite changes nothing. The
    // finite test has to precede std::clamp, which would hand a NaN straight through.
    if (!left || !right || !std::isfinite(favorite.split->fraction)) return false;
    window.dismissOmnibar();
    auto leftTab = window.openTab(*left, std::nullopt, false, nullptr, true);
    auto rightTab = window.openTab(*right, std::nullopt, false, nullptr, true);
    if (!leftTab || !rightTab) return false;
    // The divider is kept off the edges so that both pages stay visible: 0.01 becomes 0.05, 0.98
    // becomes 0.95 and 0.4 is unchanged.
    window.split.browserSplit =
        BrowserSplit{leftTab->id, rightTab->id, std::clamp(favorite.split->fraction, 0.05, 0.95)};
    // Both tabs were opened as selected, the right one last, so the selection is moved back to the
    // left.
    window.selectTab(*leftTab);
    return true;
}

}  // namespace mirl
