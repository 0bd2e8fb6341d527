#pragma once

#include <map>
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

// Persistent stores are found again by identifier, as the engine's are.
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
    void removeStore(const Uuid& identifier, std::function<void()> done) override {
        persistent.erase(identifier);
        removed.push_back(identifier);
        done();
    }

    std::map<Uuid, std::shared_ptr<WebsiteDataStore>> persistent;
    std::vector<Uuid> removed;
};

}  // namespace mirl::test
