/*
 * Runs website data stores against real pages and a loopback HTTP server, to see which cookies and
 * folders they keep and when those go away. The server gives a visiting page a cookie, which the
 * tests read back through the engine; a cookie put into a store beforehand is looked for in the
 * request the server receives. Results that come through callbacks need the main loop, so a test
 * starts an operation, runs the loop until a flag is set and then checks. The last tests cover the
 * choice of proxy and the sorting of connection errors.
 */
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <algorithm>
#include <mutex>
#include <set>

#include "support/ClosedPort.h"
#include "support/LoopbackServer.h"
#include "support/MainLoop.h"
#include "support/TempDir.h"
#include "support/WebKitCookies.h"
#include "web/WebKitDataStore.h"
#include "web/WebKitPage.h"

using namespace mirl;

namespace {

// The names of the cookies a store holds for an address, read through the engine.
std::vector<std::string> cookieNames(WebsiteDataStore& store, const std::string& address) {
    // Filled by the asynchronous callback below, while this function runs the main loop to wait
    // for it. Some tests call the function from inside a runMainLoopUntil condition, so the loop
    // then runs nested.
    struct Read {
        bool done = false;
        std::vector<std::string> names;
    } read;
    // The cast is unchecked: the store passed in must be a WebKitDataStore, the type that gives
    // access to the engine's session.
    auto* session = static_cast<WebKitDataStore&>(store).session();
    webkit_cookie_manager_get_cookies(
        webkit_network_session_get_cookie_manager(session), address.c_str(), nullptr,
        [](GObject* source, GAsyncResult* result, gpointer data) {
            auto* read = static_cast<Read*>(data);
            // The error argument is null, so a failed read gives an empty list and looks the same
            // as a store without cookies.
            GList* cookies =
                webkit_cookie_manager_get_cookies_finish(WEBKIT_COOKIE_MANAGER(source), result, nullptr);
            for (GList* item = cookies; item; item = item->next) {
                read->names.push_back(soup_cookie_get_name(static_cast<SoupCookie*>(item->data)));
                // The caller owns both the cookies and the list: each cookie is freed here once
                // its name is copied, and g_list_free then frees only the links.
                soup_cookie_free(static_cast<SoupCookie*>(item->data));
            }
            g_list_free(cookies);
            read->done = true;
        },
        &read);
    EXPECT_TRUE(test::runMainLoopUntil([&] { return read.done; }));
    return read.names;
}

}  // namespace

class WebKitDataStoreTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { ASSERT_TRUE(gtk_init_check()) << "no display"; }

    void SetUp() override {
        server.server.Get("/", [](const httplib::Request&, httplib::Response& res) {
            // Max-Age makes this a persistent cookie and not a session one, so it can still be
            // there when a store is opened again over the same folder. One test also checks that
            // its expiry lies about 3600 seconds ahead.
            res.set_header("Set-Cookie", "visit=1; Max-Age=3600; Path=/");
            res.set_content("<html><head><title>cookie</title></head><body>hi</body></html>", "text/html");
        });
        server.server.Get("/echo", [this](const httplib::Request& req, httplib::Response& res) {
            // httplib runs handlers on its own threads while the test reads sentCookies on the
            // main one, so both sides take the mutex.
            std::lock_guard lock(mutex);
            sentCookies = req.get_header_value("Cookie");
            res.set_content("<html><head><title>echo</title></head></html>", "text/html");
        });
        server.start();
    }

    // Loads the loopback page in a page of `store` and waits for the load to finish.
    void visit(const std::shared_ptr<WebsiteDataStore>& store) {
        // The page is a local, so its hold on the store ends when this method returns. The tests
        // that reset their pointer to let a store go rely on that.
        WebKitPage page(WebPageConfiguration{store});
        bool finished = false;
        page.navigationFinished().connect([&](NavigationHandle) { finished = true; });
        page.load(server.url("/"));
        // A failed ASSERT leaves only this method; the calling test goes on with its next line.
        ASSERT_TRUE(test::runMainLoopUntil([&] { return finished; }));
    }

    test::TempDir folder;
    test::LoopbackServer server;
    std::mutex mutex;
    std::string sentCookies;
};

TEST_F(WebKitDataStoreTest, ACookieSetInAStoreReachesItsPages) {
    WebKitDataStores stores(folder / "data", folder / "caches");
    auto store = stores.persistentStore(Uuid::make());
    bool set = false;
    // The expiry lies far in the future, so the cookie is still valid when the page loads. It is
    // also above 2,147,483,647, the largest signed 32-bit value, so a time cut to 32 bits would
    // fail the comparison below.
    store->setCookie({"127.0.0.1", "/", "imported", "yes", false, true, Date::fromUnixSeconds(4'000'000'000)},
                     [&] { set = true; });
    ASSERT_TRUE(test::runMainLoopUntil([&] { return set; }));
    auto cookies = test::allCookies(*store);
    ASSERT_EQ(cookies.size(), 1u);
    EXPECT_TRUE(cookies[0].httpOnly);
    ASSERT_TRUE(cookies[0].expires);
    EXPECT_EQ(cookies[0].expires->unixSeconds(), 4'000'000'000);

    WebKitPage page(WebPageConfiguration{store});
    bool finished = false;
    page.navigationFinished().connect([&](NavigationHandle) { finished = true; });
    page.load(server.url("/echo"));
    ASSERT_TRUE(test::runMainLoopUntil([&] { return finished; }));
    std::lock_guard lock(mutex);
    // The whole header is compared, so a second cookie sent along would fail the test too.
    EXPECT_EQ(sentCookies, "imported=yes");
}

TEST_F(WebKitDataStoreTest, TheCookiePolicyHoldsFromTheFirstLoad) {
    WebKitDataStores stores(folder / "data", folder / "caches");
    for (bool blocks : {true, false}) {
        // A new identifier for each round gives an empty store, so the cookie count can't include
        // one from the round before. The policy is set before the first page exists.
        auto store = stores.persistentStore(Uuid::make());
        store->setBlocksCookies(blocks);
        EXPECT_EQ(store->blocksCookies(), blocks);
        visit(store);
        auto names = cookieNames(*store, server.url("/"));
        EXPECT_EQ(names.size(), blocks ? 0u : 1u) << "blocks " << blocks;
    }
}

TEST_F(WebKitDataStoreTest, APersistentStoreIsFoundAgainByItsIdentifier) {
    auto id = Uuid::make();
    {
        // The inner scope destroys the store and its set before the second set opens the same
        // folders, so what is found afterwards must have come from disk.
        WebKitDataStores stores(folder / "data", folder / "caches");
        auto store = stores.persistentStore(id);
        EXPECT_TRUE(store->isPersistent());
        EXPECT_EQ(store->identifier(), id);
        EXPECT_EQ(stores.persistentStore(id), store);  // one session per folder while alive
        visit(store);
        EXPECT_TRUE(std::filesystem::exists(stores.dataFolder(id)));
    }
    // As after a restart: a new set of stores over the same folders.
    WebKitDataStores again(folder / "data", folder / "caches");
    auto store = again.persistentStore(id);
    EXPECT_EQ(cookieNames(*store, server.url("/")), std::vector<std::string>{"visit"});
    // A store with another identifier sees nothing, though it shares the same parent folders.
    EXPECT_TRUE(cookieNames(*again.persistentStore(Uuid::make()), server.url("/")).empty());
}

TEST_F(WebKitDataStoreTest, APrivateStoreKeepsNothingBeyondItsLife) {
    WebKitDataStores stores(folder / "data", folder / "caches");
    auto first = stores.nonPersistentStore();
    EXPECT_FALSE(first->isPersistent());
    EXPECT_FALSE(first->identifier());
    visit(first);
    // The network process may store the cookie a moment after the page has finished.
    EXPECT_TRUE(
        test::runMainLoopUntil([&] { return cookieNames(*first, server.url("/")).size() == 1u; }, 60));
    first.reset();
    // Each call makes a separate private store, so the cookie of the first must not show up here.
    EXPECT_TRUE(cookieNames(*stores.nonPersistentStore(), server.url("/")).empty());
    EXPECT_FALSE(std::filesystem::exists(folder / "data" / "WebsiteData"));
}

TEST_F(WebKitDataStoreTest, ClearingAndRemovingAStore) {
    WebKitDataStores stores(folder / "data", folder / "caches");
    auto id = Uuid::make();
    auto store = stores.persistentStore(id);
    visit(store);
    // The network process may store the cookie a moment after the page has finished.
    ASSERT_TRUE(
        test::runMainLoopUntil([&] { return cookieNames(*store, server.url("/")).size() == 1u; }, 60));
    // What the pages leave behind is for the user's eyes only.
    for (const auto& private_ : {stores.dataFolder(id), folder / "caches", stores.cacheFolder(id)})
        EXPECT_EQ(std::filesystem::status(private_).permissions() & std::filesystem::perms::all,
                  std::filesystem::perms::owner_all)
            << private_;

    bool cleared = false;
    // Clearing works while the store is still held: it empties the store but, unlike removeStore,
    // doesn't wait for the holder to let go.
    stores.removeAllWebsiteData(id, [&] { cleared = true; });
    ASSERT_TRUE(test::runMainLoopUntil([&] { return cleared; }));
    EXPECT_TRUE(cookieNames(*store, server.url("/")).empty());

    // A store in use is removed once its last holder lets it go, not before.
    std::optional<std::optional<std::string>> removal;
    // The outer optional is empty until the callback has run; the inner one carries the failure
    // text. Success is therefore an outer value that holds nothing.
    stores.removeStore(id, [&](std::optional<std::string> failure) { removal = failure; });
    // The condition is never true, so this just runs the loop for 0.2 seconds, giving a removal
    // that came too early the time to show itself. The result is ignored because running out of
    // time is expected.
    test::runMainLoopUntil([] { return false; }, 0.2);
    EXPECT_FALSE(removal);
    EXPECT_EQ(stores.waitingRemovals(), 1u);
    EXPECT_TRUE(std::filesystem::exists(stores.dataFolder(id)));

    store.reset();
    ASSERT_TRUE(test::runMainLoopUntil([&] { return removal.has_value(); }));
    // The streamed text is evaluated only if the expectation fails, which is just when the inner
    // optional has a value to read.
    EXPECT_FALSE(*removal) << **removal;
    EXPECT_EQ(stores.waitingRemovals(), 0u);
    EXPECT_FALSE(std::filesystem::exists(stores.dataFolder(id)));
    EXPECT_FALSE(std::filesystem::exists(stores.cacheFolder(id)));

    // A store taken again while its removal waits is waited for in its turn.
    auto again = Uuid::make();
    auto first = stores.persistentStore(again);
    removal.reset();
    stores.removeStore(again, [&](std::optional<std::string> failure) { removal = failure; });
    // The first holder goes and a second comes before the main loop runs again, so the pending
    // removal finds the store in use once more and must go on waiting.
    first.reset();
    auto second = stores.persistentStore(again);
    test::runMainLoopUntil([] { return false; }, 0.2);
    EXPECT_FALSE(removal);
    EXPECT_TRUE(std::filesystem::exists(stores.dataFolder(again)));
    second.reset();
    ASSERT_TRUE(test::runMainLoopUntil([&] { return removal.has_value(); }));
    EXPECT_FALSE(*removal) << **removal;
    EXPECT_FALSE(std::filesystem::exists(stores.dataFolder(again)));

    // A store that never held anything is cleared and removed at once.
    auto never = Uuid::make();
    cleared = false;
    stores.removeAllWebsiteData(never, [&] { cleared = true; });
    // Checked without running the main loop: the callback must have been called before
    // removeAllWebsiteData returned. The removal below is held to the same.
    EXPECT_TRUE(cleared);
    EXPECT_FALSE(std::filesystem::exists(stores.dataFolder(never)));
    removal.reset();
    stores.removeStore(never, [&](std::optional<std::string> failure) { removal = failure; });
    EXPECT_TRUE(removal && !*removal);
}

TEST_F(WebKitDataStoreTest, CookiesAreListedWithTheirFactsAndDeletedOneByOne) {
    WebKitDataStores stores(folder / "data", folder / "caches");
    auto store = stores.persistentStore(Uuid::make());
    visit(store);
    test::addCookie(*store, "shared", ".example.test");
    ASSERT_TRUE(test::runMainLoopUntil([&] { return test::allCookies(*store).size() == 2u; }, 60));
    auto cookies = test::allCookies(*store);
    // From here on the name hides the fixture's visit method, which can't be called by its plain
    // name in the rest of this test.
    auto visit =
        std::find_if(cookies.begin(), cookies.end(), [](const auto& c) { return c.name == "visit"; });
    ASSERT_NE(visit, cookies.end());
    EXPECT_EQ(visit->domain, "127.0.0.1");  // host-only: no dot
    EXPECT_EQ(visit->path, "/");
    ASSERT_TRUE(visit->expires);
    const double inAnHour =
        Date::fromSystemTime(std::chrono::system_clock::now()).addingSeconds(3600).unixSeconds();
    // The expected time is taken after the load, so the real expiry is earlier by however long
    // that took: 5 seconds on the way give a difference of 5, well within the 120 allowed.
    EXPECT_NEAR(visit->expires->unixSeconds(), inAnHour, 120);
    auto shared =
        std::find_if(cookies.begin(), cookies.end(), [](const auto& c) { return c.name == "shared"; });
    ASSERT_NE(shared, cookies.end());
    // The leading dot marks a cookie shared with subdomains, in contrast to the host-only one
    // above.
    EXPECT_EQ(shared->domain, ".example.test");

    bool deleted = false;
    store->deleteCookie(*shared, [&] { deleted = true; });
    ASSERT_TRUE(test::runMainLoopUntil([&] { return deleted; }));
    EXPECT_EQ(test::cookieNames(test::allCookies(*store)), std::set<std::string>{"visit"});
}

// The session names the proxy its network library sends an address through, as its settings
// pick it, and tries whether a proxy server takes connections.
TEST_F(WebKitDataStoreTest, TheProxyOfAnAddressIsNamedAndAProxyServerIsTriedDirectly) {
    // webkit_network_session_new_ephemeral hands its reference to the caller, so it is adopted and
    // not referenced a second time.
    WebKitDataStore store(GObjectRef<WebKitNetworkSession>::adopt(webkit_network_session_new_ephemeral()));
    NetworkProxy& proxy = *store.networkProxy();
    EXPECT_EQ(WebKitNetworkProxy::of(store.session()), &proxy);
    NetworkProxySettings custom;
    custom.mode = NetworkProxySettings::Mode::custom;
    custom.defaultProxy = "http://127.0.0.1:3128";
    custom.perScheme["https"] = "socks5://127.0.0.1:1080";
    custom.directHosts = {"bypassed.example", "127.0.0.0/8"};
    NetworkProxySettings direct;
    direct.mode = NetworkProxySettings::Mode::direct;
    struct Case {
        const char* name;
        NetworkProxySettings settings;
        const char* address;
        std::optional<std::string> through;
    };
    const std::vector<Case> cases = {
        {"the default proxy", custom, "http://site.example/page", "http://127.0.0.1:3128"},
        {"the scheme's own", custom, "https://site.example/", "socks5://127.0.0.1:1080"},
        {"a bypassed host", custom, "http://bypassed.example/", std::nullopt},
        {"its subdomain", custom, "http://www.bypassed.example/", std::nullopt},
        {"a bypassed range", custom, "http://127.0.0.1:8080/", std::nullopt},
        {"no proxy", direct, "http://site.example/", std::nullopt},
        {"the desktop's settings", NetworkProxySettings{}, "http://site.example/", std::nullopt},
    };
    for (const auto& c : cases) {
        proxy.apply(c.settings);
        EXPECT_EQ(proxy.proxyFor(c.address), c.through) << c.name;
    }

    std::optional<bool> listening, closed;
    proxy.reach("http://127.0.0.1:" + std::to_string(server.port()), [&](bool reached) { listening = reached; });
    proxy.reach("http://127.0.0.1:" + std::to_string(test::closedPort()), [&](bool reached) { closed = reached; });
    // Both probes run at the same time. The condition asks only whether each optional has a value,
    // so an answer of false also ends the wait.
    ASSERT_TRUE(test::runMainLoopUntil([&] { return listening && closed; }));
    EXPECT_TRUE(*listening);
    EXPECT_FALSE(*closed);
}

// What counts as a connection that couldn't be made.
TEST(WebKitNetworkProxyErrors, ConnectionFailuresAreToldApartFromOtherFailures) {
    struct Case {
        GQuark domain;
        int code;
        bool connection;
    };
    // G_IO_ERROR stands on both sides, so the domain alone can't decide; the code counts too. A
    // connection that was closed had been made first, and a bad certificate is met only after
    // connecting, so neither is a failure to connect.
    const Case cases[] = {
        {G_IO_ERROR, G_IO_ERROR_CONNECTION_REFUSED, true},
        {G_IO_ERROR, G_IO_ERROR_TIMED_OUT, true},
        {G_IO_ERROR, G_IO_ERROR_HOST_UNREACHABLE, true},
        {G_IO_ERROR, G_IO_ERROR_PROXY_FAILED, true},
        {G_RESOLVER_ERROR, G_RESOLVER_ERROR_NOT_FOUND, true},
        {G_IO_ERROR, G_IO_ERROR_CANCELLED, false},
        {G_IO_ERROR, G_IO_ERROR_CONNECTION_CLOSED, false},
        {WEBKIT_NETWORK_ERROR, WEBKIT_NETWORK_ERROR_CANCELLED, false},
        {G_TLS_ERROR, G_TLS_ERROR_BAD_CERTIFICATE, false},
    };
    for (const auto& c : cases) {
        GError* error = g_error_new_literal(c.domain, c.code, "failed");
        EXPECT_EQ(WebKitNetworkProxy::isConnectionFailure(*error), c.connection)
            << g_quark_to_string(c.domain) << " " << c.code;
        // isConnectionFailure is only lent the error, so each round frees the one it made.
        g_error_free(error);
    }
}
