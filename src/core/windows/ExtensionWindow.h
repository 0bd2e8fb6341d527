#pragma once

#include <memory>

#include "core/base/Uuid.h"

namespace mirl {

class BrowserWindowState;

// A window as the extensions of one profile see it.
class ExtensionWindow {
public:
    ExtensionWindow(Uuid profileID, std::weak_ptr<BrowserWindowState*> store)
        : profileID(profileID), store_(std::move(store)) {}

    const Uuid profileID;
    // None once the window state has gone.
    BrowserWindowState* store() const {
        auto alive = store_.lock();
        return alive ? *alive : nullptr;
    }

private:
    std::weak_ptr<BrowserWindowState*> store_;
};

}  // namespace mirl
