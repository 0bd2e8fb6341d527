/*
 * Keeps website data in plain vectors so that tests can fill it, inspect it and choose when work
 * completes. A store's operations with a callback go through finish(), which runs them at once or,
 * while `holding` is set, queues them. The change waits together with its callback, so a held
 * deletion leaves `cookies` untouched until it is released. The second class hands out stores by
 * identifier; its own removals bypass that queue and answer before they return.
 */
#pragma once

#include <algorithm>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "core/web/WebsiteDataStore.h"

namespace mirl::test {

class FakeWebsiteDataStore final : public WebsiteDataStore {
public:
    // The identifier alone decides persistence: std::nullopt makes a non-persistent store.
    explicit FakeWebsiteDataStore(std::optional<Uuid> identifier) : identifier_(identifier) {}
    bool isPersistent() const override { return identifier_.has_value(); }
    std::optional<Uuid> identifier() const override { return identifier_; }
    void setBlocksCookies(bool blocks) override { blocks_ = blocks; }
    bool blocksCookies() const override { return blocks_; }

    void fetchCookies(std::function<void(std::vector<WebsiteCookie>)> done) override {
        finish([this, done = std::move(done)] { done(cookies); });
    }
    // Erases by whole-cookie equality, unlike setCookie, which matches on three fields. The
    // request is recorded even if no held cookie was equal.
    void deleteCookie(const WebsiteCookie& cookie, std::function<void()> done) override {
        finish([this, cookie, done = std::move(done)] {
            std::erase(cookies, cookie);
            deletedCookies.push_back(cookie);
            done();
        });
    }
    void setCookie(const WebsiteCookie& cookie, std::function<void()> done) override {
        finish([this, cookie, done = std::move(done)] {
            // Domain, path and name together identify a cookie. Setting "sid" to 1 and then to 2
            // for the same domain and path leaves one cookie, the second, at the end of the list.
            std::erase_if(cookies, [&](const WebsiteCookie& held) {
                return held.domain == cookie.domain && held.path == cookie.path && held.name == cookie.name;
            });
            cookies.push_back(cookie);
            done();
        });
    }
    void removeData(WebsiteDataKind kind, std::optional<std::chrono::microseconds> within,
                    std::function<void()> done) override {
        // Records the request only: `cookies` and `dataRecords` stay as they are, whatever the
        // kind.
        finish([this, kind, within, done = std::move(done)] {
            removals.push_back({kind, within});
            done();
        });
    }
    void removeSiteData(std::function<bool(const std::string&)> matches,
                        std::function<void()> done) override {
        finish([this, matches = std::move(matches), done = std::move(done)] {
            std::vector<std::string> kept;
            // Splits the names in one pass, keeping their order. `removedRecords` grows across
            // calls, while `dataRecords` is replaced by what was kept.
            for (const auto& name : dataRecords) (matches(name) ? removedRecords : kept).push_back(name);
            dataRecords = std::move(kept);
            done();
        });
    }

    NetworkProxy* networkProxy() override { return &proxy; }

    // Runs the oldest held completion; false when none waits.
    bool releaseOne() {
        if (held.empty()) return false;
        // The work is taken out of the queue before it runs, because its callback may queue more
        // work or release the next item itself.
        auto next = std::move(held.front());
        held.erase(held.begin());
        next();
        return true;
    }
    void releaseAll() {
        // Also runs work that was queued by the callbacks it releases, since the queue is looked
        // at afresh after each one.
        while (releaseOne()) {
        }
    }

    std::vector<WebsiteCookie> cookies;
    std::vector<WebsiteCookie> deletedCookies;
    std::vector<std::pair<WebsiteDataKind, std::optional<std::chrono::microseconds>>> removals;
    std::vector<std::string> dataRecords;
    std::vector<std::string> removedRecords;
    // While set, completions wait in `held` until released, as the engine's arrive later.
    bool holding = false;
    std::vector<std::function<void()>> held;
    // The proxy settings the session got, in order.
    struct RecordingProxy final : NetworkProxy {
        void apply(const NetworkProxySettings& settings) override { applied.push_back(settings); }
        std::vector<NetworkProxySettings> applied;
    } proxy;

private:
    // Clearing `holding` does not run what is already queued; later work then overtakes it until a
    // release.
    void finish(std::function<void()> work) {
        if (holding)
            held.push_back(std::move(work));
        else
            work();
    }

    std::optional<Uuid> identifier_;
    bool blocks_ = false;
};

// Persistent stores are found again by identifier, as the engine's are. Removals finish at
// once unless `storeRemovalFailures` asks the next removals of a store to fail.
class FakeWebsiteDataStores final : public WebsiteDataStores {
public:
    std::shared_ptr<WebsiteDataStore> persistentStore(const Uuid& identifier) override {
        // The lookup leaves a null slot for an unknown identifier, which is filled here, so
        // repeated calls share one store until removeStore drops it.
        auto& store = persistent[identifier];
        if (!store) {
            auto made = std::make_shared<FakeWebsiteDataStore>(identifier);
            made->holding = holdNewStores;
            store = made;
        }
        return store;
    }
    std::shared_ptr<WebsiteDataStore> nonPersistentStore() override {
        return std::make_shared<FakeWebsiteDataStore>(std::nullopt);
    }
    void removeAllWebsiteData(const Uuid& identifier, std::function<void()> done) override {
        // The store stays in `persistent` with its contents; just the request is noted.
        dataRemoved.push_back(identifier);
        done();
    }
    void removeStore(const Uuid& identifier, std::function<void(std::optional<std::string>)> done) override {
        ++storeRemovalAttempts;
        // With the count at 2, two attempts fail and the third succeeds, leaving three attempts
        // and one entry in `removed`.
        if (storeRemovalFailures > 0) {
            --storeRemovalFailures;
            done("the store is in use");
            return;
        }
        // Erased before the answer, so a callback that asks for the same identifier gets a new
        // store. Other owners keep the old one alive.
        persistent.erase(identifier);
        removed.push_back(identifier);
        done(std::nullopt);
    }

    std::map<Uuid, std::shared_ptr<WebsiteDataStore>> persistent;
    std::vector<Uuid> dataRemoved;
    std::vector<Uuid> removed;
    int storeRemovalFailures = 0;
    int storeRemovalAttempts = 0;
    // Stores made from now on hold their completions (see FakeWebsiteDataStore::holding).
    bool holdNewStores = false;
};

}  // namespace mirl::test
