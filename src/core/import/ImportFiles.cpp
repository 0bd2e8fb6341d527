#include "core/import/ImportFiles.h"

#include <fcntl.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <optional>

#include "core/base/AtomicFile.h"
#include "core/base/Uuid.h"
#include "core/profiles/ProfileImportFailure.h"

namespace mirl {

namespace {

std::function<void(const std::filesystem::path&)>& databaseCopiedHook() {
    static std::function<void(const std::filesystem::path&)> hook;
    return hook;
}

[[noreturn]] void failFile(const std::string& what, const std::filesystem::path& path, int code) {
    throw FileError(what + " " + path.string() + ": " + std::strerror(code), code);
}

class Descriptor {
public:
    explicit Descriptor(int fd) : fd_(fd) {}
    ~Descriptor() {
        if (fd_ >= 0) ::close(fd_);
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    int get() const { return fd_; }

private:
    int fd_;
};

// Opens a file for reading without following a final link; ELOOP (a link) is the caller's to
// answer. O_NONBLOCK keeps a FIFO put in the file's place from stalling the open.
int openNoFollow(const std::filesystem::path& path) {
    return ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
}

// Reads exactly `size` bytes, or fewer when the file shrank; one byte more tells a file that
// grew after the check.
std::string readDescriptor(int fd, std::uintmax_t size, const std::filesystem::path& path, bool& grew) {
    std::string bytes(static_cast<std::size_t>(size) + 1, '\0');
    std::size_t used = 0;
    while (used < bytes.size()) {
        ssize_t n = ::read(fd, bytes.data() + used, bytes.size() - used);
        if (n < 0) {
            if (errno == EINTR) continue;
            failFile("Couldn’t read", path, errno);
        }
        if (n == 0) break;
        used += static_cast<std::size_t>(n);
    }
    grew = used > size;
    bytes.resize(std::min<std::size_t>(used, static_cast<std::size_t>(size)));
    return bytes;
}

struct FileIdentity {
    std::uintmax_t size = 0;
    std::int64_t modifiedSeconds = 0;
    std::int64_t modifiedNanoseconds = 0;
    std::uintmax_t inode = 0;
    bool operator==(const FileIdentity&) const = default;
};

constexpr const char* databaseTooLargeText = "Choose an original database smaller than 500 MB.";
constexpr const char* changingText = "The source browser is changing its data. Close it and try again.";

// A file that is no database, or one whose pages don't hold together.
bool isDamage(int result) {
    int primary = result & 0xff;
    return primary == SQLITE_CORRUPT || primary == SQLITE_NOTADB;
}

// None when the item does not exist.
std::optional<FileIdentity> identityOf(const std::filesystem::path& path) {
    struct stat info {};
    if (::lstat(path.c_str(), &info) != 0) {
        if (errno == ENOENT || errno == ENOTDIR) return std::nullopt;
        failFile("Couldn’t read the attributes of", path, errno);
    }
    if (!S_ISREG(info.st_mode) || static_cast<std::uintmax_t>(info.st_size) > importDatabaseSizeLimit)
        throw ProfileImport::Failure(databaseTooLargeText);
    return FileIdentity{static_cast<std::uintmax_t>(info.st_size), info.st_mtim.tv_sec, info.st_mtim.tv_nsec,
                        static_cast<std::uintmax_t>(info.st_ino)};
}

// Copies through a descriptor opened without following links, into a new file of mode 0600.
void copyNoFollow(const std::filesystem::path& from, const std::filesystem::path& to) {
    Descriptor source(openNoFollow(from));
    if (source.get() < 0) failFile("Couldn’t open", from, errno);
    struct stat info {};
    if (::fstat(source.get(), &info) != 0) failFile("Couldn’t read the attributes of", from, errno);
    if (!S_ISREG(info.st_mode) || static_cast<std::uintmax_t>(info.st_size) > importDatabaseSizeLimit)
        throw ProfileImport::Failure(databaseTooLargeText);
    Descriptor target(::open(to.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600));
    if (target.get() < 0) failFile("Couldn’t create", to, errno);
    char buffer[1 << 16];
    std::uintmax_t left = static_cast<std::uintmax_t>(info.st_size);
    // A file that grows while it is copied is cut at its checked size; the identity check
    // after the copy refuses it anyway.
    while (left > 0) {
        ssize_t n = ::read(source.get(), buffer, std::min<std::uintmax_t>(sizeof buffer, left));
        if (n < 0) {
            if (errno == EINTR) continue;
            failFile("Couldn’t read", from, errno);
        }
        if (n == 0) break;
        for (ssize_t written = 0; written < n;) {
            ssize_t w = ::write(target.get(), buffer + written, static_cast<std::size_t>(n - written));
            if (w < 0) {
                if (errno == EINTR) continue;
                failFile("Couldn’t write", to, errno);
            }
            written += w;
        }
        left -= static_cast<std::uintmax_t>(n);
    }
    if (::fchmod(target.get(), 0600) != 0) failFile("Couldn’t set the permissions of", to, errno);
}

class TemporaryFolder {
public:
    TemporaryFolder() : path_(importTemporaryDirectory() / ("mirl-import-" + Uuid::make().toString())) {
        if (::mkdir(path_.c_str(), 0700) != 0) failFile("Couldn’t create", path_, errno);
    }
    ~TemporaryFolder() {
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    TemporaryFolder(const TemporaryFolder&) = delete;
    TemporaryFolder& operator=(const TemporaryFolder&) = delete;
    const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path path_;
};

struct Database {
    sqlite3* handle = nullptr;
    ~Database() {
        if (handle) sqlite3_close_v2(handle);
    }
};

struct Statement {
    sqlite3_stmt* handle = nullptr;
    ~Statement() {
        if (handle) sqlite3_finalize(handle);
    }
};

std::filesystem::path withSuffix(const std::filesystem::path& path, const char* suffix) {
    return std::filesystem::path(path.string() + suffix);
}

}  // namespace

void setDatabaseCopiedHookForTesting(std::function<void(const std::filesystem::path&)> hook) {
    databaseCopiedHook() = std::move(hook);
}

std::filesystem::path importTemporaryDirectory() { return std::filesystem::temp_directory_path(); }

std::string readImportFile(const std::filesystem::path& path, std::uintmax_t limit) {
    Descriptor file(openNoFollow(path));
    if (file.get() < 0) {
        if (errno == ELOOP) throw ProfileImport::Failure(exportFileCheckText);
        failFile("Couldn’t open", path, errno);
    }
    struct stat info {};
    if (::fstat(file.get(), &info) != 0) failFile("Couldn’t read the attributes of", path, errno);
    if (!S_ISREG(info.st_mode) || info.st_size < 0 || static_cast<std::uintmax_t>(info.st_size) > limit)
        throw ProfileImport::Failure(exportFileCheckText);
    // The descriptor was opened non-blocking only for the open itself.
    ::fcntl(file.get(), F_SETFL, ::fcntl(file.get(), F_GETFL) & ~O_NONBLOCK);
    bool grew = false;
    auto bytes = readDescriptor(file.get(), static_cast<std::uintmax_t>(info.st_size), path, grew);
    if (grew && static_cast<std::uintmax_t>(info.st_size) == limit)
        throw ProfileImport::Failure(exportFileCheckText);
    return bytes;
}

bool importPathExists(const std::filesystem::path& path) {
    struct stat info {};
    return ::lstat(path.c_str(), &info) == 0;
}

bool isRegularImportFile(const std::filesystem::path& path) {
    struct stat info {};
    return ::lstat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

std::vector<ImportRow> queryDatabaseCopy(const std::filesystem::path& database, std::string_view sql) {
    {
        struct stat info {};
        if (::lstat(database.c_str(), &info) != 0)
            failFile("Couldn’t read the attributes of", database, errno);
        if (!S_ISREG(info.st_mode) || static_cast<std::uintmax_t>(info.st_size) > importDatabaseSizeLimit)
            throw ProfileImport::Failure(
                "Choose an original history or cookies database smaller than 500 MB.");
    }
    TemporaryFolder folder;
    auto sourceIdentity = identityOf(database);
    if (!sourceIdentity) failFile("Couldn’t read the attributes of", database, ENOENT);
    auto log = withSuffix(database, "-wal");
    auto logIdentity = identityOf(log);
    auto copy = folder.path() / "database";
    copyNoFollow(database, copy);
    if (auto& hook = databaseCopiedHook()) hook(database);
    if (logIdentity) {
        copyNoFollow(log, withSuffix(copy, "-wal"));
        if (identityOf(log) != logIdentity) throw ProfileImport::Failure(changingText);
    } else if (importPathExists(log)) {
        throw ProfileImport::Failure(changingText);
    }
    if (identityOf(database) != sourceIdentity) throw ProfileImport::Failure(changingText);

    Database db;
    if (sqlite3_open_v2(copy.c_str(), &db.handle, SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX, nullptr) !=
        SQLITE_OK)
        throw ProfileImport::Failure(
            "This database couldn’t be opened. Close the source browser and choose its profile folder, or "
            "import a "
            "bookmarks export.");
    sqlite3_busy_timeout(db.handle, 1000);
    sqlite3_exec(db.handle, "PRAGMA query_only=ON; PRAGMA trusted_schema=OFF;", nullptr, nullptr, nullptr);
    Statement statement;
    int prepared =
        sqlite3_prepare_v2(db.handle, sql.data(), static_cast<int>(sql.size()), &statement.handle, nullptr);
    if (isDamage(prepared)) throw ProfileImport::Failure(damagedDatabaseText);
    if (prepared != SQLITE_OK || !statement.handle)
        throw ProfileImport::Failure("This database has an unsupported format.");
    std::vector<ImportRow> rows;
    while (rows.size() < importDatabaseRowLimit) {
        int step = sqlite3_step(statement.handle);
        if (step == SQLITE_DONE) break;
        if (isDamage(step)) throw ProfileImport::Failure(damagedDatabaseText);
        if (step != SQLITE_ROW)
            throw ProfileImport::Failure(
                "The database is busy or unreadable. Close the source app and try again.");
        int columns = sqlite3_column_count(statement.handle);
        ImportRow row;
        row.reserve(static_cast<std::size_t>(columns));
        for (int i = 0; i < columns; ++i) {
            auto text = sqlite3_column_text(statement.handle, i);
            int length = sqlite3_column_bytes(statement.handle, i);
            row.emplace_back(
                text ? std::string(reinterpret_cast<const char*>(text), static_cast<std::size_t>(length))
                     : std::string());
        }
        rows.push_back(std::move(row));
    }
    return rows;
}

}  // namespace mirl
