#include "core/windows/ApplicationState.h"

#include "core/profiles/ProfileRuntime.h"
#include "core/tabs/BrowserTab.h"

namespace mirl {

const Profile* ApplicationState::profile(const Uuid& profileID) const {
    for (const auto& p : profiles.get())
        if (p.id == profileID) return &p;
    return nullptr;
}

void applyDeveloperExtras(ApplicationState& application, bool enabled) {
    for (const auto& entry : application.runtimes())
        for (const auto& tab : entry.second->tabs())
            if (const auto& page = tab.second->existingWebView()) page->setDeveloperExtrasEnabled(enabled);
}

}  // namespace mirl
