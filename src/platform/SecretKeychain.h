#pragma once

#include "core/base/Keychain.h"

namespace mirl {

// Generic passwords in the Secret Service (GNOME Keyring, KWallet) through libsecret, as items
// of the schema "app.quorvel.mirl.GenericPassword" with the attributes `service` and `account`.
class SecretKeychain final : public Keychain {
public:
    void save(const std::string& service, const std::string& account, std::string_view secret) override;
    std::optional<std::string> read(const std::string& service, const std::string& account) override;
    void remove(const std::string& service, const std::string& account) override;
    std::vector<std::string> accounts(const std::string& service) override;
    void removeAll(const std::string& service) override;
};

}  // namespace mirl
