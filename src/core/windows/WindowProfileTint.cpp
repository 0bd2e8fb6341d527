/*
 * Feeds a window's own state into the profile tint rules of the same names, which take plain
 * values: the functions here pick the profiles, the swipe distance or the sidebar width and leave
 * the arithmetic to those overloads.
 */
#include "core/windows/WindowProfileTint.h"

#include "core/profiles/ProfileTint.h"
#include "core/sidebar/ProfileSwitchState.h"
#include "core/windows/ApplicationState.h"
#include "core/windows/WindowContext.h"

namespace mirl {

const Profile* profileSwipeTarget(const WindowContext& window, const ProfileSwitchState& profileSwitch) {
    return profileSwipeTarget(window.application.profiles.get(), window.selectedProfileID.get(),
                              profileSwitch.swipeDistance.get());
}

double profileSwipeProgress(const WindowContext& window, const ProfileSwitchState& profileSwitch) {
    return profileSwipeProgress(profileSwitch.swipeDistance.get(), window.preferences().sidebarWidth);
}

RgbaColor blendedProfileTint(const WindowContext& window, const ProfileSwitchState& profileSwitch,
                             bool dark) {
    // With no profile to swipe to, the progress is given as 0 whatever the swipe distance is.
    const Profile* target = profileSwipeTarget(window, profileSwitch);
    return blendedProfileTint(window.selectedProfileRecord(), target,
                              target ? profileSwipeProgress(window, profileSwitch) : 0, dark);
}

double profileWindowTransparency(const WindowContext& window) {
    return profileWindowTransparency(window.selectedProfileRecord());
}

}  // namespace mirl
