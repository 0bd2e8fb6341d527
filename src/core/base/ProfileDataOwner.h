#pragma once

#include <exception>
#include <functional>

#include "core/base/Uuid.h"

namespace mirl {

// The end of an asynchronous operation: none on success, else what it threw.
using Completion = std::function<void(std::exception_ptr)>;

// A service that keeps something per profile. Deleting a profile asks every such service to
// let go of it and then to erase what it stored; a private profile that closes is only
// forgotten.
class ProfileDataOwner {
public:
    virtual ~ProfileDataOwner() = default;

    // Drops what the service holds for the profile in memory (and in its own files when it
    // keeps the profile's entries among others').
    virtual void forgetProfile(const Uuid&) {}
    // Erases what the service stored for a deleted profile; `done` runs on the main thread.
    // Running it again after a partial erase finishes the job.
    virtual void eraseProfileData(const Uuid&, Completion done) { done(nullptr); }
};

}  // namespace mirl
