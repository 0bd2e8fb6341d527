#pragma once

#include <functional>

#include "core/base/Uuid.h"
#include "core/model/BrowserPage.h"

namespace mirl {

class Url;

// What the settings do to the browser window they belong to, beyond reading its context: they
// open pages and addresses in it and show or add its profiles. The settings view makes them of
// its window; the panes and the sidebar take only these.
struct SettingsWindowActions {
    std::function<void(BrowserPage)> openPage;
    // A new selected tab of the profile at the address.
    std::function<void(const Url&, const Uuid& profileID)> openAddress;
    // Appends the "untitled" profile and shows it.
    std::function<void()> createProfile;
    std::function<void(const Uuid& profileID)> selectProfile;
};

}  // namespace mirl
