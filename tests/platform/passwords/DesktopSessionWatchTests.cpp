#include <gio/gio.h>
#include <gtest/gtest.h>

#include "core/base/Desktop.h"
#include "platform/DesktopSessionWatch.h"
#include "platform/GLibHandle.h"
#include "support/MainLoop.h"

namespace mirl {
namespace {

// A connection of the test's own to the session's bus, so that its peer is another than the watch.
GObjectRef<GDBusConnection> ownConnection() {
    return GObjectRef<GDBusConnection>::adopt(g_dbus_connection_new_for_address_sync(
        g_getenv("DBUS_SESSION_BUS_ADDRESS"),
        GDBusConnectionFlags(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                             G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
        nullptr, nullptr, nullptr));
}

// A peer on the test session's bus that plays logind (under its name) and a screen saver.
struct DesktopPeer {
    DesktopPeer() {
        bus = ownConnection();
        owner = g_bus_own_name_on_connection(
            bus.get(), "org.freedesktop.login1", G_BUS_NAME_OWNER_FLAGS_NONE,
            [](GDBusConnection*, const char*, gpointer data) { *static_cast<bool*>(data) = true; }, nullptr,
            &named, nullptr);
    }
    ~DesktopPeer() { g_bus_unown_name(owner); }

    void emit(const char* path, const char* interface, const char* member, bool value) {
        g_dbus_connection_emit_signal(bus.get(), nullptr, path, interface, member,
                                      g_variant_new("(b)", value), nullptr);
        g_dbus_connection_flush_sync(bus.get(), nullptr, nullptr);
    }

    GObjectRef<GDBusConnection> bus;
    guint owner = 0;
    bool named = false;
};

TEST(DesktopSessionWatch, ALockedScreenAndSleepReachTheDesktop) {
    DesktopPeer peer;
    ASSERT_TRUE(peer.bus);
    ASSERT_TRUE(test::runMainLoopUntil([&] { return peer.named; }, 30));
    Desktop desktop;
    int resigned = 0, slept = 0, woke = 0;
    desktop.sessionDidResignActive.connect([&] { ++resigned; });
    desktop.screensDidSleep.connect([&] { ++slept; });
    desktop.didWake.connect([&] { ++woke; });
    // logind's place taken by the test session's bus.
    DesktopSessionWatch watch(desktop, G_BUS_TYPE_SESSION, G_BUS_TYPE_SESSION);

    // The watch's subscriptions travel to the bus ahead of anything it sends later on its
    // connection (the shared one of the session): one round trip there and they are in place.
    auto shared = GObjectRef<GDBusConnection>::adopt(g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr));
    ASSERT_TRUE(shared);
    GVariantHandle busID(g_dbus_connection_call_sync(shared.get(), "org.freedesktop.DBus", "/org/freedesktop/DBus",
                                                     "org.freedesktop.DBus", "GetId", nullptr, G_VARIANT_TYPE("(s)"),
                                                     G_DBUS_CALL_FLAGS_NONE, -1, nullptr, nullptr));
    ASSERT_TRUE(busID);
    // The watch learns who owns logind's name by asking the bus, and drops logind's signals until
    // the answer is in; a screen-saver signal after each probe shows that the probe was handled.
    for (int probe = 0; woke == 0 && probe < 100; ++probe) {
        const int before = resigned;
        peer.emit("/org/freedesktop/login1", "org.freedesktop.login1.Manager", "PrepareForSleep", false);
        peer.emit("/org/freedesktop/ScreenSaver", "org.freedesktop.ScreenSaver", "ActiveChanged", true);
        ASSERT_TRUE(test::runMainLoopUntil([&] { return resigned > before; }, 30));
    }
    ASSERT_EQ(woke, 1);
    resigned = slept = woke = 0;

    // Waking is its own signal and the screen saver going away says nothing; the signals after
    // them arrive in order.
    peer.emit("/org/freedesktop/login1", "org.freedesktop.login1.Manager", "PrepareForSleep", false);
    peer.emit("/org/freedesktop/ScreenSaver", "org.freedesktop.ScreenSaver", "ActiveChanged", false);
    peer.emit("/org/freedesktop/ScreenSaver", "org.freedesktop.ScreenSaver", "ActiveChanged", true);
    ASSERT_TRUE(test::runMainLoopUntil([&] { return resigned > 0; }, 30));
    EXPECT_EQ(slept, 0);
    EXPECT_EQ(woke, 1);
    peer.emit("/org/freedesktop/login1", "org.freedesktop.login1.Manager", "PrepareForSleep", true);
    ASSERT_TRUE(test::runMainLoopUntil([&] { return slept > 0; }, 30));
    EXPECT_EQ(resigned, 1);
    EXPECT_EQ(slept, 1);
}

// hostnamed, as the test session's bus plays it: an object with the pretty name.
struct HostnamePeer {
    explicit HostnamePeer(const char* prettyName) : name(prettyName) {
        bus = ownConnection();
        info = g_dbus_node_info_new_for_xml(
            "<node><interface name='org.freedesktop.hostname1'>"
            "<property name='PrettyHostname' type='s' access='read'/></interface></node>",
            nullptr);
        static const GDBusInterfaceVTable table = {
            nullptr,
            [](GDBusConnection*, const char*, const char*, const char*, const char*, GError**, gpointer data)
                -> GVariant* { return g_variant_new_string(static_cast<HostnamePeer*>(data)->name); },
            nullptr,
            {}};
        registration = g_dbus_connection_register_object(bus.get(), "/org/freedesktop/hostname1",
                                                         info->interfaces[0], &table, this, nullptr, nullptr);
        owner = g_bus_own_name_on_connection(
            bus.get(), "org.freedesktop.hostname1", G_BUS_NAME_OWNER_FLAGS_NONE,
            [](GDBusConnection*, const char*, gpointer data) { *static_cast<bool*>(data) = true; }, nullptr,
            &named, nullptr);
    }
    ~HostnamePeer() {
        g_bus_unown_name(owner);
        g_dbus_connection_unregister_object(bus.get(), registration);
        g_dbus_node_info_unref(info);
    }

    const char* name;
    GObjectRef<GDBusConnection> bus;
    GDBusNodeInfo* info = nullptr;
    guint registration = 0;
    guint owner = 0;
    bool named = false;
};

TEST(DesktopSessionWatch, ReadsTheComputersPrettyName) {
    HostnamePeer peer("Ada’s laptop");
    ASSERT_TRUE(test::runMainLoopUntil([&] { return peer.named; }, 30));
    Desktop desktop;
    DesktopSessionWatch watch(desktop, G_BUS_TYPE_SESSION, G_BUS_TYPE_SESSION);
    ASSERT_TRUE(test::runMainLoopUntil([&] { return !desktop.computerName.empty(); }, 30));
    EXPECT_EQ(desktop.computerName, "Ada’s laptop");
}

}  // namespace
}  // namespace mirl
