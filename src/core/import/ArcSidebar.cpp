#include <set>
#include <unordered_map>

#include "core/base/JsonValue.h"
#include "core/import/ImportFiles.h"
#include "core/import/ImportSanitizing.h"
#include "core/import/ImportSource.h"

namespace mirl {

namespace {

constexpr std::size_t arcSpaceLimit = 100;
constexpr std::size_t arcParentWalkLimit = 100;

using ArcItems = std::unordered_map<std::string, const JsonValue*>;

// The "value" objects of an array: Arc writes an id string, then its object in a wrapper.
std::vector<const JsonValue*> arcValueObjects(const JsonValue& array) {
    std::vector<const JsonValue*> objects;
    for (const auto& element : array.asArray())
        if (const JsonValue* value = element.isObject() ? element.find("value") : nullptr;
            value && value->isObject())
            objects.push_back(value);
    return objects;
}

const JsonValue* path(const JsonValue& object, std::initializer_list<const char*> keys) {
    const JsonValue* value = &object;
    for (const char* key : keys) {
        value = value->isObject() ? value->find(key) : nullptr;
        if (!value) return nullptr;
    }
    return value;
}

const std::string* stringAt(const JsonValue& object, std::initializer_list<const char*> keys) {
    const JsonValue* value = path(object, keys);
    return value && value->isString() ? &value->asString() : nullptr;
}

const JsonValue* parentOf(const JsonValue& item, const ArcItems& items) {
    const std::string* parent = stringMember(item, "parentID");
    if (!parent) return nullptr;
    auto found = items.find(*parent);
    return found == items.end() ? nullptr : found->second;
}

bool arcItemBelongs(const JsonValue& item, const std::set<std::string>& containers, const ArcItems& items) {
    const std::string* id = stringMember(item, "parentID");
    std::set<std::string> visited;
    while (id) {
        if (!visited.insert(*id).second || visited.size() > arcParentWalkLimit) return false;
        if (containers.count(*id)) return true;
        auto found = items.find(*id);
        if (found == items.end()) return false;
        id = stringMember(*found->second, "parentID");
    }
    return false;
}

bool arcItemIsPinned(const JsonValue& item, const ArcItems& items) {
    const JsonValue* current = &item;
    std::set<std::string> visited;
    while (current) {
        if (auto pinned = boolMember(*current, "isPinned")) return *pinned;
        if (const JsonValue* tab = path(*current, {"data", "tab"}))
            if (auto pinned = boolMember(*tab, "isPinned")) return *pinned;
        if (const std::string* kind =
                stringAt(*current, {"data", "itemContainer", "containerType", "spaceItems", "_1"})) {
            if (*kind == "pinned") return true;
            if (*kind == "unpinned") return false;
        }
        const std::string* parent = stringMember(*current, "parentID");
        if (!parent || !visited.insert(*parent).second || visited.size() > arcParentWalkLimit) return false;
        current = parentOf(*current, items);
    }
    return false;
}

std::optional<ProfileImportPreview> arcPreview(const JsonValue& space,
                                               const std::vector<const JsonValue*>& items,
                                               const ArcItems& itemsByID) {
    const std::string* title = stringMember(space, "title");
    const std::string* spaceID = stringMember(space, "id");
    if (!title || !spaceID) return std::nullopt;
    std::set<std::string> containers;
    if (const JsonValue* ids = space.find("containerIDs"); ids && ids->isArray())
        for (const auto& id : ids->asArray())
            if (id.isString()) containers.insert(id.asString());
    for (const auto* item : items)
        if (const std::string* owner =
                stringAt(*item, {"data", "itemContainer", "containerType", "spaceItems", "_0"});
            owner && *owner == *spaceID)
            if (const std::string* id = stringMember(*item, "id")) containers.insert(*id);
    ProfileImportPreview preview;
    preview.name = *title;
    for (const auto* item : items) {
        if (!arcItemBelongs(*item, containers, itemsByID)) continue;
        const std::string* address = stringAt(*item, {"data", "tab", "savedURL"});
        if (!address || !isImportableAddress(*address)) continue;
        const std::string* itemTitle = stringMember(*item, "title");
        if (!itemTitle) itemTitle = stringAt(*item, {"data", "tab", "savedTitle"});
        std::string name = itemTitle ? *itemTitle : *address;
        bool pinned = arcItemIsPinned(*item, itemsByID);
        Favorite favorite;
        favorite.title = name;
        favorite.address = *address;
        preview.bookmarks.push_back(std::move(favorite));
        SavedTab tab;
        tab.title = std::move(name);
        tab.address = *address;
        tab.pinned = pinned;
        if (pinned) tab.pinnedAddress = *address;
        preview.tabs.push_back(std::move(tab));
    }
    return sanitizeImportPreview(std::move(preview));
}

}  // namespace

std::vector<ProfileImportPreview> readArcSpaces(const std::filesystem::path& file) {
    return readArcSidebarJson(readImportFile(file));
}

std::vector<ProfileImportPreview> readArcSidebarJson(std::string_view json) {
    auto root = parseJson(json);
    const JsonValue* state = root.isObject() ? root.find("sidebarSyncState") : nullptr;
    const JsonValue* spaces = state && state->isObject() ? state->find("spaceModels") : nullptr;
    const JsonValue* items = state && state->isObject() ? state->find("items") : nullptr;
    if (!spaces || !spaces->isArray() || !items || !items->isArray())
        throw ProfileImport::Failure(
            "This Arc sidebar format isn’t supported. Export bookmarks from Arc instead.");
    auto spaceObjects = arcValueObjects(*spaces);
    auto itemObjects = arcValueObjects(*items);
    ArcItems itemsByID;
    for (const auto* item : itemObjects)
        if (const std::string* id = stringMember(*item, "id")) itemsByID[*id] = item;
    std::vector<ProfileImportPreview> previews;
    for (std::size_t i = 0; i < std::min(spaceObjects.size(), arcSpaceLimit); ++i)
        if (auto preview = arcPreview(*spaceObjects[i], itemObjects, itemsByID))
            previews.push_back(std::move(*preview));
    return previews;
}

}  // namespace mirl
