#include "core/base/AtomicFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstring>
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

void writeAll(int fd, std::string_view bytes, const std::filesystem::path& path) {
    const char* data = bytes.data();
    std::size_t left = bytes.size();
    while (left > 0) {
        ssize_t n = ::write(fd, data, left);
        if (n < 0) {
            if (errno == EINTR) continue;
            fail("write", path, errno);
        }
        data += n;
        left -= static_cast<std::size_t>(n);
    }
}

}  // namespace

void writeFileAtomically(const std::filesystem::path& destination, std::string_view bytes, mode_t mode) {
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
        writeAll(file.get(), bytes, temporary);
        if (::fsync(file.get()) != 0) fail("flush", temporary, errno);
        if (::close(file.release()) != 0) fail("close", temporary, errno);
        if (::rename(temporary.c_str(), destination.c_str()) != 0) fail("replace", destination, errno);
    } catch (...) {
        ::unlink(temporary.c_str());
        throw;
    }
}

namespace {

// ".<name>.json." followed by the six letters and digits that mkostemp puts in.
bool isTemporaryName(const std::string& name) {
    constexpr std::string_view json = ".json.";
    if (name.size() < 1 + json.size() + 6 || name[0] != '.') return false;
    auto mark = name.size() - 6 - json.size();
    if (name.compare(mark, json.size(), json) != 0) return false;
    for (auto c : std::string_view(name).substr(name.size() - 6))
        if (!std::isalnum(static_cast<unsigned char>(c))) return false;
    return mark > 1;
}

}  // namespace

std::size_t removeStaleTemporaries(const std::filesystem::path& folder, std::chrono::seconds age) {
    std::error_code error;
    auto before = std::filesystem::file_time_type::clock::now() - age;
    std::size_t removed = 0;
    for (std::filesystem::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
        if (!isTemporaryName(it->path().filename().string())) continue;
        std::error_code ignored;
        if (!it->is_regular_file(ignored) || it->is_symlink(ignored)) continue;
        auto changed = it->last_write_time(ignored);
        if (ignored || changed > before) continue;
        if (std::filesystem::remove(it->path(), ignored)) ++removed;
    }
    return removed;
}

std::string readFile(const std::filesystem::path& path) {
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) fail("read", path, errno);
    FileDescriptor file(fd);
    std::string contents;
    char buffer[65536];
    for (;;) {
        ssize_t n = ::read(file.get(), buffer, sizeof buffer);
        if (n < 0) {
            if (errno == EINTR) continue;
            fail("read", path, errno);
        }
        if (n == 0) break;
        contents.append(buffer, static_cast<std::size_t>(n));
    }
    return contents;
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

}  // namespace mirl
