#pragma once

#include <filesystem>
#include <string>

namespace mirl {

// Where mirl keeps its files: the program folder "mirl" under the user's data folder (the
// place of Application Support), the user's caches folder and the settings folder. An edition
// that keeps its files apart (the demonstration edition's "Vardel") has its own folder of that
// name inside each program folder.
class AppPaths {
public:
    AppPaths(std::filesystem::path dataHome, std::filesystem::path cacheHome, std::filesystem::path configHome,
             std::string edition = {});

    // From XDG_DATA_HOME, XDG_CACHE_HOME and XDG_CONFIG_HOME, with their standard fallbacks
    // under HOME. Read at each call, so tests can point them at a temporary folder.
    static AppPaths fromEnvironment(std::string edition = {});

    // "mirl", or "mirl/<edition>"; nothing is created.
    std::filesystem::path programFolder() const;
    const std::string& edition() const { return edition_; }

    // The user's data folder itself (the weather cache keeps its own folder there).
    const std::filesystem::path& dataHome() const { return dataHome_; }
    // The user's caches folder itself; nothing is created.
    const std::filesystem::path& cacheHome() const { return cacheHome_; }
    // The user's settings folder itself; nothing is created.
    const std::filesystem::path& configHome() const { return configHome_; }
    // "<data>/mirl" (or the edition's folder in it), created with mode 0700.
    std::filesystem::path dataDirectory() const;
    // The user's caches folder, created when missing.
    std::filesystem::path cachesDirectory() const;
    // "<caches>/mirl" (or the edition's), the program's own caches (website data), created with
    // mode 0700.
    std::filesystem::path programCacheDirectory() const;
    // "<config>/mirl" (or the edition's), created with mode 0700.
    std::filesystem::path configDirectory() const;

private:
    std::filesystem::path dataHome_;
    std::filesystem::path cacheHome_;
    std::filesystem::path configHome_;
    std::string edition_;
};

}  // namespace mirl
