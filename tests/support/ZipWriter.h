#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace mirl::test {

// ZIP archives byte by byte, so a test can write what no archiver would: links, wrong sizes
// and checksums, names with a NUL.
struct ZipEntry {
    std::string name;
    std::string data;
    bool deflate = true;
    // What the headers claim instead of the truth.
    std::optional<std::uint64_t> declaredSize;
    std::optional<std::uint32_t> declaredCRC;
    // UNIX mode in the external attributes (S_IFLNK | 0777 makes a link).
    std::optional<std::uint32_t> unixMode;
};

std::string zipArchive(const std::vector<ZipEntry>& entries);

// An extension folder as an archive: "manifest.json" and the given files.
std::string zipOfFiles(const std::vector<std::pair<std::string, std::string>>& files);

}  // namespace mirl::test
