#pragma once

#include <sigc++/signal.h>

#include <functional>
#include <optional>
#include <string>

#include "core/base/Published.h"
#include "core/base/Uuid.h"

namespace mirl {

// The lock in front of the side chat. Deliberately minimal until the side-chat task brings
// the unlock prompt: it starts locked, can be locked, and runs its on-lock action each time.
class SideChatAccess {
public:
    explicit SideChatAccess(std::function<void()> onLock) : onLock_(std::move(onLock)) {}

    sigc::signal<void()> objectWillChange;
    Published<bool> unlocked{objectWillChange, false};
    Published<bool> authenticating{objectWillChange, false};
    Published<std::optional<std::string>> error{objectWillChange, std::nullopt};

    // Ends an unlocked period and a pending unlock, then runs the on-lock action, every time.
    void lock();

    const Uuid& generation() const { return generation_; }

private:
    std::function<void()> onLock_;
    Uuid generation_ = Uuid::make();
};

}  // namespace mirl
