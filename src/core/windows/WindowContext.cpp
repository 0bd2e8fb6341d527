#include "core/windows/WindowContext.h"

#include "core/profiles/ProfileRuntime.h"
#include "core/tabs/BrowserTab.h"
#include "core/windows/ApplicationState.h"
#include "core/windows/BrowserWindowState.h"
#include "core/windows/WindowDownloads.h"

namespace mirl {

WindowContext::WindowContext(const Uuid& id, ApplicationState& application)
    : id(id), application(application), feedback(application.environment().mainQueue) {}

WindowContext::~WindowContext() = default;

BrowserWindowState& WindowContext::state() { return static_cast<BrowserWindowState&>(*this); }

const BrowserWindowState& WindowContext::state() const { return static_cast<const BrowserWindowState&>(*this); }

WindowContext* WindowContext::of(const std::weak_ptr<BrowserWindowState*>& handle) {
    auto alive = handle.lock();
    return alive ? *alive : nullptr;
}

const Profile& WindowContext::profileRecord(const Uuid& profileID) const {
    const Profile* stored = application.profile(profileID);
    return stored ? *stored : application.profiles->front();
}

const std::vector<SavedTab>& WindowContext::pinShortcuts(const Uuid& profileID) const {
    static const std::vector<SavedTab> none;
    const auto& pins = profileRecord(profileID).pinShortcuts;
    return pins ? *pins : none;
}

std::size_t WindowContext::historySize(const Uuid& profileID) const {
    return profileRecord(profileID).history.size();
}

bool WindowContext::showsTab(const BrowserTab& tab) const {
    return BrowserWindowState::owner(tab) == &state();
}

void WindowContext::reloadContentRules() {
    const auto& runtimes = application.runtimes();
    auto live = runtimes.find(selectedProfileID.get());
    if (live == runtimes.end()) return;
    for (const auto& [id, tab] : live->second->tabs()) tab->applyContentRules();
}

void WindowContext::scheduleSave() { application.scheduleSave(); }

BrowserPreferences WindowContext::preferences() const { return application.preferences(); }

void WindowContext::setPreferences(BrowserPreferences preferences) {
    application.setPreferences(std::move(preferences));
}

}  // namespace mirl
