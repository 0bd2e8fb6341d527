#include "core/passwords/PasswordVault.h"

#include "core/base/Keychain.h"

namespace mirl::PasswordVault {

std::string service(const Uuid& profileID) { return "app.quorvel.mirl.passwords." + profileID.toString(); }

void deleteAll(Keychain& keychain, const Uuid& profileID) { keychain.removeAll(service(profileID)); }

}  // namespace mirl::PasswordVault
