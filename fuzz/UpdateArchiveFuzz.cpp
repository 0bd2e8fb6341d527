// The unpacking of an update archive: nothing it holds may land outside the folder it is
// unpacked into, whatever the archive says.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>

#include "FuzzSupport.h"
#include "core/updates/UpdateArchive.h"

namespace {

// A name and a link target from the input, split at the first line break, with its first byte
// choosing the kind.
mirl::ArchiveEntry entryFrom(std::string_view bytes) {
    mirl::ArchiveEntry entry;
    if (bytes.empty()) return entry;
    entry.kind = static_cast<mirl::ArchiveEntryKind>(static_cast<unsigned char>(bytes[0]) % 5);
    bytes.remove_prefix(1);
    auto lineBreak = bytes.find('\n');
    entry.name = std::string(bytes.substr(0, lineBreak));
    if (lineBreak != std::string_view::npos) entry.linkTarget = std::string(bytes.substr(lineBreak + 1));
    return entry;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    auto bytes = mirl::fuzz::text(data, size);
    auto entry = entryFrom(bytes);
    auto refused = mirl::refusedArchiveEntry(entry);
    // A name that climbs or starts at the root is always refused.
    if (!entry.name.empty() && entry.name.front() == '/') mirl::fuzz::require(refused.has_value());
    if (entry.name == ".." || entry.name.starts_with("../")) mirl::fuzz::require(refused.has_value());

    auto archive = mirl::fuzz::scratchFile("update.tar", bytes);
    auto folder = archive.parent_path();
    auto destination = folder / "out";
    std::filesystem::create_directory(destination);
    try {
        mirl::unpackUpdateArchive(archive, destination, "2.0");
    } catch (const mirl::UpdateInstallError&) {
    }
    // Only the archive and the destination are in the scratch folder afterwards.
    for (const auto& item : std::filesystem::directory_iterator(folder))
        mirl::fuzz::require(item.path() == archive || item.path() == destination);
    return 0;
}
