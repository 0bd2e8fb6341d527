/*
 * Registers an object on the session bus that answers the notification calls, then claims the
 * service's name, so a client that finds the name finds the object. GDBus delivers the calls and
 * the name callback through the main context that was the thread's default at construction, so
 * neither arrives until that context runs. Each Notify adds to shown, and owned tells when the
 * name has been gained.
 */
#pragma once

#include <gio/gio.h>

#include <string>
#include <vector>

namespace mirl::test {

// GDBus checks incoming arguments against this description before call() runs, so the positions
// read there must agree with it.
inline constexpr const char* notificationsInterface = R"(<node>
  <interface name="org.freedesktop.Notifications">
    <method name="Notify">
      <arg type="s" direction="in"/><arg type="u" direction="in"/><arg type="s" direction="in"/>
      <arg type="s" direction="in"/><arg type="s" direction="in"/><arg type="as" direction="in"/>
      <arg type="a{sv}" direction="in"/><arg type="i" direction="in"/><arg type="u" direction="out"/>
    </method>
    <method name="CloseNotification"><arg type="u" direction="in"/></method>
    <method name="GetCapabilities"><arg type="as" direction="out"/></method>
    <method name="GetServerInformation">
      <arg type="s" direction="out"/><arg type="s" direction="out"/><arg type="s" direction="out"/>
      <arg type="s" direction="out"/>
    </method>
  </interface>
</node>)";

// The desktop's notification service on the test session's bus, recording what it is asked to show.
class MockNotificationService {
public:
    struct Shown {
        std::string summary;
        std::string body;
    };

    MockNotificationService() {
        bus_ = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
        GDBusNodeInfo* info = g_dbus_node_info_new_for_xml(notificationsInterface, nullptr);
        static const GDBusInterfaceVTable vtable = {&MockNotificationService::call, nullptr, nullptr, {}};
        object_ = g_dbus_connection_register_object(bus_, "/org/freedesktop/Notifications",
                                                    info->interfaces[0], &vtable, this, nullptr, nullptr);
        // The registration keeps its own reference to the interface description.
        g_dbus_node_info_unref(info);
        owner_ = g_bus_own_name_on_connection(
            bus_, "org.freedesktop.Notifications", G_BUS_NAME_OWNER_FLAGS_NONE,
            +[](GDBusConnection*, const char*, gpointer self) {
                static_cast<MockNotificationService*>(self)->owned = true;
            },
            nullptr, this, nullptr);
    }
    ~MockNotificationService() {
        // Both registrations hold a raw pointer to this object, so they end before it does.
        g_bus_unown_name(owner_);
        g_dbus_connection_unregister_object(bus_, object_);
        g_object_unref(bus_);
    }

    // Stays false while another owner holds the name, since the request then waits in the bus's
    // queue.
    bool owned = false;
    std::vector<Shown> shown;

private:
    static void call(GDBusConnection*, const char*, const char*, const char*, const char* method,
                     GVariant* parameters, GDBusMethodInvocation* invocation, gpointer data) {
        auto* self = static_cast<MockNotificationService*>(data);
        std::string name = method;
        if (name == "Notify") {
            const char *summary = nullptr, *body = nullptr;
            // Children 3 and 4 follow the application name, the replaced ID and the icon. The &s
            // format borrows the text from parameters, and Shown copies it.
            g_variant_get_child(parameters, 3, "&s", &summary);
            g_variant_get_child(parameters, 4, "&s", &body);
            self->shown.push_back({summary, body});
            // The ID is the new length of the list, so the first is 1. A notification meant to
            // replace an earlier one is still recorded as a new entry.
            g_dbus_method_invocation_return_value(
                invocation, g_variant_new("(u)", static_cast<guint32>(self->shown.size())));
        } else if (name == "GetCapabilities") {
            // The ^as format reads the array up to its closing null.
            const char* capabilities[] = {"body", "actions", nullptr};
            g_dbus_method_invocation_return_value(invocation, g_variant_new("(^as)", capabilities));
        } else if (name == "GetServerInformation") {
            g_dbus_method_invocation_return_value(invocation,
                                                  g_variant_new("(ssss)", "mock", "mirl", "1", "1.2"));
        } else {
            // CloseNotification gets an empty reply and leaves shown as it is.
            g_dbus_method_invocation_return_value(invocation, nullptr);
        }
    }

    GDBusConnection* bus_ = nullptr;
    guint object_ = 0;
    guint owner_ = 0;
};

}  // namespace mirl::test
