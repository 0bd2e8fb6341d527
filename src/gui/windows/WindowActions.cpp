/*
 * Builds a set of callbacks that pass calls on to a browser window without keeping it alive. Each
 * of them looks the window up at the moment of the call, so the set can be stored and used past
 * the window's end.
 */
#include "gui/windows/WindowActions.h"

#include "core/base/Lifetime.h"
#include "core/windows/BrowserWindowState.h"

namespace mirl {

WindowActions windowActions(BrowserWindowState& window) {
    auto alive = window.aliveHandle();
    // Captures only the handle, and every action copies this lambda. The `window` inside the
    // actions is the pointer it returns and hides the parameter, which must not be captured: it
    // would dangle once the window is gone.
    auto live = [alive] { return Lifetime<BrowserWindowState>::get(alive); };
    return {
        .openPage =
            [live](BrowserPage page) {
                if (auto* window = live()) window->openPage(page);
            },
        .openAddress =
            [live](const std::string& text, bool newTab) {
                if (auto* window = live()) window->openAddress(text, newTab);
            },
        .openTab =
            [live](std::optional<Url> url, std::optional<Uuid> profileID) {
                if (auto* window = live()) window->openTab(std::move(url), profileID);
            },
        .selectTab =
            [live](BrowserTab& tab) {
                if (auto* window = live()) window->selectTab(tab);
            },
        .contains =
            [live](const BrowserTab& tab) {
                auto* window = live();
                // A window that is gone contains no tab, so the answer is false.
                return window && window->contains(tab);
            },
        .showOmnibar =
            [live](const std::string& text) {
                if (auto* window = live()) window->showOmnibar(false, text);
            },
        .createProfile =
            [live](const std::string& name, const std::string& emoji, bool privateMode) {
                if (auto* window = live()) window->createProfile(name, emoji, privateMode);
            },
        .selectProfile =
            [live](const Uuid& profileID) {
                if (auto* window = live()) window->selectProfile(profileID, false);
            },
        .reinstallUserScripts =
            [live] {
                if (auto* window = live()) window->passwordFill.reinstallUserScripts();
            },
        .tabs =
            [live] {
                auto* window = live();
                // The empty vector is spelled out because both arms need one type; callers can
                // loop over it without a check.
                return window ? window->tabs() : std::vector<std::shared_ptr<BrowserTab>>{};
            },
    };
}

}  // namespace mirl
