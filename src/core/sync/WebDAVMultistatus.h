#pragma once

#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace mirl {

// A reply to PROPFIND that is not a multistatus this program can trust.
class MultistatusError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

inline constexpr std::size_t multistatusByteLimit = 32 * 1024 * 1024;
inline constexpr std::size_t multistatusEntryLimit = 20000;

// One response of a multistatus.
struct DavEntry {
    std::string href;
    // None when the server reported the tag missing (404 propstat) or gave none.
    std::optional<std::string> etag;
    bool collection = false;

    bool operator==(const DavEntry&) const = default;
};

// Reads a PROPFIND reply by namespace (whatever prefix the server writes), with no network
// access, no DTD and no entities. Throws MultistatusError for anything malformed or beyond the
// caps.
std::vector<DavEntry> parseMultistatus(std::string_view body);

// The files directly inside the folder at `folderPath` ("/dav/app.quorvel.mirl/MirlSyncV1/"),
// by decoded file name, with their tags. The folder's own entry is left out; an href that does
// not resolve to a plain name right inside the folder is an error. A file the server gives no
// tag for yet (lighttpd gives none within the second a file changed) has an empty one.
std::map<std::string, std::string> folderListing(const std::vector<DavEntry>& entries,
                                                 std::string_view folderPath);

// A sync document name as a file name in the zone, and back: only names of the known forms
// made of safe characters become paths.
std::optional<std::string> recordFileName(std::string_view recordName);
std::optional<std::string> recordNameOfFile(std::string_view fileName);

}  // namespace mirl
