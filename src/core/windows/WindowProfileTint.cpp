#include "core/windows/WindowProfileTint.h"

#include "core/profiles/ProfileTint.h"
#include "core/windows/ApplicationState.h"
#include "core/windows/BrowserWindowState.h"

namespace mirl {

const Profile* profileSwipeTarget(const BrowserWindowState& window) {
    return profileSwipeTarget(window.application.profiles.get(), window.selectedProfileID.get(),
                              window.profileSwitch.swipeDistance.get());
}

double profileSwipeProgress(const BrowserWindowState& window) {
    return profileSwipeProgress(window.profileSwitch.swipeDistance.get(), window.preferences().sidebarWidth);
}

RgbaColor blendedProfileTint(const BrowserWindowState& window, bool dark) {
    const Profile* target = profileSwipeTarget(window);
    return blendedProfileTint(window.selectedProfileRecord(), target, target ? profileSwipeProgress(window) : 0,
                              dark);
}

double profileWindowTransparency(const BrowserWindowState& window) {
    return profileWindowTransparency(window.selectedProfileRecord());
}

}  // namespace mirl
