#include "core/downloads/DownloadManager.h"

#include <algorithm>
#include <cctype>
#include <cmath>

#include "core/downloads/DownloadControls.h"

namespace mirl {

std::string DownloadItem::statusText() const {
    if (finished) return fileMissing ? "deleted" : "saved";
    if (error) {
        if (awaitingSave) return "save failed";
        std::string lower = *error;
        std::transform(lower.begin(), lower.end(), lower.begin(),
                       [](unsigned char c) { return std::tolower(c); });
        return lower.find("cancel") != std::string::npos ? "cancelled" : "failed";
    }
    return std::to_string(static_cast<int>(std::clamp(fraction, 0.0, 1.0) * 100)) + "%";
}

DownloadManager::~DownloadManager() {
    // Reports of transfers still running must not reach a manager that is gone.
    for (auto& [id, download] : transfers_) download->follow({});
}

void DownloadManager::registerDownload(DownloadRequest request) {
    if (!request.download) return;
    DownloadItem item;
    item.profileID = request.profileID;
    item.windowID = request.ownerWindowID;
    item.name = "preparing download…";
    item.running = true;
    if (auto address = request.download->address(); !address.empty()) item.sourceAddress = address;
    item.clickOrigin = request.clickOrigin;
    const Uuid id = item.id;
    transfers_[id] = request.download;
    request.download->follow({
        .named = [this, id](const std::string& name) { change(id, [&](DownloadItem& d) { d.name = name; }); },
        .progressed =
            [this, id](double fraction) {
                change(id, [&](DownloadItem& d) {
                    d.fraction = std::isfinite(fraction) ? std::clamp(fraction, 0.0, 1.0) : 0;
                });
            },
        .finished =
            [this, id](const std::string& destination) {
                change(id, [&](DownloadItem& d) {
                    d.running = false;
                    d.finished = true;
                    d.fraction = 1;
                    d.destination = std::filesystem::path(destination);
                });
                endTransfer(id);
            },
        .failed =
            [this, id](const std::string& message) {
                change(id, [&](DownloadItem& d) {
                    d.running = false;
                    d.error = message;
                });
                endTransfer(id);
            },
    });
    items.modify([&](auto& all) { all.insert(all.begin(), std::move(item)); });
    save();
}

void DownloadManager::change(const Uuid& id, const std::function<void(DownloadItem&)>& apply) {
    auto list = items.get();
    auto found =
        std::find_if(list.begin(), list.end(), [&](const DownloadItem& item) { return item.id == id; });
    if (found == list.end()) return;
    apply(*found);
    items = list;
}

void DownloadManager::endTransfer(const Uuid& id) {
    auto found = transfers_.find(id);
    if (found == transfers_.end()) return;
    // Called from within the transfer's last report, which lets its receiver drop it.
    auto ended = std::move(found->second);
    transfers_.erase(found);
    ended->follow({});
    save();
}

void DownloadManager::setup(const std::filesystem::path& directory) { directory_ = directory; }

void DownloadManager::pruneExpiredTransfers(std::int64_t, Date) {}

void DownloadManager::startMaintenance() {}

void DownloadManager::removeDownloads(const Uuid& profileID) {
    if (std::none_of(items->begin(), items->end(),
                     [&](const DownloadItem& i) { return i.profileID == profileID; }))
        return;
    for (const auto& item : items.get()) {
        auto transfer = transfers_.find(item.id);
        if (item.profileID != profileID || transfer == transfers_.end()) continue;
        auto download = std::move(transfer->second);
        transfers_.erase(transfer);
        download->follow({});
        download->cancel();
    }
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
    auto found =
        std::find_if(list.begin(), list.end(), [&](const DownloadItem& item) { return item.id == id; });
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
        case DownloadAction::cancel:
        case DownloadAction::stop:
            // A transfer this manager follows stops here; its failure report marks the item.
            if (auto transfer = transfers_.find(id); transfer != transfers_.end()) {
                auto download = transfer->second;
                download->cancel();
                return;
            }
            transferAction.emit(id, action);
            return;
        default:
            transferAction.emit(id, action);
    }
}

}  // namespace mirl
