#pragma once

#include <map>
#include <memory>

#include "core/base/Uuid.h"

namespace mirl {

class BrowserTab;
class WindowContext;
struct Profile;

namespace ProfileSidebarPreview {

// The live tabs the preview borrows titles and icons from, by saved-tab id: the profile's tabs
// of this window under their ids, pin ids and member ids, then the window's pin and member
// previews of the profile (the window's preview tabs by pin id and by member id); the first tab
// given a key keeps it.
using PreviewTabs = std::map<Uuid, std::shared_ptr<BrowserTab>>;
std::map<Uuid, BrowserTab*> liveTabs(const WindowContext& window, const PreviewTabs& pinPreviews,
                                     const PreviewTabs& groupPreviews, const Profile& profile);

}  // namespace ProfileSidebarPreview

}  // namespace mirl
