#include "core/downloads/DownloadManager.h"

#include <algorithm>

namespace mirl {

void DownloadManager::setup(const std::filesystem::path& directory) { directory_ = directory; }

void DownloadManager::pruneExpiredTransfers(std::int64_t, Date) {}

void DownloadManager::startMaintenance() {}

void DownloadManager::removeDownloads(const Uuid& profileID) {
    if (std::none_of(items->begin(), items->end(),
                     [&](const DownloadItem& i) { return i.profileID == profileID; }))
        return;
    items.modify([&](auto& all) {
        std::erase_if(all, [&](const DownloadItem& i) { return i.profileID == profileID; });
    });
}

void DownloadManager::forgetProfile(const Uuid& profileID) {
    removeDownloads(profileID);
    save();
}

void DownloadManager::save() {}

}  // namespace mirl
