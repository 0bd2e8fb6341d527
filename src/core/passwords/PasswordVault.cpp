#include "core/passwords/PasswordVault.h"

#include "core/base/BackgroundQueue.h"
#include "core/base/Keychain.h"
#include "core/base/MainQueue.h"

namespace mirl {

std::string PasswordVault::service(const Uuid& profileID) {
    return "app.quorvel.mirl.passwords." + profileID.toString();
}

void PasswordVault::deleteAll(Keychain& keychain, const Uuid& profileID) { keychain.removeAll(service(profileID)); }

void PasswordVault::eraseProfileData(const Uuid& profileID, Completion done) {
    // The keychain outlives the vault (the environment holds it); the completion goes back to
    // the main queue, where the caller guards its own lifetime.
    background_.run([keychain = &keychain_, queue = &mainQueue_, profileID, done = std::move(done)] {
        std::exception_ptr failure;
        try {
            deleteAll(*keychain, profileID);
        } catch (...) {
            failure = std::current_exception();
        }
        queue->post([done, failure] { done(failure); });
    });
}

}  // namespace mirl
