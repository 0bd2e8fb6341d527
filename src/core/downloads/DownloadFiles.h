#pragma once

#include <filesystem>
#include <optional>
#include <set>
#include <string>

namespace mirl {

// The file operations of downloads, on plain paths. Paths a records file names are never
// trusted further than these allow: a placeholder goes only as an empty regular file, and the
// sweep removes entries of the transfer folder, never what a link in it points to.

// Reserves a name with an empty file, refusing to replace anything there; throws FileError.
void reservePlaceholder(const std::filesystem::path& path);

// Deletes `path` only when it is itself an empty regular file (not a link, not a folder, no
// data); true when it went.
bool releasePlaceholder(const std::filesystem::path& path);

// Moves a finished transfer over `target`, replacing what is there: a rename (over a regular
// file, an exchange of the two names and the replaced file deleted, so the file system writes
// nothing out first), or across file systems a copy written beside the target and renamed over
// it. Throws FileError; the target
// is then untouched. The transfer left behind after a copy is only reported through
// `leftover` (the target is complete all the same).
void moveTransfer(const std::filesystem::path& transfer, const std::filesystem::path& target,
                  std::optional<std::string>* leftover = nullptr);

// Deletes a transfer file and the partial one beside it; failures are ignored.
void deleteTransferFiles(const std::filesystem::path& transfer);

// The size of a regular file, none when it is missing or not one.
std::optional<std::uintmax_t> regularFileSize(const std::filesystem::path& path);

// Removes every entry of `folder` whose path, links resolved, is not in `keep` and does not
// lie beside a kept one with an extension added ("<kept>.partial"); an entry that is a link
// goes itself, its target stays. A folder that cannot be listed is left alone.
// Returns how many entries went.
std::size_t sweepFolder(const std::filesystem::path& folder, const std::set<std::string>& keep);

// `path` with its links resolved as far as it exists, as text (the form the sweep compares).
std::string resolvedPathText(const std::filesystem::path& path);

}  // namespace mirl
