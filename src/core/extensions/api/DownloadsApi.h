#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <vector>

#include "core/base/Uuid.h"
#include "core/extensions/api/ExtensionApi.h"

namespace mirl {

class Clock;
class DownloadManager;
class MainQueue;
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
    // The profile's extensions in the order they were installed, the last one's name winning
    // when several name a download; and the queue whose clock bounds the wait for their names.
    std::function<std::vector<Uuid>()> installOrder;
    MainQueue* queue = nullptr;
};

// How long a new download waits for the names its extensions' listeners give before it goes on
// under its own.
inline constexpr std::chrono::seconds downloadNameWait{30};

// "downloads": the profile's own downloads, as the download manager keeps them, each with a
// number that stays its id for the session; the profile's extensions that hold "downloads"
// hear every download that comes, changes and goes. A private profile's downloads read as
// incognito. While one of them listens to onDeterminingFilename (its pages say so with
// "downloads.followFilenames"), each new download waits until every listening extension
// answered "downloads.determineFilename", or `downloadNameWait` passed.
std::unique_ptr<ExtensionApiNamespace> makeDownloadsApi(DownloadsApiServices services, const Clock& clock,
                                                        ExtensionApiEvents events);

}  // namespace mirl
