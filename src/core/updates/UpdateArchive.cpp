/*
 * Unpacks a downloaded update into a folder and confirms that the result is the offered program.
 * unpackUpdateArchive copies entries one at a time from a libarchive reader to a libarchive disk
 * writer, and refusedArchiveEntry judges each entry before anything of it is written. The pure
 * name checks below work on text alone, without looking at the disk. Failures on this path are
 * thrown as UpdateInstallError, and entries written before a failure stay in the destination.
 */
#include "core/updates/UpdateArchive.h"

#include <sys/stat.h>

#include <fstream>
#include <memory>
#include <vector>

#include "core/base/Text.h"
#include "core/updates/ArchiveLibrary.h"
#include "core/updates/UpdateInstallFolder.h"

namespace mirl {

namespace {

// Turns a missing archive library into UpdateInstallError, so the callers have one kind of failure
// to handle and the message can be shown to the user.
const ArchiveLibrary& library() {
    try {
        return featureModule<ArchiveLibrary>("archive", "the update installer");
    } catch (const FeatureUnavailable& missing) {
        throw UpdateInstallError(std::string("the update couldn’t be unpacked: ") + missing.what());
    }
}

// The two deleters free the libarchive handles on every way out of unpackUpdateArchive, including
// its many throws.
struct ReadFree {
    void operator()(archive* handle) const { library().archive_read_free(handle); }
};
struct WriteFree {
    void operator()(archive* handle) const { library().archive_write_free(handle); }
};

// The parts of a relative name, without "." and empty ones; none when a part is "..".
std::optional<std::vector<std::string_view>> nameParts(std::string_view name) {
    std::vector<std::string_view> parts;
    while (!name.empty()) {
        auto slash = name.find('/');
        std::string_view part = name.substr(0, slash);
        // Without a slash this was the last part, so the rest becomes empty and ends the loop.
        // "./bin//mirl" yields "bin" and "mirl".
        name = slash == std::string_view::npos ? std::string_view() : name.substr(slash + 1);
        if (part == "..") return std::nullopt;
        if (!part.empty() && part != ".") parts.push_back(part);
    }
    return parts;
}

// Whether a relative link target, followed from the folder of `depth` parts, stays inside.
bool staysInside(std::string_view target, std::size_t depth) {
    // `level` is how many folders below the archive's root the walk stands. From depth 2,
    // "../../bin/x" goes 1, 0, 1, 2 and stays inside, while the third ".." of "../../../x" meets
    // level 0 and is refused. The test is made at every step, so a target that leaves and comes
    // back is refused too.
    std::size_t level = depth;
    while (!target.empty()) {
        auto slash = target.find('/');
        std::string_view part = target.substr(0, slash);
        target = slash == std::string_view::npos ? std::string_view() : target.substr(slash + 1);
        if (part == "..") {
            if (level == 0) return false;
            --level;
        } else if (!part.empty() && part != ".") {
            ++level;
        }
    }
    return true;
}

ArchiveEntryKind entryKind(archive_entry* entry) {
    // Asked first because a hard link has no file type of its own; by type alone it could pass for
    // a plain file and its target would go unchecked.
    if (library().archive_entry_hardlink(entry)) return ArchiveEntryKind::hardLink;
    switch (library().archive_entry_filetype(entry)) {
        case AE_IFREG:
            return ArchiveEntryKind::file;
        case AE_IFDIR:
            return ArchiveEntryKind::directory;
        case AE_IFLNK:
            return ArchiveEntryKind::symbolicLink;
        default:
            return ArchiveEntryKind::other;
    }
}

// Reads at most 256 bytes. A file that can't be opened gives an empty text, and trimming lets
// "1.2.0" with a final newline match "1.2.0".
std::string readVersionFile(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::string text(256, '\0');
    in.read(text.data(), static_cast<std::streamsize>(text.size()));
    text.resize(static_cast<std::size_t>(in.gcount()));
    return std::string(trimmedWhitespaceAndNewlines(text));
}

}  // namespace

std::optional<std::string> refusedArchiveEntry(const ArchiveEntry& entry) {
    if (entry.name.empty() || entry.name.front() == '/') return "an absolute or empty name";
    auto parts = nameParts(entry.name);
    if (!parts) return "a name that leads out of the archive";
    // Names such as "." or "./" have no parts and can only mean the destination folder itself.
    // Refusing them for other kinds also keeps `parts->size() - 1` below from wrapping around.
    if (parts->empty() && entry.kind != ArchiveEntryKind::directory) return "an absolute or empty name";
    switch (entry.kind) {
        case ArchiveEntryKind::file:
        case ArchiveEntryKind::directory:
            return std::nullopt;
        case ArchiveEntryKind::hardLink:
            // A hard link's target is counted from the archive's root, so any ".." refuses it,
            // even one that would end inside.
            if (entry.linkTarget.empty() || entry.linkTarget.front() == '/' || !nameParts(entry.linkTarget))
                return "a link that leads out of the archive";
            return std::nullopt;
        case ArchiveEntryKind::symbolicLink:
            // A symbolic link's target is counted from the folder holding the link, hence one part
            // fewer than its name: "lib/a/link" has three parts and starts at depth 2.
            if (entry.linkTarget.empty() || entry.linkTarget.front() == '/' ||
                !staysInside(entry.linkTarget, parts->size() - 1))
                return "a link that leads out of the archive";
            return std::nullopt;
        case ArchiveEntryKind::other:
            break;
    }
    return "a device or other special file";
}

void unpackUpdateArchive(const std::filesystem::path& archivePath, const std::filesystem::path& destination,
                         std::string_view offeredVersion) {
    const ArchiveLibrary& lib = library();
    std::unique_ptr<archive, ReadFree> reader(lib.archive_read_new());
    std::unique_ptr<archive, WriteFree> writer(lib.archive_write_disk_new());
    if (!reader || !writer) throw UpdateInstallError("the update couldn’t be unpacked");
    lib.archive_read_support_filter_all(reader.get());
    lib.archive_read_support_format_tar(reader.get());
    // Permissions as the user's umask allows, never set-id bits; no owners; never through a link.
    // Names are made absolute below the destination here, after the checks of each entry.
    lib.archive_write_disk_set_options(writer.get(), ARCHIVE_EXTRACT_TIME | ARCHIVE_EXTRACT_SECURE_SYMLINKS |
                                                         ARCHIVE_EXTRACT_SECURE_NODOTDOT |
                                                         ARCHIVE_EXTRACT_NO_OVERWRITE);
    if (lib.archive_read_open_filename(reader.get(), archivePath.c_str(), 64 * 1024) != ARCHIVE_OK)
        throw UpdateInstallError("the update couldn’t be unpacked: " +
                                 std::string(lib.archive_error_string(reader.get()) ?: "unreadable archive"));
    for (;;) {
        archive_entry* entry = nullptr;
        int status = lib.archive_read_next_header(reader.get(), &entry);
        // Only the end of the archive leaves the loop normally. A warning while reading a header
        // is tolerated, but the writer calls below must return ARCHIVE_OK.
        if (status == ARCHIVE_EOF) break;
        if (status != ARCHIVE_OK && status != ARCHIVE_WARN)
            throw UpdateInstallError(
                "the update couldn’t be unpacked: " +
                std::string(lib.archive_error_string(reader.get()) ?: "damaged archive"));
        ArchiveEntry facts;
        const char* name = lib.archive_entry_pathname(entry);
        // `facts` keeps its own copies, since the entry's strings are replaced further down. A
        // null name becomes empty and is then refused.
        facts.name = name ? name : "";
        facts.kind = entryKind(entry);
        if (facts.kind == ArchiveEntryKind::hardLink)
            facts.linkTarget = lib.archive_entry_hardlink(entry);
        else if (const char* target = lib.archive_entry_symlink(entry))
            facts.linkTarget = target;
        if (auto refused = refusedArchiveEntry(facts))
            throw UpdateInstallError("the update was refused: it holds " + *refused + " (" + facts.name +
                                     ")");
        // Must follow the check above: joining a path with an absolute name would drop
        // `destination` altogether. The hard link's target needs the same prefix, or it would be
        // looked up from the working directory. A symbolic link's target stays as stored.
        lib.archive_entry_set_pathname(entry, (destination / facts.name).c_str());
        if (facts.kind == ArchiveEntryKind::hardLink)
            lib.archive_entry_set_hardlink(entry, (destination / facts.linkTarget).c_str());
        // Keeps the nine permission bits: 04755 becomes 0755.
        lib.archive_entry_set_perm(entry, lib.archive_entry_perm(entry) & 0777);
        if (lib.archive_write_header(writer.get(), entry) != ARCHIVE_OK)
            throw UpdateInstallError("the update couldn’t be unpacked: " +
                                     std::string(lib.archive_error_string(writer.get()) ?: facts.name));
        // Only plain files with content have data to copy; folders, links and empty files are
        // complete with their header.
        if (facts.kind == ArchiveEntryKind::file && lib.archive_entry_size(entry) > 0) {
            const void* block = nullptr;
            size_t size = 0;
            la_int64_t offset = 0;
            for (;;) {
                // The block belongs to the reader and lasts until its next call, so it is written
                // at once. Passing `offset` along keeps the holes of a sparse file in place.
                int read = lib.archive_read_data_block(reader.get(), &block, &size, &offset);
                if (read == ARCHIVE_EOF) break;
                if (read != ARCHIVE_OK ||
                    lib.archive_write_data_block(writer.get(), block, size, offset) != ARCHIVE_OK)
                    throw UpdateInstallError(
                        "the update couldn’t be unpacked: " +
                        std::string(lib.archive_error_string(reader.get()) ?: facts.name));
            }
        }
        if (lib.archive_write_finish_entry(writer.get()) != ARCHIVE_OK)
            throw UpdateInstallError("the update couldn’t be unpacked: " +
                                     std::string(lib.archive_error_string(writer.get()) ?: facts.name));
    }
    // Closing is checked as well because libarchive leaves some work on folders, such as their
    // times, until all entries are written.
    if (lib.archive_write_close(writer.get()) != ARCHIVE_OK)
        throw UpdateInstallError("the update couldn’t be unpacked");

    // lstat looks at the name itself, so a symbolic link called "mirl" doesn't count as the
    // program.
    struct stat program {};
    if (::lstat((destination / "bin" / "mirl").c_str(), &program) != 0 || !S_ISREG(program.st_mode))
        throw UpdateInstallError("the update was refused: it holds no mirl program");
    struct stat version {};
    auto versionPath = destination / updateVersionFile;
    // The order matters: the file is read only once it is known to be a regular file. The versions
    // are compared as exact text, so "1.2" doesn't match "1.2.0".
    if (::lstat(versionPath.c_str(), &version) != 0 || !S_ISREG(version.st_mode) ||
        readVersionFile(versionPath) != offeredVersion)
        throw UpdateInstallError("the update was refused: it isn’t the offered version");
}

}  // namespace mirl
