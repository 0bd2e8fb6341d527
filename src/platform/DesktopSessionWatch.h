#pragma once

#include <gio/gio.h>

#include "platform/GLibHandle.h"

namespace mirl {

class Desktop;

// Tells the desktop model when the user's session is switched away or locked and when the
// machine goes to sleep: logind on the system bus (the session's Active turning false,
// PrepareForSleep(true)) and the screen saver on the session bus (ActiveChanged(true)); when it
// wakes again (PrepareForSleep(false)); and the computer's pretty name from hostnamed on the
// system bus. Signals arrive on the main thread. A bus or service that is missing reports nothing.
class DesktopSessionWatch {
public:
    explicit DesktopSessionWatch(Desktop& desktop, GBusType system = G_BUS_TYPE_SYSTEM,
                                 GBusType session = G_BUS_TYPE_SESSION);
    ~DesktopSessionWatch();
    DesktopSessionWatch(const DesktopSessionWatch&) = delete;
    DesktopSessionWatch& operator=(const DesktopSessionWatch&) = delete;

private:
    static void sleeping(GDBusConnection*, const char*, const char*, const char*, const char*, GVariant*,
                         gpointer);
    static void screenSaver(GDBusConnection*, const char*, const char*, const char*, const char*, GVariant*,
                            gpointer);
    static void sessionChanged(GDBusConnection*, const char*, const char*, const char*, const char*,
                               GVariant*, gpointer);
    static void sessionFound(GObject*, GAsyncResult*, gpointer);
    static void prettyNameRead(GObject*, GAsyncResult*, gpointer);

    Desktop& desktop_;
    GObjectRef<GDBusConnection> system_;
    GObjectRef<GDBusConnection> session_;
    GObjectRef<GCancellable> cancellable_;
    guint sleepSubscription_ = 0;
    guint screenSaverSubscription_ = 0;
    guint sessionSubscription_ = 0;
};

}  // namespace mirl
