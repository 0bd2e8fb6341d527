#pragma once

#include <sigc++/signal.h>

#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "core/base/BackgroundQueue.h"
#include "core/base/Lifetime.h"
#include "core/base/MainQueue.h"
#include "core/base/ProfileDataOwner.h"
#include "core/base/Published.h"
#include "core/base/SerialQueue.h"
#include "core/base/Uuid.h"
#include "core/start/StartTimers.h"

namespace mirl {

class Clock;

// The countdown and stopwatch of every profile's start page, kept in "start-timers.json".
// While a countdown runs, a one-second ticker finishes the ones whose time is up and runs the
// finish action for each; private profiles' timers live in memory only.
class StartTimerService : public ProfileDataOwner {
public:
    using Change = std::function<void(StartTimerRecord& record, Date now)>;
    static constexpr const char* saveErrorText = "timers couldn’t be saved on this computer";

    // Reads the file at once and keeps the records of the given profiles, in range; countdowns
    // that ran out meanwhile are found finished, without the finish action. An unreadable file
    // is set aside and the timers start empty. Then the file is written again. Never fails.
    // The writes run one after another in `background`; the end of the program waits for them.
    StartTimerService(std::filesystem::path file, const std::set<Uuid>& profileIDs, bool automatic,
                      std::function<void(const Uuid&)> onFinish, MainQueue& queue,
                      BackgroundQueue& background, const Clock& clock);
    ~StartTimerService() override;

    sigc::signal<void()> objectWillChange;
    Published<std::map<Uuid, StartTimerRecord>> records{objectWillChange, {}};
    Published<std::optional<std::string>> saveError{objectWillChange, std::nullopt};
    // Profiles whose records are kept in memory only.
    std::set<Uuid> privateProfiles;

    // The profile's record, or the default one; stores nothing.
    StartTimerRecord record(const Uuid& profileID) const;
    // The one way a widget changes timers: finishes a countdown that became due, applies
    // `change` at the same moment, stores and writes the record, then runs the finish action
    // when the countdown had finished, once the write has landed.
    void update(const Uuid& profileID, bool privateMode, const Change& change);
    // Writes the records of the profiles that are not private off the main thread, after the
    // writes asked for before; when it ends, saveError says whether it failed and `written` runs.
    void save(std::function<void()> written = {});
    // Starts a fresh one-second ticker while a countdown runs, and none otherwise.
    void rescheduleTicker();
    // One ticker step.
    void finishDueCountdowns();
    // Drops the profile's record and writes the rest.
    void forgetProfile(const Uuid& profileID) override;

    // What happened to a file that couldn't be read when the service started.
    const std::optional<std::string>& loadProblem() const { return loadProblem_; }
    bool tickerRunning() const { return ticker_.has_value(); }
    const std::filesystem::path& file() const { return file_; }
    bool automatic() const { return automatic_; }
    Date now() const;

private:
    void tick();
    void runFinishActions(const std::vector<Uuid>& finished);
    bool anyCountdownRuns() const;

    std::filesystem::path file_;
    bool automatic_;
    std::function<void(const Uuid&)> onFinish_;
    MainQueue& queue_;
    const Clock& clock_;
    std::optional<MainQueue::TaskID> ticker_;
    std::optional<std::string> loadProblem_;
    SerialQueue writes_;
    Lifetime<StartTimerService> lifetime_{this};
};

// The records of a "start-timers.json" text: ids alternating with records. Throws when the
// text is no such array.
std::map<Uuid, StartTimerRecord> decodeStartTimers(std::string_view text);

}  // namespace mirl
