#include "platform/DesktopSessionWatch.h"

#include <unistd.h>

#include "core/base/Desktop.h"

namespace mirl {

namespace {

constexpr const char* logind = "org.freedesktop.login1";
constexpr const char* logindSession = "org.freedesktop.login1.Session";

bool firstBoolean(GVariant* parameters) {
    if (!g_variant_is_of_type(parameters, G_VARIANT_TYPE("(b)"))) return false;
    gboolean value = FALSE;
    g_variant_get(parameters, "(b)", &value);
    return value;
}

}  // namespace

DesktopSessionWatch::DesktopSessionWatch(Desktop& desktop, GBusType system, GBusType session)
    : desktop_(desktop),
      system_(GObjectRef<GDBusConnection>::adopt(g_bus_get_sync(system, nullptr, nullptr))),
      session_(GObjectRef<GDBusConnection>::adopt(g_bus_get_sync(session, nullptr, nullptr))),
      cancellable_(GObjectRef<GCancellable>::adopt(g_cancellable_new())) {
    if (system_) {
        sleepSubscription_ = g_dbus_connection_signal_subscribe(
            system_.get(), logind, "org.freedesktop.login1.Manager", "PrepareForSleep",
            "/org/freedesktop/login1", nullptr, G_DBUS_SIGNAL_FLAGS_NONE, sleeping, this, nullptr);
        // The session's own object, to follow its Active property.
        g_dbus_connection_call(system_.get(), logind, "/org/freedesktop/login1",
                               "org.freedesktop.login1.Manager", "GetSessionByPID",
                               g_variant_new("(u)", static_cast<guint32>(getpid())), G_VARIANT_TYPE("(o)"),
                               G_DBUS_CALL_FLAGS_NONE, 5000, cancellable_.get(), sessionFound, this);
        g_dbus_connection_call(system_.get(), "org.freedesktop.hostname1", "/org/freedesktop/hostname1",
                               "org.freedesktop.DBus.Properties", "Get",
                               g_variant_new("(ss)", "org.freedesktop.hostname1", "PrettyHostname"),
                               G_VARIANT_TYPE("(v)"), G_DBUS_CALL_FLAGS_NONE, 5000, cancellable_.get(),
                               prettyNameRead, this);
    }
    if (session_)
        // Screen savers of several desktops speak this interface, each under its own name.
        screenSaverSubscription_ = g_dbus_connection_signal_subscribe(
            session_.get(), nullptr, "org.freedesktop.ScreenSaver", "ActiveChanged", nullptr, nullptr,
            G_DBUS_SIGNAL_FLAGS_NONE, screenSaver, this, nullptr);
}

DesktopSessionWatch::~DesktopSessionWatch() {
    g_cancellable_cancel(cancellable_.get());
    for (guint subscription : {sleepSubscription_, sessionSubscription_})
        if (subscription) g_dbus_connection_signal_unsubscribe(system_.get(), subscription);
    if (screenSaverSubscription_)
        g_dbus_connection_signal_unsubscribe(session_.get(), screenSaverSubscription_);
}

void DesktopSessionWatch::sessionFound(GObject* source, GAsyncResult* result, gpointer data) {
    GError* error = nullptr;
    GVariantHandle reply(g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, &error));
    GErrorHandle failure(error);
    // Cancelled with the watch, or no logind session: nothing to follow.
    if (!reply) return;
    auto* watch = static_cast<DesktopSessionWatch*>(data);
    const char* path = nullptr;
    g_variant_get(reply.get(), "(&o)", &path);
    watch->sessionSubscription_ = g_dbus_connection_signal_subscribe(
        watch->system_.get(), logind, "org.freedesktop.DBus.Properties", "PropertiesChanged", path,
        logindSession, G_DBUS_SIGNAL_FLAGS_NONE, sessionChanged, watch, nullptr);
}

void DesktopSessionWatch::prettyNameRead(GObject* source, GAsyncResult* result, gpointer data) {
    GError* error = nullptr;
    GVariantHandle reply(g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, &error));
    GErrorHandle failure(error);
    // Cancelled with the watch, or no hostnamed: the host name stands in.
    if (!reply) return;
    GVariant* boxed = nullptr;
    g_variant_get(reply.get(), "(v)", &boxed);
    GVariantHandle value(boxed);
    if (!g_variant_is_of_type(value.get(), G_VARIANT_TYPE_STRING)) return;
    static_cast<DesktopSessionWatch*>(data)->desktop_.computerName =
        g_variant_get_string(value.get(), nullptr);
}

void DesktopSessionWatch::sleeping(GDBusConnection*, const char*, const char*, const char*, const char*,
                                   GVariant* parameters, gpointer data) {
    if (!g_variant_is_of_type(parameters, G_VARIANT_TYPE("(b)"))) return;
    auto& desktop = static_cast<DesktopSessionWatch*>(data)->desktop_;
    if (firstBoolean(parameters))
        desktop.screensDidSleep.emit();
    else
        desktop.didWake.emit();
}

void DesktopSessionWatch::screenSaver(GDBusConnection*, const char*, const char*, const char*, const char*,
                                      GVariant* parameters, gpointer data) {
    if (firstBoolean(parameters))
        static_cast<DesktopSessionWatch*>(data)->desktop_.sessionDidResignActive.emit();
}

void DesktopSessionWatch::sessionChanged(GDBusConnection*, const char*, const char*, const char*, const char*,
                                         GVariant* parameters, gpointer data) {
    if (!g_variant_is_of_type(parameters, G_VARIANT_TYPE("(sa{sv}as)"))) return;
    GVariantHandle changed(g_variant_get_child_value(parameters, 1));
    gboolean active = TRUE;
    const bool named = g_variant_lookup(changed.get(), "Active", "b", &active);
    if (named && !active) static_cast<DesktopSessionWatch*>(data)->desktop_.sessionDidResignActive.emit();
}

}  // namespace mirl
