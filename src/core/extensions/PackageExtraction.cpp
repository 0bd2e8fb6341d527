/*
 * Unpacks a ZIP archive held in memory into a folder it creates. The archive is opened with
 * libzip, whose view is compared with a separate walk over the raw bytes, and every entry is
 * vetted before anything is written. Folders and files are then created relative to open folder
 * descriptors. An entry's index means the same entry in libzip, in the walked directory and in the
 * vetted list, so their order must not change. A failure after the destination has been made
 * removes it and passes the error on.
 */
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <set>
#include <utility>
#include <vector>

#include "core/base/UnicodeText.h"
#include "core/extensions/CRXVerifier.h"
#include "core/extensions/FileAccessError.h"
#include "core/extensions/ZipLibrary.h"

namespace mirl::CRXVerifier {

namespace {

const ZipLibrary& libzip() { return featureModule<ZipLibrary>("zip", "unpacking extensions"); }

const char* const unsafeEntryText = "Unsafe ZIP path, link, duplicate, or extraction limit.";
const char* const mismatchText = "ZIP checksum or size mismatch.";

// Discarding closes the archive without writing changes back, and frees the source it took over
// when it was opened.
struct ArchiveClose {
    void operator()(zip_t* archive) const { libzip().zip_discard(archive); }
};
struct EntryClose {
    void operator()(zip_file_t* file) const { libzip().zip_fclose(file); }
};
using Archive = std::unique_ptr<zip_t, ArchiveClose>;

// Owns one file descriptor, with -1 for none. It can be moved but not copied, so a growing vector
// of them closes no descriptor early or twice.
class Descriptor {
public:
    explicit Descriptor(int fd) : fd_(fd) {}
    ~Descriptor() {
        if (fd_ >= 0) ::close(fd_);
    }
    Descriptor(Descriptor&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
    Descriptor& operator=(Descriptor&& other) noexcept {
        // The old descriptor goes to `other`, whose destructor closes it.
        std::swap(fd_, other.fd_);
        return *this;
    }
    int get() const { return fd_; }

private:
    int fd_;
};

// Reads a little-endian number from its highest byte down: the bytes 34 12 with width 2 give
// 0x1234. Callers check beforehand that the bytes are there.
std::uint64_t little(std::string_view bytes, std::size_t offset, int width) {
    std::uint64_t value = 0;
    for (int i = width - 1; i >= 0; --i) value = (value << 8) | static_cast<unsigned char>(bytes[offset + i]);
    return value;
}

// One entry of the central directory, with its ZIP64 values in place of the 32-bit ones.
struct StoredEntry {
    // A view into the archive's bytes, which must outlive the entry.
    std::string_view name;
    std::uint64_t flags = 0;
    std::uint64_t method = 0;
    std::uint64_t crc = 0;
    std::uint64_t compressedSize = 0;
    std::uint64_t size = 0;
    std::uint64_t localOffset = 0;
};

struct StoredDirectory {
    std::vector<StoredEntry> entries;
    // Where the directory starts; the entries' data must end by here.
    std::uint64_t offset = 0;
};

const std::uint64_t zip64Marker = 0xFFFFFFFF;

// Replaces the fields that hold the ZIP64 marker with the values of the ZIP64 extra field, which
// lists only those, in this order. False when the field is missing or too short.
bool readZip64Values(std::string_view extra, std::initializer_list<std::uint64_t*> fields) {
    std::size_t at = 0;
    // The extra field is a row of blocks, each with a two-byte tag, a two-byte length and its
    // data. Fewer than four bytes left over are ignored.
    while (extra.size() - at >= 4) {
        std::uint64_t tag = little(extra, at, 2);
        std::uint64_t length = little(extra, at + 2, 2);
        // Written as a subtraction because at least four bytes are known to remain, so it cannot
        // wrap.
        if (extra.size() - at - 4 < length) return false;
        if (tag == 0x0001) {
            std::size_t next = at + 4;
            for (auto* field : fields) {
                // Only marked fields take up room in the block. If the size is marked and the
                // compressed size is not, the first eight bytes are the size and no more are read.
                if (*field != zip64Marker) continue;
                if (next + 8 > at + 4 + length) return false;
                *field = little(extra, next, 8);
                next += 8;
            }
            return true;
        }
        at += 4 + length;
    }
    // Without a ZIP64 block the values stand as they are, unless one of them still points to the
    // missing block.
    for (auto* field : fields) {
        if (*field == zip64Marker) return false;
    }
    return true;
}

// The central directory exactly as stored, walked here rather than by the archive reader: it
// keeps the stored name bytes (the reader turns a NUL inside a name into a space) and the local
// header offsets, which the reader does not tell. None when the directory cannot be walked.
std::optional<StoredDirectory> storedDirectory(std::string_view zip) {
    // The end record takes 22 bytes without its comment, so anything shorter cannot be an archive.
    if (zip.size() < 22) return std::nullopt;
    std::size_t end = zip.size() - 22;
    // The comment's length is a 16-bit number, so the record cannot start more than 65535 bytes
    // before the last possible place.
    std::size_t lowest = end > 0xFFFF ? end - 0xFFFF : 0;
    // Runs backwards from `end` down to and including `lowest`; testing before the decrement keeps
    // the unsigned index from wrapping at 0.
    for (std::size_t at = end + 1; at-- > lowest;) {
        // The record's comment must end exactly at the end of the archive, so the signature bytes
        // inside a comment are not normally taken for the record. In 100 bytes, a record at 70
        // needs a comment of 8: 70 + 22 + 8.
        if (zip.compare(at, 4, "PK\x05\x06") != 0 || at + 22 + little(zip, at + 20, 2) != zip.size())
            continue;
        std::uint64_t count = little(zip, at + 10, 2);
        std::uint64_t offset = little(zip, at + 16, 4);
        // A ZIP64 locator, when there is one, fills the 20 bytes before the end record. Eight
        // bytes into it stands the position of the ZIP64 end record, whose count and offset
        // replace the short ones.
        if (at >= 20 && zip.compare(at - 20, 4, "PK\x06\x07") == 0) {
            std::uint64_t record = little(zip, at - 12, 8);
            if (record > zip.size() || zip.size() - record < 56 || zip.compare(record, 4, "PK\x06\x06") != 0)
                return std::nullopt;
            count = little(zip, record + 32, 8);
            offset = little(zip, record + 48, 8);
        }
        // The start is saved now, since `offset` moves on with each entry below.
        StoredDirectory directory{{}, offset};
        // An inflated count cannot run on: each entry needs at least 46 bytes, and the bounds
        // check fails once they run out.
        for (std::uint64_t i = 0; i < count; ++i) {
            if (offset > zip.size() || zip.size() - offset < 46 || zip.compare(offset, 4, "PK\x01\x02") != 0)
                return std::nullopt;
            std::uint64_t nameLength = little(zip, offset + 28, 2);
            std::uint64_t extraLength = little(zip, offset + 30, 2);
            std::uint64_t rest = nameLength + extraLength + little(zip, offset + 32, 2);
            if (zip.size() - offset - 46 < rest) return std::nullopt;
            // Filled by position, so these reads must follow the order in which StoredEntry
            // declares its fields.
            StoredEntry entry{zip.substr(offset + 46, nameLength), little(zip, offset + 8, 2),
                              little(zip, offset + 10, 2),         little(zip, offset + 16, 4),
                              little(zip, offset + 20, 4),         little(zip, offset + 24, 4),
                              little(zip, offset + 42, 4)};
            // The ZIP64 block stores its values in this order; swapping two pointers would swap
            // their values.
            if (!readZip64Values(zip.substr(offset + 46 + nameLength, extraLength),
                                 {&entry.size, &entry.compressedSize, &entry.localOffset}))
                return std::nullopt;
            directory.entries.push_back(entry);
            offset += 46 + rest;
        }
        return directory;
    }
    return std::nullopt;
}

// What the archive reader's whole-archive check would refuse, less what real packers differ in:
// Chromium's packer writes a ZIP64 extra field and a higher "version needed" in every local
// header and neither in the directory. Every entry's local header must name the same bytes with
// the same method, checksum and sizes (a data descriptor may leave them zero there), and the
// entries' data may neither overlap nor reach into the directory, so no byte is read as two files.
bool localHeadersMatch(std::string_view zip, const StoredDirectory& directory) {
    std::vector<std::pair<std::uint64_t, std::uint64_t>> spans;
    for (const auto& entry : directory.entries) {
        std::uint64_t at = entry.localOffset;
        if (at > zip.size() || zip.size() - at < 30 || zip.compare(at, 4, "PK\x03\x04") != 0) return false;
        std::uint64_t nameLength = little(zip, at + 26, 2);
        std::uint64_t extraLength = little(zip, at + 28, 2);
        if (zip.size() - at - 30 < nameLength + extraLength) return false;
        if (zip.substr(at + 30, nameLength) != entry.name || little(zip, at + 8, 2) != entry.method)
            return false;
        std::uint64_t crc = little(zip, at + 14, 4);
        std::uint64_t compressedSize = little(zip, at + 18, 4);
        std::uint64_t size = little(zip, at + 22, 4);
        // A local header has no offset of its own, so only the two sizes can be marked.
        if (!readZip64Values(zip.substr(at + 30 + nameLength, extraLength), {&size, &compressedSize}))
            return false;
        // Flag bit 3 announces a data descriptor after the data. Then all three values may be zero
        // here, but a mix of zero and differing values is still refused.
        bool described = (little(zip, at + 6, 2) & 0x08) != 0;
        bool same = crc == entry.crc && compressedSize == entry.compressedSize && size == entry.size;
        if (!same && !(described && crc == 0 && compressedSize == 0 && size == 0)) return false;
        std::uint64_t data = at + 30 + nameLength + extraLength;
        if (zip.size() - data < entry.compressedSize) return false;
        // The span reaches from the local header to the end of the compressed data. A data
        // descriptor is not counted and simply leaves a gap before the next span.
        spans.emplace_back(at, data + entry.compressedSize);
    }
    std::sort(spans.begin(), spans.end());
    for (std::size_t i = 0; i < spans.size(); ++i) {
        // Sorted by start, each span must end no later than the next begins, and the last no later
        // than the directory. Spans 0–50 and 40–90 fail because 50 is past 40.
        std::uint64_t next = i + 1 < spans.size() ? spans[i + 1].first : directory.offset;
        if (spans[i].second > next) return false;
    }
    return true;
}

// Paths that differ only in letter case, Unicode composition or outer slashes get one key, so
// "Icons/" and "icons" collide. A path of slashes alone gets the empty key.
std::string duplicateKey(std::string_view path) {
    std::string key = lowercased(composed(path));
    std::size_t first = key.find_first_not_of('/');
    if (first == std::string::npos) return {};
    return key.substr(first, key.find_last_not_of('/') - first + 1);
}

// Splits at every slash and keeps empty parts: "a/b/" gives "a", "b" and "". Even an empty path
// gives one part, so the result is never empty, which writeEntry needs to take the last one.
std::vector<std::string_view> components(std::string_view path) {
    std::vector<std::string_view> parts;
    std::size_t start = 0;
    while (true) {
        auto slash = path.find('/', start);
        parts.push_back(path.substr(start, slash - start));
        if (slash == std::string_view::npos) return parts;
        start = slash + 1;
    }
}

struct Entry {
    std::string path;
    bool directory = false;
    std::uint64_t size = 0;
    std::uint32_t crc = 0;
};

[[noreturn]] void throwArchiveError(zip_error_t* error) {
    std::string text = libzip().zip_error_strerror(error);
    throw ZipArchiveError(text);
}

// In the archive reader's own words, as when its whole-archive check refused.
[[noreturn]] void throwInconsistent() {
    zip_error_t error;
    libzip().zip_error_init_with_code(&error, ZIP_ER_INCONS);
    // Copied before zip_error_fini releases the error's text.
    std::string text = libzip().zip_error_strerror(&error);
    libzip().zip_error_fini(&error);
    throw ZipArchiveError(text);
}

std::vector<Entry> checkedEntries(zip_t* archive, std::string_view zip) {
    zip_int64_t count = libzip().zip_get_num_entries(archive, 0);
    auto stored = storedDirectory(zip);
    // The counts must agree before the loop, which uses libzip's index to look up the stored
    // entry.
    if (!stored || stored->entries.size() != static_cast<std::size_t>(count) ||
        !localHeadersMatch(zip, *stored))
        throwInconsistent();
    std::vector<Entry> entries;
    std::set<std::string> keys;
    std::uint64_t total = 0;
    for (zip_int64_t index = 0; index < count; ++index) {
        zip_stat_t stat;
        libzip().zip_stat_init(&stat);
        if (libzip().zip_stat_index(archive, static_cast<zip_uint64_t>(index), 0, &stat) != 0)
            throwArchiveError(libzip().zip_get_error(archive));
        // `total` never passes the limit, so the subtraction cannot wrap, whereas adding a huge
        // declared size first could.
        if (stat.size > maximumExtractedSize - total)
            throw PackageError("This extension exceeds mirl's 1 GB extracted size limit.");
        total += stat.size;
        Entry entry{stat.name ? stat.name : "", false, stat.size, stat.crc};
        auto parts = components(entry.path);
        if (static_cast<std::size_t>(index) >= maximumEntries) throw PackageError(unsafeEntryText);
        zip_uint8_t system = 0;
        zip_uint32_t attributes = 0;
        if (libzip().zip_file_get_external_attributes(archive, static_cast<zip_uint64_t>(index), 0, &system,
                                             &attributes) != 0)
            throwArchiveError(libzip().zip_get_error(archive));
        // For entries made on Unix the upper 16 bits of the attributes hold the file mode, whose
        // type bits tell a symbolic link.
        if (system == ZIP_OPSYS_UNIX && ((attributes >> 16) & S_IFMT) == S_IFLNK)
            throw PackageError(unsafeEntryText);
        bool storedNul = stored->entries[index].name.find('\0') != std::string_view::npos;
        if (entry.path.starts_with('/') || entry.path.find('\\') != std::string::npos || storedNul ||
            entry.path.find('\0') != std::string::npos)
            throw PackageError(unsafeEntryText);
        for (auto part : parts) {
            // Refused wherever it stands, even in "a/../b", which would stay inside the folder.
            if (part == "." || part == "..") throw PackageError(unsafeEntryText);
        }
        if (!keys.insert(duplicateKey(entry.path)).second) throw PackageError(unsafeEntryText);
        entry.directory = entry.path.ends_with('/');
        entries.push_back(std::move(entry));
    }
    return entries;
}

// Opens (making it when missing) the folder `name` inside `parent`, never through a link.
Descriptor openFolder(int parent, const std::string& name, const std::filesystem::path& shownPath) {
    // A folder that exists is fine, since an earlier entry may have made it. Opening it next fails
    // if the name belongs to a link or a file.
    if (::mkdirat(parent, name.c_str(), 0700) != 0 && errno != EEXIST)
        throw FileAccessError(shownPath, std::error_code(errno, std::generic_category()));
    Descriptor folder(::openat(parent, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (folder.get() < 0) throw FileAccessError(shownPath, std::error_code(errno, std::generic_category()));
    return folder;
}

void writeAll(int fd, const char* data, std::size_t size, const std::filesystem::path& shownPath) {
    while (size > 0) {
        ssize_t written = ::write(fd, data, size);
        // An interrupted write is tried again. A write may also take fewer bytes than asked, so
        // the loop goes on from where it stopped.
        if (written < 0 && errno == EINTR) continue;
        // Writing nothing counts as a failure too, or the loop could spin without progress.
        if (written <= 0)
            throw FileAccessError(shownPath, std::error_code(errno ? errno : EIO, std::generic_category()));
        data += written;
        size -= static_cast<std::size_t>(written);
    }
}

void writeEntry(zip_t* archive, zip_uint64_t index, const Entry& entry, int root,
                const std::filesystem::path& target) {
    auto parts = components(entry.path);
    if (entry.directory) parts.pop_back();  // the empty part after the final "/"
    std::string fileName = entry.directory ? std::string() : std::string(parts.back());
    if (!entry.directory) parts.pop_back();
    // Keeps every opened folder open until the entry is written, because `parent` is only a
    // borrowed number.
    std::vector<Descriptor> chain;
    int parent = root;
    for (auto part : parts) {
        // Doubled slashes leave empty parts, so "a//b" is written as "a/b".
        if (part.empty()) continue;
        chain.push_back(openFolder(parent, std::string(part), target));
        parent = chain.back().get();
    }
    if (entry.directory) return;

    // O_EXCL makes an existing name an error, so no entry writes over the file of another.
    Descriptor file(
        ::openat(parent, fileName.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (file.get() < 0) throw std::runtime_error("The file “" + fileName + "” couldn’t be saved.");
    ::fchmod(file.get(), 0600);
    std::unique_ptr<zip_file_t, EntryClose> source(libzip().zip_fopen_index(archive, index, 0));
    if (!source) throwArchiveError(libzip().zip_get_error(archive));
    std::vector<char> buffer(extractionBufferSize);
    std::uint64_t count = 0;
    uLong crc = crc32(0, nullptr, 0);
    while (true) {
        zip_int64_t read = libzip().zip_fread(source.get(), buffer.data(), buffer.size());
        if (read < 0) {
            // The reader checks the stored checksum and size itself at the entry's end.
            int code = libzip().zip_error_code_zip(libzip().zip_file_get_error(source.get()));
            if (code == ZIP_ER_CRC || code == ZIP_ER_INCONS) throw PackageError(mismatchText);
            throwArchiveError(libzip().zip_file_get_error(source.get()));
        }
        if (read == 0) break;
        // Tested before the write, so an entry puts no more on disk than the size counted against
        // the total limit. `count` never exceeds the size, which keeps the subtraction from
        // wrapping.
        if (static_cast<std::uint64_t>(read) > entry.size - count)
            throw PackageError("ZIP data exceeds its declared size.");
        writeAll(file.get(), buffer.data(), static_cast<std::size_t>(read), target);
        crc = crc32(crc, reinterpret_cast<const Bytef*>(buffer.data()), static_cast<uInt>(read));
        count += static_cast<std::uint64_t>(read);
    }
    // The checksum was carried from block to block; the count also catches data that ends too
    // early.
    if (crc != entry.crc || count != entry.size) throw PackageError(mismatchText);
}

}  // namespace

void extract(std::string_view zip, const std::filesystem::path& destination) {
    std::error_code error;
    // symlink_status does not follow links, so a link that leads nowhere still counts as an
    // existing destination.
    if (zip.size() > maximumPackageSize ||
        std::filesystem::symlink_status(destination, error).type() != std::filesystem::file_type::not_found)
        throw PackageError("Invalid extraction destination or package size.");

    zip_error_t openError;
    libzip().zip_error_init(&openError);
    // The 0 tells libzip not to free the bytes. They are borrowed, so `zip` must stay valid as
    // long as the archive is open.
    zip_source_t* source = libzip().zip_source_buffer_create(zip.data(), zip.size(), 0, &openError);
    if (!source) throwArchiveError(&openError);
    Archive archive(libzip().zip_open_from_source(source, ZIP_RDONLY, &openError));
    if (!archive) {
        // Only a successful open takes over the source; after a failed one it has to be freed
        // here.
        libzip().zip_source_free(source);
        std::string text = libzip().zip_error_strerror(&openError);
        libzip().zip_error_fini(&openError);
        throw ZipArchiveError(text);
    }
    libzip().zip_error_fini(&openError);

    // Done before the destination is made, so a refused archive leaves no folder behind.
    auto entries = checkedEntries(archive.get(), zip);

    std::filesystem::create_directories(destination.parent_path());
    // Fails if something has taken the name since the first check, so the cleanup below only ever
    // runs for a folder made here.
    if (::mkdir(destination.c_str(), 0700) != 0)
        throw FileAccessError(destination, std::error_code(errno, std::generic_category()));
    try {
        Descriptor root(::open(destination.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        if (root.get() < 0)
            throw FileAccessError(destination, std::error_code(errno, std::generic_category()));
        ::fchmod(root.get(), 0700);
        auto base = destination.lexically_normal().string();
        // With the final slash, "/x/ext2" does not pass for a path inside "/x/ext".
        if (!base.ends_with('/')) base += '/';
        for (std::size_t index = 0; index < entries.size(); ++index) {
            // Serves this check and the error texts; the writing itself starts from the root
            // descriptor.
            auto target = (destination / entries[index].path).lexically_normal();
            if (!target.string().starts_with(base))
                throw PackageError("ZIP path escapes the extension folder.");
            writeEntry(archive.get(), index, entries[index], root.get(), target);
        }
        struct stat manifest;
        if (::fstatat(root.get(), "manifest.json", &manifest, AT_SYMLINK_NOFOLLOW) != 0)
            throw PackageError("No manifest at the extension root.");
    } catch (...) {
        // The error-code form keeps a failed removal from replacing the exception being passed on.
        std::filesystem::remove_all(destination, error);
        throw;
    }
}

}  // namespace mirl::CRXVerifier
