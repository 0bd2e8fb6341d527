#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/base/Uuid.h"
#include "core/passwords/PasswordOffer.h"

namespace mirl {

class AuthenticationContext;

// The saved logins of the profiles as the password save prompt reaches them. Each answer comes
// back on the main thread; `error` holds the failure's text when the login keyring failed.
class PasswordSaving {
public:
    struct Entry {
        std::string origin;
        std::string username;
        std::string title;
    };
    template <class T>
    struct Answer {
        std::optional<T> value;
        std::string error;
    };

    virtual ~PasswordSaving() = default;
    // Whether the profile holds a login for the site and user name.
    virtual void contains(const Uuid& profileID, const std::string& origin, const std::string& username,
                          std::function<void(bool)> done) = 0;
    // The notes of the stored login.
    virtual void notes(const Uuid& profileID, const std::string& origin, const std::string& username,
                       std::function<void(Answer<std::string>)> done) = 0;
    // The profile's saved logins.
    virtual void entries(const Uuid& profileID, std::function<void(Answer<std::vector<Entry>>)> done) = 0;
    // Stores a login, over the one for the same site and user name when `replacing`; answers the
    // error's text, empty on success.
    virtual void save(const PasswordOffer& login, bool replacing, std::function<void(std::string)> done) = 0;
};

// The check that the person at the computer is its owner, before a password is stored.
class OwnerAuthentication {
public:
    enum class Outcome {
        success,
        // The user, the system or the program called it off: nothing to report.
        cancelled,
        // It ran and failed, or can't run here; `message` says why.
        failed,
    };
    struct Result {
        Outcome outcome = Outcome::failed;
        std::string message;
    };
    // What the check allows; each has its own action, so the system asks with its own words.
    enum class Purpose { savePassword, fillPassword, unlockPasswords, unlockSideChat };

    virtual ~OwnerAuthentication() = default;
    // Asks with `reason`; invalidating `context` calls the check off. Answers once, on the main
    // thread, also when called off.
    virtual void evaluate(Purpose purpose, const std::string& reason, std::shared_ptr<AuthenticationContext> context,
                          std::function<void(Result)> done) = 0;
};

}  // namespace mirl
