/*
 * Converts download records to and from JSON and keeps them in a file. Reading is stricter than
 * trusting the text: names are filtered again and overlong addresses bounded. Loading reports
 * through its result whether the list can be relied on as complete, and callers need that answer
 * before they delete anything or save over the file.
 */
#include "core/downloads/DownloadRecord.h"

#include <cerrno>

#include "core/base/AtomicFile.h"
#include "core/base/Json.h"
#include "core/base/Url.h"
#include "core/downloads/DownloadNames.h"

namespace mirl {

void toJson(JsonWriter& out, const DownloadRecord& value) {
    out.beginObject();
    putMember(out, "id", value.id);
    putMember(out, "profileID", value.profileID);
    putMember(out, "windowID", value.windowID);
    putMember(out, "name", value.name);
    putMember(out, "date", value.date);
    putOptional(out, "destination", value.destination);
    putMember(out, "finished", value.finished);
    putOptional(out, "error", value.error);
    putOptional(out, "resumeData", value.resumeData);
    putOptional(out, "transfer", value.transfer);
    putMember(out, "transferComplete", value.transferComplete);
    putOptional(out, "downloadOrigin", value.downloadOrigin);
    putOptional(out, "sourceURL", value.sourceURL);
    putMember(out, "folderBookmark", value.folderBookmark);
    putMember(out, "openWhenFinished", value.openWhenFinished);
    putMember(out, "reservedDestination", value.reservedDestination);
    // Absent statistics are written as default ones, so a record without them doesn't compare
    // equal after a round trip.
    putMember(out, "statistics", value.statistics.value_or(DownloadStatistics{}));
    out.endObject();
}

// Members read with get are required, and one missing fails the record and with it the whole list.
// Those read with getOptional may be absent, and flags among them then count as false.
void fromJson(const JsonIn& in, DownloadRecord& out) {
    in.requireObject();
    out.id = in.get<Uuid>("id");
    out.profileID = in.get<Uuid>("profileID");
    out.windowID = in.get<Uuid>("windowID");
    // The file is outside data as much as a server's answer: its names pass the same rules.
    out.name = downloadFileName(in.get<std::string>("name"));
    out.date = in.get<Date>("date");
    out.destination = in.getOptional<std::string>("destination");
    out.finished = in.get<bool>("finished");
    out.error = in.getOptional<std::string>("error");
    out.resumeData = in.getOptional<Bytes>("resumeData");
    out.transfer = in.getOptional<std::string>("transfer");
    out.transferComplete = in.getOptional<bool>("transferComplete").value_or(false);
    out.downloadOrigin = in.getOptional<std::string>("downloadOrigin");
    out.sourceURL = in.getOptional<std::string>("sourceURL");
    // An overlong address is replaced by what boundedAddress keeps of it. If that is empty the
    // record has no source address at all, rather than an empty one.
    if (out.sourceURL && out.sourceURL->size() > addressByteLimit) {
        auto kept = boundedAddress(*out.sourceURL);
        out.sourceURL = kept.empty() ? std::nullopt : std::optional<std::string>(kept);
    }
    out.folderBookmark = in.getOptional<bool>("folderBookmark").value_or(false);
    out.openWhenFinished = in.getOptional<bool>("openWhenFinished").value_or(false);
    out.reservedDestination = in.getOptional<bool>("reservedDestination").value_or(false);
    out.statistics = in.getOptional<DownloadStatistics>("statistics");
}

std::string encodeDownloadRecords(const std::vector<DownloadRecord>& records) { return encodeDocument(records); }

std::vector<DownloadRecord> decodeDownloadRecords(std::string_view text) {
    return decodeDocument<std::vector<DownloadRecord>>(text);
}

// Ends in one of four ways: decoded, no file yet, unreadable, or undecodable. Only the first two
// set complete; the other two return an empty list that must not be taken for the file's contents.
DownloadRecordsLoad loadDownloadRecords(const std::filesystem::path& file) {
    DownloadRecordsLoad load;
    std::string text;
    try {
        text = readFile(file);
    } catch (const FileError& e) {
        // None yet is an empty list; one that can't be read may hold records.
        load.complete = e.code() == ENOENT;
        // An error other than a missing file, such as denied access, leaves complete false and the
        // file where it is.
        return load;
    }
    try {
        // Assigned only once the whole text has decoded, so a failure partway leaves no partial
        // list.
        load.records = decodeDownloadRecords(text);
        load.complete = true;
    } catch (const std::exception& e) {
        // Complete stays false even when the file is then moved aside, because its records are
        // still unknown. A set setAsidePath tells the caller that the original place is free for a
        // new file.
        load.unreadableReason = e.what();
        try {
            load.setAsidePath = moveAside(file, "downloads-unreadable-", ".json");
        } catch (const std::exception&) {
            // Left in place: the list stays incomplete, so nothing is swept and the save
            // below must not replace it either.
        }
    }
    return load;
}

void writeDownloadRecords(const std::filesystem::path& file, const std::vector<DownloadRecord>& records) {
    // The text is encoded before the write begins, so a record that can't be encoded throws with
    // the old file untouched. Mode 0600 lets only the owner read the addresses and paths inside.
    writeFileAtomically(file, encodeDownloadRecords(records), 0600);
}

}  // namespace mirl
