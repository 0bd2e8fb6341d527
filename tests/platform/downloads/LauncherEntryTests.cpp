#include <gtest/gtest.h>

#include <gio/gio.h>

#include <string>
#include <vector>

#include "platform/GLibHandle.h"
#include "platform/UnityLauncherEntry.h"
#include "support/DownloadFixture.h"
#include "support/MainLoop.h"

using namespace mirl;
using namespace mirl::test;

namespace {

// What a dock reads of one "Update" signal.
struct SeenUpdate {
    std::string application;
    double progress = -1;
    bool progressVisible = false;
    std::int64_t count = -1;
    bool countVisible = false;
};

// A dock on the session bus of the test: its own connection, listening to every launcher entry.
class DockListener {
public:
    DockListener() {
        bus_ = GObjectRef<GDBusConnection>::adopt(g_dbus_connection_new_for_address_sync(
            g_getenv("DBUS_SESSION_BUS_ADDRESS"),
            static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                              G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
            nullptr, nullptr, nullptr));
        if (!bus_.get()) return;
        subscription_ = g_dbus_connection_signal_subscribe(
            bus_.get(), nullptr, UnityLauncherEntry::interfaceName, "Update", nullptr, nullptr,
            G_DBUS_SIGNAL_FLAGS_NONE, &DockListener::received, this, nullptr);
        // The match rule is in place once the bus has answered a call made after it.
        auto reply = g_dbus_connection_call_sync(bus_.get(), "org.freedesktop.DBus", "/org/freedesktop/DBus",
                                                 "org.freedesktop.DBus", "GetId", nullptr, nullptr,
                                                 G_DBUS_CALL_FLAGS_NONE, -1, nullptr, nullptr);
        if (reply) g_variant_unref(reply);
    }
    ~DockListener() {
        if (bus_.get()) g_dbus_connection_signal_unsubscribe(bus_.get(), subscription_);
    }
    bool connected() const { return bus_.get() != nullptr; }
    std::vector<SeenUpdate> seen;

private:
    static void received(GDBusConnection*, const char*, const char*, const char*, const char*, GVariant* parameters,
                         gpointer self) {
        SeenUpdate update;
        const char* application = nullptr;
        GVariantIter* properties = nullptr;
        g_variant_get(parameters, "(&sa{sv})", &application, &properties);
        update.application = application;
        const char* key = nullptr;
        GVariant* value = nullptr;
        while (g_variant_iter_loop(properties, "{&sv}", &key, &value)) {
            const std::string name = key;
            if (name == "progress") update.progress = g_variant_get_double(value);
            if (name == "progress-visible") update.progressVisible = g_variant_get_boolean(value);
            if (name == "count") update.count = g_variant_get_int64(value);
            if (name == "count-visible") update.countVisible = g_variant_get_boolean(value);
        }
        g_variant_iter_free(properties);
        static_cast<DockListener*>(self)->seen.push_back(update);
    }

    GObjectRef<GDBusConnection> bus_;
    guint subscription_ = 0;
};

DownloadResponse lengthOf(std::int64_t length) {
    DownloadResponse response;
    response.address = "https://files.test/a.bin";
    response.expectedLength = length;
    return response;
}

using LauncherEntryTest = DownloadFixture;

}  // namespace

TEST_F(LauncherEntryTest, ADockOnTheBusSeesProgressThenACountThenNothing) {
    DockListener dock;
    ASSERT_TRUE(dock.connected());
    UnityLauncherEntry entry;
    manager->launcher = &entry;
    allowAndSaveAs("a.bin");
    auto a = start();
    a->askDestination("a.bin", lengthOf(4));
    a->receive("ab");
    queue.advance(std::chrono::milliseconds(17));  // progress shows at the next frame
    ASSERT_TRUE(runMainLoopUntil([&] { return !dock.seen.empty() && dock.seen.back().progress == 0.5; }, 30));
    EXPECT_EQ(dock.seen.back().application, "application://app.quorvel.mirl.desktop");
    EXPECT_TRUE(dock.seen.back().progressVisible);
    EXPECT_FALSE(dock.seen.back().countVisible);

    allowAndSaveAs("b.bin");
    auto b = start();
    ASSERT_TRUE(runMainLoopUntil([&] { return dock.seen.back().count == 2; }, 30));
    EXPECT_TRUE(dock.seen.back().countVisible);

    b->askDestination("b.bin", lengthOf(4));
    a->receive("cd");
    b->receive("abcd");
    queue.advance(std::chrono::milliseconds(17));
    a->finish();
    b->finish();
    settle();
    ASSERT_TRUE(runMainLoopUntil([&] { return !dock.seen.back().progressVisible && !dock.seen.back().countVisible; }, 30));
    EXPECT_EQ(dock.seen.back().count, 0);
}
