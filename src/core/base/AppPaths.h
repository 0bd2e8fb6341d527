#pragma once

#include <filesystem>

namespace mirl {

// Where mirl keeps its files: the program folder "mirl" under the user's data folder (the
// place of Application Support), the user's caches folder and the settings folder.
class AppPaths {
public:
    AppPaths(std::filesystem::path dataHome, std::filesystem::path cacheHome, std::filesystem::path configHome);

    // From XDG_DATA_HOME, XDG_CACHE_HOME and XDG_CONFIG_HOME, with their standard fallbacks
    // under HOME. Read at each call, so tests can point them at a temporary folder.
    static AppPaths fromEnvironment();

    // The user's data folder itself (the weather cache keeps its own folder there).
    const std::filesystem::path& dataHome() const { return dataHome_; }
    // The user's caches folder itself; nothing is created.
    const std::filesystem::path& cacheHome() const { return cacheHome_; }
    // The user's settings folder itself; nothing is created.
    const std::filesystem::path& configHome() const { return configHome_; }
    // "<data>/mirl", created with mode 0700.
    std::filesystem::path dataDirectory() const;
    // The user's caches folder, created when missing.
    std::filesystem::path cachesDirectory() const;
    // "<caches>/mirl", the program's own caches (website data), created with mode 0700.
    std::filesystem::path programCacheDirectory() const;
    // "<config>/mirl", created with mode 0700.
    std::filesystem::path configDirectory() const;

private:
    std::filesystem::path dataHome_;
    std::filesystem::path cacheHome_;
    std::filesystem::path configHome_;
};

}  // namespace mirl
