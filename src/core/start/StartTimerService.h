#pragma once

#include <sigc++/signal.h>

#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>

#include "core/base/JsonValue.h"
#include "core/base/ProfileDataOwner.h"
#include "core/base/Published.h"
#include "core/base/Uuid.h"

namespace mirl {

// The countdown and stopwatch of every profile's start page, kept in "start-timers.json".
// Deliberately minimal until the timer task lands: a profile's record (its "countdown" and
// "stopwatch") is kept as read and written back unchanged; nothing ticks yet.
class StartTimerService : public ProfileDataOwner {
public:
    // Reads the file at once and keeps the records of the given profiles; an unreadable file
    // leaves the records empty. Never fails.
    StartTimerService(std::filesystem::path file, const std::set<Uuid>& profileIDs, bool automatic,
                      std::function<void()> onFinish);

    sigc::signal<void()> objectWillChange;
    Published<std::map<Uuid, JsonValue>> records{objectWillChange, {}};
    Published<std::optional<std::string>> saveError{objectWillChange, std::nullopt};
    // Profiles whose records are kept in memory only.
    std::set<Uuid> privateProfiles;

    // Writes the records of the profiles that are not private; a failure sets saveError.
    void save();
    // Wakes at the earliest countdown deadline when ticking automatically.
    void rescheduleTicker();
    // Drops the profile's record and writes the rest.
    void forgetProfile(const Uuid& profileID) override;

    const std::filesystem::path& file() const { return file_; }
    bool automatic() const { return automatic_; }

private:
    std::filesystem::path file_;
    bool automatic_;
    std::function<void()> onFinish_;
};

}  // namespace mirl
