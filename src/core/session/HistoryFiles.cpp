#include <algorithm>
#include "core/session/HistoryFiles.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "core/base/AtomicFile.h"
#include "core/base/HeapRoom.h"
#include "core/base/Json.h"
#include "core/model/BrowserSnapshot.h"
#include "core/model/Profile.h"

namespace mirl {

namespace {

// A visit that may not be stored keeps its place as an empty object.
void putVisitOrPlace(JsonWriter& out, const Visit& visit) {
    if (isStorableVisit(visit)) {
        toJson(out, visit);
    } else {
        out.beginObject();
        out.endObject();
    }
}

std::optional<Visit> readVisitOrPlace(const JsonIn& in) {
    // Every visit has an id: only what lacks one is looked at further.
    if (in.isObject() && !in.has("id") && in.members().empty()) return std::nullopt;
    return decodeJson<Visit>(in);
}

// The whole file's visits, newest first, with the places it keeps for visits it left out.
// Read straight into the list the history keeps: no second list of 50,000 visits is made and
// filled at a start.
struct WholeHistory {
    Uuid generation;
    std::vector<Visit> visits;
    // Empty while the file left nothing out; otherwise one flag a visit, set for a kept place.
    std::vector<std::uint8_t> places;

    void addPlace() {
        if (places.empty()) places.resize(visits.size());
        visits.push_back(jsonBlank(static_cast<Visit*>(nullptr)));
        places.push_back(1);
    }
    Visit& addVisit() {
        if (!places.empty()) places.push_back(0);
        return visits.emplace_back(jsonBlank(static_cast<Visit*>(nullptr)));
    }
    void add(std::optional<Visit> visit) {
        if (visit)
            addVisit() = std::move(*visit);
        else
            addPlace();
    }
};

// The visits while the journal is applied, in two runs: those of the whole file as it was
// read, newest first and never moved as a whole, and those the journal put before them, oldest
// first. A page load's line then costs a push at the back of the second and the limit's cut a
// shortening of the first, however long the history. Indices are the history's own (newest
// first).
class Entries {
public:
    using Entry = std::optional<Visit>;
    explicit Entries(WholeHistory older) : older_(std::move(older)) {}
    std::size_t size() const { return newer_.size() + older_.visits.size(); }
    // Visits the journal may add, about.
    void expectMore(std::size_t count) { newer_.reserve(count); }
    void set(std::size_t index, Entry entry) {
        const auto newer = newer_.size();
        if (index < newer) {
            newer_[newer - 1 - index] = std::move(entry);
            return;
        }
        index -= newer;
        if (!entry) {
            if (older_.places.empty()) older_.places.resize(older_.visits.size());
            older_.places[index] = 1;
            return;
        }
        older_.visits[index] = std::move(*entry);
        if (!older_.places.empty()) older_.places[index] = 0;
    }
    // `visits` newest first, the first of them to be at `index`.
    void insert(std::size_t index, std::vector<Entry> visits) {
        const auto newer = newer_.size();
        if (index <= newer) {
            newer_.insert(newer_.end() - static_cast<std::ptrdiff_t>(index),
                          std::make_move_iterator(visits.rbegin()), std::make_move_iterator(visits.rend()));
            return;
        }
        const auto at = static_cast<std::ptrdiff_t>(index - newer);
        const bool leavesOut = std::ranges::any_of(visits, [](const Entry& e) { return !e.has_value(); });
        if (leavesOut && older_.places.empty()) older_.places.resize(older_.visits.size());
        if (!older_.places.empty()) {
            std::vector<std::uint8_t> flags;
            for (const auto& entry : visits) flags.push_back(entry ? 0 : 1);
            older_.places.insert(older_.places.begin() + at, flags.begin(), flags.end());
        }
        std::vector<Visit> taken;
        taken.reserve(visits.size());
        for (auto& entry : visits)
            taken.push_back(entry ? std::move(*entry) : jsonBlank(static_cast<Visit*>(nullptr)));
        older_.visits.insert(older_.visits.begin() + at, std::make_move_iterator(taken.begin()),
                             std::make_move_iterator(taken.end()));
    }
    // Takes out [first, last) of the history's indices.
    void erase(std::size_t first, std::size_t last) {
        const auto newer = newer_.size();
        if (last > newer) {
            // The limit's cut takes the end: nothing moves.
            const auto from = static_cast<std::ptrdiff_t>(std::max(first, newer) - newer);
            const auto to = static_cast<std::ptrdiff_t>(last - newer);
            older_.visits.erase(older_.visits.begin() + from, older_.visits.begin() + to);
            if (!older_.places.empty())
                older_.places.erase(older_.places.begin() + from, older_.places.begin() + to);
        }
        if (first < newer) {
            const auto end = std::min(last, newer);
            newer_.erase(newer_.end() - static_cast<std::ptrdiff_t>(end),
                         newer_.end() - static_cast<std::ptrdiff_t>(first));
        }
    }
    // The visits newest first, without the places and at most historyLimit of them, in the
    // whole file's list, the journal's moved in before them; `exact` is cleared when any were
    // left out.
    std::vector<Visit> take(bool& exact) {
        auto& visits = older_.visits;
        if (!older_.places.empty()) {
            std::size_t kept = 0;
            for (std::size_t i = 0; i < visits.size(); ++i) {
                if (older_.places[i]) continue;
                if (kept != i) visits[kept] = std::move(visits[i]);
                ++kept;
            }
            if (kept != visits.size()) exact = false;
            visits.erase(visits.begin() + static_cast<std::ptrdiff_t>(kept), visits.end());
        }
        std::vector<Visit> added;
        added.reserve(newer_.size());
        for (auto i = newer_.size(); i > 0; --i) {
            if (newer_[i - 1])
                added.push_back(std::move(*newer_[i - 1]));
            else
                exact = false;
        }
        // Cut before the new ones go in front: what the limit drops is never moved.
        if (added.size() + visits.size() > historyLimit) {
            exact = false;
            added.resize(std::min(added.size(), historyLimit));
            const auto cut = static_cast<std::ptrdiff_t>(historyLimit - added.size());
            visits.erase(visits.begin() + cut, visits.end());
        }
        visits.insert(visits.begin(), std::make_move_iterator(added.begin()),
                      std::make_move_iterator(added.end()));
        return std::move(visits);
    }

private:
    WholeHistory older_;
    std::vector<Entry> newer_;
};

// The whole file as its writer makes it, read in one pass; none for any other text, which the
// general reader then reads (and tells what is wrong with). `room` is the visits the journal
// may put before them, about.
std::optional<WholeHistory> scanWholeHistory(std::string_view text, std::size_t room) {
    JsonScanner in(text);
    WholeHistory whole;
    if (!in.literal("{\"generation\":") || !in.uuid(whole.generation) || !in.literal(",\"visits\":["))
        return std::nullopt;
    // The shortest visit takes some 80 bytes: room that is never used is never touched either.
    whole.visits.reserve(std::min(text.size() / 80 + 1, historyLimit) + room);
    // A visit with a usual title and address takes some 250 bytes: the list's pages for that
    // many are made present at once, any further ones as they are reached.
    makePagesPresent(whole.visits.data(),
                     std::min(text.size() / 250, whole.visits.capacity()) * sizeof(Visit));
    // The titles and addresses take about half the text; a file far past the limit's size is
    // read with the room that many visits take.
    constexpr std::size_t mostRoom = 32 * 1024 * 1024;
    if (text.size() >= 1024 * 1024) makeHeapRoom(std::min(text.size() / 2, mostRoom));
    if (!in.literal("]")) {
        for (;;) {
            if (in.literal("{}")) {
                whole.addPlace();
            } else {
                auto& visit = whole.addVisit();
                double seconds = 0;
                if (!in.literal("{\"id\":") || !in.uuid(visit.id) || !in.literal(",\"title\":") ||
                    !in.string(visit.title) || !in.literal(",\"address\":") || !in.string(visit.address) ||
                    !in.literal(",\"date\":") || !in.number(seconds) || !in.literal(",\"count\":") ||
                    !in.integer(visit.count))
                    return std::nullopt;
                visit.date = Date{seconds};
                if (in.literal(",\"sessionID\":")) {
                    Uuid session;
                    if (!in.repeatedUuid(session)) return std::nullopt;
                    visit.sessionID = session;
                }
                if (!in.literal("}")) return std::nullopt;
                boundReadVisit(visit);
            }
            if (in.literal(",")) continue;
            if (in.literal("]")) break;
            return std::nullopt;
        }
    }
    if (!in.literal("}") || !in.atEnd()) return std::nullopt;
    return whole;
}

WholeHistory readWholeHistory(std::string_view text, HistoryFileReading reading, std::size_t room) {
    if (reading == HistoryFileReading::shaped)
        if (auto scanned = scanWholeHistory(text, room)) return std::move(*scanned);
    JsonDocument document(text);
    auto root = document.root();
    root.requireObject();
    WholeHistory whole;
    whole.generation = root.get<Uuid>("generation");
    std::size_t count = 0;
    root.member("visits").forEachElement(
        [&](const JsonIn& v) {
            if (whole.visits.empty()) whole.visits.reserve(count + room);
            whole.add(readVisitOrPlace(v));
        },
        &count);
    return whole;
}

std::size_t readIndex(const JsonIn& in) {
    auto value = decodeJson<std::int64_t>(in);
    if (value < 0) in.failCorrupt("is negative");
    return static_cast<std::size_t>(value);
}

// Applies one journal line; throws on a line that is not one or does not fit the visits.
void applyLine(std::string_view line, Entries& entries) {
    JsonDocument document(line);
    auto root = document.root();
    root.requireObject();
    if (auto at = root.optionalMember("insert")) {
        auto index = readIndex(*at);
        if (index > entries.size()) at->failCorrupt("is past the end of the history");
        std::vector<std::optional<Visit>> visits;
        root.member("visits").forEachElement([&](const JsonIn& v) { visits.push_back(readVisitOrPlace(v)); });
        entries.insert(index, std::move(visits));
    } else if (auto at = root.optionalMember("set")) {
        auto index = readIndex(*at);
        if (index >= entries.size()) at->failCorrupt("is past the end of the history");
        entries.set(index, readVisitOrPlace(root.member("visit")));
    } else if (auto at = root.optionalMember("erase")) {
        std::vector<std::size_t> bounds;
        at->forEachElement([&](const JsonIn& b) { bounds.push_back(readIndex(b)); });
        if (bounds.size() % 2 != 0) at->failCorrupt("has an odd number of elements");
        std::size_t previous = 0;
        for (std::size_t i = 0; i < bounds.size(); i += 2) {
            if (bounds[i] < previous || bounds[i] >= bounds[i + 1] || bounds[i + 1] > entries.size())
                at->failCorrupt("names visits that are not there");
            previous = bounds[i + 1];
        }
        for (std::size_t i = bounds.size(); i > 0; i -= 2)
            entries.erase(bounds[i - 2], bounds[i - 1]);
    } else {
        throw HistoryFileError("a line of an unknown kind");
    }
}

Uuid readGeneration(std::string_view text) {
    JsonDocument document(text);
    auto root = document.root();
    root.requireObject();
    return root.get<Uuid>("generation");
}

[[noreturn]] void failFile(const std::string& what, const std::filesystem::path& path, int code) {
    throw FileError("couldn’t " + what + " “" + path.string() + "”: " + std::strerror(code), code);
}

void appendToFile(const std::filesystem::path& path, std::string_view bytes) {
    int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
    if (fd < 0) failFile("open", path, errno);
    while (!bytes.empty()) {
        auto written = ::write(fd, bytes.data(), bytes.size());
        if (written < 0 && errno == EINTR) continue;
        if (written < 0) {
            int code = errno;
            ::close(fd);
            failFile("write to", path, code);
        }
        bytes.remove_prefix(static_cast<std::size_t>(written));
    }
    // A power cut then keeps what the save reported written.
    if (::fdatasync(fd) != 0) {
        int code = errno;
        ::close(fd);
        failFile("flush", path, code);
    }
    ::close(fd);
}

}  // namespace

HistoryFileContents decodeHistoryFiles(std::string_view whole, std::optional<std::string_view> journal,
                                       HistoryFileReading reading) {
    HistoryFileContents contents;
    // A journal line of a page load takes some 300 bytes.
    const std::size_t room = journal ? journal->size() / 256 + 16 : 0;
    auto read = readWholeHistory(whole, reading, room);
    contents.generation = read.generation;
    Entries entries(std::move(read));
    if (journal) {
        entries.expectMore(room);
        auto text = *journal;
        auto firstEnd = text.find('\n');
        bool continues = false;
        if (firstEnd != std::string_view::npos) {
            try {
                continues = readGeneration(text.substr(0, firstEnd)) == contents.generation;
            } catch (const std::exception&) {
                contents.journalProblem = "its first line is damaged";
            }
        }
        if (continues) {
            contents.journalUsable = true;
            std::size_t at = firstEnd + 1;
            std::size_t number = 1;
            while (at < text.size()) {
                auto end = text.find('\n', at);
                if (end == std::string_view::npos) {
                    // Cut short by a crash: never reported written, so nothing is lost with it;
                    // the files are written whole again before anything is appended.
                    contents.journalUsable = false;
                    break;
                }
                ++number;
                try {
                    applyLine(text.substr(at, end - at), entries);
                } catch (const std::exception& e) {
                    contents.journalProblem = "line " + std::to_string(number) + ": " + e.what();
                    contents.journalUsable = false;
                    break;
                }
                at = end + 1;
            }
            contents.journalBytes = at;
        }
    }
    contents.visits = entries.take(contents.exact);
    return contents;
}

std::string encodeWholeHistory(const Uuid& generation, const std::vector<Visit>& visits) {
    JsonWriter out;
    out.beginObject();
    putMember(out, "generation", generation);
    out.key("visits");
    out.beginArray();
    for (const auto& visit : visits) putVisitOrPlace(out, visit);
    out.endArray();
    out.endObject();
    return out.take();
}

std::string encodeJournalStart(const Uuid& generation) {
    JsonWriter out;
    out.beginObject();
    putMember(out, "generation", generation);
    out.endObject();
    return out.take() + "\n";
}

std::string encodeJournalLines(const std::vector<VisitHistoryChange>& changes) {
    std::string lines;
    for (const auto& change : changes) {
        JsonWriter out;
        out.beginObject();
        switch (change.kind) {
        case VisitHistoryChange::Kind::insert:
            putMember(out, "insert", static_cast<std::int64_t>(change.index));
            out.key("visits");
            out.beginArray();
            for (const auto& visit : change.visits) putVisitOrPlace(out, visit);
            out.endArray();
            break;
        case VisitHistoryChange::Kind::set:
            putMember(out, "set", static_cast<std::int64_t>(change.index));
            out.key("visit");
            if (change.visits.empty()) {
                out.beginObject();
                out.endObject();
            } else {
                putVisitOrPlace(out, change.visits.front());
            }
            break;
        case VisitHistoryChange::Kind::erase:
            out.key("erase");
            out.beginArray();
            for (const auto& [first, last] : change.runs) {
                out.integer(static_cast<std::int64_t>(first));
                out.integer(static_cast<std::int64_t>(last));
            }
            out.endArray();
            break;
        }
        out.endObject();
        lines += out.take();
        lines += '\n';
    }
    return lines;
}

std::filesystem::path wholeHistoryFile(const std::filesystem::path& directory, const Uuid& profileID) {
    return directory / ("history-" + profileID.toString() + ".json");
}

std::filesystem::path historyJournalFile(const std::filesystem::path& directory, const Uuid& profileID) {
    return directory / ("history-" + profileID.toString() + ".journal");
}

std::optional<LoadedHistoryFile> readHistoryFiles(const std::filesystem::path& directory, const Uuid& profileID,
                                                  const std::string& profileName, VisitHistory& history,
                                                  std::optional<std::string>& problem) {
    auto whole = wholeHistoryFile(directory, profileID);
    auto journal = historyJournalFile(directory, profileID);
    std::error_code ignored;
    if (!std::filesystem::exists(whole, ignored)) return std::nullopt;
    const std::string what = "The history of “" + profileName + "”";
    LoadedHistoryFile loaded;
    bool hasJournal = std::filesystem::exists(journal, ignored);
    try {
        // Replaced whole only, never written in place: mapped, not copied.
        FileBytes wholeText(whole);
        std::optional<std::string> journalText;
        if (hasJournal) {
            try {
                journalText = readFile(journal);
            } catch (const std::exception&) {
                // Read as if absent: the files are written whole at the first save.
            }
        }
        auto contents = decodeHistoryFiles(wholeText.text(), journalText);
        if (contents.journalProblem) {
            try {
                auto kept = setAside(journal, "history-unreadable-", ".journal");
                problem = unreadableFileText("The latest history of “" + profileName + "”",
                                             kept.filename().string(), *contents.journalProblem);
            } catch (const std::exception& e) {
                problem = "The latest history of “" + profileName + "” couldn’t be read: " +
                          *contents.journalProblem + ". " + e.what();
            }
        }
        history = VisitHistory(std::move(contents.visits));
        loaded.generation = contents.generation;
        loaded.journalBytes = contents.journalBytes;
        loaded.appendable = contents.journalUsable && contents.exact;
        loaded.whole = true;
    } catch (const std::exception& e) {
        // The visits stay on disk in the copy; this run starts the history afresh.
        try {
            auto kept = setAside(whole, "history-unreadable-", ".json");
            if (hasJournal) setAside(journal, "history-unreadable-", ".journal");
            problem = unreadableFileText(what, kept.filename().string(), e.what());
        } catch (const std::exception& copyFailure) {
            // The file is the only copy of those visits: nothing of this run replaces it.
            problem = what + " couldn’t be read or copied aside, so it won’t be saved: " + e.what() + ". " +
                      copyFailure.what();
            loaded.leaveAlone = true;
        }
    }
    return loaded;
}

// ---- writing ----

HistoryFiles::HistoryFiles(std::filesystem::path directory, std::uint64_t journalBound) {
    state_->directory = std::move(directory);
    state_->journalBound = journalBound;
}

void HistoryFiles::adopt(const std::vector<Profile>& profiles, const std::map<Uuid, LoadedHistoryFile>& loaded) {
    std::lock_guard guard(state_->lock);
    for (const auto& profile : profiles) {
        auto found = loaded.find(profile.id);
        if (found == loaded.end()) continue;
        const auto& file = found->second;
        auto& written = state_->written[profile.id];
        written.leaveAlone = file.leaveAlone;
        if (!file.appendable) continue;
        written.generation = file.generation;
        written.holds = true;
        written.broken = false;
        given_[profile.id] = Given{profile.history.changeState(), file.journalBytes, 0};
    }
}

std::function<void()> HistoryFiles::prepareWrites(BrowserSnapshot& snapshot) {
    std::vector<std::function<void()>> writes;
    for (auto& profile : snapshot.profiles) {
        Written written;
        {
            std::lock_guard guard(state_->lock);
            written = state_->written[profile.id];
        }
        if (written.leaveAlone) continue;
        auto given = given_.find(profile.id);
        std::optional<std::vector<VisitHistoryChange>> changes;
        bool whole = given == given_.end() || given->second.failures != written.failures;
        if (!whole) {
            changes = profile.history.changesSince(given->second.state);
            whole = !changes;
        }
        std::string lines;
        if (!whole) {
            if (changes->empty()) {
                if (written.holds && !written.broken) profile.history = VisitHistory();
                continue;
            }
            lines = encodeJournalLines(*changes);
            // Visits the user or an extension removed must leave the disk now, not stay in the
            // journal's insert lines until the next whole write.
            bool removes = std::ranges::any_of(*changes, [](const VisitHistoryChange& change) {
                return change.kind == VisitHistoryChange::Kind::erase && !change.trim;
            });
            whole = removes || given->second.journalBytes + lines.size() > state_->journalBound;
        }
        auto& record = given_[profile.id];
        record.state = profile.history.changeState();
        record.failures = written.failures;
        profile.history.forgetChanges();
        if (whole) {
            record.journalBytes = 0;
            writes.push_back([state = state_, id = profile.id, history = profile.history] {
                writeWhole(*state, id, history);
            });
        } else {
            record.journalBytes += lines.size();
            writes.push_back([state = state_, id = profile.id, lines = std::move(lines)] { append(*state, id, lines); });
            // Nothing older than these lines is missing from the files: the session need not
            // carry the visits. The session's own write decides for the others.
            if (written.holds && !written.broken) profile.history = VisitHistory();
        }
    }
    if (writes.empty()) return nullptr;
    return [writes = std::move(writes)] {
        for (const auto& write : writes) write();
    };
}

void HistoryFiles::leaveOutFiledVisits(BrowserSnapshot& snapshot) const {
    std::lock_guard guard(state_->lock);
    for (auto& profile : snapshot.profiles) {
        auto found = state_->written.find(profile.id);
        if (found != state_->written.end() && found->second.holds && !found->second.broken)
            profile.history = VisitHistory();
        else if (!profile.history.empty())
            // Encoded from a copy of its own: the JSON a history keeps once encoded would stay
            // with the profile's, which no save reads again once the file holds the visits.
            profile.history = VisitHistory(std::vector<Visit>(profile.history.visits()));
    }
}

void HistoryFiles::forget(const Uuid& profileID) {
    given_.erase(profileID);
    std::lock_guard guard(state_->lock);
    // Writes still on their way for it change nothing more.
    state_->written[profileID].leaveAlone = true;
}

void HistoryFiles::removeFiles(const Uuid& profileID) { removeFiles(*state_, profileID); }

std::function<void()> HistoryFiles::removal(const Uuid& profileID) const {
    return [state = state_, profileID] { removeFiles(*state, profileID); };
}

void HistoryFiles::removeFiles(State& state, const Uuid& profileID) {
    for (const auto& file : {wholeHistoryFile(state.directory, profileID), historyJournalFile(state.directory, profileID)}) {
        std::error_code error;
        if (!std::filesystem::remove(file, error) && error)
            throw FileError("couldn’t delete “" + file.string() + "”: " + error.message(), error.value());
    }
}

void HistoryFiles::markBroken(State& state, const Uuid& profileID) {
    std::lock_guard guard(state.lock);
    auto& written = state.written[profileID];
    written.broken = true;
    written.holds = false;
    ++written.failures;
}

void HistoryFiles::writeWhole(State& state, const Uuid& profileID, const VisitHistory& history) {
    {
        std::lock_guard guard(state.lock);
        if (state.written[profileID].leaveAlone) return;
    }
    auto generation = Uuid::make();
    try {
        // The whole file first: until the fresh journal replaces the old one, the old one names
        // the generation before and is ignored, and the whole file holds everything it said.
        writeFileAtomically(wholeHistoryFile(state.directory, profileID),
                            encodeWholeHistory(generation, history.visits()), 0600);
        if (state.betweenWholeAndJournal) state.betweenWholeAndJournal(profileID);
        writeFileAtomically(historyJournalFile(state.directory, profileID), encodeJournalStart(generation), 0600);
    } catch (const std::exception&) {
        markBroken(state, profileID);
        return;
    }
    std::lock_guard guard(state.lock);
    auto& written = state.written[profileID];
    written.generation = generation;
    written.holds = true;
    written.broken = false;
}

void HistoryFiles::append(State& state, const Uuid& profileID, const std::string& lines) {
    {
        std::lock_guard guard(state.lock);
        auto& written = state.written[profileID];
        // Lines after a failed write would land on a journal that lacks what came before.
        if (written.leaveAlone || written.broken) return;
    }
    try {
        appendToFile(historyJournalFile(state.directory, profileID), lines);
    } catch (const std::exception&) {
        markBroken(state, profileID);
    }
}

void HistoryFiles::setBetweenWholeAndJournal(std::function<void(const Uuid&)> seam) {
    state_->betweenWholeAndJournal = std::move(seam);
}

}  // namespace mirl
