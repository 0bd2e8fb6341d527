#pragma once

#include <sigc++/signal.h>

#include <map>
#include <string>
#include <vector>

#include "core/base/Uuid.h"
#include "core/downloads/LauncherEntry.h"

namespace mirl {

class DownloadItem;

// How running downloads are doing, without listing them: how many run, their overall completed
// share, and whether one of them has no known size yet.
struct DownloadProgressSummary {
    int count = 0;
    double fraction = 0;
    bool indeterminate = false;

    bool operator==(const DownloadProgressSummary&) const = default;

    // The summary of active items: the share weighted by bytes where sizes are known, else the
    // plain mean of their fractions, held within 0 … 1.
    static DownloadProgressSummary of(const std::vector<const DownloadItem*>& items);
    // The spoken form: "2 downloads, 42%", "1 download in progress", or nothing.
    std::string accessibilityText() const;
    // The launcher's bar and count: a bar for one download or more (a still one when a size is
    // unknown), a count from two, nothing at all while none runs.
    LauncherProgress launcherProgress() const;
};

// One summary per profile with active downloads, for every window to show its profile's.
class DownloadProgressState {
public:
    // Fires after `profiles` changed.
    sigc::signal<void()> changed;

    const std::map<Uuid, DownloadProgressSummary>& profiles() const { return profiles_; }
    DownloadProgressSummary summary(const Uuid& profileID) const;
    // Summarises the active items by profile; publishes only a real change.
    void update(const std::vector<const DownloadItem*>& activeItems);

private:
    std::map<Uuid, DownloadProgressSummary> profiles_;
};

}  // namespace mirl
