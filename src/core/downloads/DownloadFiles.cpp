#include "core/downloads/DownloadFiles.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <iostream>
#include <system_error>
#include <vector>

#include "core/base/AtomicFile.h"
#include "core/web/DownloadTransfer.h"

namespace mirl {

namespace {

[[noreturn]] void failWith(const std::string& what, int code) {
    throw FileError(what + ": " + std::strerror(code), code);
}

// Closes a descriptor when it goes.
struct Descriptor {
    int fd = -1;
    explicit Descriptor(int d) : fd(d) {}
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    ~Descriptor() {
        if (fd >= 0) ::close(fd);
    }
};

void writeAll(int fd, const char* data, std::size_t size, const std::string& what) {
    while (size > 0) {
        ssize_t written = ::write(fd, data, size);
        if (written < 0) {
            if (errno == EINTR) continue;
            failWith(what, errno);
        }
        data += written;
        size -= static_cast<std::size_t>(written);
    }
}

// Copies `from` into a new file beside `target` and renames it over the target.
void copyOver(const std::filesystem::path& from, const std::filesystem::path& target) {
    Descriptor source(::open(from.c_str(), O_RDONLY | O_CLOEXEC));
    if (source.fd < 0) failWith("The transfer couldn’t be read", errno);
    struct stat info {};
    if (::fstat(source.fd, &info) != 0) failWith("The transfer couldn’t be read", errno);
    std::string temporary = (target.parent_path() / ("." + target.filename().string() + ".XXXXXX")).string();
    std::vector<char> templ(temporary.begin(), temporary.end());
    templ.push_back('\0');
    Descriptor copy(::mkostemp(templ.data(), O_CLOEXEC));
    if (copy.fd < 0) failWith("The file couldn’t be saved", errno);
    const std::filesystem::path copyPath(templ.data());
    try {
        ::fchmod(copy.fd, info.st_mode & 0777);
        std::vector<char> buffer(1 << 20);
        for (;;) {
            ssize_t got = ::read(source.fd, buffer.data(), buffer.size());
            if (got < 0) {
                if (errno == EINTR) continue;
                failWith("The transfer couldn’t be read", errno);
            }
            if (got == 0) break;
            writeAll(copy.fd, buffer.data(), static_cast<std::size_t>(got), "The file couldn’t be saved");
        }
        if (::fsync(copy.fd) != 0) failWith("The file couldn’t be saved", errno);
        if (::rename(copyPath.c_str(), target.c_str()) != 0) failWith("The file couldn’t be saved", errno);
    } catch (...) {
        ::unlink(copyPath.c_str());
        throw;
    }
}

}  // namespace

void reservePlaceholder(const std::filesystem::path& path) {
    Descriptor fd(::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666));
    if (fd.fd < 0) failWith("“" + path.filename().string() + "” couldn’t be created", errno);
}

bool releasePlaceholder(const std::filesystem::path& path) {
    // Opened without following a link, so what is checked is what goes.
    Descriptor fd(::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    if (fd.fd < 0) return false;
    struct stat opened {}, named {};
    if (::fstat(fd.fd, &opened) != 0 || !S_ISREG(opened.st_mode) || opened.st_size != 0) return false;
    if (::lstat(path.c_str(), &named) != 0 || named.st_dev != opened.st_dev || named.st_ino != opened.st_ino)
        return false;
    return ::unlink(path.c_str()) == 0;
}

void moveTransfer(const std::filesystem::path& transfer, const std::filesystem::path& target,
                  std::optional<std::string>* leftover) {
    struct stat info {};
    if (::lstat(transfer.c_str(), &info) != 0) failWith("The transfer couldn’t be read", errno);
    if (!S_ISREG(info.st_mode)) failWith("The transfer couldn’t be read", EINVAL);
    // A rename over a file makes ext4 write the whole renamed file out before it returns (its
    // guard for programs replacing a file by a rename), seconds for a large download. Over a
    // file, the reserved name most often, the two trade places instead, which writes nothing,
    // and what held the name goes after.
    struct stat held {};
    if (::lstat(target.c_str(), &held) == 0 && S_ISREG(held.st_mode) &&
        ::renameat2(AT_FDCWD, transfer.c_str(), AT_FDCWD, target.c_str(), RENAME_EXCHANGE) == 0) {
        if (::unlink(transfer.c_str()) != 0 && leftover)
            *leftover = "the file replaced by " + target.string() + " couldn’t be deleted: " + std::strerror(errno);
        return;
    }
    if (::rename(transfer.c_str(), target.c_str()) == 0) return;
    if (errno != EXDEV) failWith("The file couldn’t be saved", errno);
    copyOver(transfer, target);
    if (::unlink(transfer.c_str()) != 0 && leftover)
        *leftover = "the transfer " + transfer.string() + " couldn’t be deleted: " + std::strerror(errno);
}

void deleteTransferFiles(const std::filesystem::path& transfer) {
    std::error_code ignored;
    std::filesystem::remove(transfer, ignored);
    std::filesystem::remove(partialTransferPath(transfer), ignored);
}

std::optional<std::uintmax_t> regularFileSize(const std::filesystem::path& path) {
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return std::nullopt;
    return static_cast<std::uintmax_t>(info.st_size);
}

std::string resolvedPathText(const std::filesystem::path& path) {
    std::error_code error;
    auto resolved = std::filesystem::weakly_canonical(path, error);
    return error ? path.lexically_normal().string() : resolved.string();
}

std::size_t sweepFolder(const std::filesystem::path& folder, const std::set<std::string>& keep) {
    std::error_code error;
    std::filesystem::directory_iterator entries(folder, error);
    if (error) return 0;
    std::vector<std::filesystem::path> doomed;
    for (const auto& entry : entries) {
        auto resolved = resolvedPathText(entry.path());
        // What a kept transfer writes beside itself ("<id>.partial", the engine's file) stays.
        auto owner = std::filesystem::path(resolved);
        owner.replace_extension();
        if (keep.contains(resolved) || keep.contains(owner.string())) continue;
        doomed.push_back(entry.path());
    }
    std::size_t removed = 0;
    for (const auto& path : doomed) {
        std::error_code ignored;
        // remove() takes a link itself, never what it points to; a folder goes with what it
        // holds only when it is a real folder of the transfer folder.
        auto status = std::filesystem::symlink_status(path, ignored);
        bool gone = status.type() == std::filesystem::file_type::directory
                        ? std::filesystem::remove_all(path, ignored) > 0
                        : std::filesystem::remove(path, ignored);
        if (gone) ++removed;
    }
    return removed;
}

}  // namespace mirl
