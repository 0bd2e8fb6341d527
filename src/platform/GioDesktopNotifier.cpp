#include "platform/GioDesktopNotifier.h"

#include <utility>

namespace mirl {

namespace {

bool nameHasOwner(GDBusConnection* bus, const char* name) {
    GVariant* reply = g_dbus_connection_call_sync(bus, "org.freedesktop.DBus", "/org/freedesktop/DBus",
                                                  "org.freedesktop.DBus", "NameHasOwner", g_variant_new("(s)", name),
                                                  G_VARIANT_TYPE("(b)"), G_DBUS_CALL_FLAGS_NONE, 2000, nullptr, nullptr);
    if (!reply) return false;
    gboolean owned = FALSE;
    g_variant_get(reply, "(b)", &owned);
    g_variant_unref(reply);
    return owned;
}

}  // namespace

GioDesktopNotifier::GioDesktopNotifier(GApplication* application, std::string clickAction)
    : application_(application), clickAction_(std::move(clickAction)) {}

bool GioDesktopNotifier::available() const {
    if (!application_ || !g_application_get_is_registered(application_)) return false;
    GDBusConnection* bus = g_application_get_dbus_connection(application_);
    if (!bus) return false;
    for (const char* name : {"org.freedesktop.Notifications", "org.gtk.Notifications", "org.freedesktop.portal.Desktop"})
        if (nameHasOwner(bus, name)) return true;
    return false;
}

bool GioDesktopNotifier::deliver(const std::string& identifier, const Content& content) {
    if (!available()) return false;
    GNotification* notification = g_notification_new(content.title.c_str());
    // The desktop's notifications have no subtitle: the site leads the body.
    std::string body = content.subtitle;
    if (!content.body.empty()) body += (body.empty() ? "" : "\n") + content.body;
    g_notification_set_body(notification, body.c_str());
    g_notification_set_default_action_and_target(notification, clickAction_.c_str(), "s", identifier.c_str());
    if (!content.sound) g_notification_set_priority(notification, G_NOTIFICATION_PRIORITY_LOW);
    g_application_send_notification(application_, identifier.c_str(), notification);
    g_object_unref(notification);
    return true;
}

void GioDesktopNotifier::withdraw(const std::vector<std::string>& identifiers) {
    if (!application_) return;
    for (const auto& identifier : identifiers) g_application_withdraw_notification(application_, identifier.c_str());
}

}  // namespace mirl
