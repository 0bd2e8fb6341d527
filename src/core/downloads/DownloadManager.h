#pragma once

#include <sigc++/signal.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "core/profiles/ProfileDataOwner.h"
#include "core/base/Date.h"
#include "core/base/Published.h"
#include "core/base/Uuid.h"

namespace mirl {

// One download as the rest of the program sees it.
struct DownloadItem {
    Uuid id = Uuid::make();
    Uuid profileID;
    bool finished = false;
    bool starting = false;
    std::optional<std::string> error;
};

// The owner of every download. Deliberately minimal until the download task lands: it keeps
// the folder and the retention setting and answers the calls of the application model, but
// starts no transfers, so it never has records to write.
class DownloadManager : public ProfileDataOwner {
public:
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

    const std::optional<std::filesystem::path>& directory() const { return directory_; }

private:
    std::optional<std::filesystem::path> directory_;
};

}  // namespace mirl
