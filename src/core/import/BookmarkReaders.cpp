#include "core/import/BookmarkReaders.h"

#include <algorithm>
#include <map>
#include <set>

#include "core/base/Text.h"
#include "core/import/BrowserDatabases.h"
#include "core/import/ImportFiles.h"
#include "core/import/ImportSanitizing.h"
#include "core/import/PropertyList.h"

namespace mirl {

namespace {

constexpr int bookmarkDepthLimit = 19;

// Past the bookmark limit a bookmark is only counted, so that the preview can say how many the
// source held.
void appendBookmark(ProfileImportPreview& preview, std::string_view title, std::string_view address,
                    std::optional<Uuid> folderID) {
    if (preview.bookmarks.size() >= importBookmarkLimit) {
        ++preview.bookmarksLeftOut;
        return;
    }
    Favorite favorite;
    favorite.title = prefixCharacters(title, importTitleLength);
    favorite.address = std::string(address);
    favorite.folderID = folderID;
    preview.bookmarks.push_back(std::move(favorite));
}

Uuid appendFolder(ProfileImportPreview& preview, std::string_view name) {
    BookmarkFolder folder;
    folder.name = prefixCharacters(name, importFolderNameLength);
    preview.folders.push_back(folder);
    return folder.id;
}

void readSafariNode(void* node, ProfileImportPreview& preview, std::optional<Uuid> folderID, int depth) {
    if (depth > bookmarkDepthLimit || !plistnode::isDictionary(node)) return;
    if (auto address = plistnode::string(plistnode::member(node, "URLString"));
        address && isImportableAddress(*address)) {
        auto title = plistnode::string(plistnode::member(plistnode::member(node, "URIDictionary"), "title"));
        if (!title) title = plistnode::string(plistnode::member(node, "Title"));
        appendBookmark(preview, title ? *title : *address, *address, folderID);
        return;
    }
    void* children = plistnode::member(node, "Children");
    if (!plistnode::isArray(children)) return;
    auto childFolder = folderID;
    auto title = plistnode::string(plistnode::member(node, "Title"));
    if (depth >= 1 && title && !title->empty() && preview.folders.size() < importFolderLimit &&
        preview.bookmarks.size() < importBookmarkLimit)
        childFolder = appendFolder(preview, *title);
    for (std::uint32_t i = 0, n = plistnode::arraySize(children); i < n; ++i)
        readSafariNode(plistnode::element(children, i), preview, childFolder, depth + 1);
}

}  // namespace

void readChromiumBookmarks(const std::filesystem::path& file, ProfileImportPreview& preview) {
    readChromiumBookmarksJson(readImportFile(file), preview);
}

void readChromiumBookmarksJson(std::string_view json, ProfileImportPreview& preview) {
    auto root = parseJson(json);
    const JsonValue* roots = root.isObject() ? root.find("roots") : nullptr;
    if (!roots || !roots->isObject()) return;
    std::vector<const JsonValue::Member*> members;
    for (const auto& member : roots->asObject()) members.push_back(&member);
    std::stable_sort(
        members.begin(), members.end(),
        [](const JsonValue::Member* a, const JsonValue::Member* b) { return a->first < b->first; });
    for (const auto* member : members) readChromiumBookmarkNode(member->second, preview, std::nullopt, 0);
}

void readChromiumBookmarkNode(const JsonValue& node, ProfileImportPreview& preview,
                              std::optional<Uuid> folderID, int depth) {
    if (depth > bookmarkDepthLimit || !node.isObject()) return;
    const std::string* name = stringMember(node, "name");
    if (const std::string* address = stringMember(node, "url"); address && isImportableAddress(*address)) {
        appendBookmark(preview, name ? *name : *address, *address, folderID);
        return;
    }
    const JsonValue* children = node.find("children");
    if (!children || !children->isArray()) return;
    for (const auto& child : children->asArray())
        if (!child.isObject()) return;
    auto childFolder = folderID;
    if (depth >= 1 && name && !name->empty() && preview.folders.size() < importFolderLimit &&
        preview.bookmarks.size() < importBookmarkLimit)
        childFolder = appendFolder(preview, *name);
    for (const auto& child : children->asArray())
        readChromiumBookmarkNode(child, preview, childFolder, depth + 1);
}

void readSafariBookmarks(const std::filesystem::path& file, ProfileImportPreview& preview) {
    readSafariBookmarksPlist(readImportFile(file), preview);
}

void readSafariBookmarksPlist(std::string_view bytes, ProfileImportPreview& preview) {
    PropertyList plist(bytes);
    readSafariNode(plist.root(), preview, std::nullopt, 0);
}

bool orionEntryPrecedes(std::string_view firstID, std::int64_t firstIndex, std::string_view secondID,
                        std::int64_t secondIndex) {
    if (firstIndex != secondIndex) return firstIndex < secondIndex;
    return firstID < secondID;
}

void readOrionBookmarks(const std::filesystem::path& file, ProfileImportPreview& preview) {
    readOrionBookmarksPlist(readImportFile(file), preview);
}

void readOrionBookmarksPlist(std::string_view bytes, ProfileImportPreview& preview) {
    constexpr const char* unsupportedText = "This Orion bookmarks file has an unsupported format.";
    constexpr std::size_t entryLimit = 25000;
    PropertyList plist(bytes);
    if (!plistnode::isDictionary(plist.root())) throw ProfileImport::Failure(unsupportedText);
    struct Entry {
        std::string id;
        std::int64_t index = 0;
        void* attributes = nullptr;
    };
    std::vector<Entry> entries;
    bool wellFormed = true;
    plistnode::forEachMember(plist.root(), [&](std::string_view id, void* attributes) {
        if (!plistnode::isDictionary(attributes) || entries.size() == entryLimit) wellFormed = false;
        if (!wellFormed) return;
        entries.push_back({std::string(id),
                           plistnode::integer(plistnode::member(attributes, "index")).value_or(0),
                           attributes});
    });
    if (!wellFormed) throw ProfileImport::Failure(unsupportedText);
    std::stable_sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) {
        return orionEntryPrecedes(a.id, a.index, b.id, b.index);
    });
    std::map<std::string, Uuid, std::less<>> folderIDs;
    for (const auto& entry : entries) {
        if (preview.folders.size() >= importFolderLimit) break;
        if (plistnode::string(plistnode::member(entry.attributes, "type")) != "folder" || entry.id == "0")
            continue;
        auto title = plistnode::string(plistnode::member(entry.attributes, "title"));
        folderIDs[entry.id] = appendFolder(preview, title ? *title : "folder");
    }
    for (const auto& entry : entries) {
        if (plistnode::string(plistnode::member(entry.attributes, "type")) != "bookmark") continue;
        auto address = plistnode::string(plistnode::member(entry.attributes, "url"));
        if (!address || !isImportableAddress(*address)) continue;
        auto title = plistnode::string(plistnode::member(entry.attributes, "title"));
        std::optional<Uuid> folderID;
        if (auto parent = plistnode::string(plistnode::member(entry.attributes, "parentId")))
            if (auto found = folderIDs.find(*parent); found != folderIDs.end()) folderID = found->second;
        appendBookmark(preview, title ? *title : *address, *address, folderID);
    }
}

void readFirefoxBookmarks(const std::filesystem::path& places, ProfileImportPreview& preview) {
    auto rows = queryDatabaseCopy(places, firefoxBookmarksSQL);
    addFirefoxBookmarkRows(rows, preview);
    if (rows.size() < importDatabaseRowLimit) return;
    // The statement stopped at its row limit: the web bookmarks past it are counted, by the same
    // test of their address on both sides.
    std::size_t read = 0;
    for (const auto& row : rows)
        if (row.size() == 5 && row[2] == "1" && isWebAddressPrefix(row[4])) ++read;
    auto total = queryDatabaseCopy(places, firefoxWebBookmarkCountSQL);
    if (total.empty() || total.front().empty()) return;
    auto count = importNumber(total.front().front());
    if (count && *count > static_cast<double>(read))
        preview.bookmarksLeftOut += static_cast<std::size_t>(*count) - read;
}

bool isWebAddressPrefix(std::string_view address) {
    auto scheme = asciiLowercased(address.substr(0, 8));
    return scheme.starts_with("http://") || scheme.starts_with("https://");
}

void addFirefoxBookmarkRows(const std::vector<std::vector<std::string>>& rows,
                            ProfileImportPreview& preview) {
    // Firefox's own top folders keep internal titles; they take the names its window shows.
    static const std::map<std::string_view, std::string_view> topFolderNames = {
        {"toolbar", "bookmarks toolbar"},
        {"menu", "bookmarks menu"},
        {"unfiled", "other bookmarks"},
        {"mobile", "mobile bookmarks"},
    };
    std::set<std::string_view> roots;
    for (const auto& row : rows)
        if (row.size() == 5 && row[2] == "2" && row[1] == "0") roots.insert(row[0]);
    std::map<std::string, Uuid, std::less<>> folderIDs;
    for (const auto& row : rows) {
        if (row.size() != 5 || row[2] != "2" || row[3].empty()) continue;
        std::string_view name = row[3];
        if (auto top = topFolderNames.find(name); top != topFolderNames.end() && roots.count(row[1]))
            name = top->second;
        folderIDs[row[0]] = appendFolder(preview, name);
    }
    for (const auto& row : rows) {
        if (row.size() != 5 || row[2] != "1" || !isImportableAddress(row[4])) continue;
        std::optional<Uuid> folderID;
        if (auto found = folderIDs.find(row[1]); found != folderIDs.end()) folderID = found->second;
        appendBookmark(preview, row[3].empty() ? row[4] : row[3], row[4], folderID);
    }
}

}  // namespace mirl
