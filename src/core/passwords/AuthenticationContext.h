#pragma once

#include <sigc++/signal.h>

namespace mirl {

// One device-owner check for a password fill. The password manager runs the check with it;
// invalidating it ends a check that is still running, and the manager then fills nothing.
class AuthenticationContext {
public:
    bool isValid() const { return valid_; }
    void invalidate() {
        if (!valid_) return;
        valid_ = false;
        invalidated.emit();
    }

    sigc::signal<void()> invalidated;

private:
    bool valid_ = true;
};

}  // namespace mirl
