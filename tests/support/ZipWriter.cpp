/*
 * Builds an archive in memory in one pass over the entries. Each one appends its header, name and
 * data to the output, while its directory record gathers in a second string that follows once all
 * entries are written. The end record comes last and says where that directory starts.
 */
#include "ZipWriter.h"

#include <zlib.h>

#include <stdexcept>

namespace mirl::test {

namespace {

// Little-endian, keeping just the lowest `width` bytes: 0x0800 in two bytes is 00 08.
void put(std::string& out, std::uint64_t value, int width) {
    for (int i = 0; i < width; ++i) out.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
}

std::string deflated(const std::string& data) {
    z_stream stream{};
    // Negative window bits give raw deflate without zlib's header and checksum, the form ZIP
    // stores.
    if (deflateInit2(&stream, Z_BEST_SPEED, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY) != Z_OK)
        throw std::runtime_error("deflate");
    // deflateBound leaves enough room for one Z_FINISH call to take the whole input.
    std::string out(deflateBound(&stream, data.size()), '\0');
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
    stream.avail_in = static_cast<uInt>(data.size());
    stream.next_out = reinterpret_cast<Bytef*>(out.data());
    stream.avail_out = static_cast<uInt>(out.size());
    deflate(&stream, Z_FINISH);
    out.resize(stream.total_out);
    deflateEnd(&stream);
    return out;
}

}  // namespace

std::string zipArchive(const std::vector<ZipEntry>& entries) {
    std::string out, directory;
    for (const auto& entry : entries) {
        std::string stored = entry.deflate ? deflated(entry.data) : entry.data;
        std::uint32_t crc = entry.declaredCRC.value_or(static_cast<std::uint32_t>(crc32(
            0, reinterpret_cast<const Bytef*>(entry.data.data()), static_cast<uInt>(entry.data.size()))));
        std::uint64_t size = entry.declaredSize.value_or(entry.data.size());
        // Read before anything is appended: this is where the entry's local header begins.
        std::uint64_t offset = out.size();
        // Both headers get these fields from one place, so a declared size or checksum is the same
        // in both. The compressed size is the real one.
        auto common = [&](std::string& to) {
            put(to, 20, 2);      // version needed
            put(to, 0x0800, 2);  // names in UTF-8
            put(to, entry.deflate ? 8 : 0, 2);
            put(to, 0, 2);       // time
            put(to, 0x5821, 2);  // date
            put(to, crc, 4);
            put(to, stored.size(), 4);
            put(to, size, 4);
            put(to, entry.name.size(), 2);
            put(to, 0, 2);  // extra
        };
        out += "PK\x03\x04";
        common(out);
        out += entry.name;
        out += stored;

        directory += "PK\x01\x02";
        put(directory, (3 << 8) | 20, 2);  // made on UNIX
        common(directory);
        put(directory, 0, 2);  // comment
        put(directory, 0, 2);  // disk
        put(directory, 0, 2);  // internal attributes
        std::uint32_t mode = entry.unixMode.value_or(entry.name.ends_with('/') ? 040755 : 0100644);
        // The mode sits in the upper half: 0100644 becomes 0x81A40000.
        put(directory, static_cast<std::uint64_t>(mode) << 16, 4);
        put(directory, offset, 4);
        directory += entry.name;
    }
    std::uint64_t directoryOffset = out.size();
    out += directory;
    out += "PK\x05\x06";
    put(out, 0, 2);
    put(out, 0, 2);
    put(out, entries.size(), 2);
    put(out, entries.size(), 2);
    put(out, directory.size(), 4);
    put(out, directoryOffset, 4);
    put(out, 0, 2);
    return out;
}

std::string zipOfFiles(const std::vector<std::pair<std::string, std::string>>& files) {
    std::vector<ZipEntry> entries;
    for (const auto& [name, data] : files) entries.push_back({name, data});
    return zipArchive(entries);
}

}  // namespace mirl::test
