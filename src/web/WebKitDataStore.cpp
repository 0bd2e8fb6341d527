/*
 * Gives each profile identifier its own engine network session, backed by a data folder and a
 * cache folder, and reads, clears or deletes what is kept there. A store wraps one session and
 * turns the engine's asynchronous calls into callbacks. The manager holds its persistent stores
 * only weakly, so requests for one identifier share a store while somebody holds it. Removing a
 * store that is still held waits until its last holder lets go; the store's deleter then wakes the
 * waiting removals from the main loop. Failures of engine calls are dropped, and only the deletion
 * of folders reports an error.
 */
#include "web/WebKitDataStore.h"

#include <algorithm>
#include <system_error>

#include "core/base/AtomicFile.h"
#include "platform/AsyncCall.h"

namespace mirl {

// The store shares ownership of the session. An empty identifier belongs to a store that the
// manager does not track.
WebKitDataStore::WebKitDataStore(GObjectRef<WebKitNetworkSession> session, std::optional<Uuid> identifier)
    : session_(std::move(session)), identifier_(identifier) {}

bool WebKitDataStore::isPersistent() const { return !webkit_network_session_is_ephemeral(session()); }

void WebKitDataStore::setBlocksCookies(bool blocks) {
    // "Allowed" keeps the engine's default, which refuses third-party cookies; the request
    // reaches the network process before any load the profile starts afterwards.
    webkit_cookie_manager_set_accept_policy(
        webkit_network_session_get_cookie_manager(session()),
        blocks ? WEBKIT_COOKIE_POLICY_ACCEPT_NEVER : WEBKIT_COOKIE_POLICY_ACCEPT_NO_THIRD_PARTY);
    // The engine sends no reply to a policy change, so this records what was last asked for.
    blocksCookies_ = blocks;
}

namespace {

constexpr auto cacheTypes =
    static_cast<WebKitWebsiteDataTypes>(WEBKIT_WEBSITE_DATA_MEMORY_CACHE | WEBKIT_WEBSITE_DATA_DISK_CACHE);
// Cookies are in neither group, so clearing caches or storage leaves them alone. The DOM cache has
// a flag of its own and therefore counts as storage.
constexpr auto storageTypes =
    static_cast<WebKitWebsiteDataTypes>(WEBKIT_WEBSITE_DATA_ALL & ~cacheTypes & ~WEBKIT_WEBSITE_DATA_COOKIES);

// Copies everything out, so the result outlives the engine's cookie. Null texts become empty
// strings, and a cookie without an expiry date, a session cookie, keeps an empty `expires`.
WebsiteCookie websiteCookie(SoupCookie* cookie) {
    auto text = [](const char* value) { return std::string(value ? value : ""); };
    WebsiteCookie made{text(soup_cookie_get_domain(cookie)),
                       text(soup_cookie_get_path(cookie)),
                       text(soup_cookie_get_name(cookie)),
                       text(soup_cookie_get_value(cookie)),
                       soup_cookie_get_secure(cookie) != FALSE,
                       soup_cookie_get_http_only(cookie) != FALSE,
                       std::nullopt};
    // GLib gives whole seconds and the microseconds within the second separately: 1700000000 s and
    // 250000 µs become 1700000000.25.
    if (GDateTime* expires = soup_cookie_get_expires(cookie))
        made.expires = Date::fromUnixSeconds(static_cast<double>(g_date_time_to_unix(expires)) +
                                             static_cast<double>(g_date_time_get_microsecond(expires)) / 1e6);
    return made;
}

// A record stands for a whole registrable domain: removing its cookies would take the siblings'
// too, so a site's records are fetched and removed without them (its cookies go one by one).
constexpr auto siteTypes =
    static_cast<WebKitWebsiteDataTypes>(WEBKIT_WEBSITE_DATA_ALL & ~WEBKIT_WEBSITE_DATA_COOKIES);

// Frees the list's nodes and drops one reference on each record, so a record that must outlive the
// list needs a reference of its own.
void freeWebsiteData(GList* list) {
    g_list_free_full(list, reinterpret_cast<GDestroyNotify>(webkit_website_data_unref));
}

void freeCookies(GList* list) { g_list_free_full(list, reinterpret_cast<GDestroyNotify>(soup_cookie_free)); }

}  // namespace

void WebKitDataStore::fetchCookies(std::function<void(std::vector<WebsiteCookie>)> done) {
    WebKitCookieManager* manager = webkit_network_session_get_cookie_manager(session());
    // The starting lambda captures locals by reference and so must run before this function
    // returns. The completion holds a copy of the session reference instead of `this`: the store
    // may be destroyed while the call is under way, and `done` still runs. The other calls below
    // follow the same pattern.
    startAsyncCall(
        [&](GAsyncReadyCallback ready, gpointer data) {
            webkit_cookie_manager_get_all_cookies(manager, nullptr, ready, data);
        },
        [session = session_, done = std::move(done)](GObject* source, GAsyncResult* result) {
            // A failed read lists nothing: the port reports no errors.
            GLibHandle<GList, freeCookies> cookies(
                webkit_cookie_manager_get_all_cookies_finish(WEBKIT_COOKIE_MANAGER(source), result, nullptr));
            std::vector<WebsiteCookie> listed;
            for (GList* item = cookies.get(); item; item = item->next)
                listed.push_back(websiteCookie(static_cast<SoupCookie*>(item->data)));
            // The callback gets copies only, so the engine's list is freed before it runs.
            cookies.reset();
            done(std::move(listed));
        });
}

// `done` runs whether or not a cookie was deleted, and it must not be empty, because it is called
// unchecked.
void WebKitDataStore::deleteCookie(const WebsiteCookie& cookie, std::function<void()> done) {
    WebKitCookieManager* manager = webkit_network_session_get_cookie_manager(session());
    // The jar finds the cookie by its domain, then its name, value and path; the age is unused.
    GLibHandle<SoupCookie, soup_cookie_free> target(soup_cookie_new(
        cookie.name.c_str(), cookie.value.c_str(), cookie.domain.c_str(), cookie.path.c_str(), -1));
    startAsyncCall(
        [&](GAsyncReadyCallback ready, gpointer data) {
            webkit_cookie_manager_delete_cookie(manager, target.get(), nullptr, ready, data);
        },
        [session = session_, done = std::move(done)](GObject* source, GAsyncResult* result) {
            webkit_cookie_manager_delete_cookie_finish(WEBKIT_COOKIE_MANAGER(source), result, nullptr);
            done();
        });
}

void WebKitDataStore::setCookie(const WebsiteCookie& cookie, std::function<void()> done) {
    WebKitCookieManager* manager = webkit_network_session_get_cookie_manager(session());
    // An age of -1 makes a session cookie; the expiry set below turns it into a lasting one.
    GLibHandle<SoupCookie, soup_cookie_free> added(soup_cookie_new(
        cookie.name.c_str(), cookie.value.c_str(), cookie.domain.c_str(), cookie.path.c_str(), -1));
    soup_cookie_set_secure(added.get(), cookie.secure);
    soup_cookie_set_http_only(added.get(), cookie.httpOnly);
    // The cast drops fractions of a second, so 1700000000.25 is stored as 1700000000. A date that
    // GLib cannot represent gives null, and the cookie stays a session cookie.
    if (cookie.expires) {
        GLibHandle<GDateTime, g_date_time_unref> expires(
            g_date_time_new_from_unix_utc(static_cast<gint64>(cookie.expires->unixSeconds())));
        if (expires) soup_cookie_set_expires(added.get(), expires.get());
    }
    startAsyncCall(
        [&](GAsyncReadyCallback ready, gpointer data) {
            webkit_cookie_manager_add_cookie(manager, added.get(), nullptr, ready, data);
        },
        [session = session_, done = std::move(done)](GObject* source, GAsyncResult* result) {
            webkit_cookie_manager_add_cookie_finish(WEBKIT_COOKIE_MANAGER(source), result, nullptr);
            done();
        });
}

// Without `within` everything of the kind goes, whatever its age. A given span of zero or less is
// raised to 1 µs, since passing 0 would mean the opposite of "nothing older than now" and take it
// all; an hour passes unchanged as 3600000000.
void WebKitDataStore::removeData(WebsiteDataKind kind, std::optional<std::chrono::microseconds> within,
                                 std::function<void()> done) {
    WebKitWebsiteDataManager* manager = webkit_network_session_get_website_data_manager(session());
    auto types = kind == WebsiteDataKind::caches ? cacheTypes : storageTypes;
    // A time span of 0 takes everything.
    GTimeSpan span = within ? std::max<GTimeSpan>(within->count(), 1) : 0;
    startAsyncCall(
        [&](GAsyncReadyCallback ready, gpointer data) {
            webkit_website_data_manager_clear(manager, types, span, nullptr, ready, data);
        },
        [session = session_, done = std::move(done)](GObject* source, GAsyncResult* result) {
            webkit_website_data_manager_clear_finish(WEBKIT_WEBSITE_DATA_MANAGER(source), result, nullptr);
            done();
        });
}

// Works in two engine calls: the first fetches the records, `matches` picks among them by name,
// and the second removes the chosen ones. `done` runs once, after the second call or straight
// after the first when nothing was picked.
void WebKitDataStore::removeSiteData(std::function<bool(const std::string& recordName)> matches,
                                     std::function<void()> done) {
    WebKitWebsiteDataManager* manager = webkit_network_session_get_website_data_manager(session());
    startAsyncCall(
        [&](GAsyncReadyCallback ready, gpointer data) {
            webkit_website_data_manager_fetch(manager, siteTypes, nullptr, ready, data);
        },
        [session = session_, matches = std::move(matches), done = std::move(done)](
            GObject* source, GAsyncResult* result) mutable {
            auto* fetching = WEBKIT_WEBSITE_DATA_MANAGER(source);
            // Holds its own reference to each chosen record, because the fetched list drops its
            // references at the end of the block below.
            GList* chosen = nullptr;
            {
                GLibHandle<GList, freeWebsiteData> records(
                    webkit_website_data_manager_fetch_finish(fetching, result, nullptr));
                for (GList* item = records.get(); item; item = item->next) {
                    auto* record = static_cast<WebKitWebsiteData*>(item->data);
                    const char* name = webkit_website_data_get_name(record);
                    if (name && matches(name))
                        chosen = g_list_prepend(chosen, webkit_website_data_ref(record));
                }
            }
            // Reached also when the fetch failed, as its null list leaves nothing to choose from.
            if (!chosen) return done();
            // The chosen list is a plain pointer that the completion takes over and frees, so it
            // lives until the removal has finished. The copied session keeps the manager alive for
            // this second call.
            startAsyncCall(
                [&](GAsyncReadyCallback ready, gpointer data) {
                    webkit_website_data_manager_remove(fetching, siteTypes, chosen, nullptr, ready, data);
                },
                [session, chosen, done = std::move(done)](GObject* removing, GAsyncResult* removed) {
                    webkit_website_data_manager_remove_finish(WEBKIT_WEBSITE_DATA_MANAGER(removing), removed,
                                                              nullptr);
                    freeWebsiteData(chosen);
                    done();
                });
        });
}

namespace {

// Removes a store's folder and all it holds. The network process may still be letting go of a
// store its last page has left (closing a database removes its journal), so a file that is gone
// before the walk reaches it counts as removed, and a folder that changed under the walk is
// walked again.
std::optional<std::string> removeFolder(const std::filesystem::path& folder) {
    std::error_code error;
    // At most five walks. Only a vanished entry or a folder that filled up again is worth another
    // try; an error such as a refused permission ends the loop at once. A folder that never
    // existed is no error and succeeds on the first walk.
    for (int walk = 0; walk < 5; ++walk) {
        error.clear();
        std::filesystem::remove_all(folder, error);
        if (!error) return std::nullopt;
        if (error != std::errc::no_such_file_or_directory && error != std::errc::directory_not_empty) break;
    }
    // The folder may have gone despite the last error, which counts as success. If even its
    // existence can't be determined, the failure stands, with the message of the last walk.
    std::error_code ignored;
    if (!std::filesystem::exists(folder, ignored) && !ignored) return std::nullopt;
    return error.message();
}

}  // namespace

WebKitDataStores::WebKitDataStores(std::filesystem::path dataDirectory, std::filesystem::path cachesDirectory)
    : dataDirectory_(std::move(dataDirectory)), cachesDirectory_(std::move(cachesDirectory)) {}

// The data and cache folders of an identifier have the same layout under different roots, and both
// must go when its store is removed.
std::filesystem::path WebKitDataStores::dataFolder(const Uuid& identifier) const {
    return dataDirectory_ / "WebsiteData" / identifier.toString();
}

std::filesystem::path WebKitDataStores::cacheFolder(const Uuid& identifier) const {
    return cachesDirectory_ / "WebsiteData" / identifier.toString();
}

// While a store of this identifier is held anywhere, that same store is returned, so the manager
// doesn't open a second session on the same folders. The lookup may leave an empty entry in
// `live_`, which counts as expired.
std::shared_ptr<WebKitDataStore> WebKitDataStores::store(const Uuid& identifier) {
    if (auto existing = live_[identifier].lock()) return existing;
    try {
        // The engine would make them readable by everyone.
        makeDirectory(dataFolder(identifier), 0700);
        makeDirectory(cachesDirectory_, 0700);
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
    // The deleter destroys the store before it reports the release, so the store's hold on the
    // session has ended by the time a waiting removal is considered. A store may outlive the
    // manager; the weak lifetime then yields null and nothing is reported.
    std::shared_ptr<WebKitDataStore> made(new WebKitDataStore(std::move(session), identifier),
                                          [weak = lifetime_.weak(), identifier](WebKitDataStore* store) {
                                              delete store;
                                              if (auto* self = Lifetime<WebKitDataStores>::get(weak))
                                                  self->released(identifier);
                                          });
    live_[identifier] = made;
    return made;
}

// Called when the last holder has let a store go. Unless a removal waits for this identifier,
// there is nothing to do.
void WebKitDataStores::released(const Uuid& identifier) {
    if (!waiting_.count(identifier)) return;
    struct Pending {
        std::weak_ptr<WebKitDataStores*> stores;
        Uuid identifier;
    };
    // After the code that let the store go has finished with it: its holder may be part way
    // through its own destruction.
    g_idle_add_full(
        G_PRIORITY_DEFAULT,
        [](gpointer data) -> gboolean {
            auto* pending = static_cast<Pending*>(data);
            auto* self = Lifetime<WebKitDataStores>::get(pending->stores);
            // A store asked for again meanwhile is waited for in its turn.
            if (!self || !self->live_[pending->identifier].expired()) return G_SOURCE_REMOVE;
            // Two of these callbacks can be queued for one identifier, when a store is released,
            // opened again and released before the first one runs. The first takes all the waiting
            // removals, and the second finds none and leaves.
            auto found = self->waiting_.find(pending->identifier);
            if (found == self->waiting_.end()) return G_SOURCE_REMOVE;
            // The callbacks are taken out of the map before any of them runs, so one that calls
            // removeStore again can't disturb the list being walked.
            auto done = std::move(found->second);
            self->waiting_.erase(found);
            self->removeFolders(pending->identifier, done);
            return G_SOURCE_REMOVE;
        },
        new Pending{lifetime_.weak(), identifier}, [](gpointer data) { delete static_cast<Pending*>(data); });
}

std::shared_ptr<WebsiteDataStore> WebKitDataStores::persistentStore(const Uuid& identifier) {
    return store(identifier);
}

// Each call makes a separate in-memory session. It has no identifier and is not entered in
// `live_`, so the manager's removals never touch it.
std::shared_ptr<WebsiteDataStore> WebKitDataStores::nonPersistentStore() {
    return std::make_shared<WebKitDataStore>(
        GObjectRef<WebKitNetworkSession>::adopt(webkit_network_session_new_ephemeral()));
}

// Clears the contents but keeps the store, so pages that use it can go on. When no store is live
// and neither folder exists, it finishes at once instead of creating folders and a session just to
// empty them.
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
            // Unlike a store's own removeData, this includes cookies, and the span of 0 covers all
            // ages.
            webkit_website_data_manager_clear(manager, WEBKIT_WEBSITE_DATA_ALL, 0, nullptr, ready, data);
        },
        [clearing, done = std::move(done)](GObject* source, GAsyncResult* result) mutable {
            // The port promises no failure: what could not be cleared goes with the store's folders.
            webkit_website_data_manager_clear_finish(WEBKIT_WEBSITE_DATA_MANAGER(source), result, nullptr);
            // Let go before `done` runs: if this was the last holder, a removeStore called from
            // `done` finds the store closed and deletes its folders right away.
            clearing.reset();
            if (done) done();
        });
}

// With a live store the request is queued, and `done` runs only after the last holder has let go;
// several requests for one identifier share a single removal and its result. Otherwise the folders
// are deleted and `done` is called before this returns.
void WebKitDataStores::removeStore(const Uuid& identifier,
                                   std::function<void(std::optional<std::string> failure)> done) {
    if (!live_[identifier].expired()) {
        waiting_[identifier].push_back(std::move(done));
        return;
    }
    removeFolders(identifier, {std::move(done)});
}

// Must run only once the store has expired, since it deletes the files beneath it. Both folders
// are tried even if the first fails, and the first failure is what every callback receives; an
// empty value means both are gone.
void WebKitDataStores::removeFolders(const Uuid& identifier, const std::vector<Removal>& done) {
    live_.erase(identifier);
    std::optional<std::string> failure;
    for (const auto& folder : {dataFolder(identifier), cacheFolder(identifier)}) {
        auto error = removeFolder(folder);
        if (error && !failure) failure = error;
    }
    for (const auto& each : done)
        if (each) each(failure);
}

}  // namespace mirl
