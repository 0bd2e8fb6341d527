/*
 * Finds loaded libraries by file name and asks the kernel to read their files ahead. The walk over
 * the loaded objects only collects paths; the files are opened afterwards, because the loader
 * holds its lock during the walk.
 */
#include "platform/LibraryFileCache.h"

#include <fcntl.h>
#include <link.h>
#include <unistd.h>

#include <algorithm>
#include <string>

namespace mirl {

std::vector<std::filesystem::path> readAheadLoadedLibraries(const std::vector<std::string_view>& prefixes) {
    struct Search {
        const std::vector<std::string_view>* prefixes;
        std::vector<std::filesystem::path> found;
    } search{&prefixes, {}};
    dl_iterate_phdr(
        [](dl_phdr_info* info, size_t, void* data) {
            auto& search = *static_cast<Search*>(data);
            // The main program is listed with an empty name. Returning 0 continues the walk.
            if (!info->dlpi_name || !*info->dlpi_name) return 0;
            std::filesystem::path path(info->dlpi_name);
            const std::string name = path.filename().string();
            bool wanted = std::any_of(search.prefixes->begin(), search.prefixes->end(),
                                      [&](std::string_view prefix) { return name.starts_with(prefix); });
            if (wanted && std::find(search.found.begin(), search.found.end(), path) == search.found.end())
                search.found.push_back(path);
            return 0;
        },
        &search);
    std::vector<std::filesystem::path> asked;
    for (const auto& path : search.found) {
        int file = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        // A file that can't be opened is left out of the result without an error.
        if (file < 0) continue;
        // A length of 0 means up to the end of the file. The call returns its error number
        // directly, so 0 is success.
        if (posix_fadvise(file, 0, 0, POSIX_FADV_WILLNEED) == 0) asked.push_back(path);
        ::close(file);
    }
    return asked;
}

std::vector<std::filesystem::path> readAheadCalendarLibraries() {
    return readAheadLoadedLibraries({"libicudata.so", "libicui18n.so", "libicuuc.so"});
}

}  // namespace mirl
