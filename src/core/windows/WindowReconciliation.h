#pragma once

#include <functional>
#include <map>
#include <memory>

#include "core/base/Uuid.h"

namespace mirl {

class ApplicationState;
class BrowserTab;
class TabStrip;
class WindowContext;
struct Profile;

// Gives a live pin or pinned-group member the look and address of the profile's records; a
// tab whose record is gone stops being a pin or a member.
void alignTabWithProfile(BrowserTab& tab, const Profile& profile);

// The parts of a window that follow the profiles' pins and pinned groups.
struct ReconciledWindow {
    WindowContext& context;
    TabStrip& tabStrip;
    // Preview tabs of pins the workspace does not hold, by pin id; of pinned-group members, by
    // member id.
    std::map<Uuid, std::shared_ptr<BrowserTab>>& pinPreviews;
    std::map<Uuid, std::shared_ptr<BrowserTab>>& groupPreviews;
    // The sidebar's cached layout is stale.
    std::function<void()> layoutChanged;
    // The previews are brought in line on a later turn, and the title follows the tabs.
    std::function<void()> previewsChanged;
};

// Brings a window's live tabs, records and previews in line with the profiles' pin shortcuts
// and pinned groups after sync replaced the profiles, and announces the change.
void reconcileWindowWithProfiles(const ReconciledWindow& window, ApplicationState& application);

}  // namespace mirl
