#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/import/ImportPreview.h"

namespace mirl {

// Reading one import source: a profile folder of another browser, or a single file (an export
// of this browser, bookmarks, cookies, a saved session, an HTML bookmarks page). Only reads.
// `cookieKey` is the Chromium-family browser's password from the secret service, for its
// protected cookies. Every preview built here is cleaned (sanitizeImportPreview). Throws
// ProfileImport::Failure with the user's text, FileError or JsonError.
std::vector<ProfileImportPreview> readImportSource(
    const std::filesystem::path& location, const std::optional<std::string>& cookieKey = std::nullopt);

// An export file: this browser's session document, a bookmark archive, a JSON array of
// bookmarks or of cookies; the first form that decodes wins.
std::vector<ProfileImportPreview> readExportFile(const std::filesystem::path& file);
std::vector<ProfileImportPreview> readExportBytes(std::string_view bytes);
// A "cookies.json" file, appended to the preview.
void readCookieExport(const std::filesystem::path& file, ProfileImportPreview& preview);
// A Chromium profile's "Current Session", its pinned tabs appended to the preview.
void readCurrentSession(const std::filesystem::path& profileFolder, ProfileImportPreview& preview);

// Arc's "StorableSidebar.json": one preview per space (at most 100), its saved tabs as
// bookmarks and as tabs to reopen, pinned where Arc pins them.
std::vector<ProfileImportPreview> readArcSpaces(const std::filesystem::path& file);
std::vector<ProfileImportPreview> readArcSidebarJson(std::string_view json);

inline constexpr const char* bookmarkExportHasProfilesText =
    "This export contains multiple profiles. Use import browsing data in settings to review all of them.";
inline constexpr const char* bookmarkExportEmptyText = "No readable bookmarks found in this export.";

// What the bookmarks page reviews of a read export: its one preview's bookmarks and folders,
// all into `target` when the page shows a folder. Throws ProfileImport::Failure for an export of
// several profiles or one without bookmarks.
ProfileImportPreview bookmarkImportPreview(std::vector<ProfileImportPreview> read,
                                           const std::optional<BookmarkFolder>& target);

}  // namespace mirl
