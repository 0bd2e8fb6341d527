/*
 * Holds the two things a test of password saving needs from outside: a store of logins and the
 * owner's consent. The vault calls each callback before its method returns, with either the data
 * or the error text a test has set. The owner check works the other way: it keeps the callback
 * until the test calls answer() or the context is invalidated.
 */
#pragma once

#include <functional>
#include <map>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "core/passwords/AuthenticationContext.h"
#include "core/passwords/PasswordSaving.h"

namespace mirl::test {

// Logins in memory; a failure can be set per operation. Answers at once, as a keyring that
// answered quickly would on the next turn.
class MemoryVault : public PasswordSaving {
public:
    struct Stored {
        std::string password, title, notes;
    };
    // Keyed by profile, origin and username, so one username at two origins makes two logins. The
    // key's order also means entries() lists a profile's logins by origin, then by username.
    std::map<std::tuple<Uuid, std::string, std::string>, Stored> logins;
    std::string notesError, entriesError, saveError;
    // The `replacing` flag of each save, in call order, failed saves included.
    std::vector<bool> saves;

    void contains(const Uuid& profileID, const std::string& origin, const std::string& username,
                  std::function<void(bool)> done) override {
        done(logins.contains({profileID, origin, username}));
    }
    void notes(const Uuid& profileID, const std::string& origin, const std::string& username,
               std::function<void(Answer<std::string>)> done) override {
        auto found = logins.find({profileID, origin, username});
        // A non-empty `notesError` makes the call fail even for a login that exists.
        if (!notesError.empty() || found == logins.end()) return done({std::nullopt, "no such login"});
        done({found->second.notes, {}});
    }
    void entries(const Uuid& profileID, std::function<void(Answer<std::vector<Entry>>)> done) override {
        if (!entriesError.empty()) return done({std::nullopt, entriesError});
        std::vector<Entry> list;
        for (const auto& [key, login] : logins)
            if (std::get<0>(key) == profileID) list.push_back({std::get<1>(key), std::get<2>(key), login.title});
        // A profile without logins gets an empty list, which is a success; a failure carries no
        // list at all.
        done({list, {}});
    }
    void save(const PasswordOffer& login, bool replacing, std::function<void(std::string)> done) override {
        saves.push_back(replacing);
        if (!saveError.empty()) return done(saveError);
        // Overwrites a login with the same key whatever `replacing` says; the flag is only
        // recorded.
        logins[{login.profileID, login.origin, login.username}] = {login.password, login.title, login.notes};
        done({});
    }
};

// The owner's check, answered by the test.
class HeldOwnerCheck : public OwnerAuthentication {
public:
    std::vector<std::string> reasons;
    std::vector<Purpose> purposes;
    std::shared_ptr<AuthenticationContext> context;
    std::function<void(Result)> pending;

    void evaluate(Purpose purpose, const std::string& reason, std::shared_ptr<AuthenticationContext> check,
                  std::function<void(Result)> done) override {
        purposes.push_back(purpose);
        reasons.push_back(reason);
        context = check;
        // Stored before the handler below is connected, so that a cancellation finds a callback to
        // answer.
        pending = std::move(done);
        // Calling the check off answers it as cancelled.
        check->invalidated.connect([this] { answer(Outcome::cancelled); });
    }
    void answer(Outcome outcome, std::string message = {}) {
        // Emptied before the callback runs: a callback that starts another check keeps its new
        // one, and a second answer, or a cancellation after the answer, does nothing.
        if (auto done = std::exchange(pending, nullptr)) done({outcome, std::move(message)});
    }
};

}  // namespace mirl::test
