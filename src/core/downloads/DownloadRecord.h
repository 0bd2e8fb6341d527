#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "core/base/Bytes.h"
#include "core/base/Date.h"
#include "core/base/JsonFwd.h"
#include "core/base/Uuid.h"
#include "core/downloads/DownloadStatistics.h"

namespace mirl {

// One download as "downloads.json" keeps it. Paths are absolute; a stored "transfer" only
// marks that the download had one, which is always "Transfers/" + the id.
struct DownloadRecord {
    Uuid id;
    Uuid profileID;
    Uuid windowID;
    std::string name;
    Date date;
    std::optional<std::string> destination;
    bool finished = false;
    std::optional<std::string> error;
    std::optional<Bytes> resumeData;
    std::optional<std::string> transfer;
    bool transferComplete = false;
    std::optional<std::string> downloadOrigin;
    std::optional<std::string> sourceURL;
    bool folderBookmark = false;
    bool openWhenFinished = false;
    bool reservedDestination = false;
    std::optional<DownloadStatistics> statistics;

    bool operator==(const DownloadRecord&) const = default;
};

void toJson(JsonWriter& out, const DownloadRecord& value);
void fromJson(const JsonIn& in, DownloadRecord& out);

// The most records the file keeps; the rest stay in memory until the program ends.
inline constexpr std::size_t storedDownloadLimit = 200;

// The file's text for records in list order.
std::string encodeDownloadRecords(const std::vector<DownloadRecord>& records);
// Throws JsonError when the text is not a list of records; one bad record fails the whole.
std::vector<DownloadRecord> decodeDownloadRecords(std::string_view text);

// What reading the records file found.
struct DownloadRecordsLoad {
    std::vector<DownloadRecord> records;
    // The records are what the file holds: it was read and decoded, or there was none. When
    // false nothing may be deleted on the strength of the list (it may name more).
    bool complete = false;
    // Where an undecodable file was set aside, and why it couldn't be decoded.
    std::optional<std::filesystem::path> setAsidePath;
    std::string unreadableReason;
};

// Reads "downloads.json": a missing file is an empty list; one that cannot be decoded is moved
// aside as "downloads-unreadable-" + a new UUID + ".json", so the next save loses nothing.
DownloadRecordsLoad loadDownloadRecords(const std::filesystem::path& file);
// Writes the records atomically with mode 0600; throws FileError or JsonWriteError.
void writeDownloadRecords(const std::filesystem::path& file, const std::vector<DownloadRecord>& records);

}  // namespace mirl
