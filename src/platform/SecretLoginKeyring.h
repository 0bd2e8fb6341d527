#pragma once

#include "core/passwords/LoginKeyring.h"

namespace mirl {

// Saved logins in the Secret Service (GNOME Keyring, KWallet) through libsecret: items of the
// schema "app.quorvel.mirl.Password" with the attributes `service`, `account` and `marker`.
// Items are found by service and account, so an item written without the marker (or with
// another one) is still the login's item. Each call of the secret service is whole, but a
// change of marker and secret would take two: an item of another form is therefore replaced by
// a new one, made before the older goes, and the readers take the one with the marker.
class SecretLoginKeyring final : public LoginKeyring {
public:
    std::vector<Item> items(const std::string& service) override;
    std::optional<Secret> find(const std::string& service, const std::string& account,
                               const std::string& marker) override;
    bool contains(const std::string& service, const std::string& account) override;
    void add(const std::string& service, const std::string& account, const std::string& marker,
             const std::string& label, const std::string& data) override;
    bool replace(const std::string& service, const std::string& account, const std::string& marker,
                 const std::string& label, const std::string& data) override;
    void removeOthers(const std::string& service, const std::string& account, const std::string& marker) override;
    void remove(const std::string& service, const std::string& account) override;
    void removeAll(const std::string& service) override;

    // The schema's name, for tools and tests that look at the items directly.
    static constexpr const char* schemaName = "app.quorvel.mirl.Password";
};

}  // namespace mirl
