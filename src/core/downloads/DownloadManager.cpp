#include "core/downloads/DownloadManager.h"

#include <algorithm>
#include <cctype>

#include "core/downloads/DownloadControls.h"

namespace mirl {

std::string DownloadItem::statusText() const {
    if (finished) return fileMissing ? "deleted" : "saved";
    if (error) {
        if (awaitingSave) return "save failed";
        std::string lower = *error;
        std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
        return lower.find("cancel") != std::string::npos ? "cancelled" : "failed";
    }
    return std::to_string(static_cast<int>(std::clamp(fraction, 0.0, 1.0) * 100)) + "%";
}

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

void DownloadManager::prepareToQuit(std::function<void()> done) {
    bool changed = false;
    std::vector<Uuid> transferring;
    auto list = items.get();
    for (auto& item : list) {
        if (item.finished || item.error || !(item.starting || item.running)) continue;
        // A running transfer keeps what resumes it; one still starting has nothing to keep.
        if (item.running) {
            transferring.push_back(item.id);
            item.canResume = true;
        }
        item.starting = false;
        item.running = false;
        item.error = "paused";
        changed = true;
    }
    if (changed) items = list;
    // The transfers' owner pauses them, handing back what resumes them before it returns.
    for (const auto& id : transferring) transferAction.emit(id, DownloadAction::pause);
    save();
    if (done) done();
}

void DownloadManager::perform(const Uuid& id, DownloadAction action) {
    auto list = items.get();
    auto found = std::find_if(list.begin(), list.end(), [&](const DownloadItem& item) { return item.id == id; });
    if (found == list.end()) return;
    switch (action) {
        case DownloadAction::remove:
            if (found->running) return;
            list.erase(found);
            items = list;
            return;
        case DownloadAction::openWhenFinished:
            found->openWhenFinished = !found->openWhenFinished;
            items = list;
            return;
        case DownloadAction::open:
        case DownloadAction::showInFolder:
        case DownloadAction::copyLink:
            // The desktop's part: the interface opens, shows or copies.
            return;
        default:
            transferAction.emit(id, action);
    }
}

}  // namespace mirl
