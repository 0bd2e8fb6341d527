#include "core/downloads/DownloadAvailability.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>

namespace mirl {

namespace {

bool isInside(const std::filesystem::path& path, const std::filesystem::path& folder) {
    std::error_code error;
    auto base = std::filesystem::weakly_canonical(folder, error);
    if (error) return false;
    auto relative = path.lexically_relative(base);
    return !relative.empty() && *relative.begin() != ".." && relative != ".";
}

// The top of the file system that holds `path`: the last ancestor on the same device.
std::filesystem::path mountTop(const std::filesystem::path& path) {
    struct stat own {};
    if (::stat(path.c_str(), &own) != 0) return "/";
    std::filesystem::path top = path;
    for (auto parent = path.parent_path(); !parent.empty(); parent = parent.parent_path()) {
        struct stat info {};
        if (::stat(parent.c_str(), &info) != 0 || info.st_dev != own.st_dev) break;
        top = parent;
        if (parent == parent.root_path()) break;
    }
    return top;
}

}  // namespace

bool isInTrash(const std::filesystem::path& path, const std::filesystem::path& homeTrash) {
    std::error_code error;
    auto resolved = std::filesystem::weakly_canonical(path, error);
    if (error) return false;
    if (isInside(resolved, homeTrash / "files")) return true;
    const auto top = mountTop(resolved);
    const std::string uid = std::to_string(::getuid());
    return isInside(resolved, top / (".Trash-" + uid) / "files") || isInside(resolved, top / ".Trash" / uid / "files");
}

std::optional<DownloadAvailabilityResult> checkDownloadAvailability(const DownloadAvailabilityRequest& request,
                                                                    const std::filesystem::path& homeTrash) {
    DownloadAvailabilityResult result;
    result.file = request.destination;
    struct stat info {};
    if (::stat(request.destination.c_str(), &info) != 0) {
        if (errno == ENOENT || errno == ENOTDIR || errno == ELOOP) {
            result.missing = true;
            return result;
        }
        return std::nullopt;
    }
    if (isInTrash(request.destination, homeTrash)) {
        result.missing = true;
        return result;
    }
    if (S_ISREG(info.st_mode)) result.bytes = static_cast<std::int64_t>(info.st_size);
    return result;
}

}  // namespace mirl
