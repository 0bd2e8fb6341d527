#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zip.h>
#include <zlib.h>

#include <cerrno>
#include <cstring>
#include <set>
#include <utility>
#include <vector>

#include "core/base/UnicodeText.h"
#include "core/extensions/CRXVerifier.h"
#include "core/extensions/FileAccessError.h"

namespace mirl::CRXVerifier {

namespace {

const char* const unsafeEntryText = "Unsafe ZIP path, link, duplicate, or extraction limit.";
const char* const mismatchText = "ZIP checksum or size mismatch.";

struct ArchiveClose {
    void operator()(zip_t* archive) const { zip_discard(archive); }
};
struct EntryClose {
    void operator()(zip_file_t* file) const { zip_fclose(file); }
};
using Archive = std::unique_ptr<zip_t, ArchiveClose>;

class Descriptor {
public:
    explicit Descriptor(int fd) : fd_(fd) {}
    ~Descriptor() {
        if (fd_ >= 0) ::close(fd_);
    }
    Descriptor(Descriptor&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
    Descriptor& operator=(Descriptor&& other) noexcept {
        std::swap(fd_, other.fd_);
        return *this;
    }
    int get() const { return fd_; }

private:
    int fd_;
};

std::uint64_t little(std::string_view bytes, std::size_t offset, int width) {
    std::uint64_t value = 0;
    for (int i = width - 1; i >= 0; --i) value = (value << 8) | static_cast<unsigned char>(bytes[offset + i]);
    return value;
}

// The entries' names exactly as the central directory stores them. The archive reader turns a
// NUL inside a name into a space, so only the stored bytes show one. None when the directory
// cannot be walked here (the reader's own walk then decides whether the archive opens).
std::optional<std::vector<std::string_view>> storedNames(std::string_view zip) {
    if (zip.size() < 22) return std::nullopt;
    std::size_t end = zip.size() - 22;
    std::size_t lowest = end > 0xFFFF ? end - 0xFFFF : 0;
    for (std::size_t at = end + 1; at-- > lowest;) {
        if (zip.compare(at, 4, "PK\x05\x06") != 0 || at + 22 + little(zip, at + 20, 2) != zip.size())
            continue;
        std::uint64_t count = little(zip, at + 10, 2);
        std::uint64_t offset = little(zip, at + 16, 4);
        if (at >= 20 && zip.compare(at - 20, 4, "PK\x06\x07") == 0) {
            std::uint64_t record = little(zip, at - 12, 8);
            if (record > zip.size() || zip.size() - record < 56 || zip.compare(record, 4, "PK\x06\x06") != 0)
                return std::nullopt;
            count = little(zip, record + 32, 8);
            offset = little(zip, record + 48, 8);
        }
        std::vector<std::string_view> names;
        for (std::uint64_t i = 0; i < count; ++i) {
            if (offset > zip.size() || zip.size() - offset < 46 || zip.compare(offset, 4, "PK\x01\x02") != 0)
                return std::nullopt;
            std::uint64_t nameLength = little(zip, offset + 28, 2);
            std::uint64_t rest = nameLength + little(zip, offset + 30, 2) + little(zip, offset + 32, 2);
            if (zip.size() - offset - 46 < rest) return std::nullopt;
            names.push_back(zip.substr(offset + 46, nameLength));
            offset += 46 + rest;
        }
        return names;
    }
    return std::nullopt;
}

std::string duplicateKey(std::string_view path) {
    std::string key = lowercased(composed(path));
    std::size_t first = key.find_first_not_of('/');
    if (first == std::string::npos) return {};
    return key.substr(first, key.find_last_not_of('/') - first + 1);
}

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
    std::string text = zip_error_strerror(error);
    throw ZipArchiveError(text);
}

std::vector<Entry> checkedEntries(zip_t* archive, std::string_view zip) {
    zip_int64_t count = zip_get_num_entries(archive, 0);
    auto stored = storedNames(zip);
    std::vector<Entry> entries;
    std::set<std::string> keys;
    std::uint64_t total = 0;
    for (zip_int64_t index = 0; index < count; ++index) {
        zip_stat_t stat;
        zip_stat_init(&stat);
        if (zip_stat_index(archive, static_cast<zip_uint64_t>(index), 0, &stat) != 0)
            throwArchiveError(zip_get_error(archive));
        if (stat.size > maximumExtractedSize - total)
            throw PackageError("This extension exceeds mirl's 1 GB extracted size limit.");
        total += stat.size;
        Entry entry{stat.name ? stat.name : "", false, stat.size, stat.crc};
        auto parts = components(entry.path);
        if (static_cast<std::size_t>(index) >= maximumEntries) throw PackageError(unsafeEntryText);
        zip_uint8_t system = 0;
        zip_uint32_t attributes = 0;
        if (zip_file_get_external_attributes(archive, static_cast<zip_uint64_t>(index), 0, &system,
                                             &attributes) != 0)
            throwArchiveError(zip_get_error(archive));
        if (system == ZIP_OPSYS_UNIX && ((attributes >> 16) & S_IFMT) == S_IFLNK)
            throw PackageError(unsafeEntryText);
        bool storedNul = stored && stored->size() == static_cast<std::size_t>(count) &&
                         (*stored)[index].find('\0') != std::string_view::npos;
        if (entry.path.starts_with('/') || entry.path.find('\\') != std::string::npos || storedNul ||
            entry.path.find('\0') != std::string::npos)
            throw PackageError(unsafeEntryText);
        for (auto part : parts) {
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
    if (::mkdirat(parent, name.c_str(), 0700) != 0 && errno != EEXIST)
        throw FileAccessError(shownPath, std::error_code(errno, std::generic_category()));
    Descriptor folder(::openat(parent, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (folder.get() < 0) throw FileAccessError(shownPath, std::error_code(errno, std::generic_category()));
    return folder;
}

void writeAll(int fd, const char* data, std::size_t size, const std::filesystem::path& shownPath) {
    while (size > 0) {
        ssize_t written = ::write(fd, data, size);
        if (written < 0 && errno == EINTR) continue;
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
    std::vector<Descriptor> chain;
    int parent = root;
    for (auto part : parts) {
        if (part.empty()) continue;
        chain.push_back(openFolder(parent, std::string(part), target));
        parent = chain.back().get();
    }
    if (entry.directory) return;

    Descriptor file(
        ::openat(parent, fileName.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (file.get() < 0) throw std::runtime_error("The file “" + fileName + "” couldn’t be saved.");
    ::fchmod(file.get(), 0600);
    std::unique_ptr<zip_file_t, EntryClose> source(zip_fopen_index(archive, index, 0));
    if (!source) throwArchiveError(zip_get_error(archive));
    std::vector<char> buffer(extractionBufferSize);
    std::uint64_t count = 0;
    uLong crc = crc32(0, nullptr, 0);
    while (true) {
        zip_int64_t read = zip_fread(source.get(), buffer.data(), buffer.size());
        if (read < 0) {
            // The reader checks the stored checksum and size itself at the entry's end.
            int code = zip_error_code_zip(zip_file_get_error(source.get()));
            if (code == ZIP_ER_CRC || code == ZIP_ER_INCONS) throw PackageError(mismatchText);
            throwArchiveError(zip_file_get_error(source.get()));
        }
        if (read == 0) break;
        if (static_cast<std::uint64_t>(read) > entry.size - count)
            throw PackageError("ZIP data exceeds its declared size.");
        writeAll(file.get(), buffer.data(), static_cast<std::size_t>(read), target);
        crc = crc32(crc, reinterpret_cast<const Bytef*>(buffer.data()), static_cast<uInt>(read));
        count += static_cast<std::uint64_t>(read);
    }
    if (crc != entry.crc || count != entry.size) throw PackageError(mismatchText);
}

}  // namespace

void extract(std::string_view zip, const std::filesystem::path& destination) {
    std::error_code error;
    if (zip.size() > maximumPackageSize ||
        std::filesystem::symlink_status(destination, error).type() != std::filesystem::file_type::not_found)
        throw PackageError("Invalid extraction destination or package size.");

    zip_error_t openError;
    zip_error_init(&openError);
    zip_source_t* source = zip_source_buffer_create(zip.data(), zip.size(), 0, &openError);
    if (!source) throwArchiveError(&openError);
    Archive archive(zip_open_from_source(source, ZIP_RDONLY | ZIP_CHECKCONS, &openError));
    if (!archive) {
        zip_source_free(source);
        std::string text = zip_error_strerror(&openError);
        zip_error_fini(&openError);
        throw ZipArchiveError(text);
    }
    zip_error_fini(&openError);

    auto entries = checkedEntries(archive.get(), zip);

    std::filesystem::create_directories(destination.parent_path());
    if (::mkdir(destination.c_str(), 0700) != 0)
        throw FileAccessError(destination, std::error_code(errno, std::generic_category()));
    try {
        Descriptor root(::open(destination.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        if (root.get() < 0)
            throw FileAccessError(destination, std::error_code(errno, std::generic_category()));
        ::fchmod(root.get(), 0700);
        auto base = destination.lexically_normal().string();
        if (!base.ends_with('/')) base += '/';
        for (std::size_t index = 0; index < entries.size(); ++index) {
            auto target = (destination / entries[index].path).lexically_normal();
            if (!target.string().starts_with(base))
                throw PackageError("ZIP path escapes the extension folder.");
            writeEntry(archive.get(), index, entries[index], root.get(), target);
        }
        struct stat manifest;
        if (::fstatat(root.get(), "manifest.json", &manifest, AT_SYMLINK_NOFOLLOW) != 0)
            throw PackageError("No manifest at the extension root.");
    } catch (...) {
        std::filesystem::remove_all(destination, error);
        throw;
    }
}

}  // namespace mirl::CRXVerifier
