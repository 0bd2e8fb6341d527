#include "core/extensions/ExtensionManager.h"

namespace mirl {

void ExtensionManager::restoreExtensions(std::function<void()> done) {
    if (done) done();
}

void ExtensionManager::dispose() { disposed_ = true; }

}  // namespace mirl
