/*
 * Holds each profile's countdown and stopwatch in memory, saves them as JSON through a background
 * queue and finishes countdowns that fall due. The constructor reads the file and corrects its
 * values; after that, update and forgetProfile change the records, save them and restart the
 * ticker. While a countdown runs, each tick posts the next one a second ahead. Records of profiles
 * marked private are left out of the file. Finish actions run back on the main queue, after the
 * write that recorded the finish has been tried.
 */
#include "core/start/StartTimerService.h"

#include <algorithm>
#include <cerrno>
#include <system_error>

#include "core/base/AtomicFile.h"
#include "core/base/Clock.h"
#include "core/base/Json.h"

namespace mirl {

std::map<Uuid, StartTimerRecord> decodeStartTimers(std::string_view text) {
    JsonDocument document(text);
    return decodeJson<std::map<Uuid, StartTimerRecord>>(document.root());
}

namespace {

// Sets an unreadable file aside and says so; a file that couldn't even be renamed stays and is
// overwritten by the next save, which the text says too.
std::string setTimersAside(const std::filesystem::path& file, const std::exception& reason) {
    try {
        auto kept = moveAside(file, "start-timers-unreadable-", ".json");
        return unreadableFileText("The start page timers", kept.filename().string(), reason.what());
    } catch (const std::exception& moveFailure) {
        return std::string("The start page timers couldn’t be read or set aside: ") + reason.what() + ". " +
               moveFailure.what();
    }
}

std::map<Uuid, StartTimerRecord> readRecords(const std::filesystem::path& file,
                                             std::optional<std::string>& problem) {
    std::string text;
    try {
        text = readFile(file);
    } catch (const FileError& error) {
        // No file yet is a normal empty start and reports no problem. Other failures also start
        // empty, but fill `problem` once the file has been dealt with.
        if (error.code() == ENOENT) return {};
        // A file we may not read is still kept for the user.
        problem = setTimersAside(file, error);
        return {};
    }
    try {
        return decodeStartTimers(text);
    } catch (const std::exception& error) {
        problem = setTimersAside(file, error);
        return {};
    }
}

// Whether the records reached the file.
bool writeRecords(const std::filesystem::path& file, const std::map<Uuid, StartTimerRecord>& kept) {
    expectBackgroundJob("writeRecords of the start timers");
    try {
        std::error_code failure;
        std::filesystem::create_directories(file.parent_path(), failure);
        // Thrown so that a folder failure ends in the catch below and returns false, as a failed
        // write does. The return value of create_directories is no help, since it is also false
        // when the folder already exists.
        if (failure) throw std::system_error(failure);
        writeFileAtomically(file, encodeDocument(kept), 0600);
        std::filesystem::permissions(
            file, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

}  // namespace

StartTimerService::StartTimerService(std::filesystem::path file, const std::set<Uuid>& profileIDs,
                                     bool automatic, std::function<void(const Uuid&)> onFinish,
                                     MainQueue& queue, BackgroundQueue& background, const Clock& clock)
    : file_(std::move(file)),
      automatic_(automatic),
      onFinish_(std::move(onFinish)),
      queue_(queue),
      clock_(clock),
      writes_(background) {
    auto read = readRecords(file_, loadProblem_);
    // Records of profiles outside the given set are dropped, and the save below takes them out of
    // the file too.
    std::erase_if(read, [&](const auto& entry) { return profileIDs.count(entry.first) == 0; });
    for (auto& [id, record] : read) {
        // The file may hold values out of range, so they are corrected before isDue looks at them.
        // A stopwatch with -5 accumulated starts from 0.
        record.countdown.clampToRange();
        record.stopwatch.accumulated = std::max(record.stopwatch.accumulated, 0.0);
        // Found finished: the time ran out while the program was closed, so no sound.
        if (record.countdown.isDue(now())) record.countdown.finish();
    }
    records = std::move(read);
    save();
    rescheduleTicker();
}

StartTimerService::~StartTimerService() {
    if (ticker_) queue_.cancel(*ticker_);
}

Date StartTimerService::now() const { return clock_.now(); }

// Gives a copy, or a default record for an unknown profile without adding it to the map. The entry
// is first made when update stores its result.
StartTimerRecord StartTimerService::record(const Uuid& profileID) const {
    auto found = records->find(profileID);
    return found == records->end() ? StartTimerRecord{} : found->second;
}

void StartTimerService::update(const Uuid& profileID, bool privateMode, const Change& change) {
    // Marked before the save below, which would otherwise write this record to the file. The mark
    // lasts until forgetProfile, even if a later call passes false.
    if (privateMode) privateProfiles.insert(profileID);
    auto changed = record(profileID);
    Date t = now();
    bool finished = false;
    // The countdown may have run out since the last tick. Finishing it first lets `change` see it
    // as ended, and its finish action still runs if the change starts a new countdown.
    if (changed.countdown.isDue(t)) {
        changed.countdown.finish();
        finished = true;
    }
    change(changed, t);
    records.modify([&](auto& all) { all.insert_or_assign(profileID, changed); });
    if (finished)
        save(lifetime_.guard([profileID](StartTimerService& self) { self.runFinishActions({profileID}); }));
    else
        save();
    rescheduleTicker();
}

// Filters and copies the records on the calling thread, then leaves the writing to a background
// job. That job uses only its own captures, not the service's members; the outcome is posted back
// to the main queue, where saveError is set and `written` is called.
void StartTimerService::save(std::function<void()> written) {
    std::map<Uuid, StartTimerRecord> kept;
    for (const auto& [id, record] : records.get())
        if (!privateProfiles.count(id)) kept.emplace(id, record);
    // The copy is what the file will hold; the main thread goes on changing its records.
    writes_.run([file = file_, kept = std::move(kept), queue = &queue_,
                 done = lifetime_.guard([written = std::move(written)](StartTimerService& self, bool failed) {
                     // The error lasts until a later save succeeds and clears it.
                     if (failed)
                         self.saveError.setIfChanged(std::string(saveErrorText));
                     else
                         self.saveError.setIfChanged(std::nullopt);
                     // Called after a failed write as well, so a disk problem doesn't silence a
                     // finished countdown.
                     if (written) written();
                 })]() mutable {
        bool failed = !writeRecords(file, kept);
        queue->post([done = std::move(done), failed]() mutable { done(failed); });
    });
}

void StartTimerService::runFinishActions(const std::vector<Uuid>& finished) {
    if (onFinish_)
        for (const auto& id : finished) onFinish_(id);
}

bool StartTimerService::anyCountdownRuns() const {
    for (const auto& [id, record] : records.get())
        if (record.countdown.running()) return true;
    return false;
}

void StartTimerService::rescheduleTicker() {
    // The pending tick is cancelled first, so several changes in a row don't leave several chains
    // of ticks running.
    if (ticker_) queue_.cancel(*ticker_);
    ticker_.reset();
    // Without automatic_ no tick is posted from here; a due countdown then ends at its profile's
    // next update or when finishDueCountdowns is called.
    if (!automatic_ || !anyCountdownRuns()) return;
    ticker_ = queue_.postAfter(std::chrono::seconds(1),
                               lifetime_.guard([](StartTimerService& self) { self.tick(); }));
}

void StartTimerService::tick() {
    // This id belongs to the call now running. Clearing it keeps later code from cancelling a tick
    // that has already fired.
    ticker_.reset();
    finishDueCountdowns();
    // The chain ends by itself once no countdown runs; rescheduleTicker starts it again after a
    // change.
    if (!anyCountdownRuns()) return;
    ticker_ = queue_.postAfter(std::chrono::seconds(1),
                               lifetime_.guard([](StartTimerService& self) { self.tick(); }));
}

void StartTimerService::finishDueCountdowns() {
    // The time is read once, so all records are judged against the same instant.
    Date t = now();
    auto copy = records.get();
    std::vector<Uuid> finished;
    for (auto& [id, record] : copy) {
        if (!record.countdown.isDue(t)) continue;
        record.countdown.finish();
        finished.push_back(id);
    }
    // Most ticks find nothing due and stop here, without touching the records or writing the file.
    if (finished.empty()) return;
    // The finished copy replaces the records in one assignment, and one save covers all countdowns
    // that ended in this tick.
    records = std::move(copy);
    save(lifetime_.guard([finished](StartTimerService& self) { self.runFinishActions(finished); }));
}

void StartTimerService::forgetProfile(const Uuid& profileID) {
    // The record goes before its private mark, so a private record is at no point left unmarked.
    // The save then rewrites the file without the profile.
    if (records->count(profileID)) records.modify([&](auto& all) { all.erase(profileID); });
    privateProfiles.erase(profileID);
    save();
    rescheduleTicker();
}

}  // namespace mirl
