#pragma once

#include <webkit/webkit.h>

#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/base/Lifetime.h"
#include "core/web/WebsiteDataStore.h"
#include "platform/GLibHandle.h"
#include "web/WebKitNetworkProxy.h"

namespace mirl {

// A profile's website data on WebKitGTK: a network session over the profile's own folders,
// or an ephemeral one that keeps nothing beyond its life.
class WebKitDataStore final : public WebsiteDataStore {
public:
    explicit WebKitDataStore(GObjectRef<WebKitNetworkSession> session,
                             std::optional<Uuid> identifier = std::nullopt);
    WebKitDataStore(const WebKitDataStore&) = delete;
    WebKitDataStore& operator=(const WebKitDataStore&) = delete;

    bool isPersistent() const override;
    std::optional<Uuid> identifier() const override { return identifier_; }
    void setBlocksCookies(bool blocks) override;
    bool blocksCookies() const override { return blocksCookies_; }
    void fetchCookies(std::function<void(std::vector<WebsiteCookie>)> done) override;
    void deleteCookie(const WebsiteCookie& cookie, std::function<void()> done) override;
    void setCookie(const WebsiteCookie& cookie, std::function<void()> done) override;
    void removeData(WebsiteDataKind kind, std::optional<std::chrono::microseconds> within,
                    std::function<void()> done) override;
    void removeSiteData(std::function<bool(const std::string& recordName)> matches,
                        std::function<void()> done) override;
    NetworkProxy* networkProxy() override { return &proxy_; }

    WebKitNetworkSession* session() const { return session_.get(); }

private:
    GObjectRef<WebKitNetworkSession> session_;
    WebKitNetworkProxy proxy_{session_.get()};
    std::optional<Uuid> identifier_;
    bool blocksCookies_ = false;
};

// The stores of all profiles. A persistent store keeps its data under
// "<data>/WebsiteData/<identifier>" and its caches under "<caches>/WebsiteData/<identifier>";
// while a store of an identifier is alive, asking again gives that very store, so two sessions
// never share one folder.
class WebKitDataStores final : public WebsiteDataStores {
public:
    // `dataDirectory` is the program's data folder, `cachesDirectory` its caches folder (each the
    // edition's own).
    WebKitDataStores(std::filesystem::path dataDirectory, std::filesystem::path cachesDirectory);

    std::shared_ptr<WebsiteDataStore> persistentStore(const Uuid& identifier) override;
    std::shared_ptr<WebsiteDataStore> nonPersistentStore() override;
    void removeAllWebsiteData(const Uuid& identifier, std::function<void()> done) override;
    // While a store of the identifier is still alive the removal waits: its folders go once the
    // last holder has let it go (a session still working in them would write them again).
    void removeStore(const Uuid& identifier,
                     std::function<void(std::optional<std::string> failure)> done) override;
    // Removals waiting for their store to be let go.
    std::size_t waitingRemovals() const { return waiting_.size(); }

    std::filesystem::path dataFolder(const Uuid& identifier) const;
    std::filesystem::path cacheFolder(const Uuid& identifier) const;

private:
    using Removal = std::function<void(std::optional<std::string> failure)>;

    std::shared_ptr<WebKitDataStore> store(const Uuid& identifier);
    void released(const Uuid& identifier);
    void removeFolders(const Uuid& identifier, const std::vector<Removal>& done);

    std::filesystem::path dataDirectory_;
    std::filesystem::path cachesDirectory_;
    std::map<Uuid, std::weak_ptr<WebKitDataStore>> live_;
    std::map<Uuid, std::vector<Removal>> waiting_;
    Lifetime<WebKitDataStores> lifetime_{this};
};

}  // namespace mirl
