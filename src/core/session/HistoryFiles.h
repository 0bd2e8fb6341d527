#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "core/base/Uuid.h"
#include "core/model/VisitHistory.h"

namespace mirl {

struct BrowserSnapshot;
struct Profile;

// A regular profile's history lives beside the session, in two files of its own:
// "history-<profile id>.json", the visits as a whole under a generation id, and
// "history-<profile id>.journal", whose first line names the generation it continues and whose
// other lines are the changes since, one a line, appended as they happen. A save appends the
// few lines a visit makes instead of writing every visit again; once the journal grows past a
// bound, the visits are written whole under a new generation and a fresh journal starts.
//
// Write order keeps the history through a crash at any point: the whole file is replaced
// atomically before its journal is, so a journal naming another generation is one the whole
// file already holds and is ignored; a line cut short by the crash has no line end and is
// ignored. A visit whose address may not be stored is written as an empty object, so the
// lines' indices still match.

// What the files say. Throws JsonError, or HistoryFileError, when the whole file is damaged.
struct HistoryFileContents {
    std::vector<Visit> visits;
    Uuid generation;
    // Whether the journal continues this generation and every line of it was read: the files
    // then hold exactly `visits`, and later changes can be appended.
    bool journalUsable = false;
    // Whether the visits are all the files name: none left out (an empty object) and none past
    // the limit.
    bool exact = true;
    // The journal's bytes in use.
    std::uint64_t journalBytes = 0;
    // A damaged line of the journal (those after it are not read), with the reason.
    std::optional<std::string> journalProblem;
};
class HistoryFileError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};
// The whole file is read by a reader made for the form its writer gives it, and by the general
// JSON reader when it holds anything else; `general` uses that one alone, which is what the
// first must agree with.
enum class HistoryFileReading { shaped, general };
HistoryFileContents decodeHistoryFiles(std::string_view whole, std::optional<std::string_view> journal,
                                       HistoryFileReading reading = HistoryFileReading::shaped);

// The texts the files are made of.
std::string encodeWholeHistory(const Uuid& generation, const std::vector<Visit>& visits);
std::string encodeJournalStart(const Uuid& generation);
// One line for each change, each ending in a line end.
std::string encodeJournalLines(const std::vector<VisitHistoryChange>& changes);

std::filesystem::path wholeHistoryFile(const std::filesystem::path& directory, const Uuid& profileID);
std::filesystem::path historyJournalFile(const std::filesystem::path& directory, const Uuid& profileID);

// How a profile's files stood when the session was read.
struct LoadedHistoryFile {
    Uuid generation;
    std::uint64_t journalBytes = 0;
    // The whole file was read.
    bool whole = false;
    // The files hold exactly the visits read, so the next change can be appended.
    bool appendable = false;
    // The whole file could be neither read nor copied aside: this run writes nothing over it.
    bool leaveAlone = false;
};

// Reads the profile's history files when there are any, into `history`. A damaged whole file
// is copied aside ("history-unreadable-<UUID>.json", its journal beside it) and leaves
// `history` as it was; a damaged journal line is copied aside the same way, keeping the lines
// before it. Either sets `problem` to what the user is told. None when the profile has no file
// (its visits are still in the session, from before histories had files of their own).
std::optional<LoadedHistoryFile> readHistoryFiles(const std::filesystem::path& directory, const Uuid& profileID,
                                                  const std::string& profileName, VisitHistory& history,
                                                  std::optional<std::string>& problem);

// Keeps the regular profiles' history files up to date, save after save: it works out on the
// main thread what each save has to write and hands back the writes, which run on the session's
// writer, in the order of the saves and before the session they belong to. A failed write is
// not reported: the session then carries the visits itself until the files are written whole.
class HistoryFiles {
public:
    // The journal's size past which a save writes the visits whole again.
    static constexpr std::uint64_t defaultJournalBound = 1024 * 1024;

    explicit HistoryFiles(std::filesystem::path directory, std::uint64_t journalBound = defaultJournalBound);

    // What the load found; main thread, once the profiles are in place.
    void adopt(const std::vector<Profile>& profiles, const std::map<Uuid, LoadedHistoryFile>& loaded);
    // The writes a save of the snapshot's profiles needs, for the writer (none when nothing
    // changed). Main thread, right after the snapshot is made: it leaves out of the snapshot
    // the visits its files are known to hold already.
    std::function<void()> prepareWrites(BrowserSnapshot& snapshot);
    // Leaves out of the snapshot the visits its profiles' files hold, so the session does not
    // carry them too. Any thread; on the writer after the history writes of the same save, it
    // sees what they did.
    void leaveOutFiledVisits(BrowserSnapshot& snapshot) const;
    // Stops writing the profile's files; writes on their way change nothing more. Main thread.
    void forget(const Uuid& profileID);
    // Removes the profile's files, for the writer: throws FileError.
    void removeFiles(const Uuid& profileID);
    std::function<void()> removal(const Uuid& profileID) const;

    // Main thread, before the next save: tests write the files whole sooner.
    void setJournalBound(std::uint64_t bound) { state_->journalBound = bound; }
    // Test seam: runs on the writer between the whole file and the fresh journal of a rewrite.
    void setBetweenWholeAndJournal(std::function<void(const Uuid& profileID)> seam);

private:
    // What the writer knows of a profile's files.
    struct Written {
        Uuid generation;
        // The files hold a whole history the session may leave out.
        bool holds = false;
        // A write failed: nothing is appended until the files are written whole again.
        bool broken = false;
        bool leaveAlone = false;
        std::uint64_t failures = 0;
    };
    struct State {
        std::filesystem::path directory;
        std::uint64_t journalBound = 0;
        std::function<void(const Uuid&)> betweenWholeAndJournal;
        std::mutex lock;
        std::map<Uuid, Written> written;
    };
    // Main thread: the history state the files were last given, the journal's size then, and
    // the writer's failures seen.
    struct Given {
        std::uint64_t state = 0;
        std::uint64_t journalBytes = 0;
        std::uint64_t failures = 0;
    };
    std::map<Uuid, Given> given_;
    std::shared_ptr<State> state_ = std::make_shared<State>();

    static void writeWhole(State& state, const Uuid& profileID, const VisitHistory& history);
    static void append(State& state, const Uuid& profileID, const std::string& lines);
    // A write failed: nothing is appended until the visits are written whole again.
    static void markBroken(State& state, const Uuid& profileID);
    static void removeFiles(State& state, const Uuid& profileID);
};

}  // namespace mirl
