#pragma once

// Lookups shared by the window's tab operations, which are spread over several files.

#include <algorithm>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/extensions/ExtensionManager.h"
#include "core/profiles/ProfileRuntime.h"
#include "core/tabs/BrowserTab.h"
#include "core/windows/ApplicationState.h"

namespace mirl {
class BrowserWindowState;
}

namespace mirl::windowtabs {

inline std::optional<std::string> addressOf(const std::optional<Url>& url) {
    return url ? std::optional<std::string>(url->absoluteString()) : std::nullopt;
}

inline std::optional<std::size_t> indexOf(const std::vector<SavedTab>& tabs, const Uuid& id) {
    for (std::size_t i = 0; i < tabs.size(); ++i)
        if (tabs[i].id == id) return i;
    return std::nullopt;
}

inline WebExtensionController* controllerOf(ApplicationState& application, const Uuid& profileID) {
    auto* runtime = application.runtime(profileID);
    return runtime ? &runtime->extensions().controller() : nullptr;
}

// An owning handle of a tab: the runtime's when it is registered, else one that lives as long
// as the tab (previews and tabs on their way out).
inline std::shared_ptr<BrowserTab> shared(const ApplicationState& application, BrowserTab& tab) {
    auto found = application.runtimes().find(tab.profileID);
    if (found != application.runtimes().end())
        if (auto registered = found->second->tab(tab.id); registered.get() == &tab) return registered;
    return tab.weakHandle().lock();
}

// Every window of the application, and this one when it is not (yet) among them.
inline std::vector<BrowserWindowState*> allWindows(const ApplicationState& application,
                                                   BrowserWindowState& self) {
    std::vector<BrowserWindowState*> out;
    for (const auto& window : application.windows.get()) out.push_back(window.get());
    if (std::find(out.begin(), out.end(), &self) == out.end()) out.push_back(&self);
    return out;
}

}  // namespace mirl::windowtabs
