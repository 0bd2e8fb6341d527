#pragma once

#include <functional>
#include <memory>

#include "core/extensions/api/ExtensionApi.h"

namespace mirl {

class ExtensionStorageAreas;

// What "storage" reaches of the engine: a loaded extension's areas, and who hears them change.
struct StorageApiPort {
    // None where the extension keeps none.
    std::function<ExtensionStorageAreas*(const Uuid& recordID)> areas;
    // The extension's pages hear `arguments` of "storage.changed", its content scripts too where
    // the area reaches them.
    std::function<void(const Uuid& recordID, const JsonValue& arguments, bool contentScripts)> changed;
};

// "storage": the extension's own areas, for its pages and its content scripts.
std::unique_ptr<ExtensionApiNamespace> makeStorageApi(StorageApiPort port);

}  // namespace mirl
