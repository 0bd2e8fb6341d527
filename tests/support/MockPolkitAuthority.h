/*
 * Offers one object under polkit's bus name and gives every CheckAuthorization the answer fixed at
 * construction, whoever the subject is. The object is registered before the name is requested, and
 * owned turns true once the name callback has run. Calls are dispatched by the main context that
 * was the thread's default at construction, so code that blocks that context while waiting for an
 * answer holds up the reply.
 */
#pragma once

#include <gio/gio.h>

#include <string>
#include <vector>

namespace mirl::test {

// Polkit's authority on the test session's bus, answering every check as the test says: the
// authority of a machine whose agent asked the user and heard the answer. The checks reach it
// when the system bus is the session's (DBUS_SYSTEM_BUS_ADDRESS), in this process or in a
// program it starts.
class MockPolkitAuthority {
public:
    // The defaults are a plain refusal. A user who closed the dialog is {false, false, true}:
    // authorized and challenge go out as they are, and dismissed becomes an entry in the details.
    struct Answer {
        bool authorized = false;
        bool challenge = false;
        bool dismissed = false;
    };

    explicit MockPolkitAuthority(Answer answer) : answer_(answer) {
        static constexpr const char* interface = R"xml(<node>
  <interface name="org.freedesktop.PolicyKit1.Authority">
    <method name="CheckAuthorization">
      <arg type="(sa{sv})" direction="in"/><arg type="s" direction="in"/><arg type="a{ss}" direction="in"/>
      <arg type="u" direction="in"/><arg type="s" direction="in"/><arg type="(bba{ss})" direction="out"/>
    </method>
    <method name="CancelCheckAuthorization"><arg type="s" direction="in"/></method>
  </interface>
</node>)xml";
        bus_ = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
        GDBusNodeInfo* info = g_dbus_node_info_new_for_xml(interface, nullptr);
        static const GDBusInterfaceVTable vtable = {&MockPolkitAuthority::call, nullptr, nullptr, {}};
        object_ = g_dbus_connection_register_object(bus_, "/org/freedesktop/PolicyKit1/Authority",
                                                    info->interfaces[0], &vtable, this, nullptr, nullptr);
        g_dbus_node_info_unref(info);
        owner_ = g_bus_own_name_on_connection(
            bus_, "org.freedesktop.PolicyKit1", G_BUS_NAME_OWNER_FLAGS_NONE,
            +[](GDBusConnection*, const char*, gpointer self) { static_cast<MockPolkitAuthority*>(self)->owned = true; },
            nullptr, this, nullptr);
    }
    ~MockPolkitAuthority() {
        // Giving up the name first keeps new callers from finding it while the object goes.
        g_bus_unown_name(owner_);
        g_dbus_connection_unregister_object(bus_, object_);
        g_object_unref(bus_);
    }
    // The bus holds this object's address as callback data, and a copy's destructor would release
    // the same registrations again.
    MockPolkitAuthority(const MockPolkitAuthority&) = delete;
    MockPolkitAuthority& operator=(const MockPolkitAuthority&) = delete;

    bool owned = false;
    // The actions checked, in order.
    std::vector<std::string> actions;

private:
    static void call(GDBusConnection*, const char*, const char*, const char*, const char* method,
                     GVariant* parameters, GDBusMethodInvocation* invocation, gpointer data) {
        auto* self = static_cast<MockPolkitAuthority*>(data);
        if (std::string(method) != "CheckAuthorization") {
            // CancelCheckAuthorization lands here: an empty reply, with no action recorded.
            g_dbus_method_invocation_return_value(invocation, nullptr);
            return;
        }
        const char* action = nullptr;
        // Child 1 is the action's ID; child 0, the subject, isn't read.
        g_variant_get_child(parameters, 1, "&s", &action);
        self->actions.push_back(action);
        GVariantBuilder details;
        // Naming the type lets the array be empty when nothing was dismissed.
        g_variant_builder_init(&details, G_VARIANT_TYPE("a{ss}"));
        if (self->answer_.dismissed) g_variant_builder_add(&details, "{ss}", "polkit.dismissed", "true");
        // The outer parentheses are the reply's argument list, the inner ones its single result.
        // g_variant_new consumes the builder, so it needs no clearing.
        g_dbus_method_invocation_return_value(
            invocation, g_variant_new("((bba{ss}))", self->answer_.authorized, self->answer_.challenge, &details));
    }

    Answer answer_;
    GDBusConnection* bus_ = nullptr;
    guint object_ = 0;
    guint owner_ = 0;
};

}  // namespace mirl::test
