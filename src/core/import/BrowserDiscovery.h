#pragma once

#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "core/import/ImportPreview.h"

namespace mirl {

// A browser found for import: where its data may lie (never read while finding it) and the
// secret-service label of its cookie password.
struct ImportBrowser {
    // The desktop-file id without ".desktop" ("google-chrome", "org.mozilla.firefox").
    std::string id;
    std::string name;
    // The icon name or file its desktop entry gives; empty when none.
    std::string icon;
    std::vector<std::filesystem::path> roots;
    std::optional<std::string> safeStorageService;

    bool operator==(const ImportBrowser&) const = default;
};

// An application as the desktop lists it, before the browser rule.
struct DesktopApplication {
    std::string desktopID;
    std::string name;
    std::string icon;
    std::vector<std::string> mimeTypes;
    std::vector<std::string> categories;
};

// The folders a browser's data starts from.
struct ImportHomeFolders {
    // The real home (g_get_home_dir(), which follows $HOME).
    std::filesystem::path home;
    // $XDG_CONFIG_HOME, or ~/.config.
    std::filesystem::path config;
};

// The desktop's applications (https handlers, then http handlers, then web browsers, in that
// order, an application possibly more than once) to the browsers to list: each id once, this
// program never, an unknown application only when it handles http, https and text/html or
// says it is a web browser; sorted by name.
std::vector<ImportBrowser> importBrowsers(const std::vector<DesktopApplication>& applications,
                                          const ImportHomeFolders& folders);

// Where a browser of that id keeps its data: the known folders of native, Flatpak and Snap
// installs, else its id and name under the configuration folder.
std::vector<std::filesystem::path> importBrowserRoots(std::string_view id, std::string_view name,
                                                      const ImportHomeFolders& folders);
std::optional<std::string> safeStorageServiceOf(std::string_view id, std::string_view name);

// What one walk over a browser's roots found.
struct ProfileScan {
    std::set<std::filesystem::path> profiles;
    bool denied = false;
    bool readable = false;
    bool unreadable = false;
    // A symbolic link to a folder, or a data file that is a link, was passed over.
    bool links = false;
};

// Finds the profile folders (a folder directly holding a known data file) below the roots,
// at most 5 levels deep, 100 profiles and 5,000 places, never entering caches or links. With
// `probe`, one byte of each data file is read to tell whether the data can be read.
ProfileScan scanProfiles(const ImportBrowser& browser, bool probe);

enum class DataAccess { readable, partial, denied, noData, unreadable };
DataAccess dataAccessOf(const ProfileScan& scan);
// From errno: refused (EACCES, EPERM) or missing (ENOENT, ENOTDIR).
bool isPermissionDenied(int error);
bool isMissingFile(int error);

// The folder a data-folder chooser opens at: the first root that exists, else the first.
std::optional<std::filesystem::path> preferredDataFolder(const ImportBrowser& browser);
// The browser with the chosen folder as its only root.
ImportBrowser usingDataFolder(const ImportBrowser& browser, const std::filesystem::path& folder);

}  // namespace mirl

namespace mirl {

// Arc has no Linux version: its copied data folder reads under this id.
inline constexpr const char* arcBrowserID = "arc.sidebar.browser";

// Reads every profile of a browser into previews, one per profile folder (named by Chromium's
// "Preferences", "Default" by the browser), with Arc's sidebar spaces; a folder that fails
// leaves its text in the first preview's warnings. Throws ProfileImport::Failure when nothing
// with content comes out. `cookieKey` is passed to the Chromium cookie reader.
std::vector<ProfileImportPreview> readImportProfiles(const ImportBrowser& browser,
                                                     const std::optional<std::string>& cookieKey);
// Why a browser gave no profile, from a probing walk: refused, a link, or nothing there.
std::string noProfilesText(const std::string& browserName, const ProfileScan& probe);
// The profile name a Chromium "Preferences" file holds; none when it can't be read.
std::optional<std::string> chromiumProfileName(const std::filesystem::path& profileFolder);

}  // namespace mirl
