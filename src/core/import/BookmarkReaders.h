#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "core/base/JsonValue.h"
#include "core/import/ImportPreview.h"

namespace mirl {

// Readers of other browsers' bookmark stores. Each appends to the preview after what it holds
// (nested folders become a flat list: a bookmark lands in the nearest folder above it) and
// adds no warning; a failure happens before anything is appended.

// Chromium's "Bookmarks" JSON. Throws the export-file failure, FileError or JsonError.
void readChromiumBookmarks(const std::filesystem::path& file, ProfileImportPreview& preview);
void readChromiumBookmarksJson(std::string_view json, ProfileImportPreview& preview);
void readChromiumBookmarkNode(const JsonValue& node, ProfileImportPreview& preview,
                              std::optional<Uuid> folderID, int depth);

// A property list in any of its forms; throws ProfileImport::Failure when it doesn't parse.
// Safari's "Bookmarks.plist" (and any property list chosen), walked from its root.
void readSafariBookmarks(const std::filesystem::path& file, ProfileImportPreview& preview);
void readSafariBookmarksPlist(std::string_view plist, ProfileImportPreview& preview);

// Orion's "favourites.plist": a dictionary of entries, folders first, then bookmarks.
void readOrionBookmarks(const std::filesystem::path& file, ProfileImportPreview& preview);
void readOrionBookmarksPlist(std::string_view plist, ProfileImportPreview& preview);
// Orion's order: "index" ascending (0 when missing), then the entry id.
bool orionEntryPrecedes(std::string_view firstID, std::int64_t firstIndex, std::string_view secondID,
                        std::int64_t secondIndex);

// The bookmarks of Firefox's "places.sqlite", read through a private copy.
void readFirefoxBookmarks(const std::filesystem::path& places, ProfileImportPreview& preview);
// The rows of its bookmark statement (id, parent, type, title, address) to folders and bookmarks.
void addFirefoxBookmarkRows(const std::vector<std::vector<std::string>>& rows, ProfileImportPreview& preview);

inline constexpr const char* firefoxBookmarksSQL =
    "SELECT b.id, b.parent, b.type, COALESCE(b.title, p.title, ''), COALESCE(p.url, '') FROM moz_bookmarks b "
    "LEFT JOIN moz_places p ON p.id=b.fk ORDER BY b.position LIMIT 20000";
// How many bookmarks with a web address the file holds, for when that statement stopped at its
// limit.
inline constexpr const char* firefoxWebBookmarkCountSQL =
    "SELECT count(*) FROM moz_bookmarks b JOIN moz_places p ON p.id=b.fk WHERE b.type=1 AND "
    "(p.url LIKE 'http://%' OR p.url LIKE 'https://%')";
// Whether an address starts with "http://" or "https://" in any case, as SQLite's LIKE tests it.
bool isWebAddressPrefix(std::string_view address);

}  // namespace mirl
