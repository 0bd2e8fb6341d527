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
    if (const char* value = std::getenv(variable); value && *value == '/') return value;
    return homeFolder() / fallback;
}

}  // namespace

AppPaths::AppPaths(std::filesystem::path dataHome, std::filesystem::path cacheHome, std::filesystem::path configHome)
    : dataHome_(std::move(dataHome)), cacheHome_(std::move(cacheHome)), configHome_(std::move(configHome)) {}

AppPaths AppPaths::fromEnvironment() {
    return AppPaths(xdgFolder("XDG_DATA_HOME", ".local/share"), xdgFolder("XDG_CACHE_HOME", ".cache"),
                    xdgFolder("XDG_CONFIG_HOME", ".config"));
}

std::filesystem::path AppPaths::dataDirectory() const {
    auto folder = dataHome_ / "mirl";
    makeDirectory(folder, 0700);
    return folder;
}

std::filesystem::path AppPaths::cachesDirectory() const {
    std::error_code ignored;
    std::filesystem::create_directories(cacheHome_, ignored);
    return cacheHome_;
}

std::filesystem::path AppPaths::programCacheDirectory() const {
    auto folder = cachesDirectory() / "mirl";
    makeDirectory(folder, 0700);
    return folder;
}

std::filesystem::path AppPaths::configDirectory() const {
    auto folder = configHome_ / "mirl";
    makeDirectory(folder, 0700);
    return folder;
}

}  // namespace mirl
