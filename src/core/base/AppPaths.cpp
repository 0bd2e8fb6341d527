/*
 * Works out the program's data, cache and config folders from the XDG variables, falling back to
 * places under the home folder. The base paths are fixed at construction, but the directory
 * getters create folders on each call, so asking for a path touches the disk. An edition gets a
 * subfolder of its own inside the program folder.
 */
#include "core/base/AppPaths.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>

#include "core/base/AtomicFile.h"

namespace mirl {

namespace {

std::filesystem::path homeFolder() {
    if (const char* home = std::getenv("HOME"); home && *home) return home;
    if (const passwd* entry = getpwuid(getuid()); entry && entry->pw_dir) return entry->pw_dir;
    return "/tmp";
}

// XDG requires absolute paths; a relative value is ignored like an unset one.
std::filesystem::path xdgFolder(const char* variable, const char* fallback) {
    // An empty value fails this test too, because its first character is the terminator.
    if (const char* value = std::getenv(variable); value && *value == '/') return value;
    return homeFolder() / fallback;
}

}  // namespace

AppPaths::AppPaths(std::filesystem::path dataHome, std::filesystem::path cacheHome, std::filesystem::path configHome,
                   std::string edition)
    : dataHome_(std::move(dataHome)),
      cacheHome_(std::move(cacheHome)),
      configHome_(std::move(configHome)),
      edition_(std::move(edition)) {}

AppPaths AppPaths::fromEnvironment(std::string edition) {
    return AppPaths(xdgFolder("XDG_DATA_HOME", ".local/share"), xdgFolder("XDG_CACHE_HOME", ".cache"),
                    xdgFolder("XDG_CONFIG_HOME", ".config"), std::move(edition));
}

std::filesystem::path AppPaths::programFolder() const {
    std::filesystem::path folder = "mirl";
    // Edition "Vardel" gives "mirl/Vardel"; joining an empty edition would leave a trailing slash
    // and so an extra empty part for makeProgramFolder() to walk.
    return edition_.empty() ? folder : folder / edition_;
}

namespace {

// The program folder and, for an edition, the "mirl" folder above it, each with mode 0700.
std::filesystem::path makeProgramFolder(const std::filesystem::path& home, const std::filesystem::path& relative) {
    std::filesystem::path folder = home;
    // Going part by part passes 0700 for "mirl" as well as "mirl/Vardel", while the home base is
    // not given that mode.
    for (const auto& part : relative) {
        folder /= part;
        makeDirectory(folder, 0700);
    }
    return folder;
}

}  // namespace

std::filesystem::path AppPaths::dataDirectory() const { return makeProgramFolder(dataHome_, programFolder()); }

std::filesystem::path AppPaths::cachesDirectory() const {
    std::error_code ignored;
    // The error code overload keeps a failure from throwing; the path is returned even when it
    // could not be created.
    std::filesystem::create_directories(cacheHome_, ignored);
    return cacheHome_;
}

std::filesystem::path AppPaths::programCacheDirectory() const {
    return makeProgramFolder(cachesDirectory(), programFolder());
}

std::filesystem::path AppPaths::configDirectory() const { return makeProgramFolder(configHome_, programFolder()); }

}  // namespace mirl
