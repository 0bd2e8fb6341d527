#pragma once

#include <map>

#include "core/base/Uuid.h"

namespace mirl {

class BrowserTab;
class BrowserWindowState;
struct Profile;

namespace ProfileSidebarPreview {

// The live tabs the preview borrows titles and icons from, by saved-tab id: the profile's tabs
// of this window under their ids, pin ids and member ids, then the window's pin and member
// previews of the profile; the first tab given a key keeps it.
std::map<Uuid, BrowserTab*> liveTabs(const BrowserWindowState& window, const Profile& profile);

}  // namespace ProfileSidebarPreview

}  // namespace mirl
