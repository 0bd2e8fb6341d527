#include <gio/gio.h>
#include <gtest/gtest.h>

#include "core/base/Desktop.h"
#include "platform/DesktopSessionWatch.h"
#include "platform/GLibHandle.h"
#include "support/MainLoop.h"

namespace mirl {
namespace {

// A peer on the test session's bus that plays logind (under its name) and a screen saver.
struct DesktopPeer {
    DesktopPeer() {
        bus = GObjectRef<GDBusConnection>::adopt(g_dbus_connection_new_for_address_sync(
            g_getenv("DBUS_SESSION_BUS_ADDRESS"),
            GDBusConnectionFlags(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                 G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
            nullptr, nullptr, nullptr));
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
    int resigned = 0, slept = 0;
    desktop.sessionDidResignActive.connect([&] { ++resigned; });
    desktop.screensDidSleep.connect([&] { ++slept; });
    // logind's place taken by the test session's bus.
    DesktopSessionWatch watch(desktop, G_BUS_TYPE_SESSION, G_BUS_TYPE_SESSION);

    // Waking and the screen saver going away say nothing; the signals after them arrive in order.
    peer.emit("/org/freedesktop/login1", "org.freedesktop.login1.Manager", "PrepareForSleep", false);
    peer.emit("/org/freedesktop/ScreenSaver", "org.freedesktop.ScreenSaver", "ActiveChanged", false);
    peer.emit("/org/freedesktop/ScreenSaver", "org.freedesktop.ScreenSaver", "ActiveChanged", true);
    ASSERT_TRUE(test::runMainLoopUntil([&] { return resigned > 0; }, 30));
    EXPECT_EQ(slept, 0);
    peer.emit("/org/freedesktop/login1", "org.freedesktop.login1.Manager", "PrepareForSleep", true);
    ASSERT_TRUE(test::runMainLoopUntil([&] { return slept > 0; }, 30));
    EXPECT_EQ(resigned, 1);
    EXPECT_EQ(slept, 1);
}

}  // namespace
}  // namespace mirl
