#include "gui/windows/WindowActions.h"

#include "core/base/Lifetime.h"
#include "core/base/Url.h"
#include "core/windows/BrowserWindowState.h"

namespace mirl {

WindowActions windowActions(BrowserWindowState& window) {
    auto alive = window.aliveHandle();
    auto live = [alive] { return Lifetime<BrowserWindowState>::get(alive); };
    return {
        .openPage = [live](BrowserPage page) {
            if (auto* window = live()) window->openPage(page);
        },
        .openAddress = [live](const std::string& text, bool newTab) {
            if (auto* window = live()) window->openAddress(text, newTab);
        },
        .openTab = [live](const Url& url) {
            if (auto* window = live()) window->openTab(url);
        },
        .selectTab = [live](BrowserTab& tab) {
            if (auto* window = live(); window && window->contains(tab)) window->selectTab(tab);
        },
        .tabs = [live] {
            auto* window = live();
            return window ? window->tabs() : std::vector<std::shared_ptr<BrowserTab>>{};
        },
    };
}

}  // namespace mirl
