#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace mirl {

// Reading other browsers' files. Nothing here ever writes next to them.

inline constexpr std::uintmax_t importFileSizeLimit = 50'000'000;
inline constexpr std::uintmax_t importDatabaseSizeLimit = 500'000'000;
inline constexpr std::size_t importDatabaseRowLimit = 20000;

inline constexpr const char* exportFileCheckText = "Choose a regular export file smaller than 50 MB.";
inline constexpr const char* damagedDatabaseText =
    "This database is damaged. Open the source browser once so that it repairs it, then try again, or "
    "import a bookmarks export.";

// The whole of a regular file of at most `limit` bytes that is not a symbolic link. The file is
// opened without following a link and read through that one descriptor, never past the size
// checked, so a link swapped in or a file growing after the check is never read. Throws
// ProfileImport::Failure with the export-file text for a link, a folder or a file too large,
// and FileError when it cannot be opened or read.
std::string readImportFile(const std::filesystem::path& path, std::uintmax_t limit = importFileSizeLimit);

// Whether a path exists without following a final link (a dangling link exists).
bool importPathExists(const std::filesystem::path& path);
// Whether the path is a regular file and no link; false when it can't be told.
bool isRegularImportFile(const std::filesystem::path& path);

// One result row: every column as text, NULL as "".
using ImportRow = std::vector<std::string>;

// Runs one statement on a private read-only copy of a SQLite database (and of its write-ahead
// log), made in a "mirl-import-<UUID>" folder of the temporary directory that is removed on
// every path. The copy is refused when the source changes while it is made. At most 20,000
// rows. Throws ProfileImport::Failure with the user's text, or FileError.
std::vector<ImportRow> queryDatabaseCopy(const std::filesystem::path& database, std::string_view sql);

// The folder the copies go in; tests point it elsewhere to see that nothing stays.
std::filesystem::path importTemporaryDirectory();

}  // namespace mirl

namespace mirl {
// Called between copying a database and checking its source again: tests change the source
// there, as a browser that is running would.
void setDatabaseCopiedHookForTesting(std::function<void(const std::filesystem::path& source)> hook);
}  // namespace mirl
