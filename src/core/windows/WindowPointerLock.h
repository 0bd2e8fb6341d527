#pragma once

#include <sigc++/signal.h>

#include <memory>

#include "core/base/Published.h"

namespace mirl {

class PointerLockOffer;

// A page's request to capture the pointer, while the window asks the user about it.
class WindowPointerLock {
public:
    sigc::signal<void()> objectWillChange;

    Published<std::shared_ptr<PointerLockOffer>> offer{objectWillChange, nullptr};

    // Withdraws the offer on show, refusing it.
    void clear();
};

}  // namespace mirl
