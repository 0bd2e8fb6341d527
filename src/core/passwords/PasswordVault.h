#pragma once

#include <string>

#include "core/base/Uuid.h"
#include "core/base/ProfileDataOwner.h"

namespace mirl {

class BackgroundQueue;
class Keychain;
class MainQueue;

// The saved passwords of each profile, as keychain items of the profile's own service.
// Keychain calls may wait on the secret service, so the vault makes them off the main thread.
class PasswordVault : public ProfileDataOwner {
public:
    PasswordVault(Keychain& keychain, BackgroundQueue& background, MainQueue& mainQueue)
        : keychain_(keychain), background_(background), mainQueue_(mainQueue) {}

    // "app.quorvel.mirl.passwords." followed by the profile id.
    static std::string service(const Uuid& profileID);
    // Deletes every saved password of the profile; none existing is success. Throws
    // KeychainError. Blocks: not for the main thread.
    static void deleteAll(Keychain& keychain, const Uuid& profileID);

    // Deletes the profile's saved passwords in the background.
    void eraseProfileData(const Uuid& profileID, Completion done) override;

private:
    Keychain& keychain_;
    BackgroundQueue& background_;
    MainQueue& mainQueue_;
};

}  // namespace mirl
