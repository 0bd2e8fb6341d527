#pragma once

#include <map>
#include <string>
#include <vector>

#include "core/web/WebsiteDataStore.h"

namespace mirl::test {

class FakeWebsiteDataStore final : public WebsiteDataStore {
public:
    explicit FakeWebsiteDataStore(std::optional<Uuid> identifier) : identifier_(identifier) {}
    bool isPersistent() const override { return identifier_.has_value(); }
    std::optional<Uuid> identifier() const override { return identifier_; }
    void setBlocksCookies(bool blocks) override { blocks_ = blocks; }
    bool blocksCookies() const override { return blocks_; }

private:
    std::optional<Uuid> identifier_;
    bool blocks_ = false;
};

// Persistent stores are found again by identifier, as the engine's are. Removals finish at
// once unless `storeRemovalFailures` asks the next removals of a store to fail.
class FakeWebsiteDataStores final : public WebsiteDataStores {
public:
    std::shared_ptr<WebsiteDataStore> persistentStore(const Uuid& identifier) override {
        auto& store = persistent[identifier];
        if (!store) store = std::make_shared<FakeWebsiteDataStore>(identifier);
        return store;
    }
    std::shared_ptr<WebsiteDataStore> nonPersistentStore() override {
        return std::make_shared<FakeWebsiteDataStore>(std::nullopt);
    }
    void removeAllWebsiteData(const Uuid& identifier, std::function<void()> done) override {
        dataRemoved.push_back(identifier);
        done();
    }
    void removeStore(const Uuid& identifier, std::function<void(std::optional<std::string>)> done) override {
        ++storeRemovalAttempts;
        if (storeRemovalFailures > 0) {
            --storeRemovalFailures;
            done("the store is in use");
            return;
        }
        persistent.erase(identifier);
        removed.push_back(identifier);
        done(std::nullopt);
    }

    std::map<Uuid, std::shared_ptr<WebsiteDataStore>> persistent;
    std::vector<Uuid> dataRemoved;
    std::vector<Uuid> removed;
    int storeRemovalFailures = 0;
    int storeRemovalAttempts = 0;
};

}  // namespace mirl::test
