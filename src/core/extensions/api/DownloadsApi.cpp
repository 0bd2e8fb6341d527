/*
 * Lets extensions start, query, steer and erase one profile's downloads and tells them of changes.
 * Each download gets a small number that extensions use in place of its Uuid, and a followed entry
 * with the JSON last shown. A change of the manager's list is compared with the followed entries,
 * and a change of an item with its stored JSON, so events carry just the differences. A new
 * download can also wait for extensions to suggest its file name, until all have answered or a
 * timer ends the wait. The constructor hooks into the manager with a bare this, so the destructor
 * must unhook.
 */
#include "core/extensions/api/DownloadsApi.h"

#include <sigc++/connection.h>

#include <algorithm>
#include <cmath>
#include <ctime>
#include <map>
#include <regex>
#include <set>

#include "core/base/Clock.h"
#include "core/base/MainQueue.h"
#include "core/base/UnicodeText.h"
#include "core/base/UrlValue.h"
#include "core/downloads/DownloadFiles.h"
#include "core/downloads/DownloadHost.h"
#include "core/downloads/DownloadManager.h"
#include "core/downloads/DownloadNames.h"
#include "core/downloads/DownloadWindow.h"
#include "core/model/InstalledExtension.h"

namespace mirl {

namespace {

// The texts extensions know these refusals by.
constexpr const char* invalidID = "Invalid downloadId";
constexpr const char* invalidFilename = "Invalid filename";
constexpr const char* invalidURL = "Invalid URL";
constexpr const char* notInProgress = "Download must be in progress";
constexpr const char* notResumable = "DownloadItem.canResume must be true";
constexpr const char* notComplete = "Download must be complete";
constexpr const char* alreadyDeleted = "Download file already deleted";
constexpr const char* notRemoved = "Unable to remove file";
constexpr const char* openPermission = "The \"downloads.open\" permission is required";
constexpr const char* userGesture = "User gesture required";
constexpr const char* iconNotFound = "Icon not found";
constexpr const char* notDangerous = "Download must be dangerous";

// The item's properties a query may name and an order may sort by.
const std::set<std::string, std::less<>> itemProperties = {
    "id",       "url",       "finalUrl",      "filename",   "danger",   "mime",   "startTime",
    "endTime",  "state",     "paused",        "error",      "bytesReceived",    "totalBytes",
    "fileSize", "exists",    "incognito",     "canResume"};
// The properties a change of the item tells, in the order of the delta.
constexpr const char* deltaProperties[] = {"url",     "finalUrl",  "filename", "danger", "mime",
                                           "startTime", "endTime", "state",    "canResume", "paused",
                                           "error",   "totalBytes", "fileSize", "exists"};

// Thrown, not replied: perform doesn't catch it, so the error leaves perform before reply has been
// called. The noreturn mark lets callers use a pointer right after a check that ends here.
[[noreturn]] void wrongArguments(const std::string& api) {
    throw ExtensionCallError("Wrong arguments for " + api + ".");
}

// Formats UTC with milliseconds and zero padding, so that comparing two such texts as strings also
// orders them by time for years 0000 to 9999.
std::string isoTime(Date date) {
    const double seconds = date.unixSeconds();
    // Flooring instead of truncating keeps the fraction positive before 1970: -0.25 s becomes
    // second -1 plus 750 ms.
    const auto whole = static_cast<std::time_t>(std::floor(seconds));
    // Rounding can reach 1000, which would print four digits: a fraction of 0.9996 gives
    // lround(999.6) = 1000 and is clamped to 999.
    const int millis = std::clamp(static_cast<int>(std::lround((seconds - std::floor(seconds)) * 1000)), 0, 999);
    std::tm parts{};
    gmtime_r(&whole, &parts);
    char text[80];
    std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d.%03dZ", parts.tm_year + 1900, parts.tm_mon + 1,
                  parts.tm_mday, parts.tm_hour, parts.tm_min, parts.tm_sec, millis);
    return text;
}

// Whole milliseconds, because search compares these for equality with query times that are floored
// as well.
double unixMilliseconds(Date date) { return std::floor(date.unixSeconds() * 1000); }

// A pause is kept as an error with a reason of its own, so code that looks at item.error must rule
// this case out before it calls a download failed.
bool isPaused(const DownloadItem& item) { return !item.finished && item.error == downloadReasons::paused; }

// Gives one of three states, and a paused download counts as "in_progress". The finished flag is
// tested first, so an error left on a finished item doesn't matter. An item that isn't finished
// and has an error other than the pause is "interrupted".
std::string stateOf(const DownloadItem& item) {
    if (item.finished) return "complete";
    if (item.error && !isPaused(item)) return "interrupted";
    return "in_progress";
}

// A stopped download goes on from its kept bytes, or a paused one from the start.
bool resumable(const DownloadItem& item) { return item.canResume() || (isPaused(item) && item.canRestart()); }

// The reason a download stopped, by the names extensions know.
std::string interruptReason(const std::string& error) {
    // The tests run from top to bottom and the first hit wins, so a text that mentions both a
    // cancel and a lost connection gives USER_CANCELED. Some tests need the exact text, others a
    // prefix or a part of it, so rewording a reason elsewhere can change the name given here.
    if (caseInsensitiveContains(error, "cancel")) return "USER_CANCELED";
    if (error == downloadReasons::blocked) return "FILE_BLOCKED";
    if (error.starts_with("transfer complete, save failed") || error.starts_with("couldn’t prepare") ||
        error == "cached transfer expired")
        return "FILE_FAILED";
    // A record read back unfinished, with no reason kept: the program ended under it.
    if (error == "interrupted") return "CRASH";
    if (caseInsensitiveContains(error, "connection was lost")) return "NETWORK_DISCONNECTED";
    // Whatever no test above recognises is reported as a network failure, so the error property is
    // filled for each interrupted download.
    return "NETWORK_FAILED";
}

// A file name relative to the downloads folder, each part a plain name; none when it climbs out,
// starts at the root or holds what no saved name may.
std::optional<std::filesystem::path> relativeName(const std::string& text) {
    // A backslash is refused anywhere in the text, and a trailing slash because it would leave no
    // file name.
    if (text.empty() || text.front() == '/' || text.back() == '/' || text.find('\\') != std::string::npos)
        return std::nullopt;
    std::filesystem::path name;
    std::size_t start = 0;
    // Walks the parts between slashes: "a/b.txt" yields "a", then "b.txt", where no further slash
    // ends the loop. "a//b" yields an empty part and is refused.
    for (;;) {
        auto end = text.find('/', start);
        std::string part = text.substr(start, end == std::string::npos ? std::string::npos : end - start);
        // A part that downloadFileName would alter is refused, not corrected, so the caller gets
        // exactly the name it asked for or an error.
        if (part.empty() || part == "." || part == ".." || downloadFileName(part) != part) return std::nullopt;
        name /= part;
        if (end == std::string::npos) break;
        start = end + 1;
    }
    return name;
}

// Whether `name` in `folder` is still inside it once the links of its folders are followed.
bool staysInside(const std::filesystem::path& folder, const std::filesystem::path& name) {
    std::error_code error;
    // The canonical form is taken weakly because the folders of a new download may not exist yet.
    // If either path can't be resolved, the answer is no.
    const auto root = std::filesystem::weakly_canonical(folder, error);
    if (error) return false;
    const auto parent = std::filesystem::weakly_canonical((folder / name).parent_path(), error);
    if (error) return false;
    // Compares whole path components, not characters: "/d/files2" is not inside "/d/files". With
    // folder "/d" and name "a/b.txt" the parent "/d/a" runs through all of the root and passes; if
    // "a" links to "/etc", the walk stops at "d" and the name is refused.
    auto [rootEnd, parentAt] = std::mismatch(root.begin(), root.end(), parent.begin(), parent.end());
    return rootEnd == root.end();
}

// Orders two values of one property: absent first, then by number, text or truth.
int compareValues(const JsonValue& a, const JsonValue& b) {
    // Two nulls are equal, which lets the sort move on to its next key. Values of different kinds,
    // neither of them null, fall through to 0 and count as equal as well.
    if (a.isNull() || b.isNull()) return a.isNull() == b.isNull() ? 0 : (a.isNull() ? -1 : 1);
    if (a.isNumber() && b.isNumber()) return a.asDouble() < b.asDouble() ? -1 : (b.asDouble() < a.asDouble() ? 1 : 0);
    if (a.isString() && b.isString()) return a.asString().compare(b.asString()) < 0 ? -1 : (a == b ? 0 : 1);
    if (a.isBool() && b.isBool()) return a.asBool() == b.asBool() ? 0 : (a.asBool() ? 1 : -1);
    return 0;
}

// Lives on the manager's signals and must be told of each list change to keep followed_ in step.
// Extensions reach an item by number through find, which sees followed items alone, so a download
// of another profile has no number that works here.
class DownloadsApi final : public ExtensionApiNamespace {
public:
    // Downloads that exist already are followed without an onCreated event. The clock is held by
    // reference and has to outlive this object.
    DownloadsApi(DownloadsApiServices services, const Clock& clock, ExtensionApiEvents events)
        : services_(std::move(services)), clock_(clock), events_(std::move(events)) {
        // Numbers in the order the downloads came, the oldest first.
        const auto& items = services_.downloads.items();
        // The list runs from newest to oldest, so it is walked backwards: a list of C, B, A gives
        // A number 1, B number 2 and C number 3.
        for (auto held = items.rbegin(); held != items.rend(); ++held)
            if ((*held)->profileID == services_.profileID) follow(*held, false);
        listChanged_ = services_.downloads.itemsChanged.connect([this](const DownloadListChange&) { reconcile(); });
        // There is one slot for each profile, so this assignment replaces any suggester the
        // profile had, and the destructor empties the slot by the same key.
        services_.downloads.nameSuggesters[services_.profileID] =
            [this](DownloadItem& item, std::function<void(std::optional<DownloadNameSuggestion>)> answer) {
                askNames(item, std::move(answer));
            };
    }

    ~DownloadsApi() override {
        // The suggester goes first, so that no new download can start to wait while the waiting
        // ones are released below.
        services_.downloads.nameSuggesters.erase(services_.profileID);
        // The downloads that wait go on under their own names.
        auto waiting = std::move(determining_);
        // The map was moved out beforehand, so an answer that leads back into this object finds no
        // determination left to settle twice. An empty answer means no suggestion.
        for (auto& [number, determination] : waiting) {
            if (services_.queue && determination.timer) services_.queue->cancel(*determination.timer);
            determination.answer(std::nullopt);
        }
        listChanged_.disconnect();
        for (auto& [id, followed] : followed_) followed.changed.disconnect();
    }

    std::string_view name() const override { return "downloads"; }
    std::string_view permission() const override { return "downloads"; }

    // Calls with their own argument rules are handled first, each with its own return. The rest
    // all take a download's number and share one path: check the call's name, the argument, the
    // permission and the item, act, then resolve at the end.
    void perform(const ExtensionApiRequest& request, ExtensionApiReply reply) override {
        const std::string& api = request.call.api;
        const JsonValue& first = request.call.args[0];
        if (api == "downloads.download") return reply(ExtensionApiAnswer::resolve(download(api, first)));
        if (api == "downloads.search") {
            JsonValue found = JsonValue::array();
            for (const auto& item : search(api, first)) found.push_back(itemJson(*item));
            return reply(ExtensionApiAnswer::resolve(std::move(found)));
        }
        if (api == "downloads.erase") return reply(ExtensionApiAnswer::resolve(erase(api, first)));
        if (api == "downloads.followFilenames") {
            if (!first.isBool()) wrongArguments(api);
            auto& pages = filenameListeners_[request.recordID];
            // A listener is known by its document ID, or by its URL if it has none. The pages form
            // a set, so a page that registers twice still leaves with one call.
            const std::string page = request.source.documentID.empty() ? request.source.url : request.source.documentID;
            if (first.asBool())
                pages.insert(page);
            else
                pages.erase(page);
            // An empty set has to go: askNames takes a mere entry for the extension as proof that
            // it listens, and would hold downloads for an answer that can't come.
            if (pages.empty()) filenameListeners_.erase(request.recordID);
            return reply(ExtensionApiAnswer::resolve(JsonValue()));
        }
        if (api == "downloads.determineFilename") return determineFilename(request, std::move(reply));
        if (api == "downloads.showDefaultFolder") {
            if (services_.downloads.host) services_.downloads.host->openFile(services_.folder());
            return reply(ExtensionApiAnswer::resolve(JsonValue()));
        }
        if (api == "downloads.cancel") {
            // A download that is gone or ended already is no failure.
            if (!first.isInteger()) wrongArguments(api);
            auto item = find(first.asInteger());
            // A paused download also reads as "in_progress" and can therefore be cancelled here.
            if (item && stateOf(*item) == "in_progress") services_.downloads.cancelDownload(*item);
            return reply(ExtensionApiAnswer::resolve(JsonValue()));
        }
        // An unknown call is refused before its argument is looked at, so it gets the text for
        // unsupported calls and not the one for wrong arguments.
        if (api != "downloads.pause" && api != "downloads.resume" && api != "downloads.removeFile" &&
            api != "downloads.open" && api != "downloads.show" && api != "downloads.getFileIcon" &&
            api != "downloads.acceptDanger")
            return reply(ExtensionApiAnswer::reject(unsupportedCall(api)));
        if (!first.isInteger()) wrongArguments(api);
        // Checked before the lookup, so an extension without the permission gets the same refusal
        // whether or not the number exists.
        if (api == "downloads.open" && !holdsApiPermission(request.record, "downloads.open"))
            return reply(ExtensionApiAnswer::reject(openPermission));
        auto item = find(first.asInteger());
        if (!item) return reply(ExtensionApiAnswer::reject(invalidID));
        DownloadManager& downloads = services_.downloads;
        if (api == "downloads.pause") {
            if (stateOf(*item) != "in_progress") return reply(ExtensionApiAnswer::reject(notInProgress));
            // Pausing a paused download changes nothing and still resolves.
            if (!isPaused(*item)) downloads.pause(*item);
        } else if (api == "downloads.resume") {
            // A download that is already running skips this block and resolves as done. A paused,
            // interrupted or finished one has to pass the resumable test, and both ways of going
            // on need a window.
            if (isPaused(*item) || stateOf(*item) != "in_progress") {
                auto window = services_.window ? services_.window() : nullptr;
                if (!resumable(*item) || !window) return reply(ExtensionApiAnswer::reject(notResumable));
                // The kept bytes are preferred. The restart is reached just for a paused item,
                // since resumable accepts no other item that can't resume.
                if (item->canResume())
                    downloads.resume(*item, *window);
                else
                    downloads.restart(*item, *window);
            }
        } else if (api == "downloads.removeFile") {
            // The order of the three refusals matters to the caller: an unfinished download
            // reports that first, then a missing file, and the deletion is tried last.
            if (!item->finished) return reply(ExtensionApiAnswer::reject(notComplete));
            if (item->fileMissing) return reply(ExtensionApiAnswer::reject(alreadyDeleted));
            if (!downloads.deleteSavedFile(*item)) return reply(ExtensionApiAnswer::reject(notRemoved));
        } else if (api == "downloads.open" || api == "downloads.show") {
            // Opening needs a user gesture on top of the permission checked above; showing the
            // file needs neither.
            if (api == "downloads.open" && !request.source.userGesture)
                return reply(ExtensionApiAnswer::reject(userGesture));
            if (!item->finished) return reply(ExtensionApiAnswer::reject(notComplete));
            if (item->fileMissing) return reply(ExtensionApiAnswer::reject(alreadyDeleted));
            if (api == "downloads.open")
                downloads.open(*item);
            else
                downloads.showInFileManager(*item);
        } else if (api == "downloads.acceptDanger") {
            // Every download here reads as safe: there is nothing to accept.
            return reply(ExtensionApiAnswer::reject(notDangerous));
        } else {
            // The desktop's icons live with the interface, out of this reach.
            return reply(ExtensionApiAnswer::reject(iconNotFound));
        }
        reply(ExtensionApiAnswer::resolve(JsonValue()));
    }

private:
    // The record kept for each download of the profile. The item is held weakly, so following it
    // doesn't keep it alive, and shown is the JSON against which the next change is measured.
    struct Followed {
        std::int64_t number = 0;
        std::weak_ptr<DownloadItem> item;
        sigc::connection changed;
        JsonValue shown;
    };

    // Scans the entries because the map is keyed by Uuid, not by number. Returns null for an
    // unknown number and also when the item itself is gone.
    std::shared_ptr<DownloadItem> find(std::int64_t number) const {
        for (const auto& [id, followed] : followed_)
            if (followed.number == number) return followed.item.lock();
        return nullptr;
    }

    // Gives the known number or assigns the next one. Entries stay in numbers_ after an erase and
    // the counter just grows, so a number isn't handed to a second download while this object
    // lives.
    std::int64_t numberOf(const Uuid& id) {
        auto found = numbers_.find(id);
        if (found != numbers_.end()) return found->second;
        return numbers_[id] = nextNumber_++;
    }

    // Builds the whole picture that search results, events and deltas share. It isn't const
    // because numberOf may assign a number on the way.
    JsonValue itemJson(const DownloadItem& item) {
        JsonValue json = JsonValue::object();
        json["id"] = numberOf(item.id);
        const std::string url = item.sourceURL.value_or("");
        json["url"] = url;
        // A blob's bytes came by another address, which is no news to its page.
        json["finalUrl"] = !url.starts_with("blob:") && item.response && !item.response->address.empty()
                               ? item.response->address
                               : url;
        json["filename"] = item.destination ? item.destination->string() : std::string();
        json["incognito"] = item.privateMode;
        json["danger"] = "safe";
        json["mime"] = item.response && item.response->mimeType ? *item.response->mimeType : std::string();
        json["startTime"] = isoTime(item.date);
        const std::string state = stateOf(item);
        if (state != "in_progress") {
            // The end time is present just when itemChanged saw the download end. One that had
            // ended before this object existed has none, and a resumed one hides its old time
            // while it runs.
            auto ended = endTimes_.find(item.id);
            if (ended != endTimes_.end()) json["endTime"] = isoTime(ended->second);
        }
        json["state"] = state;
        json["paused"] = isPaused(item);
        json["canResume"] = resumable(item);
        // The error can be read without a test, since stateOf says "interrupted" for no item that
        // lacks one.
        if (state == "interrupted") json["error"] = interruptReason(*item.error);
        // The stored statistics and the live transfer can differ, so the larger count is shown.
        std::int64_t received = item.statistics.receivedBytes;
        if (item.download) received = std::max(received, item.download->receivedBytes());
        // An unknown total is -1, until a live transfer reports an expected size above 0.
        std::int64_t total = item.statistics.totalBytes.value_or(-1);
        if (item.download && item.download->expectedBytes() > 0) total = item.download->expectedBytes();
        std::int64_t size = total;
        const bool exists = item.finished && !item.fileMissing;
        // For a finished file the size on disk replaces the received count and the file size, but
        // the total just when it was unknown. With 5000 bytes on disk, a total of -1 becomes 5000,
        // while a total of 4000 stays and fileSize says 5000.
        if (exists)
            if (auto onDisk = regularFileSize(*item.destination)) {
                size = static_cast<std::int64_t>(*onDisk);
                received = size;
                if (total < 0) total = size;
            }
        json["bytesReceived"] = received;
        json["totalBytes"] = total;
        json["fileSize"] = size;
        json["exists"] = exists;
        return json;
    }

    void follow(const std::shared_ptr<DownloadItem>& item, bool announce) {
        Followed followed;
        followed.number = numberOf(item->id);
        followed.item = item;
        const Uuid id = item->id;
        followed.shown = itemJson(*item);
        // The slot captures the Uuid and looks the entry up on each signal, so it holds no pointer
        // into the map and no share of the item.
        followed.changed = item->changed.connect([this, id] { itemChanged(id); });
        followed_.emplace(id, std::move(followed));
        // Told last, when the entry is in place, so an extension that reacts with a call finds the
        // download by its number.
        if (announce) tell("downloads.onCreated", JsonValue::array({followed_[id].shown}));
    }

    // The list changed: what came is told as created, what went as erased.
    void reconcile() {
        // Collects the profile's current downloads while the unknown ones are followed, oldest
        // first so that their numbers rise with age. Entries that aren't in this set afterwards
        // have left the list.
        std::set<Uuid> present;
        const auto& items = services_.downloads.items();
        for (auto held = items.rbegin(); held != items.rend(); ++held) {
            if ((*held)->profileID != services_.profileID) continue;
            present.insert((*held)->id);
            if (!followed_.contains((*held)->id)) follow(*held, true);
        }
        for (auto followed = followed_.begin(); followed != followed_.end();) {
            if (present.contains(followed->first)) {
                ++followed;
                continue;
            }
            followed->second.changed.disconnect();
            // The number is copied before the entry is erased, as the event needs it afterwards.
            // The event goes out once the iterator already points at the next entry.
            const std::int64_t number = followed->second.number;
            endTimes_.erase(followed->first);
            followed = followed_.erase(followed);
            tell("downloads.onErased", JsonValue::array({JsonValue(number)}));
        }
    }

    // Compares the item as it is now with what was last shown, stores the new picture and tells
    // the difference.
    void itemChanged(const Uuid& id) {
        auto found = followed_.find(id);
        if (found == followed_.end()) return;
        auto item = found->second.item.lock();
        if (!item) return;
        // A reference into the stored JSON, valid as the old picture only until shown is
        // overwritten below; the delta must be complete by then.
        const JsonValue& before = found->second.shown;
        // Set before the JSON is built, so the event that tells the new state carries endTime too.
        // The old state has to be "in_progress", so later changes of an ended item don't move the
        // time.
        if (stateOf(*item) != "in_progress" && before["state"].asString() == "in_progress")
            endTimes_[id] = clock_.now();
        JsonValue now = itemJson(*item);
        JsonValue delta = JsonValue::object({{"id", found->second.number}});
        for (const char* property : deltaProperties) {
            const JsonValue& previous = before[property];
            const JsonValue& current = now[property];
            if (previous == current) continue;
            JsonValue change = JsonValue::object();
            // A side that is absent is left out. When download 3 completes, state has previous
            // "in_progress" and current "complete", while endTime has just a current value; on
            // resuming, endTime has just a previous one.
            if (!previous.isNull()) change["previous"] = previous;
            if (!current.isNull()) change["current"] = current;
            delta[property] = std::move(change);
        }
        found->second.shown = std::move(now);
        // The id is in the delta from the start, so a size of 1 means nothing changed. Progress
        // alone ends here, because bytesReceived isn't among the compared properties.
        if (delta.size() > 1) tell("downloads.onChanged", JsonValue::array({std::move(delta)}));
    }

    // A new download waits for the names of the extensions that listen for it.
    struct Determination {
        // The extensions asked that haven't answered yet; once this is empty the name is settled.
        std::set<Uuid> waiting;
        // Holds accepted suggestions alone, at most one for each extension, since an extension
        // leaves waiting with its first answer.
        std::map<Uuid, DownloadNameSuggestion> suggested;
        std::function<void(std::optional<DownloadNameSuggestion>)> answer;
        // Unset when there is no queue; then the wait ends with the last answer or with this
        // object.
        std::optional<MainQueue::TaskID> timer;
    };

    // Must lead to one call of answer on each path: at once when nobody listens, otherwise from
    // settleNames or the destructor. The item may not be followed yet, which is why its number
    // comes from numberOf.
    void askNames(DownloadItem& item, std::function<void(std::optional<DownloadNameSuggestion>)> answer) {
        if (filenameListeners_.empty()) return answer(std::nullopt);
        const std::int64_t number = numberOf(item.id);
        JsonValue described = itemJson(item);
        // The name it would take, relative to the downloads folder as a suggestion is: the
        // extension's own download's, or the one the server gave.
        std::filesystem::path tentative = item.name;
        if (item.placement && item.placement->name) tentative = *item.placement->name;
        described["filename"] = tentative.string();
        Determination determination;
        const JsonValue arguments = JsonValue::array({described});
        // The callback does two jobs: it picks who receives the event and notes the same
        // extensions as waiting. It captures locals by reference, so it has to run before events_
        // returns, and the test below relies on that.
        if (events_)
            events_("downloads.onDeterminingFilename",
                    [&](const InstalledExtension& record) -> std::optional<JsonValue> {
                        if (!holdsApiPermission(record, "downloads") || !filenameListeners_.contains(record.id))
                            return std::nullopt;
                        determination.waiting.insert(record.id);
                        return arguments;
                    });
        if (determination.waiting.empty()) return answer(std::nullopt);
        determination.answer = std::move(answer);
        // A listener that never answers holds the download no longer than this.
        if (services_.queue)
            determination.timer = services_.queue->postAfter(
                downloadNameWait, [alive = std::weak_ptr<bool>(alive_), this, number] {
                    if (alive.lock()) settleNames(number);
                });
        determining_[number] = std::move(determination);
    }

    void determineFilename(const ExtensionApiRequest& request, ExtensionApiReply reply) {
        const std::string& api = request.call.api;
        const JsonValue& number = request.call.args[0];
        const JsonValue& suggestion = request.call.args[1];
        // Checked before any state is touched, so a malformed call leaves the extension among the
        // waiting and it may still answer properly.
        if (!number.isInteger() || (!suggestion.isNull() && !suggestion.isObject())) wrongArguments(api);
        auto found = determining_.find(number.asInteger());
        // Too late, or never asked: the download went on already.
        if (found == determining_.end() || !found->second.waiting.erase(request.recordID))
            return reply(ExtensionApiAnswer::resolve(JsonValue()));
        // The refusal is kept until the end instead of being returned at once. The extension has
        // already left waiting, so even a bad suggestion counts as its answer and must not hold up
        // the download.
        std::optional<std::string> refusal;
        if (suggestion.isObject()) {
            const std::string* filename = stringMember(suggestion, "filename");
            std::optional<DownloadNameSuggestion> taken;
            if (filename)
                if (auto name = relativeName(*filename); name && staysInside(services_.folder(), *name))
                    taken = DownloadNameSuggestion{*name, DownloadNameSuggestion::Conflict::uniquify};
            const JsonValue* conflict = suggestion.find("conflictAction");
            // Absent or null means uniquify. An unset action marks a value that isn't known, and a
            // value that isn't a string turns into an empty text and ends up there as well.
            std::optional<DownloadNameSuggestion::Conflict> action = DownloadNameSuggestion::Conflict::uniquify;
            if (conflict && !conflict->isNull()) {
                const std::string text = conflict->isString() ? conflict->asString() : std::string();
                if (text == "overwrite")
                    action = DownloadNameSuggestion::Conflict::overwrite;
                else if (text == "prompt")
                    action = DownloadNameSuggestion::Conflict::prompt;
                else if (text != "uniquify")
                    action.reset();
            }
            // A name out of the downloads folder, or a conflict no one knows, is no suggestion.
            if (!taken)
                refusal = invalidFilename;
            else if (!action)
                refusal = "Invalid enumeration value \"" + (conflict->isString() ? conflict->asString() : std::string()) +
                          "\" for conflictAction.";
            else {
                taken->conflict = *action;
                found->second.suggested[request.recordID] = std::move(*taken);
            }
        }
        // Copied because settleNames erases the entry that found points to.
        const std::int64_t key = found->first;
        // With the last answer in, the download goes on before this extension gets its own reply.
        if (found->second.waiting.empty()) settleNames(key);
        if (refusal) return reply(ExtensionApiAnswer::reject(*refusal));
        reply(ExtensionApiAnswer::resolve(JsonValue()));
    }

    // Every listener answered, or the wait ended: the last installed of those that named the
    // download wins.
    void settleNames(std::int64_t number) {
        auto found = determining_.find(number);
        // The timer and the last answer both lead here; whichever comes second finds no entry and
        // stops.
        if (found == determining_.end()) return;
        // Taken out of the map before answer runs, so a call back into this object can't settle
        // the same download again.
        Determination determination = std::move(found->second);
        determining_.erase(found);
        if (services_.queue && determination.timer) services_.queue->cancel(*determination.timer);
        std::optional<DownloadNameSuggestion> chosen;
        if (!determination.suggested.empty()) {
            std::vector<Uuid> order = services_.installOrder ? services_.installOrder() : std::vector<Uuid>{};
            // The position in the install order, or -1 for an extension that isn't listed. With
            // the order A, B, C and suggestions from A and C, the ranks are 0 and 2 and C wins.
            auto rank = [&](const Uuid& id) {
                auto at = std::find(order.begin(), order.end(), id);
                return at == order.end() ? -1 : static_cast<long>(at - order.begin());
            };
            auto best = determination.suggested.begin();
            // The comparison is strict, so among equal ranks the first by Uuid stays. Without an
            // install order all ranks are -1 and that rule alone decides.
            for (auto it = determination.suggested.begin(); it != determination.suggested.end(); ++it)
                if (rank(it->first) > rank(best->first)) best = it;
            chosen = best->second;
        }
        // Without an accepted suggestion this passes none on.
        determination.answer(std::move(chosen));
    }

    // Sends one set of arguments to each extension that holds the downloads permission and skips
    // the others. Without an event sink it does nothing.
    void tell(const std::string& event, JsonValue arguments) {
        if (!events_) return;
        events_(event, [&arguments](const InstalledExtension& record) -> std::optional<JsonValue> {
            if (!holdsApiPermission(record, "downloads")) return std::nullopt;
            return arguments;
        });
    }

    // Checks all options before anything starts, so a throw leaves no half-made download. A null
    // optional member counts as absent.
    JsonValue download(const std::string& api, const JsonValue& options) {
        if (!options.isObject()) wrongArguments(api);
        const std::string* url = stringMember(options, "url");
        if (!url) wrongArguments(api);
        auto parsed = Url::parse(*url);
        // The scheme is lowercased before the lookup, so "HTTPS" passes; any scheme outside this
        // list is refused as an invalid URL.
        static const std::set<std::string, std::less<>> schemes = {"http", "https", "data", "blob"};
        if (!parsed || !parsed->scheme() || !schemes.contains(lowercased(*parsed->scheme())))
            throw ExtensionCallError(invalidURL);
        // A page's own blob arrives as its bytes, which any tab can save.
        std::string address = *url;
        if (const auto* content = stringMember(options, "content")) {
            // Passed bytes are taken just as a data: address standing in for a blob: one. From
            // here on address is what gets fetched, and url remains what the item is named by.
            if (!content->starts_with("data:") || !url->starts_with("blob:")) wrongArguments(api);
            address = *content;
        }
        std::optional<std::filesystem::path> name;
        if (const auto* filename = options.find("filename"); filename && !filename->isNull()) {
            if (!filename->isString()) wrongArguments(api);
            name = relativeName(filename->asString());
            if (!name) throw ExtensionCallError(invalidFilename);
        }
        std::string conflict = "uniquify";
        if (const auto* action = options.find("conflictAction"); action && !action->isNull()) {
            if (!action->isString()) wrongArguments(api);
            conflict = action->asString();
            if (conflict != "uniquify" && conflict != "overwrite" && conflict != "prompt")
                throw ExtensionCallError("Invalid enumeration value \"" + conflict + "\" for conflictAction.");
        }
        bool saveAs = false;
        if (const auto* asked = options.find("saveAs"); asked && !asked->isNull()) {
            if (!asked->isBool()) wrongArguments(api);
            saveAs = asked->asBool();
        }
        // The engine's downloads ask with GET and the session's own headers.
        if (const auto* method = options.find("method"); method && !method->isNull()) {
            if (!method->isString() || (method->asString() != "GET" && method->asString() != "POST"))
                wrongArguments(api);
            if (method->asString() == "POST") throw ExtensionCallError("mirl downloads only with GET.");
        }
        if (const auto* body = options.find("body"); body && !body->isNull())
            throw ExtensionCallError("mirl sends no body with a download.");
        if (const auto* headers = options.find("headers"); headers && !headers->isNull()) {
            if (!headers->isArray()) wrongArguments(api);
            if (headers->size() > 0) throw ExtensionCallError("mirl sends no extra headers with a download.");
        }
        auto window = services_.window ? services_.window() : nullptr;
        auto page = window ? window->selectedPage() : nullptr;
        // The download is started from a window's selected page, so without both there is nothing
        // to start it with.
        if (!window || !page) throw ExtensionCallError("No browser window of the profile can download.");
        const std::filesystem::path folder = services_.folder();
        // The second half of the file name check: relativeName judged the text alone, and this one
        // follows the links on disk.
        if (name && !staysInside(folder, *name)) throw ExtensionCallError(invalidFilename);
        // A placement is passed just when the extension left nothing to ask the user. The filename
        // "a/b.txt" with "overwrite" gives the folder, that name and true; with saveAs or "prompt"
        // none is passed.
        std::optional<DownloadPlacement> placement;
        if (!saveAs && conflict != "prompt") placement = DownloadPlacement{folder, name, conflict == "overwrite"};
        // The item names what the extension asked for, not the bytes it passed.
        auto item =
            services_.downloads.startRequested(address, *url, services_.profileID, *window, page, placement);
        // The start may already have numbered the item, through the list signal or askNames;
        // numberOf then returns that same number, so the events and this answer agree.
        return numberOf(item->id);
    }

    // Reads and checks the whole query first, so a bad one throws before any item is examined.
    // Then it filters the profile's items from oldest to newest, sorts and cuts. The erase call
    // uses it too, with the same default limit.
    std::vector<std::shared_ptr<DownloadItem>> search(const std::string& api, const JsonValue& query) {
        if (!query.isObject()) wrongArguments(api);
        // Up to 1000 items unless the query says otherwise. A limit of 0 cuts nothing, as the cut
        // below needs a value above 0.
        std::int64_t limit = 1000;
        if (const auto* given = query.find("limit"); given && !given->isNull()) {
            if (!given->isNumber() || given->asDouble() < 0) throw ExtensionCallError("Invalid query limit");
            limit = given->asInteger();
        }
        auto regex = [&](const char* key) -> std::optional<std::regex> {
            const auto* given = query.find(key);
            if (!given || given->isNull()) return std::nullopt;
            if (!given->isString()) wrongArguments(api);
            try {
                // An expression that doesn't compile is reported under its key, for example
                // "Invalid urlRegex".
                return std::regex(given->asString(), std::regex::ECMAScript);
            } catch (const std::regex_error&) {
                throw ExtensionCallError(std::string("Invalid ") + key);
            }
        };
        auto filenameRegex = regex("filenameRegex");
        auto urlRegex = regex("urlRegex");
        auto finalUrlRegex = regex("finalUrlRegex");
        if (const auto* state = stringMember(query, "state");
            state && *state != "in_progress" && *state != "interrupted" && *state != "complete")
            throw ExtensionCallError("Invalid state");
        std::vector<std::string> terms;
        if (const auto* given = query.find("query"); given && !given->isNull()) {
            if (!given->isArray()) wrongArguments(api);
            for (const auto& term : given->asArray()) {
                if (!term.isString()) wrongArguments(api);
                // Lowercased here and matched against a lowercased text below, so the terms ignore
                // case.
                terms.push_back(lowercased(term.asString()));
            }
        }
        std::vector<std::pair<std::string, bool>> order;
        if (const auto* given = query.find("orderBy"); given && !given->isNull()) {
            if (!given->isArray()) wrongArguments(api);
            for (const auto& key : given->asArray()) {
                if (!key.isString()) wrongArguments(api);
                std::string name = key.asString();
                // A leading "-" asks for descending order: "-startTime" is stored as "startTime"
                // with true. The name is checked without the sign.
                const bool descending = name.starts_with('-');
                if (descending) name.erase(0, 1);
                if (!itemProperties.contains(name)) throw ExtensionCallError("Invalid orderBy field");
                order.emplace_back(name, descending);
            }
        }
        // Times come as milliseconds since 1970; a start or end time names one.
        auto when = [&](const char* key) -> std::optional<double> {
            const auto* given = query.find(key);
            if (!given || given->isNull()) return std::nullopt;
            if (!given->isNumber()) wrongArguments(api);
            return std::floor(given->asDouble());
        };
        const auto startedBefore = when("startedBefore"), startedAfter = when("startedAfter"),
                   endedBefore = when("endedBefore"), endedAfter = when("endedAfter"),
                   startTime = when("startTime"), endTime = when("endTime");
        auto bytes = [&](const char* key) -> std::optional<double> {
            const auto* given = query.find(key);
            if (!given || given->isNull()) return std::nullopt;
            if (!given->isNumber()) wrongArguments(api);
            return given->asDouble();
        };
        const auto greater = bytes("totalBytesGreater"), less = bytes("totalBytesLess");

        struct Candidate {
            std::shared_ptr<DownloadItem> item;
            JsonValue json;
        };
        std::vector<Candidate> matching;
        const auto& items = services_.downloads.items();
        for (auto held = items.rbegin(); held != items.rend(); ++held) {
            const auto& item = *held;
            if (item->profileID != services_.profileID) continue;
            // Built once for each item and kept with it, so the filters and the sort see the same
            // values.
            JsonValue json = itemJson(*item);
            bool matches = true;
            for (const auto& [key, wanted] : query.asObject()) {
                // The two times are skipped because the query gives them as numbers while the JSON
                // holds text; they are compared further down. Keys that aren't item properties,
                // such as limit or urlRegex, have their own handling.
                if (wanted.isNull() || key == "startTime" || key == "endTime" || !itemProperties.contains(key))
                    continue;
                if (!(json[key] == wanted)) matches = false;
            }
            const double started = unixMilliseconds(item->date);
            auto ended = endTimes_.find(item->id);
            // Stays unset for a running download and for one whose end wasn't seen. Such an item
            // fails each of the three tests on the end time.
            std::optional<double> finished;
            if (ended != endTimes_.end() && json["state"].asString() != "in_progress")
                finished = unixMilliseconds(ended->second);
            // The bounds are strict: an item started exactly at startedAfter doesn't match.
            if ((startedBefore && !(started < *startedBefore)) || (startedAfter && !(started > *startedAfter)) ||
                (startTime && started != *startTime))
                matches = false;
            if ((endedBefore && !(finished && *finished < *endedBefore)) ||
                (endedAfter && !(finished && *finished > *endedAfter)) || (endTime && !(finished && *finished == *endTime)))
                matches = false;
            // An unknown total takes part as -1, so it passes totalBytesLess 100 and fails
            // totalBytesGreater 0.
            const double total = json["totalBytes"].asDouble();
            if ((greater && !(total > *greater)) || (less && !(total < *less))) matches = false;
            const std::string& filename = json["filename"].asString();
            const std::string& url = json["url"].asString();
            const std::string& finalUrl = json["finalUrl"].asString();
            if ((filenameRegex && !std::regex_search(filename, *filenameRegex)) ||
                (urlRegex && !std::regex_search(url, *urlRegex)) ||
                (finalUrlRegex && !std::regex_search(finalUrl, *finalUrlRegex)))
                matches = false;
            // Each term is in the file name or an address; a term after "-" is in none.
            const std::string haystack = lowercased(filename + "\n" + url + "\n" + finalUrl);
            for (const auto& term : terms) {
                // The term "-pdf" rules out items that contain "pdf": found and negative are then
                // both true, which is a mismatch. A lone "-" is an ordinary term.
                const bool negative = term.starts_with('-') && term.size() > 1;
                const bool found = haystack.find(negative ? term.substr(1) : term) != std::string::npos;
                if (found == negative) matches = false;
            }
            if (matches) matching.push_back({item, std::move(json)});
        }
        // The first key that differs decides. The sort is stable, so items equal in all keys, or
        // all items when no key is given, stay oldest first.
        std::stable_sort(matching.begin(), matching.end(), [&](const Candidate& a, const Candidate& b) {
            for (const auto& [key, descending] : order) {
                int compared = compareValues(a.json[key], b.json[key]);
                if (compared != 0) return descending ? compared > 0 : compared < 0;
            }
            return false;
        });
        // Cut after sorting, so the limit keeps the first items of the requested order.
        if (limit > 0 && static_cast<std::size_t>(limit) < matching.size())
            matching.resize(static_cast<std::size_t>(limit));
        std::vector<std::shared_ptr<DownloadItem>> found;
        for (auto& candidate : matching) found.push_back(std::move(candidate.item));
        return found;
    }

    JsonValue erase(const std::string& api, const JsonValue& query) {
        JsonValue erased = JsonValue::array();
        // The result holds shared pointers of its own, so removing items from the manager neither
        // disturbs this loop nor frees the item in hand.
        for (const auto& item : search(api, query)) {
            // An item that is being saved is left alone and isn't reported.
            if (item->saving) continue;
            const std::int64_t number = numberOf(item->id);
            // A running download is cancelled first; its file stays as it is.
            if (item->isActive()) services_.downloads.cancelDownload(*item);
            services_.downloads.remove(*item);
            // The manager is asked again, so that the answer lists just the downloads that are
            // really gone from it.
            if (!services_.downloads.item(item->id)) erased.push_back(number);
        }
        return erased;
    }

    DownloadsApiServices services_;
    const Clock& clock_;
    ExtensionApiEvents events_;
    std::map<Uuid, std::int64_t> numbers_;
    std::int64_t nextNumber_ = 1;
    // The followed downloads by Uuid, matched to the manager's list by reconcile.
    std::map<Uuid, Followed> followed_;
    // Kept in memory alone and filled by itemChanged; an entry goes when its download leaves the
    // list.
    std::map<Uuid, Date> endTimes_;
    sigc::connection listChanged_;
    // The pages of each extension that listen to onDeterminingFilename.
    std::map<Uuid, std::set<std::string>> filenameListeners_;
    // The downloads waiting for their names, by number.
    std::map<std::int64_t, Determination> determining_;
    // Holds no information in its value: the timer tasks watch whether it still exists, so no
    // other owner may keep a strong copy.
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace

std::unique_ptr<ExtensionApiNamespace> makeDownloadsApi(DownloadsApiServices services, const Clock& clock,
                                                        ExtensionApiEvents events) {
    return std::make_unique<DownloadsApi>(std::move(services), clock, std::move(events));
}

}  // namespace mirl
