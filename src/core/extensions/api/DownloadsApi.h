#pragma once

#include <filesystem>
#include <functional>
#include <memory>

#include "core/base/Uuid.h"
#include "core/extensions/api/ExtensionApi.h"

namespace mirl {

class Clock;
class DownloadManager;
class DownloadWindow;

// What the downloads of one profile's extensions go through.
struct DownloadsApiServices {
    DownloadManager& downloads;
    Uuid profileID;
    // A browser window showing the profile: its selected tab's session fetches what an extension
    // downloads, and its sheets ask where when the extension wants the save dialog. None
    // without one.
    std::function<std::shared_ptr<DownloadWindow>()> window;
    // The folder the extensions' file names are relative to.
    std::function<std::filesystem::path()> folder;
};

// "downloads": the profile's own downloads, as the download manager keeps them, each with a
// number that stays its id for the session; the profile's extensions that hold "downloads"
// hear every download that comes, changes and goes. A private profile's downloads read as
// incognito.
std::unique_ptr<ExtensionApiNamespace> makeDownloadsApi(DownloadsApiServices services, const Clock& clock,
                                                        ExtensionApiEvents events);

}  // namespace mirl
