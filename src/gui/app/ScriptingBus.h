#pragma once

#include <gio/gio.h>
#include <sigc++/connection.h>

#include <map>
#include <memory>
#include <string>

#include "core/base/GLibHandle.h"
#include "core/base/Lifetime.h"
#include "core/base/Uuid.h"

namespace mirl {

class BrowserApplication;
class BrowserTab;
class BrowserWindowState;
class Scripting;

// The scripting model on the session bus: the application's object at its object path, each
// window at ".../scripting/window/<id>" and each of its tabs at ".../scripting/window/<id>/tab/<id>"
// (the ids' 32 upper-case hex digits). Objects are looked up afresh for every call; errors keep the
// numbers scripts know ("app.quorvel.mirl.Error.E1708").
class ScriptingBus {
public:
    ScriptingBus(Scripting& scripting, BrowserApplication& application);
    ~ScriptingBus();
    ScriptingBus(const ScriptingBus&) = delete;
    ScriptingBus& operator=(const ScriptingBus&) = delete;

    // Exports the objects on `connection` under `objectPath`; false with `error` set when the
    // bus refuses them.
    bool exportOn(GDBusConnection* connection, const std::string& objectPath, GError** error);
    void unexport();

    // Object paths of the objects, "/" for none.
    std::string path(const BrowserWindowState& window) const;
    std::string path(const BrowserTab& tab) const;

    struct Resolved;

private:
    static void methodCall(GDBusConnection*, const char* sender, const char* path, const char* interface,
                           const char* method, GVariant* parameters, GDBusMethodInvocation* invocation,
                           gpointer self);
    static GVariant* getProperty(GDBusConnection*, const char* sender, const char* path, const char* interface,
                                 const char* property, GError** error, gpointer self);
    static gboolean setProperty(GDBusConnection*, const char* sender, const char* path, const char* interface,
                                const char* property, GVariant* value, GError** error, gpointer self);
    static char** enumerateWindows(GDBusConnection*, const char* sender, const char* path, gpointer self);
    static char** enumerateTabs(GDBusConnection*, const char* sender, const char* path, gpointer self);
    static GDBusInterfaceInfo** introspectWindows(GDBusConnection*, const char* sender, const char* path,
                                                  const char* node, gpointer self);
    static GDBusInterfaceInfo** introspectTabs(GDBusConnection*, const char* sender, const char* path,
                                               const char* node, gpointer self);
    static const GDBusInterfaceVTable* dispatch(GDBusConnection*, const char* sender, const char* path,
                                                const char* interface, const char* node, gpointer* userData,
                                                gpointer self);

    static const GDBusInterfaceVTable* objectVTable();
    Resolved resolve(const std::string& path) const;
    void browserCommand(GVariant* parameters, GDBusMethodInvocation* invocation);
    void make(GVariant* parameters, GDBusMethodInvocation* invocation);
    void doJavaScript(const char* sender, GVariant* parameters, GDBusMethodInvocation* invocation);
    void runJavaScript(const std::string& script, const std::string& tabPath, GDBusMethodInvocation* invocation);
    // Each window's tabs are a subtree of their own below the window's path.
    void followWindows();

    Scripting& scripting_;
    BrowserApplication& application_;
    GObjectRef<GDBusConnection> connection_;
    std::string objectPath_;
    GLibHandle<GDBusNodeInfo, g_dbus_node_info_unref> node_;
    guint applicationRegistration_ = 0;
    guint windowsRegistration_ = 0;
    std::map<Uuid, guint> tabRegistrations_;
    sigc::connection windowsObserver_;
    Lifetime<ScriptingBus> lifetime_{this};
};

}  // namespace mirl
