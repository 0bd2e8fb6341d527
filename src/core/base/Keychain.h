#pragma once

#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace mirl {

class KeychainError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Generic passwords kept by the system's secret store, found by service and account.
// Secrets may be arbitrary bytes. Every operation throws KeychainError when the store fails.
class Keychain {
public:
    virtual ~Keychain() = default;

    // Adds the item, or replaces the secret of an existing one.
    virtual void save(const std::string& service, const std::string& account, std::string_view secret) = 0;
    virtual std::optional<std::string> read(const std::string& service, const std::string& account) = 0;
    // Removing an item that does not exist is not an error.
    virtual void remove(const std::string& service, const std::string& account) = 0;
    // The accounts of a service, sorted.
    virtual std::vector<std::string> accounts(const std::string& service) = 0;
    virtual void removeAll(const std::string& service) = 0;
};

}  // namespace mirl
