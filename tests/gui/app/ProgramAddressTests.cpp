#include <gio/gio.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <mutex>
#include <string>
#include <vector>

#include "core/base/GLibHandle.h"
#include "core/base/Url.h"
#include "core/model/BrowserSnapshot.h"
#include "support/MainLoop.h"
#include "support/ProgramHome.h"
#include "support/RunningProgram.h"

using namespace mirl;

namespace {

using test::FolderWatch;
using test::Program;
using test::readSession;
using test::savedTabTitled;

// A page that makes its own address 20 MiB long twice over: a fragment, then a replaced address
// whose query is as long.
constexpr const char* hugeAddressPage = R"(<title>huge</title><script>
const filler = 'a'.repeat(20 * 1024 * 1024);
location.hash = filler;
history.replaceState(null, '', '/huge?' + filler);
document.title = 'done';
</script>)";

}  // namespace

// The address a page makes for itself, and one a script hands in, are held to the address
// limit: the program keeps answering, keeps its memory and writes a small session.
TEST(Program, HugeAddressesFromAPageOrTheBusAreHeldToTheLimit) {
    test::ProgramHome site(hugeAddressPage);
    Program mirl(site.home, {site.server.url("/page")});
    ASSERT_TRUE(test::runMainLoopUntil(
        [&] {
            auto session = readSession(site.sessionFile);
            return session && savedTabTitled(*session, "page");
        },
        120));

    auto bus = GObjectRef<GDBusConnection>::adopt(g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr));
    test::ProgramBus programBus;
    auto call = [&](const char* method, GVariant* parameters, std::string* error) {
        return GVariantHandle(programBus.callApplication(method, parameters, error));
    };
    auto withText = [](const char* key, const std::string& text) {
        GVariantBuilder arguments;
        g_variant_builder_init(&arguments, G_VARIANT_TYPE("a{sv}"));
        g_variant_builder_add(&arguments, "{sv}", key, g_variant_new_string(text.c_str()));
        return g_variant_builder_end(&arguments);
    };
    const auto before = mirl.residentBytes();
    ASSERT_GT(before, 0u);

    std::string error;
    auto opened = call(
        "BrowserCommand",
        g_variant_new("(s@a{sv})", "open location", withText("direct", site.server.url("/huge"))), &error);
    ASSERT_TRUE(opened) << error;
    const char* tabPath = nullptr;
    g_variant_get(opened.get(), "(&o)", &tabPath);
    const std::string tab = tabPath;
    std::optional<SavedTab> saved;
    // The program answers the bus all along, which it does only between its main loop's turns.
    auto slowest = std::chrono::steady_clock::duration::zero();
    auto ping = [&] {
        const auto start = std::chrono::steady_clock::now();
        GVariantHandle reply(g_dbus_connection_call_sync(
            bus.get(), "app.quorvel.mirl", "/app/quorvel/mirl", "org.freedesktop.DBus.Properties", "Get",
            g_variant_new("(ss)", "app.quorvel.mirl.Application", "Windows"), nullptr, G_DBUS_CALL_FLAGS_NONE,
            30000, nullptr, nullptr));
        slowest = std::max(slowest, std::chrono::steady_clock::now() - start);
        return reply.get() != nullptr;
    };
    ASSERT_TRUE(test::ProgramBus::waitFor([&] {
        EXPECT_TRUE(ping());
        auto session = readSession(site.sessionFile);
        saved = session ? savedTabTitled(*session, "done") : std::nullopt;
        return saved.has_value();
    }));
    // The engine's own work on the page's 20 MiB messages takes a third of a second here; before
    // the address was held to the limit the program stood still for seconds.
    EXPECT_LT(slowest, std::chrono::seconds(2)) << std::chrono::duration<double>(slowest).count() << " s";
    // The fragment and then the query go; what stays names the same page.
    EXPECT_EQ(saved->address, site.server.url("/huge"));
    EXPECT_LT(test::fileSizeOrNone(site.sessionFile), 1'000'000u);

    // A script's address past the limit is refused with a reason.
    const std::string huge = site.server.url("/page") + "#" + std::string(10'000'000, 'a');
    EXPECT_FALSE(call("Make", g_variant_new("(s@a{sv}o)", "ctab", withText("URL", huge), "/"), &error));
    EXPECT_EQ(error, "use a URL of at most 2 MB");
    EXPECT_FALSE(call("BrowserCommand", g_variant_new("(s@a{sv})", "open location", withText("direct", huge)),
                      &error));
    EXPECT_EQ(error, "use a URL of at most 2 MB");

    // The program answers at once, and lets go of what the page made once its tab closes.
    GVariantBuilder closing;
    g_variant_builder_init(&closing, G_VARIANT_TYPE("a{sv}"));
    g_variant_builder_add(&closing, "{sv}", "tab", g_variant_new_object_path(tab.c_str()));
    ASSERT_TRUE(call("BrowserCommand", g_variant_new("(sa{sv})", "close", &closing), &error)) << error;
    ASSERT_TRUE(test::ProgramBus::waitFor([&] {
        auto session = readSession(site.sessionFile);
        return session && !savedTabTitled(*session, "done");
    }));
    // The engine hands its own copies back to the system a few seconds after the page goes.
    std::uint64_t after = 0;
    EXPECT_TRUE(test::ProgramBus::waitFor(
        [&] {
            after = mirl.residentBytes();
            return after < before + 100'000'000u;
        },
        60))
        << "resident " << before / 1'000'000 << " MB before, " << after / 1'000'000 << " MB after";
    EXPECT_LT(test::fileSizeOrNone(site.sessionFile), 1'000'000u);
    ASSERT_TRUE(mirl.quit());
}

// Started with many addresses, the program loads the tab it shows (the last) before the others,
// and every one of the others after it.
TEST(Program, ManyAddressesAtAStartLoadTheShownTabFirst) {
    test::TempDir home;
    test::acceptShippedTerms(home / "data");
    test::LoopbackServer server;
    std::mutex mutex;
    std::vector<std::string> requested;
    server.server.Get("/tab", [&](const httplib::Request& req, httplib::Response& res) {
        {
            std::lock_guard guard(mutex);
            requested.push_back(req.get_param_value("n"));
        }
        g_main_context_wakeup(nullptr);
        res.set_content("<title>tab " + req.get_param_value("n") + "</title>", "text/html");
    });
    server.start();
    constexpr int count = 8;
    std::vector<std::string> addresses;
    for (int n = 1; n <= count; ++n) addresses.push_back(server.url("/tab?n=" + std::to_string(n)));

    Program mirl(home, addresses);
    ASSERT_TRUE(test::runMainLoopUntil(
        [&] {
            std::lock_guard guard(mutex);
            return requested.size() >= static_cast<std::size_t>(count);
        },
        120));
    std::lock_guard guard(mutex);
    EXPECT_EQ(requested.front(), std::to_string(count));
    auto sorted = requested;
    std::sort(sorted.begin(), sorted.end());
    sorted.erase(std::unique(sorted.begin(), sorted.end()), sorted.end());
    EXPECT_EQ(sorted.size(), static_cast<std::size_t>(count)) << "every address loads";
}
