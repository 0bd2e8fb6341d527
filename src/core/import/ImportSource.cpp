#include "core/import/ImportSource.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "core/base/AtomicFile.h"
#include "core/base/Json.h"
#include "core/base/Text.h"
#include "core/import/BookmarkReaders.h"
#include "core/import/BrowserDatabases.h"
#include "core/import/ImportFiles.h"
#include "core/import/ImportSanitizing.h"
#include "core/import/ImportedPinnedTabs.h"
#include "core/import/WebKitCookieFile.h"
#include "core/library/BookmarkArchive.h"
#include "core/library/HTMLText.h"
#include "core/model/BrowserSnapshot.h"

namespace mirl {

namespace {

constexpr std::size_t exportProfileLimit = 8;
constexpr const char* noDataText =
    "No supported browsing data found. Choose a Chromium, Firefox, or WebKit profile folder, or an exported "
    "bookmarks/session file.";

template <class Decoded>
std::optional<Decoded> decodeAs(std::string_view bytes) {
    try {
        JsonDocument document(bytes);
        Decoded decoded;
        fromJson(document.root(), decoded);
        return decoded;
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

ProfileImportPreview importedPreview() {
    ProfileImportPreview preview;
    preview.name = "imported";
    return preview;
}

std::string withInvalidUtf8Replaced(std::string_view bytes) {
    if (isValidUtf8(bytes)) return std::string(bytes);
    std::string text;
    text.reserve(bytes.size());
    for (std::size_t i = 0; i < bytes.size();) appendUtf8(text, nextScalar(bytes, i));
    return text;
}

// The modification time for ordering saved sessions; a file without one sorts last.
std::optional<std::pair<std::int64_t, std::int64_t>> modificationTime(const std::filesystem::path& path) {
    struct stat info {};
    if (::lstat(path.c_str(), &info) != 0) return std::nullopt;
    return std::pair<std::int64_t, std::int64_t>{info.st_mtim.tv_sec, info.st_mtim.tv_nsec};
}

// Runs one reader of a profile folder; its failure becomes a warning behind the step's prefix.
template <class Step>
void guarded(ProfileImportPreview& preview, const char* prefix, Step&& step) {
    try {
        step();
    } catch (const std::exception& error) {
        preview.warnings.push_back(std::string(prefix) + error.what());
    }
}

std::vector<ProfileImportPreview> readProfileFolder(const std::filesystem::path& folder,
                                                    const std::optional<std::string>& cookieKey) {
    if (importPathExists(folder / "session.json")) return readExportFile(folder / "session.json");
    ProfileImportPreview preview;
    preview.name = folder.filename().string();
    bool found = false;
    std::vector<std::string> names;
    {
        std::error_code error;
        std::filesystem::directory_iterator entries(folder, error);
        if (error)
            throw FileError("Couldn’t list " + folder.string() + ": " + error.message(), error.value());
        for (const auto& entry : entries) names.push_back(entry.path().filename().string());
    }
    auto listed = [&](std::string_view name) {
        return std::find(names.begin(), names.end(), name) != names.end();
    };
    auto exists = [&](const char* name) { return importPathExists(folder / name); };

    for (const char* name : {"History", "History.db", "history"}) {
        if (!listed(name)) continue;
        found = true;
        guarded(preview, "history: ", [&] {
            auto read = readHistory(folder / name);
            preview.history = std::move(read.visits);
            preview.historyLeftOut = read.leftOut;
        });
        break;
    }
    if (exists("places.sqlite")) {
        found = true;
        guarded(preview, "Firefox history: ", [&] {
            auto read = readFirefoxHistory(folder / "places.sqlite");
            preview.history = std::move(read.visits);
            preview.historyLeftOut = read.leftOut;
        });
        guarded(preview,
                "Firefox bookmarks: ", [&] { readFirefoxBookmarks(folder / "places.sqlite", preview); });
    }
    if (exists("Bookmarks")) {
        found = true;
        guarded(preview, "bookmarks: ", [&] { readChromiumBookmarks(folder / "Bookmarks", preview); });
    }
    if (exists("Bookmarks.plist")) {
        found = true;
        guarded(preview,
                "Safari bookmarks: ", [&] { readSafariBookmarks(folder / "Bookmarks.plist", preview); });
    }
    if (exists("favourites.plist")) {
        found = true;
        guarded(preview,
                "Orion bookmarks: ", [&] { readOrionBookmarks(folder / "favourites.plist", preview); });
    }
    if (exists("cookies.sqlite")) {
        found = true;
        guarded(preview, "Firefox cookies: ", [&] {
            auto rows = queryDatabaseCopy(folder / "cookies.sqlite", firefoxCookiesSQL);
            preview.cookiesLeftOut = firefoxCookiesPastLimit(folder / "cookies.sqlite", rows.size());
            preview.cookies = firefoxCookies(rows);
        });
    }
    for (const char* name : {"Cookies.binarycookies", "Cookies/Cookies.binarycookies"}) {
        if (!exists(name)) continue;
        found = true;
        guarded(preview, "WebKit cookies: ", [&] {
            for (auto& cookie : readWebKitCookies(folder / name, &preview.cookiesLeftOut))
                preview.cookies.push_back(std::move(cookie));
        });
        break;
    }
    if (exists("cookies.json")) {
        found = true;
        guarded(preview, "cookies: ", [&] { readCookieExport(folder / "cookies.json", preview); });
    } else {
        for (const char* name : {"Cookies", "Network/Cookies"}) {
            if (!isRegularImportFile(folder / name)) continue;
            found = true;
            guarded(preview,
                    "Chromium cookies: ", [&] { importChromiumCookies(folder / name, cookieKey, preview); });
            break;
        }
    }

    std::vector<std::filesystem::path> firefoxSessions;
    for (const char* name :
         {"sessionstore.jsonlz4", "sessionstore.json", "sessionstore-backups/recovery.jsonlz4",
          "sessionstore-backups/previous.jsonlz4"})
        if (exists(name)) firefoxSessions.push_back(folder / name);
    if (!firefoxSessions.empty()) {
        found = true;
        std::stable_sort(firefoxSessions.begin(), firefoxSessions.end(), [](const auto& a, const auto& b) {
            return modificationTime(a) > modificationTime(b);
        });
        guarded(preview, "Firefox pinned tabs: ", [&] {
            for (auto& tab : readFirefoxSession(readImportFile(firefoxSessions.front())))
                preview.tabs.push_back(std::move(tab));
        });
    }

    std::vector<std::string> sessions;
    {
        std::error_code error;
        for (std::filesystem::directory_iterator entries(folder / "Sessions", error), end;
             !error && entries != end; entries.increment(error)) {
            auto name = entries->path().filename().string();
            if (name.starts_with("Session_")) sessions.push_back(name);
        }
    }
    if (!sessions.empty()) {
        auto newest = *std::max_element(sessions.begin(), sessions.end());
        guarded(preview, "pinned tabs: ", [&] {
            for (auto& tab : readChromiumSession(readImportFile(folder / "Sessions" / newest)))
                preview.tabs.push_back(std::move(tab));
        });
    } else if (listed("Current Session")) {
        guarded(preview, "pinned tabs: ", [&] { readCurrentSession(folder, preview); });
    } else {
        if (exists("SessionsEncrypted"))
            preview.warnings.push_back("This browser encrypts its saved session; pinned tabs weren’t read.");
        if (!found && preview.warnings.empty()) throw ProfileImport::Failure(noDataText);
    }
    return {sanitizeImportPreview(std::move(preview))};
}

std::vector<ProfileImportPreview> onePreview(ProfileImportPreview preview) {
    return {sanitizeImportPreview(std::move(preview))};
}

}  // namespace

std::vector<ProfileImportPreview> readExportFile(const std::filesystem::path& file) {
    return readExportBytes(readImportFile(file));
}

std::vector<ProfileImportPreview> readExportBytes(std::string_view bytes) {
    std::optional<BrowserSnapshot> snapshot;
    try {
        snapshot = decodeSnapshot(bytes);
    } catch (const std::exception&) {
    }
    if (snapshot) {
        if (snapshot->version != 1 && snapshot->version != 2)
            throw ProfileImport::Failure("This session format is newer than this version of mirl.");
        std::vector<ProfileImportPreview> previews;
        for (auto& profile : snapshot->profiles) {
            if (profile.privateMode) continue;
            if (previews.size() == exportProfileLimit) break;
            ProfileImportPreview preview;
            preview.name = profile.name;
            preview.history = std::move(profile.history);
            preview.bookmarks = std::move(profile.favorites);
            preview.folders = profile.bookmarkFolders.value_or(std::vector<BookmarkFolder>{});
            previews.push_back(sanitizeImportPreview(std::move(preview)));
        }
        return previews;
    }
    if (auto archive = decodeAs<BookmarkArchive>(bytes); archive && archive->version == 1) {
        auto preview = importedPreview();
        preview.bookmarks = std::move(archive->bookmarks);
        preview.folders = std::move(archive->folders);
        return onePreview(std::move(preview));
    }
    if (auto bookmarks = decodeAs<std::vector<Favorite>>(bytes)) {
        auto preview = importedPreview();
        preview.bookmarks = std::move(*bookmarks);
        return onePreview(std::move(preview));
    }
    if (auto cookies = decodeAs<std::vector<CookieTransfer>>(bytes)) {
        auto preview = importedPreview();
        preview.cookies = std::move(*cookies);
        return onePreview(std::move(preview));
    }
    throw ProfileImport::Failure("This file isn’t a supported profile, bookmarks, or cookies export.");
}

void readCookieExport(const std::filesystem::path& file, ProfileImportPreview& preview) {
    auto bytes = readImportFile(file);
    JsonDocument document(bytes);
    std::vector<CookieTransfer> cookies;
    fromJson(document.root(), cookies);
    for (auto& cookie : cookies) preview.cookies.push_back(std::move(cookie));
}

void readCurrentSession(const std::filesystem::path& profileFolder, ProfileImportPreview& preview) {
    for (auto& tab : readChromiumSession(readImportFile(profileFolder / "Current Session")))
        preview.tabs.push_back(std::move(tab));
}

std::vector<ProfileImportPreview> readImportSource(const std::filesystem::path& location,
                                                   const std::optional<std::string>& cookieKey) {
    struct stat info {};
    if (::lstat(location.c_str(), &info) != 0)
        throw FileError("Couldn’t read " + location.string() + ": " + std::strerror(errno), errno);
    if (S_ISLNK(info.st_mode))
        throw ProfileImport::Failure("Choose the original folder or file, rather than a symbolic link.");
    if (S_ISDIR(info.st_mode)) return readProfileFolder(location, cookieKey);

    // Arc's sidebar, copied from another computer.
    if (location.filename() == "StorableSidebar.json") return readArcSpaces(location);
    auto extension = asciiLowercased(location.extension().string());
    if (extension == ".jsonlz4") {
        ProfileImportPreview preview;
        preview.name = "Firefox";
        preview.tabs = readFirefoxSession(readImportFile(location));
        return onePreview(std::move(preview));
    }
    if (extension == ".plist") {
        ProfileImportPreview preview;
        preview.name = location.stem().string();
        readSafariBookmarksPlist(readImportFile(location), preview);
        return onePreview(std::move(preview));
    }
    if (extension == ".binarycookies") {
        ProfileImportPreview preview;
        preview.name = "WebKit";
        preview.cookies = readWebKitCookies(location, &preview.cookiesLeftOut);
        return onePreview(std::move(preview));
    }
    if (extension == ".html") {
        ProfileImportPreview preview;
        preview.name = location.stem().string();
        preview.bookmarks =
            favoritesFromHTML(withInvalidUtf8Replaced(readImportFile(location)), &preview.bookmarksLeftOut);
        return onePreview(std::move(preview));
    }
    return readExportFile(location);
}

ProfileImportPreview bookmarkImportPreview(std::vector<ProfileImportPreview> read,
                                           const std::optional<BookmarkFolder>& target) {
    if (read.size() > 1) throw ProfileImport::Failure(bookmarkExportHasProfilesText);
    if (read.empty() || read.front().bookmarks.empty()) throw ProfileImport::Failure(bookmarkExportEmptyText);
    auto preview = std::move(read.front());
    preview.history.clear();
    preview.cookies.clear();
    preview.tabs.clear();
    if (target) {
        preview.folders = {*target};
        for (auto& bookmark : preview.bookmarks) bookmark.folderID = target->id;
    }
    return preview;
}

}  // namespace mirl
