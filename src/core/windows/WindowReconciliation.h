#pragma once

namespace mirl {

class ApplicationState;
class BrowserTab;
class BrowserWindowState;
struct Profile;

// Gives a live pin or pinned-group member the look and address of the profile's records; a
// tab whose record is gone stops being a pin or a member.
void alignTabWithProfile(BrowserTab& tab, const Profile& profile);

// Brings a window's live tabs, records and previews in line with the profiles' pin shortcuts
// and pinned groups after sync replaced the profiles, and announces the change.
void reconcileWindowWithProfiles(BrowserWindowState& window, ApplicationState& application);

}  // namespace mirl
