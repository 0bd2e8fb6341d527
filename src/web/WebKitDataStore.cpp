#include "web/WebKitDataStore.h"

#include <system_error>

#include "core/base/AtomicFile.h"
#include "platform/AsyncCall.h"

namespace mirl {

WebKitDataStore::WebKitDataStore(GObjectRef<WebKitNetworkSession> session, std::optional<Uuid> identifier)
    : session_(std::move(session)), identifier_(identifier) {}

bool WebKitDataStore::isPersistent() const { return !webkit_network_session_is_ephemeral(session()); }

void WebKitDataStore::setBlocksCookies(bool blocks) {
    // "Allowed" keeps the engine's default, which refuses third-party cookies; the request
    // reaches the network process before any load the profile starts afterwards.
    webkit_cookie_manager_set_accept_policy(
        webkit_network_session_get_cookie_manager(session()),
        blocks ? WEBKIT_COOKIE_POLICY_ACCEPT_NEVER : WEBKIT_COOKIE_POLICY_ACCEPT_NO_THIRD_PARTY);
    blocksCookies_ = blocks;
}

WebKitDataStores::WebKitDataStores(std::filesystem::path dataDirectory, std::filesystem::path cachesDirectory)
    : dataDirectory_(std::move(dataDirectory)), cachesDirectory_(std::move(cachesDirectory)) {}

std::filesystem::path WebKitDataStores::dataFolder(const Uuid& identifier) const {
    return dataDirectory_ / "WebsiteData" / identifier.toString();
}

std::filesystem::path WebKitDataStores::cacheFolder(const Uuid& identifier) const {
    return cachesDirectory_ / "mirl" / "WebsiteData" / identifier.toString();
}

std::shared_ptr<WebKitDataStore> WebKitDataStores::store(const Uuid& identifier) {
    if (auto existing = live_[identifier].lock()) return existing;
    try {
        // The engine would make them readable by everyone.
        makeDirectory(dataFolder(identifier), 0700);
        makeDirectory(cachesDirectory_ / "mirl", 0700);
        makeDirectory(cacheFolder(identifier), 0700);
    } catch (const FileError&) {
        // The engine tries to make the folders itself; the store works either way.
    }
    std::string data = dataFolder(identifier).string(), cache = cacheFolder(identifier).string();
    auto session =
        GObjectRef<WebKitNetworkSession>::adopt(webkit_network_session_new(data.c_str(), cache.c_str()));
    // The session keeps cookies in memory unless it is given a file.
    std::string cookies = (dataFolder(identifier) / "cookies.sqlite").string();
    webkit_cookie_manager_set_persistent_storage(webkit_network_session_get_cookie_manager(session.get()),
                                                 cookies.c_str(), WEBKIT_COOKIE_PERSISTENT_STORAGE_SQLITE);
    auto made = std::make_shared<WebKitDataStore>(std::move(session), identifier);
    live_[identifier] = made;
    return made;
}

std::shared_ptr<WebsiteDataStore> WebKitDataStores::persistentStore(const Uuid& identifier) {
    return store(identifier);
}

std::shared_ptr<WebsiteDataStore> WebKitDataStores::nonPersistentStore() {
    return std::make_shared<WebKitDataStore>(
        GObjectRef<WebKitNetworkSession>::adopt(webkit_network_session_new_ephemeral()));
}

void WebKitDataStores::removeAllWebsiteData(const Uuid& identifier, std::function<void()> done) {
    auto live = live_[identifier].lock();
    if (!live && !std::filesystem::exists(dataFolder(identifier)) &&
        !std::filesystem::exists(cacheFolder(identifier))) {
        if (done) done();
        return;
    }
    // The store stays open until the manager is done with it.
    auto clearing = live ? live : store(identifier);
    WebKitWebsiteDataManager* manager = webkit_network_session_get_website_data_manager(clearing->session());
    startAsyncCall(
        [&](GAsyncReadyCallback ready, gpointer data) {
            webkit_website_data_manager_clear(manager, WEBKIT_WEBSITE_DATA_ALL, 0, nullptr, ready, data);
        },
        [clearing, done = std::move(done)](GObject* source, GAsyncResult* result) mutable {
            // The port promises no failure: what could not be cleared goes with the store's folders.
            webkit_website_data_manager_clear_finish(WEBKIT_WEBSITE_DATA_MANAGER(source), result, nullptr);
            clearing.reset();
            if (done) done();
        });
}

void WebKitDataStores::removeStore(const Uuid& identifier,
                                   std::function<void(std::optional<std::string> failure)> done) {
    // A session still working in the folders would write them again.
    if (!live_[identifier].expired()) {
        if (done) done("the website data store is in use");
        return;
    }
    live_.erase(identifier);
    std::optional<std::string> failure;
    for (const auto& folder : {dataFolder(identifier), cacheFolder(identifier)}) {
        std::error_code error;
        std::filesystem::remove_all(folder, error);
        if (error && !failure) failure = error.message();
    }
    if (done) done(failure);
}

}  // namespace mirl
