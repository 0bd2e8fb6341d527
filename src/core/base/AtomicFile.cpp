#include "core/base/AtomicFile.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <climits>
#include <cstring>
#include <functional>
#include <utility>

#include "core/base/Uuid.h"

namespace mirl {

namespace {

[[noreturn]] void fail(const std::string& what, const std::filesystem::path& path, int code) {
    throw FileError("couldn’t " + what + " “" + path.string() + "”: " + std::strerror(code), code);
}

class FileDescriptor {
public:
    explicit FileDescriptor(int fd) : fd_(fd) {}
    ~FileDescriptor() {
        if (fd_ >= 0) ::close(fd_);
    }
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
    int get() const { return fd_; }
    int release() { return std::exchange(fd_, -1); }

private:
    int fd_;
};

void writeAll(int fd, std::string_view bytes, const std::filesystem::path& path,
              std::size_t largestWrite = 0) {
    const char* data = bytes.data();
    std::size_t left = bytes.size();
    while (left > 0) {
        ssize_t n = ::write(fd, data, largestWrite ? std::min(left, largestWrite) : left);
        if (n < 0) {
            if (errno == EINTR) continue;
            fail("write", path, errno);
        }
        data += n;
        left -= static_cast<std::size_t>(n);
    }
}

// Where a write to `path` must land: a symbolic link is followed to its target, so the file the
// user linked (a dotfile manager's, another disk's) gets the new content rather than the link
// being replaced by a file of its own and the target going stale.
std::filesystem::path writeTarget(const std::filesystem::path& path) {
    std::filesystem::path target = path;
    // As many links as the system follows itself before it gives up with ELOOP.
    for (int hops = 0; hops < 40; ++hops) {
        struct stat status {};
        if (::lstat(target.c_str(), &status) != 0 || !S_ISLNK(status.st_mode)) return target;
        std::error_code error;
        auto next = std::filesystem::read_symlink(target, error);
        if (error) fail("follow the link", target, error.value());
        target = next.is_absolute() ? next : target.parent_path() / next;
    }
    fail("follow the link", path, ELOOP);
}

// Makes a rename in `folder` last through a power cut: until the folder itself is flushed, the
// new name may be lost although the file's contents were written.
void syncFolder(const std::filesystem::path& folder) {
    int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    // A folder we may write in but not list can't be flushed; the file is in place all the same.
    if (fd < 0 && errno == EACCES) return;
    if (fd < 0) fail("open the folder", folder, errno);
    FileDescriptor handle(fd);
    // A file system that can't flush a folder (EINVAL) keeps its names as it keeps them.
    if (::fsync(handle.get()) != 0 && errno != EINVAL) fail("flush the folder", folder, errno);
}

}  // namespace

namespace {

void writeAtomically(const std::filesystem::path& path, mode_t mode,
                     const std::function<void(int fd, const std::filesystem::path& temporary)>& write) {
    auto destination = writeTarget(path);
    auto folder = destination.parent_path();
    if (folder.empty()) folder = ".";
    std::string templ = (folder / ("." + destination.filename().string() + ".XXXXXX")).string();
    // mkstemp creates the file 0600; a wider mode is applied below, a narrower one first.
    int fd = ::mkostemp(templ.data(), O_CLOEXEC);
    if (fd < 0) fail("create a file beside", destination, errno);
    FileDescriptor file(fd);
    std::filesystem::path temporary(templ);
    try {
        if (::fchmod(file.get(), mode) != 0) fail("set the permissions of", temporary, errno);
        write(file.get(), temporary);
        if (::fsync(file.get()) != 0) fail("flush", temporary, errno);
        if (::close(file.release()) != 0) fail("close", temporary, errno);
        if (::rename(temporary.c_str(), destination.c_str()) != 0) fail("replace", destination, errno);
    } catch (...) {
        ::unlink(temporary.c_str());
        throw;
    }
    syncFolder(folder);
}

}  // namespace

void writeFileAtomically(const std::filesystem::path& path, std::string_view bytes, mode_t mode,
                         std::size_t largestWrite) {
    writeAtomically(path, mode, [&](int fd, const std::filesystem::path& temporary) {
        writeAll(fd, bytes, temporary, largestWrite);
    });
}

void writeFileAtomically(const std::filesystem::path& path, const std::vector<std::string_view>& parts,
                         mode_t mode) {
    writeAtomically(path, mode, [&](int fd, const std::filesystem::path& temporary) {
        // Gathered writes: the system takes many pieces at once, and none is copied here.
        std::vector<iovec> left;
        left.reserve(parts.size());
        for (auto part : parts)
            if (!part.empty()) left.push_back({const_cast<char*>(part.data()), part.size()});
        std::size_t first = 0;
        while (first < left.size()) {
            auto count = static_cast<int>(std::min<std::size_t>(left.size() - first, IOV_MAX));
            ssize_t n = ::writev(fd, left.data() + first, count);
            if (n < 0) {
                if (errno == EINTR) continue;
                fail("write", temporary, errno);
            }
            auto written = static_cast<std::size_t>(n);
            while (first < left.size() && written >= left[first].iov_len) written -= left[first++].iov_len;
            if (written) {
                left[first].iov_base = static_cast<char*>(left[first].iov_base) + written;
                left[first].iov_len -= written;
            }
        }
    });
}

namespace {

// "." + the name of the file written + "." + the six letters and digits that mkostemp puts in:
// that name, when it is one, or nothing.
std::string_view writtenName(std::string_view temporary) {
    constexpr std::size_t unique = 6;
    if (temporary.size() < 1 + 1 + 1 + unique || temporary[0] != '.') return {};
    if (temporary[temporary.size() - unique - 1] != '.') return {};
    for (auto c : temporary.substr(temporary.size() - unique))
        if (!std::isalnum(static_cast<unsigned char>(c))) return {};
    return temporary.substr(1, temporary.size() - unique - 2);
}

}  // namespace

std::size_t removeStaleTemporaries(const std::filesystem::path& folder, std::chrono::seconds age,
                                   const std::function<bool(std::string_view name)>& ours) {
    std::error_code error;
    auto before = std::filesystem::file_time_type::clock::now() - age;
    std::size_t removed = 0;
    for (std::filesystem::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
        auto name = it->path().filename().string();
        auto written = writtenName(name);
        if (written.empty() || !ours(written)) continue;
        std::error_code ignored;
        // A link or a folder of such a name is not one of ours, nor what a link points at.
        if (it->is_symlink(ignored) || !it->is_regular_file(ignored)) continue;
        auto changed = it->last_write_time(ignored);
        if (ignored || changed > before) continue;
        if (std::filesystem::remove(it->path(), ignored)) ++removed;
    }
    return removed;
}

std::size_t removeStaleTemporaries(const std::filesystem::path& folder, std::chrono::seconds age) {
    return removeStaleTemporaries(folder, age, [](std::string_view name) {
        constexpr std::string_view json = ".json";
        return name.size() > json.size() && name.substr(name.size() - json.size()) == json;
    });
}

std::string readFile(const std::filesystem::path& path) {
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) fail("read", path, errno);
    FileDescriptor file(fd);
    // Read straight into a string of the file's size: a large session is then held once, not
    // copied through a buffer and grown by doubling.
    struct stat status {};
    std::size_t expected = ::fstat(file.get(), &status) == 0 && S_ISREG(status.st_mode)
                               ? static_cast<std::size_t>(status.st_size)
                               : 0;
    std::string contents(expected + 1, '\0');
    std::size_t used = 0;
    for (;;) {
        // One byte more than expected, so a file that grew is noticed and read on.
        if (used == contents.size()) contents.resize(std::max<std::size_t>(contents.size() * 2, 65536));
        ssize_t n = ::read(file.get(), contents.data() + used, contents.size() - used);
        if (n < 0) {
            if (errno == EINTR) continue;
            fail("read", path, errno);
        }
        if (n == 0) break;
        used += static_cast<std::size_t>(n);
    }
    contents.resize(used);
    return contents;
}

FileBytes::FileBytes(const std::filesystem::path& path) {
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) fail("read", path, errno);
    FileDescriptor file(fd);
    struct stat status {};
    // Below a few pages a copy costs less than a mapping.
    constexpr off_t smallest = 64 * 1024;
    if (::fstat(file.get(), &status) == 0 && S_ISREG(status.st_mode) && status.st_size >= smallest) {
        auto size = static_cast<std::size_t>(status.st_size);
        // Every page is read: mapped all in one call rather than a fault for every few.
        void* mapped = ::mmap(nullptr, size, PROT_READ, MAP_PRIVATE | MAP_POPULATE, file.get(), 0);
        if (mapped != MAP_FAILED) {
            // Read once from start to end.
            ::madvise(mapped, size, MADV_SEQUENTIAL);
            mapped_ = mapped;
            mappedSize_ = size;
            text_ = std::string_view(static_cast<const char*>(mapped), size);
            return;
        }
    }
    read_ = readFile(path);
    text_ = read_;
}

FileBytes::~FileBytes() {
    if (mapped_) ::munmap(mapped_, mappedSize_);
}

void makeDirectory(const std::filesystem::path& path, mode_t mode) {
    std::error_code error;
    std::filesystem::create_directories(path, error);
    if (error) fail("create the folder", path, error.value());
    if (::chmod(path.c_str(), mode) != 0) {
        int code = errno;
        if (code == EPERM)
            throw FileError("couldn’t make “" + path.string() + "” private to you: it belongs to another user", code);
        fail("set the permissions of", path, code);
    }
}

namespace {

std::filesystem::path asideName(const std::filesystem::path& path, std::string_view prefix, std::string_view suffix) {
    return path.parent_path() / (std::string(prefix) + Uuid::make().toString() + std::string(suffix));
}

}  // namespace

std::filesystem::path moveAside(const std::filesystem::path& path, std::string_view prefix, std::string_view suffix) {
    auto aside = asideName(path, prefix, suffix);
    if (::rename(path.c_str(), aside.c_str()) != 0) fail("set aside", path, errno);
    return aside;
}

std::filesystem::path setAside(const std::filesystem::path& path, std::string_view prefix, std::string_view suffix) {
    auto copy = asideName(path, prefix, suffix);
    // Written like every user-data file, so the copy is never readable by others, not even
    // for a moment.
    writeFileAtomically(copy, readFile(path), 0600);
    return copy;
}

std::string unreadableFileText(std::string_view what, std::string_view kept, std::string_view reason) {
    std::string text =
        std::string(what) + " couldn’t be read. A backup was retained: " + std::string(kept) + ".";
    if (!reason.empty()) text += " " + std::string(reason);
    return text;
}

}  // namespace mirl
