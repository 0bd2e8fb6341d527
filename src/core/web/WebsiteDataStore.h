#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "core/base/Uuid.h"

namespace mirl {

// A profile's website data (cookies, caches, local storage). Every page of the profile uses
// its store; a private profile's store keeps nothing beyond the run.
class WebsiteDataStore {
public:
    virtual ~WebsiteDataStore() = default;

    virtual bool isPersistent() const = 0;
    // The profile id that names a persistent store; none for a non-persistent one.
    virtual std::optional<Uuid> identifier() const = 0;
    // True refuses every cookie. The policy is in force when the call returns.
    virtual void setBlocksCookies(bool blocks) = 0;
    virtual bool blocksCookies() const = 0;
};

// The web engine's stores: one persistent store per identifier (the same identifier always
// finds the same data) and fresh non-persistent ones.
class WebsiteDataStores {
public:
    virtual ~WebsiteDataStores() = default;

    virtual std::shared_ptr<WebsiteDataStore> persistentStore(const Uuid& identifier) = 0;
    virtual std::shared_ptr<WebsiteDataStore> nonPersistentStore() = 0;
    // Removes every kind of website data that the persistent store with this identifier holds;
    // `done` runs on the main thread when it is finished. Never fails: a store that holds
    // nothing finishes at once.
    virtual void removeAllWebsiteData(const Uuid& identifier, std::function<void()> done) = 0;
    // Removes the persistent store with this identifier itself (its folders); `done` runs on
    // the main thread with none on success, else the reason it failed. A store that does not
    // exist is removed already.
    virtual void removeStore(const Uuid& identifier,
                             std::function<void(std::optional<std::string> failure)> done) = 0;
};

}  // namespace mirl
