#pragma once

#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace mirl {

// A failure of the login keyring. The message says what failed and never holds a secret.
class LoginKeyringError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The saved logins as items of the desktop's login keyring, found by service (one per
// profile) and account (origin, line feed, username). Each item carries a marker attribute
// that tells the current secret format from an older one, a label people see in the keyring's
// own tools, and the secret. Every call blocks and throws LoginKeyringError when the keyring
// fails; the vault makes them on its worker.
class LoginKeyring {
public:
    struct Item {
        std::string account;
        // None when the item has no marker attribute.
        std::optional<std::string> marker;
        std::string label;
    };
    struct Secret {
        std::string data;
        std::optional<std::string> marker;
    };

    virtual ~LoginKeyring() = default;

    // Every item of the service, in the keyring's order.
    virtual std::vector<Item> items(const std::string& service) = 0;
    // The secret of the service and account's item that carries `marker`, else of its first item;
    // none when there is none.
    virtual std::optional<Secret> find(const std::string& service, const std::string& account,
                                       const std::string& marker) = 0;
    // Whether an item of the service and account exists.
    virtual bool contains(const std::string& service, const std::string& account) = 0;
    // Adds a new item; the caller has made sure none exists.
    virtual void add(const std::string& service, const std::string& account, const std::string& marker,
                     const std::string& label, const std::string& data) = 0;
    // Rewrites label and secret of the item of the service, account and marker; false when
    // there is none.
    virtual bool replace(const std::string& service, const std::string& account, const std::string& marker,
                         const std::string& label, const std::string& data) = 0;
    // Removes the items of the service and account that don't carry `marker`; none is not an error.
    virtual void removeOthers(const std::string& service, const std::string& account, const std::string& marker) = 0;
    // Removes the items of the service and account; none is not an error.
    virtual void remove(const std::string& service, const std::string& account) = 0;
    // Removes every item of the service; none is not an error.
    virtual void removeAll(const std::string& service) = 0;
};

}  // namespace mirl
