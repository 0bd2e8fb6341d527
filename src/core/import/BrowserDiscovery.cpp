#include "core/import/BrowserDiscovery.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <map>

#include "core/base/JsonValue.h"
#include "core/base/LocalizedOrder.h"
#include "core/import/FirefoxProfiles.h"
#include "core/import/ImportFiles.h"
#include "core/import/ImportSanitizing.h"
#include "core/import/ImportSource.h"

namespace mirl {

namespace {

namespace fs = std::filesystem;

constexpr std::string_view ownID = "app.quorvel.mirl";
constexpr int scanLevelLimit = 5;
constexpr std::size_t scanProfileLimit = 100;
constexpr std::size_t scanPlaceLimit = 5000;

enum class Install { native, flatpak, snap };

struct KnownBrowser {
    Install install;
    // Below the configuration folder (native and Flatpak), or the snap's data folder.
    const char* folder;
    bool firefox = false;
};

const std::map<std::string_view, KnownBrowser>& knownBrowsers() {
    static const std::map<std::string_view, KnownBrowser> table = {
        {"google-chrome", {Install::native, "google-chrome"}},
        {"google-chrome-beta", {Install::native, "google-chrome-beta"}},
        {"google-chrome-unstable", {Install::native, "google-chrome-unstable"}},
        {"chromium", {Install::native, "chromium"}},
        {"chromium-browser", {Install::native, "chromium"}},
        {"brave-browser", {Install::native, "BraveSoftware/Brave-Browser"}},
        {"brave-browser-beta", {Install::native, "BraveSoftware/Brave-Browser-Beta"}},
        {"brave-browser-nightly", {Install::native, "BraveSoftware/Brave-Browser-Nightly"}},
        {"microsoft-edge", {Install::native, "microsoft-edge"}},
        {"microsoft-edge-beta", {Install::native, "microsoft-edge-beta"}},
        {"microsoft-edge-dev", {Install::native, "microsoft-edge-dev"}},
        {"vivaldi-stable", {Install::native, "vivaldi"}},
        {"vivaldi-snapshot", {Install::native, "vivaldi-snapshot"}},
        {"opera", {Install::native, "opera"}},
        {"firefox", {Install::native, nullptr, true}},
        {"firefox-esr", {Install::native, nullptr, true}},
        {"com.google.Chrome", {Install::flatpak, "google-chrome"}},
        {"com.google.ChromeDev", {Install::flatpak, "google-chrome-unstable"}},
        {"org.chromium.Chromium", {Install::flatpak, "chromium"}},
        {"com.brave.Browser", {Install::flatpak, "BraveSoftware/Brave-Browser"}},
        {"com.microsoft.Edge", {Install::flatpak, "microsoft-edge"}},
        {"com.vivaldi.Vivaldi", {Install::flatpak, "vivaldi"}},
        {"com.opera.Opera", {Install::flatpak, "opera"}},
        {"org.mozilla.firefox", {Install::flatpak, nullptr, true}},
        {"chromium_chromium", {Install::snap, "chromium/common/chromium"}},
        {"firefox_firefox", {Install::snap, "firefox/common/.mozilla/firefox", true}},
    };
    return table;
}

bool isUsableComponentPath(std::string_view relative) {
    if (relative.empty() || relative.front() == '/') return false;
    std::size_t start = 0;
    while (start <= relative.size()) {
        auto end = relative.find('/', start);
        auto part =
            relative.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
        if (part.empty() || part == "." || part == "..") return false;
        if (end == std::string_view::npos) break;
        start = end + 1;
    }
    return true;
}

bool isUsableID(std::string_view id) {
    return !id.empty() && id.find('/') == std::string_view::npos && id != "." && id != ".." && id != ownID;
}

bool has(const std::vector<std::string>& values, std::string_view value) {
    return std::find(values.begin(), values.end(), value) != values.end();
}

const std::set<std::string_view>& markerFiles() {
    static const std::set<std::string_view> names = {
        "History",          "History.db",           "places.sqlite",         "Bookmarks",
        "Bookmarks.plist",  "cookies.sqlite",       "Cookies.binarycookies", "Cookies",
        "session.json",     "cookies.json",         "StorableSidebar.json",  "history",
        "favourites.plist", "sessionstore.jsonlz4", "sessionstore.json",     "Current Session"};
    return names;
}

const std::set<std::string_view>& skippedFolders() {
    static const std::set<std::string_view> names = {"Cache",          "Code Cache",    "GPUCache",
                                                     "Service Worker", "Extensions",    "Storage",
                                                     "IndexedDB",      "Local Storage", "Caches"};
    return names;
}

class ProfileWalk {
public:
    explicit ProfileWalk(bool probe) : probe_(probe) {}

    void scan(const fs::path& place, int level, const std::optional<fs::path>& owner) {
        if (level > scanLevelLimit || result.profiles.size() >= scanProfileLimit ||
            visited_.size() >= scanPlaceLimit)
            return;
        if (!visited_.insert(place.lexically_normal()).second) return;
        struct stat info {};
        if (::lstat(place.c_str(), &info) != 0) return failed(errno);
        if (S_ISLNK(info.st_mode)) return noteLink(place);
        if (S_ISREG(info.st_mode)) {
            if (probe_ && place.extension() == ".binarycookies") probeFile(place);
            return;
        }
        if (!S_ISDIR(info.st_mode)) return;
        std::vector<std::string> entries;
        std::error_code error;
        fs::directory_iterator listing(place, error);
        if (error) return failed(error.value());
        for (; listing != fs::directory_iterator(); listing.increment(error)) {
            if (error) return failed(error.value());
            auto name = listing->path().filename().string();
            if (!name.starts_with(".")) entries.push_back(std::move(name));
        }
        bool profile = false;
        for (const auto& name : entries) {
            if (!markerFiles().count(name)) continue;
            struct stat entry {};
            if (::lstat((place / name).c_str(), &entry) != 0) {
                (isPermissionDenied(errno) ? result.denied : result.unreadable) = true;
                continue;
            }
            if (S_ISLNK(entry.st_mode)) result.links = true;
            if (!S_ISREG(entry.st_mode)) continue;
            if (name != "StorableSidebar.json") profile = true;
            if (probe_) probeMarker(place / name);
        }
        if (profile)
            result.profiles.insert(owner                           ? *owner
                                   : place.filename() == "Network" ? place.parent_path()
                                                                   : place);
        std::sort(entries.begin(), entries.end());
        for (const auto& name : entries) {
            if (profile && name != "Profiles" && name != "Network" && name != "Cookies") continue;
            if (skippedFolders().count(name)) continue;
            struct stat entry {};
            if (::lstat((place / name).c_str(), &entry) != 0) continue;
            if (S_ISLNK(entry.st_mode)) noteLink(place / name);
            if (!S_ISDIR(entry.st_mode)) continue;
            std::optional<fs::path> childOwner;
            if (profile && (name == "Network" || name == "Cookies")) childOwner = owner ? *owner : place;
            scan(place / name, level + 1, childOwner);
        }
    }

    ProfileScan result;

private:
    // A link to a folder is never entered, but said: it may be where the profile is.
    void noteLink(const fs::path& place) {
        struct stat target {};
        if (::stat(place.c_str(), &target) == 0 && S_ISDIR(target.st_mode)) result.links = true;
    }

    void failed(int error) {
        if (isPermissionDenied(error))
            result.denied = true;
        else if (!isMissingFile(error))
            result.unreadable = true;
    }

    // Reads one byte; an empty file counts as read.
    bool readOneByte(const fs::path& file, int& error) {
        int fd = ::open(file.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
        if (fd < 0) {
            error = errno;
            return false;
        }
        char byte;
        bool ok = ::read(fd, &byte, 1) >= 0;
        error = errno;
        ::close(fd);
        return ok;
    }

    void probeFile(const fs::path& file) {
        int error = 0;
        if (readOneByte(file, error))
            result.readable = true;
        else
            failed(error);
    }

    void probeMarker(const fs::path& file) {
        int error = 0;
        if (readOneByte(file, error))
            result.readable = true;
        else
            (isPermissionDenied(error) ? result.denied : result.unreadable) = true;
    }

    bool probe_;
    std::set<fs::path> visited_;
};

}  // namespace

std::optional<std::string> safeStorageServiceOf(std::string_view id, std::string_view name) {
    if (id.starts_with("google-chrome") || id.starts_with("com.google.Chrome")) return "Chrome Safe Storage";
    if (id.starts_with("microsoft-edge") || id == "com.microsoft.Edge") return "Microsoft Edge Safe Storage";
    if (id == "brave-browser" || id == "com.brave.Browser") return "Brave Safe Storage";
    if (id == "chromium" || id == "chromium-browser" || id == "org.chromium.Chromium" ||
        id == "chromium_chromium")
        return "Chromium Safe Storage";
    return std::string(name) + " Safe Storage";
}

std::vector<fs::path> importBrowserRoots(std::string_view id, std::string_view name,
                                         const ImportHomeFolders& folders) {
    std::vector<fs::path> roots;
    auto known = knownBrowsers().find(id);
    if (known != knownBrowsers().end()) {
        const auto& browser = known->second;
        switch (browser.install) {
            case Install::native:
                if (browser.firefox) {
                    roots.push_back(folders.home / ".mozilla/firefox");
                    roots.push_back(folders.config / "mozilla/firefox");
                } else {
                    roots.push_back(folders.config / browser.folder);
                    roots.push_back(folders.home / ".config" / browser.folder);
                }
                break;
            case Install::flatpak:
                if (browser.firefox)
                    roots.push_back(folders.home / ".var/app" / std::string(id) / ".mozilla/firefox");
                else
                    roots.push_back(folders.home / ".var/app" / std::string(id) / "config" / browser.folder);
                break;
            case Install::snap:
                roots.push_back(folders.home / "snap" / browser.folder);
                break;
        }
    } else {
        for (auto relative : {id, name})
            if (isUsableComponentPath(relative)) roots.push_back(folders.config / std::string(relative));
    }
    for (auto& root : roots) root = root.lexically_normal();
    std::sort(roots.begin(), roots.end());
    roots.erase(std::unique(roots.begin(), roots.end()), roots.end());
    return roots;
}

std::vector<ImportBrowser> importBrowsers(const std::vector<DesktopApplication>& applications,
                                          const ImportHomeFolders& folders) {
    std::vector<ImportBrowser> browsers;
    std::set<std::string> seen;
    for (const auto& application : applications) {
        std::string id = application.desktopID;
        if (id.ends_with(".desktop")) id.resize(id.size() - 8);
        if (!isUsableID(id) || seen.count(id)) continue;
        bool known = knownBrowsers().count(id) > 0;
        bool handlesWeb = has(application.mimeTypes, "x-scheme-handler/http") &&
                          has(application.mimeTypes, "x-scheme-handler/https") &&
                          has(application.mimeTypes, "text/html");
        if (!known && !handlesWeb && !has(application.categories, "WebBrowser")) continue;
        seen.insert(id);
        std::string name = application.name.empty() ? id : application.name;
        browsers.push_back({id, name, application.icon, importBrowserRoots(id, name, folders),
                            safeStorageServiceOf(id, name)});
    }
    std::stable_sort(browsers.begin(), browsers.end(), [](const ImportBrowser& a, const ImportBrowser& b) {
        return localizedStandardCompare(a.name, b.name) < 0;
    });
    return browsers;
}

ProfileScan scanProfiles(const ImportBrowser& browser, bool probe) {
    ProfileWalk walk(probe);
    for (const auto& root : browser.roots) {
        walk.scan(root, 0, std::nullopt);
        // Firefox may keep a profile anywhere profiles.ini says.
        if (isRegularImportFile(root / "profiles.ini")) {
            try {
                for (const auto& folder : firefoxProfileFolders(readImportFile(root / "profiles.ini"), root))
                    walk.scan(folder, 1, std::nullopt);
            } catch (const std::exception&) {
                walk.result.unreadable = true;
            }
        }
    }
    return walk.result;
}

DataAccess dataAccessOf(const ProfileScan& scan) {
    if (scan.readable) return scan.denied ? DataAccess::partial : DataAccess::readable;
    if (scan.denied) return DataAccess::denied;
    if (scan.unreadable) return DataAccess::unreadable;
    return DataAccess::noData;
}

bool isPermissionDenied(int error) { return error == EACCES || error == EPERM; }
bool isMissingFile(int error) { return error == ENOENT || error == ENOTDIR; }

std::optional<fs::path> preferredDataFolder(const ImportBrowser& browser) {
    for (const auto& root : browser.roots)
        if (importPathExists(root)) return root;
    if (browser.roots.empty()) return std::nullopt;
    return browser.roots.front();
}

ImportBrowser usingDataFolder(const ImportBrowser& browser, const fs::path& folder) {
    ImportBrowser chosen = browser;
    chosen.roots = {folder};
    return chosen;
}

std::string noProfilesText(const std::string& browserName, const ProfileScan& probe) {
    std::string text = "No readable profiles found in " + browserName + ". ";
    if (probe.denied && !probe.readable)
        return text +
               "The system denied your user permission to read its data folder. Give your user read access "
               "to "
               "that folder, then try again.";
    if (probe.links)
        return text +
               "Its profile folder is a symbolic link, which the import doesn’t follow. Choose the folder "
               "the "
               "link points to.";
    return text +
           "Its data folder holds no profile. Choose its profile folder, or import a bookmarks export.";
}

std::optional<std::string> chromiumProfileName(const fs::path& profileFolder) {
    try {
        auto preferences = parseJson(readImportFile(profileFolder / "Preferences", 49'999'999));
        const JsonValue* profile = preferences.find("profile");
        if (!profile) return std::nullopt;
        if (const std::string* name = stringMember(*profile, "name")) return *name;
    } catch (const std::exception&) {
    }
    return std::nullopt;
}

std::vector<ProfileImportPreview> readImportProfiles(const ImportBrowser& browser,
                                                     const std::optional<std::string>& cookieKey) {
    auto found = scanProfiles(browser, false).profiles;
    // Firefox shows its profiles by the names profiles.ini gives them.
    std::map<fs::path, std::string> firefoxNames;
    for (const auto& root : browser.roots) {
        if (!isRegularImportFile(root / "profiles.ini")) continue;
        try {
            for (auto& profile : firefoxProfiles(readImportFile(root / "profiles.ini"), root))
                if (!profile.name.empty()) firefoxNames[profile.folder.lexically_normal()] = profile.name;
        } catch (const std::exception&) {
        }
    }
    std::vector<fs::path> folders(found.begin(), found.end());
    std::stable_sort(folders.begin(), folders.end(), [](const fs::path& a, const fs::path& b) {
        return localizedStandardCompare(a.string(), b.string()) < 0;
    });
    std::vector<std::string> errors;
    std::vector<ProfileImportPreview> previews;
    for (const auto& folder : folders) {
        std::vector<ProfileImportPreview> read;
        try {
            read = readImportSource(folder, cookieKey);
        } catch (const std::exception& error) {
            errors.push_back(folder.filename().string() + ": " + error.what());
            continue;
        }
        auto name = chromiumProfileName(folder);
        if (auto firefox = firefoxNames.find(folder.lexically_normal());
            !name && firefox != firefoxNames.end())
            name = firefox->second;
        if (!name) name = folder.filename() == "Default" ? browser.name : folder.filename().string();
        for (auto& preview : read) {
            preview.name = *name;
            previews.push_back(std::move(preview));
        }
    }
    if (browser.id == arcBrowserID) {
        for (const auto& root : browser.roots) {
            if (!importPathExists(root / "StorableSidebar.json")) continue;
            try {
                for (auto& space : readArcSpaces(root / "StorableSidebar.json"))
                    previews.push_back(std::move(space));
            } catch (const std::exception& error) {
                errors.push_back(std::string("Arc spaces: ") + error.what());
            }
            break;
        }
    }
    if (previews.empty()) {
        if (!errors.empty()) {
            std::string message = browser.name + "’s data couldn’t be read.";
            for (const auto& text : errors) message += " " + text;
            throw ProfileImport::Failure(message);
        }
        throw ProfileImport::Failure(noProfilesText(browser.name, scanProfiles(browser, true)));
    }
    std::vector<ProfileImportPreview> kept;
    std::vector<std::string> droppedWarnings;
    for (auto& preview : previews) {
        if (preview.holdsData())
            kept.push_back(std::move(preview));
        else
            droppedWarnings.insert(droppedWarnings.end(), preview.warnings.begin(), preview.warnings.end());
    }
    if (kept.empty()) {
        if (errors.empty() && droppedWarnings.empty())
            throw ProfileImport::Failure(browser.name +
                                         "’s profiles hold no history, bookmarks, cookies or saved tabs yet. "
                                         "Choose another profile folder, or import a bookmarks export.");
        std::string message = browser.name + "’s data couldn’t be read.";
        for (const auto& text : errors) message += " " + text;
        for (const auto& text : droppedWarnings) message += " " + text;
        throw ProfileImport::Failure(message);
    }
    auto& first = kept.front().warnings;
    first.insert(first.end(), errors.begin(), errors.end());
    first.insert(first.end(), droppedWarnings.begin(), droppedWarnings.end());
    auto probe = scanProfiles(browser, true);
    if (probe.denied && probe.readable)
        first.push_back(
            "Some source locations are blocked by the system. Readable data is available below; choose a "
            "data folder "
            "from access help to read another location.");
    return kept;
}

}  // namespace mirl
