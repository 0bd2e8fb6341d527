#pragma once

#include <string>

#include "core/base/Uuid.h"

namespace mirl {

class Keychain;

// The saved passwords of each profile, as keychain items of the profile's own service.
namespace PasswordVault {

// "app.quorvel.mirl.passwords." followed by the profile id.
std::string service(const Uuid& profileID);
// Deletes every saved password of the profile; none existing is success. Throws KeychainError.
void deleteAll(Keychain& keychain, const Uuid& profileID);

}  // namespace PasswordVault

}  // namespace mirl
