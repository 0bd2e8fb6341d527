#pragma once

#include <mutex>

namespace mirl {

// True from the moment an update is installed or the program relaunched until the process
// ends: quitting then skips its checks. Read and written under its lock from any thread.
class UpdateInstallationState {
public:
    static UpdateInstallationState& shared() {
        static UpdateInstallationState state;
        return state;
    }

    bool value() const {
        std::lock_guard guard(lock_);
        return value_;
    }
    void set() {
        std::lock_guard guard(lock_);
        value_ = true;
    }

private:
    mutable std::mutex lock_;
    bool value_ = false;
};

}  // namespace mirl
