#pragma once

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "core/base/JsonValue.h"
#include "core/extensions/ExtensionSideFile.h"

namespace mirl {

// The limits of one storage area; none is unlimited.
struct StorageQuota {
    std::optional<std::size_t> bytes;
    std::optional<std::size_t> bytesPerItem;
    std::optional<std::size_t> items;
};

// The quotas extensions know by their names: "local" and "session" hold 10 MB ("local" without
// a limit for "unlimitedStorage"), "sync" the small per-item amounts of a synced area.
StorageQuota storageQuota(const std::string& area, bool unlimitedStorage);

// What an operation did: its result for the caller and the changes its listeners hear,
// {key: {"oldValue", "newValue"}}, empty when nothing changed.
struct StorageOutcome {
    JsonValue result;
    JsonValue changes = JsonValue::object();
};

// One storage area of one extension in one profile: the items its calls keep, in memory or in
// a file of the extension's record folder, written atomically for this user only.
class ExtensionStorageArea {
public:
    // Reads `file` when given; a file that can't be read as an object is set aside and the area
    // starts empty, which `problem` hears.
    ExtensionStorageArea(std::string name, StorageQuota quota, std::optional<std::filesystem::path> file,
                         const SideFileProblem& problem = {});

    // Performs "get", "getKeys", "getBytesInUse", "set", "remove" or "clear" with its one
    // argument (null for none). Throws ExtensionCallError with the caller's text for a bad
    // argument, an exceeded quota or a failed write; the items then stay as they were.
    StorageOutcome perform(const std::string& operation, const JsonValue& argument);

    const JsonValue& items() const { return items_; }

private:
    void commit(JsonValue items);

    std::string name_;
    StorageQuota quota_;
    std::optional<std::filesystem::path> file_;
    JsonValue items_ = JsonValue::object();
};

// What a storage call did, and in which area ("local", "sync" or "session").
struct StorageCallOutcome : StorageOutcome {
    std::string area;
};

// Whether `api` is one of the storage areas' calls ("storage.local.get", ...).
bool isStorageCall(std::string_view api);

// The three storage areas of one loaded extension: "local" and "sync" in files of its record
// folder (none keeps them in memory), "session" in memory while the extension runs.
class ExtensionStorageAreas {
public:
    // `problem` hears of an area's file that was set aside.
    ExtensionStorageAreas(const std::optional<std::filesystem::path>& folder, bool unlimitedStorage,
                          const SideFileProblem& problem = {});

    // Performs a storage call of the extension's pages, workers or (with `contentScript`) its
    // content scripts, which reach the session's items only after "setAccessLevel" opened them.
    // Throws ExtensionCallError.
    StorageCallOutcome perform(const std::string& api, const JsonValue& argument, bool contentScript);
    // Whether content scripts hear the changes of the area ("local", "sync" or "session").
    bool reachesContentScripts(const std::string& area) const {
        return area != "session" || sessionOpenToContentScripts_;
    }

private:
    ExtensionStorageArea local_;
    ExtensionStorageArea sync_;
    ExtensionStorageArea session_;
    bool sessionOpenToContentScripts_ = false;
};

// The bytes an item counts against its area: its key and its value as JSON.
std::size_t storageItemBytes(const std::string& key, const JsonValue& value);

}  // namespace mirl
