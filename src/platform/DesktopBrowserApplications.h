#pragma once

#include <vector>

#include "core/import/BrowserDiscovery.h"

namespace mirl {

// The desktop's applications that may be browsers, in the order the import lists them from:
// the https handlers, the http handlers, then every application in the WebBrowser category.
std::vector<DesktopApplication> desktopBrowserApplications();

// The real home (g_get_home_dir(), which follows $HOME, so tests never reach the user's own
// folders) and the configuration folder.
ImportHomeFolders importHomeFolders();

}  // namespace mirl
