#pragma once

#include <sigc++/signal.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/base/Date.h"
#include "core/base/Published.h"
#include "core/base/Uuid.h"
#include "core/downloads/DownloadRequests.h"
#include "core/profiles/ProfileDataOwner.h"

namespace mirl {

enum class DownloadAction;

// One download as the rest of the program sees it.
struct DownloadItem {
    Uuid id = Uuid::make();
    Uuid profileID;
    // The window whose page started it.
    Uuid windowID;
    // The file's name.
    std::string name;
    bool finished = false;
    bool starting = false;
    // A transfer is in flight (a paused one is not).
    bool running = false;
    std::optional<std::string> error;
    // Progress from 0 to 1.
    double fraction = 0;
    // Where the file is saved, once it is; the saved file has gone since.
    std::optional<std::filesystem::path> destination;
    bool fileMissing = false;
    // A completed transfer waits on disk to be saved again; a stopped one can resume or restart.
    bool awaitingSave = false;
    bool canResume = false;
    bool canRestart = false;
    std::optional<std::string> sourceAddress;
    bool openWhenFinished = false;
    // Where the user pressed before the download started, for its feedback to start from.
    std::optional<DownloadClickOrigin> clickOrigin;

    // "saved", "deleted", "save failed", "cancelled", "failed", or the progress as "42%".
    std::string statusText() const;
};

// The owner of every download. It takes the pages' downloads and follows their transfers to
// the engine's destination; it does not choose destinations or write records yet.
class DownloadManager : public ProfileDataOwner, public DownloadRequests {
public:
    DownloadManager() = default;
    DownloadManager(const DownloadManager&) = delete;
    DownloadManager& operator=(const DownloadManager&) = delete;
    ~DownloadManager() override;

    sigc::signal<void()> objectWillChange;
    Published<std::vector<DownloadItem>> items{objectWillChange, {}};

    // Asked for the retention period of cached partial transfers, in days, whenever the
    // manager prunes.
    std::function<std::int64_t()> cacheRetentionDays = [] { return std::int64_t{7}; };

    // Reads the record file of the data folder and prepares the transfer folder in it.
    void setup(const std::filesystem::path& directory);
    // Drops cached partial transfers older than the period or no longer referenced.
    void pruneExpiredTransfers(std::int64_t retentionDays, Date now);
    // (Re)starts the periodic cache and availability checks.
    void startMaintenance();
    // Cancels and forgets the downloads of a profile.
    void removeDownloads(const Uuid& profileID);
    // Removes the profile's downloads and writes the records.
    void forgetProfile(const Uuid& profileID) override;
    // Writes the records of the non-private downloads; failures stay inside the manager.
    void save();
    // Before the program quits: a download still starting stops starting, a running one is
    // asked to pause (keeping what resumes it), both are marked "paused", which no longer
    // holds the quit, and the records are written. `done` runs once all of that is over.
    void prepareToQuit(std::function<void()> done);
    // What a download's controls or menu asked for. The manager keeps the list (removing a
    // download that does not run, the open-when-finished choice) and hands what moves a
    // transfer to `transferAction`.
    void perform(const Uuid& id, DownloadAction action);
    sigc::signal<void(const Uuid&, DownloadAction)> transferAction;

    const std::optional<std::filesystem::path>& directory() const { return directory_; }

    // A page's download: a new item at the front of the list, following its transfer, and
    // the records written.
    void registerDownload(DownloadRequest request) override;

private:
    void change(const Uuid& id, const std::function<void(DownloadItem&)>& apply);
    void endTransfer(const Uuid& id);

    std::optional<std::filesystem::path> directory_;
    // The transfers running, by item.
    std::map<Uuid, std::shared_ptr<PageDownload>> transfers_;
};

}  // namespace mirl
