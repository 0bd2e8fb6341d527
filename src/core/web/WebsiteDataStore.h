#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/base/Date.h"
#include "core/base/Uuid.h"
#include "core/web/NetworkProxy.h"

namespace mirl {

// A cookie as the store reports it: a domain cookie keeps its leading dot. The value only names
// the cookie again when it is deleted (the engine matches it); nothing shows it.
struct WebsiteCookie {
    std::string domain;
    std::string path;
    std::string name;
    std::string value;
    bool secure = false;
    bool httpOnly = false;
    // None for a session cookie.
    std::optional<Date> expires;

    bool operator==(const WebsiteCookie&) const = default;
};

// What a removal by date takes: every kind of website storage except cookies and caches, or the
// memory and disk caches.
enum class WebsiteDataKind { storage, caches };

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

    // Every cookie of the store, in the store's order. The store reports no errors.
    virtual void fetchCookies(std::function<void(std::vector<WebsiteCookie>)> done) = 0;
    // Deletes the cookie of the same domain, path, name and value; `done` runs when it is gone.
    virtual void deleteCookie(const WebsiteCookie& cookie, std::function<void()> done) = 0;
    // Adds the cookie (or replaces the one of the same domain, path and name); `done` runs when
    // the store holds it. The store reports no errors.
    virtual void setCookie(const WebsiteCookie& cookie, std::function<void()> done) = 0;
    // Removes the data of `kind` changed within the last `within` (all of it without).
    virtual void removeData(WebsiteDataKind kind, std::optional<std::chrono::microseconds> within,
                            std::function<void()> done) = 0;
    // Removes every kind of data but cookies of the sites whose record name (a registrable
    // domain or a host) `matches` accepts; cookies go one by one.
    virtual void removeSiteData(std::function<bool(const std::string& recordName)> matches,
                                std::function<void()> done) = 0;
    // The proxy settings of the store's network session; none where they can't be changed.
    virtual NetworkProxy* networkProxy() { return nullptr; }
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
    // the main thread with none on success, else the reason it failed; a store still in use is
    // removed once it is let go. A store that does not exist is removed already.
    virtual void removeStore(const Uuid& identifier,
                             std::function<void(std::optional<std::string> failure)> done) = 0;
};

}  // namespace mirl
