/*
 * Publishes the browser's windows and tabs as D-Bus objects and turns calls and property accesses
 * on them into calls on Scripting. exportOn registers the application object, a subtree of windows
 * and, through followWindows, one subtree of tabs per window, with one table of handlers behind
 * them. A request brings an object path, and resolve finds the living object afresh each time, so
 * the class keeps registrations but no windows or tabs. JavaScript takes a longer way: the
 * caller's user is checked first, possibly by an asynchronous question to the bus, and the result
 * is sent from a callback.
 */
#include "gui/app/ScriptingBus.h"

#include <unistd.h>

#include <algorithm>
#include <limits>
#include <vector>

#include "core/app/BrowserApplication.h"
#include "core/app/ScriptValues.h"
#include "core/app/Scripting.h"
#include "core/app/ScriptingCalls.h"
#include "core/base/GLibHandle.h"
#include "core/base/Resources.h"
#include "core/tabs/BrowserTab.h"
#include "core/windows/BrowserWindowState.h"

namespace mirl {

namespace {

// These have to equal the interface names in the XML resource, as the parsed node is searched by
// them; methodCall also compares the first with the interface of a call.
const char* const applicationInterface = "app.quorvel.mirl.Application";
const char* const windowInterface = "app.quorvel.mirl.Window";
const char* const tabInterface = "app.quorvel.mirl.Tab";

// GTK keeps each window's actions at "<application>/window/<n>"; the scripting windows live
// beside them.
const std::string windowsFolder = "/scripting/window";

// Well below the bus's largest message (128 MiB) and array (64 MiB).
constexpr gsize largestResult = 32 * 1024 * 1024;

// D-Bus error names allow no minus sign and no element starting with a digit, so the sign is
// turned and an E put in front: -50 becomes app.quorvel.mirl.Error.E50. The number is expected to
// be negative; 50 would give E-50, which is not a valid name.
std::string errorName(int number) { return "app.quorvel.mirl.Error.E" + std::to_string(-number); }

// Like the other functions that return a value or an error, this uses up the invocation: a call is
// answered exactly once, and its invocation is not to be touched afterwards.
void returnError(GDBusMethodInvocation* invocation, int number, const std::string& text) {
    g_dbus_method_invocation_return_dbus_error(invocation, errorName(number).c_str(), text.c_str());
}

void returnUnknownObject(GDBusMethodInvocation* invocation, const char* path) {
    g_dbus_method_invocation_return_error(invocation, G_DBUS_ERROR, G_DBUS_ERROR_UNKNOWN_OBJECT,
                                          "no object at %s", path);
}

// GDBus checks a call's arguments against the interface before it comes here; one that still
// does not fit is refused rather than read.
void returnInvalidArguments(GDBusMethodInvocation* invocation) {
    g_dbus_method_invocation_return_error(invocation, G_DBUS_ERROR, G_DBUS_ERROR_INVALID_ARGS,
                                          "the arguments are not of the method’s type");
}

GVariant* pathList(const std::vector<std::string>& paths) {
    // The builder is given the full array type, so an empty list still makes a valid empty array
    // of paths.
    GVariantBuilder builder;
    g_variant_builder_init(&builder, G_VARIANT_TYPE("ao"));
    for (const auto& path : paths) g_variant_builder_add(&builder, "o", path.c_str());
    return g_variant_builder_end(&builder);
}

std::int32_t clamped(std::int64_t value) {
    // Bounds go over the bus as 32-bit integers. Clamping holds a larger value at the limit,
    // 3000000000 becoming 2147483647, where a plain cast would turn it negative.
    return static_cast<std::int32_t>(std::clamp<std::int64_t>(value, std::numeric_limits<std::int32_t>::min(),
                                                              std::numeric_limits<std::int32_t>::max()));
}

}  // namespace

// What an object path led to. The kind starts as unknown, so an early return from resolve means
// not found. A tab fills both window and tab, so code that accepts only a window has to look at
// kind and not at the pointer.
struct ScriptingBus::Resolved {
    enum class Kind { none, application, window, tab, unknown } kind = Kind::unknown;
    std::shared_ptr<BrowserWindowState> window;
    std::shared_ptr<BrowserTab> tab;
};

ScriptingBus::ScriptingBus(Scripting& scripting, BrowserApplication& application)
    : scripting_(scripting), application_(application) {
    auto xml = resourceBytes("dbus/app.quorvel.mirl.Scripting.xml");
    // A missing resource leaves error null and node_ empty, which the warning reports as missing;
    // XML that cannot be parsed gives the parser's message. Construction succeeds either way, and
    // exportOn then refuses to export.
    GError* error = nullptr;
    if (xml) node_.reset(g_dbus_node_info_new_for_xml(xml->c_str(), &error));
    GErrorHandle failure(error);
    if (!node_)
        g_warning("the scripting interface could not be read: %s", failure ? failure->message : "missing");
}

// The registrations hold a bare pointer to this object, so they must not outlast it.
ScriptingBus::~ScriptingBus() { unexport(); }

bool ScriptingBus::exportOn(GDBusConnection* connection, const std::string& objectPath, GError** error) {
    // Starting from nothing lets exportOn be called again with another connection or path. The
    // failure branches below go through unexport too, so a failed export leaves no registration
    // behind.
    unexport();
    if (!node_) {
        g_set_error(error, G_IO_ERROR, G_IO_ERROR_NOT_FOUND, "the scripting interface is missing");
        return false;
    }
    connection_ = GObjectRef<GDBusConnection>::retain(connection);
    objectPath_ = objectPath;
    applicationRegistration_ = g_dbus_connection_register_object(
        connection_.get(), objectPath_.c_str(),
        g_dbus_node_info_lookup_interface(node_.get(), applicationInterface), objectVTable(), this, nullptr,
        error);
    // GDBus returns 0 for a failed registration and fills error; unexport likewise reads 0 as
    // nothing to remove.
    if (!applicationRegistration_) {
        unexport();
        return false;
    }
    static const GDBusSubtreeVTable windows{
        &ScriptingBus::enumerateWindows, &ScriptingBus::introspectWindows, &ScriptingBus::dispatch, {}};
    // The flag lets calls for windows outside the enumeration reach the handlers, so a call to a
    // window that has closed is answered by methodCall with its own error.
    windowsRegistration_ = g_dbus_connection_register_subtree(
        connection_.get(), (objectPath_ + windowsFolder).c_str(), &windows,
        G_DBUS_SUBTREE_FLAGS_DISPATCH_TO_UNENUMERATED_NODES, this, nullptr, error);
    if (!windowsRegistration_) {
        unexport();
        return false;
    }
    // Connected only once both registrations stand. followWindows is then called by hand for the
    // windows that already exist, as the signal tells only of later changes.
    windowsObserver_ = application_.windows.changed().connect([this] { followWindows(); });
    followWindows();
    return true;
}

void ScriptingBus::unexport() {
    // The observer goes first, so no change of the windows can register a tab subtree on a
    // connection that is being given up.
    windowsObserver_.disconnect();
    // Lets the function run when nothing is exported, as on the first exportOn or in the
    // destructor after a failed one.
    if (!connection_) return;
    for (const auto& [window, registration] : tabRegistrations_)
        g_dbus_connection_unregister_subtree(connection_.get(), registration);
    tabRegistrations_.clear();
    if (windowsRegistration_) g_dbus_connection_unregister_subtree(connection_.get(), windowsRegistration_);
    if (applicationRegistration_)
        g_dbus_connection_unregister_object(connection_.get(), applicationRegistration_);
    windowsRegistration_ = applicationRegistration_ = 0;
    // Released last, because the unregister calls above need it.
    connection_.reset();
}

void ScriptingBus::followWindows() {
    static const GDBusSubtreeVTable tabs{
        &ScriptingBus::enumerateTabs, &ScriptingBus::introspectTabs, &ScriptingBus::dispatch, {}};
    // Windows still present move to kept, new ones are registered into it, and what remains in
    // tabRegistrations_ belongs to windows that are gone. With A and B registered and B and C now
    // open, B moves over, C is registered, A is unregistered, and the map ends as B and C.
    std::map<Uuid, guint> kept;
    for (const auto& window : application_.windows.get()) {
        auto found = tabRegistrations_.find(window->id);
        if (found != tabRegistrations_.end()) {
            kept.insert(*found);
            tabRegistrations_.erase(found);
            continue;
        }
        // Each window needs a subtree for its tabs, because a GDBus subtree covers just the direct
        // children of its root and a tab lies deeper than the windows' folder.
        guint registration = g_dbus_connection_register_subtree(
            connection_.get(), (path(*window) + "/tab").c_str(), &tabs,
            G_DBUS_SUBTREE_FLAGS_DISPATCH_TO_UNENUMERATED_NODES, this, nullptr, nullptr);
        // A failed registration is not recorded, so the next change of the windows tries it again.
        if (registration) kept.emplace(window->id, registration);
    }
    for (const auto& [window, registration] : tabRegistrations_)
        g_dbus_connection_unregister_subtree(connection_.get(), registration);
    tabRegistrations_ = std::move(kept);
}

std::string ScriptingBus::path(const BrowserWindowState& window) const {
    return scriptWindowPath(objectPath_, window.id);
}

std::string ScriptingBus::path(const BrowserTab& tab) const {
    auto window = scripting_.windowOf(tab);
    // A tab that belongs to no window has no path of its own. D-Bus allows no empty object path,
    // so "/" is used for no object here and in the replies.
    if (!window) return "/";
    return scriptTabPath(objectPath_, window->id, tab.id);
}

ScriptingBus::Resolved ScriptingBus::resolve(const std::string& objectPath) const {
    using Kind = Resolved::Kind;
    // The path is first read by its form and then looked up among the living objects, so a
    // well-formed path of a closed window still ends as unknown.
    auto address = readScriptObjectPath(objectPath, objectPath_);
    Resolved out;
    switch (address.kind) {
        case ScriptObjectAddress::Kind::none:
            out.kind = Kind::none;
            return out;
        case ScriptObjectAddress::Kind::application:
            out.kind = Kind::application;
            return out;
        case ScriptObjectAddress::Kind::unknown:
            return out;
        case ScriptObjectAddress::Kind::window:
        case ScriptObjectAddress::Kind::tab:
            break;
    }
    auto window = scripting_.window(address.windowID);
    if (!window) return out;
    if (address.kind == ScriptObjectAddress::Kind::window) {
        out.kind = Kind::window;
        out.window = std::move(window);
        return out;
    }
    auto tab = Scripting::tab(*window, address.tabID);
    // The window is not filled in here although it was found, so a caller that looks only at the
    // pointers does not take a lost tab for a request about its window.
    if (!tab) return out;
    out.kind = Kind::tab;
    out.window = std::move(window);
    out.tab = std::move(tab);
    return out;
}

// ---- the subtrees ----

char** ScriptingBus::enumerateWindows(GDBusConnection*, const char*, const char*, gpointer self) {
    auto* bus = static_cast<ScriptingBus*>(self);
    // GDBus takes over the array and its strings and frees them, so both are allocated with GLib.
    // The closing null marks the end and is there even without windows.
    GPtrArray* names = g_ptr_array_new();
    for (const auto& window : bus->scripting_.windows())
        g_ptr_array_add(names, g_strdup(scriptPathNode(window->id).c_str()));
    g_ptr_array_add(names, nullptr);
    return reinterpret_cast<char**>(g_ptr_array_free(names, FALSE));
}

char** ScriptingBus::enumerateTabs(GDBusConnection*, const char*, const char* path, gpointer self) {
    auto* bus = static_cast<ScriptingBus*>(self);
    GPtrArray* names = g_ptr_array_new();
    std::string windowPath(path);
    // The subtree's root is the window's path followed by /tab, as followWindows registers it.
    // Cutting those four characters leaves a path that resolve can read; if the window has closed
    // meanwhile, the list is empty.
    windowPath.resize(windowPath.size() - std::string_view("/tab").size());
    auto resolved = bus->resolve(windowPath);
    if (resolved.window)
        for (const auto& tab : Scripting::tabs(*resolved.window))
            g_ptr_array_add(names, g_strdup(scriptPathNode(tab->id).c_str()));
    g_ptr_array_add(names, nullptr);
    return reinterpret_cast<char**>(g_ptr_array_free(names, FALSE));
}

namespace {

// The interfaces of a node of a subtree; the subtree's own root has none.
GDBusInterfaceInfo** interfaces(GDBusNodeInfo* node, const char* name, const char* child) {
    // GDBus releases each interface it gets back, so a reference is added for it; handing over the
    // plain pointer would use up the one the node holds.
    GPtrArray* out = g_ptr_array_new();
    if (child && node)
        if (auto* info = g_dbus_node_info_lookup_interface(node, name))
            g_ptr_array_add(out, g_dbus_interface_info_ref(info));
    g_ptr_array_add(out, nullptr);
    return reinterpret_cast<GDBusInterfaceInfo**>(g_ptr_array_free(out, FALSE));
}

}  // namespace

GDBusInterfaceInfo** ScriptingBus::introspectWindows(GDBusConnection*, const char*, const char*,
                                                     const char* node, gpointer self) {
    return interfaces(static_cast<ScriptingBus*>(self)->node_.get(), windowInterface, node);
}

GDBusInterfaceInfo** ScriptingBus::introspectTabs(GDBusConnection*, const char*, const char*,
                                                  const char* node, gpointer self) {
    return interfaces(static_cast<ScriptingBus*>(self)->node_.get(), tabInterface, node);
}

// Gives all nodes the same table and this object as user data. The handlers tell the nodes apart
// by the object path they receive with each request.
const GDBusInterfaceVTable* ScriptingBus::dispatch(GDBusConnection*, const char*, const char*, const char*,
                                                   const char*, gpointer* userData, gpointer self) {
    *userData = self;
    return objectVTable();
}

const GDBusInterfaceVTable* ScriptingBus::objectVTable() {
    static const GDBusInterfaceVTable table{
        &ScriptingBus::methodCall, &ScriptingBus::getProperty, &ScriptingBus::setProperty, {}};
    return &table;
}

// ---- methods ----

void ScriptingBus::methodCall(GDBusConnection*, const char* sender, const char* objectPath,
                              const char* interface, const char* method, GVariant* parameters,
                              GDBusMethodInvocation* invocation, gpointer self) {
    auto* bus = static_cast<ScriptingBus*>(self);
    auto target = bus->resolve(objectPath);
    const std::string name = method;
    const bool onApplication = g_strcmp0(interface, applicationInterface) == 0;
    // The target is needed only for this test: it is not passed on, and the handlers work with the
    // paths in the call's arguments.
    if (target.kind == Resolved::Kind::unknown) return returnUnknownObject(invocation, objectPath);
    try {
        // BrowserCommand is accepted whatever the interface, while Make and DoJavaScript must come
        // through the application's.
        if (name == "BrowserCommand")
            bus->browserCommand(parameters, invocation);
        else if (onApplication && name == "Make")
            bus->make(parameters, invocation);
        else if (onApplication && name == "DoJavaScript")
            bus->doJavaScript(sender, parameters, invocation);
        else
            g_dbus_method_invocation_return_error(invocation, G_DBUS_ERROR, G_DBUS_ERROR_UNKNOWN_METHOD,
                                                  "no method %s", method);
    } catch (const ScriptError& error) {
        // Scripting's errors arrive as exceptions and have to end here, since the caller is GDBus,
        // which is C code. A JavaScript answer that comes later is outside this block and reports
        // its errors itself.
        returnError(invocation, error.number(), error.what());
    }
}

void ScriptingBus::browserCommand(GVariant* parameters, GDBusMethodInvocation* invocation) {
    auto call = readBrowserCommandCall(parameters);
    if (!call) return returnInvalidArguments(invocation);
    Scripting::CommandArguments command;
    // A path that names nothing (a closed tab, a window of an earlier run) fails the command:
    // falling back to the active window's tab would act on what the user is looking at.
    std::optional<std::string> missing;
    // The first missing path is kept for the error below. The remaining paths are still looked up,
    // but the command does not run once one is missing.
    auto named = [&](const std::string& path) {
        auto resolved = resolve(path);
        if (resolved.kind == Resolved::Kind::unknown && !missing) missing = path;
        return resolved;
    };
    if (call->directText) {
        command.direct = *call->directText;
    } else if (call->directPath) {
        // Reached only without a direct text, which takes precedence. The tab is tested before the
        // window because a resolved tab carries its window too; the other order would turn a tab
        // into its window.
        auto object = named(*call->directPath);
        if (object.tab)
            command.direct = object.tab;
        else if (object.window)
            command.direct = object.window;
    }
    if (call->tabPath) command.tab = named(*call->tabPath).tab;
    if (call->windowPath) {
        auto object = named(*call->windowPath);
        // The kind is tested here, so a tab's path does not count as naming the window around it.
        // Such a path is not missing either; the command then runs without a window.
        if (object.kind == Resolved::Kind::window) command.window = object.window;
    }
    if (missing) return returnUnknownObject(invocation, missing->c_str());
    auto opened = scripting_.browserCommand(call->name, command);
    // The reply's type is an object path, so a command that opened nothing still has to send one
    // and answers with "/".
    g_dbus_method_invocation_return_value(invocation,
                                          g_variant_new("(o)", opened ? path(*opened).c_str() : "/"));
}

void ScriptingBus::make(GVariant* parameters, GDBusMethodInvocation* invocation) {
    auto call = readMakeCall(parameters);
    if (!call) return returnInvalidArguments(invocation);
    auto container = resolve(call->location);
    if (container.kind == Resolved::Kind::unknown)
        return returnUnknownObject(invocation, call->location.c_str());
    // Only a window serves as container. A location that names the application, a tab or nothing
    // passes a null pointer, while an unknown one was refused above.
    auto made = scripting_.make(call->classCode, call->url,
                                container.kind == Resolved::Kind::window ? container.window : nullptr);
    std::string result = made.window ? path(*made.window) : made.tab ? path(*made.tab) : "/";
    g_dbus_method_invocation_return_value(invocation, g_variant_new("(o)", result.c_str()));
}

void ScriptingBus::doJavaScript(const char* sender, GVariant* parameters, GDBusMethodInvocation* invocation) {
    auto call = readJavaScriptCall(parameters);
    if (!call) return returnInvalidArguments(invocation);
    // Taken out of call because the closure below has to own both texts until the bus answers.
    // Once it has moved them in, they must not be read here again.
    std::string scriptText = std::move(call->script), tabPath = std::move(call->tabPath);
    auto refuse = [](GDBusMethodInvocation* call) {
        g_dbus_method_invocation_return_error(call, G_DBUS_ERROR, G_DBUS_ERROR_ACCESS_DENIED,
                                              "only programs of this user can run JavaScript in mirl");
    };
    GDBusConnection* connection = g_dbus_method_invocation_get_connection(invocation);
    if (!sender) {
        // A connection without a bus: its peer is known by its credentials.
        GCredentials* peer = g_dbus_connection_get_peer_credentials(connection);
        // Without a bus there is no sender name to ask about. Missing credentials refuse the call,
        // and so does a failed reading of the user, which gives -1 and matches no ordinary user
        // id.
        if (!peer || g_credentials_get_unix_user(peer, nullptr) != getuid()) return refuse(invocation);
        return runJavaScript(scriptText, tabPath, invocation);
    }
    // The bus tells who is asking; only the user's own programs run scripts in their tabs.
    g_dbus_connection_call(
        connection, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
        "GetConnectionUnixUser", g_variant_new("(s)", sender), G_VARIANT_TYPE("(u)"), G_DBUS_CALL_FLAGS_NONE,
        -1, nullptr,
        [](GObject* source, GAsyncResult* result, gpointer data) {
            // Takes over the function allocated with new below, so it is freed after this one run
            // whether or not the question succeeded.
            std::unique_ptr<std::function<void(std::optional<guint32>)>> done(
                static_cast<std::function<void(std::optional<guint32>)>*>(data));
            GError* error = nullptr;
            GVariantHandle reply(g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, &error));
            GErrorHandle failure(error);
            // Stays empty when the bus gave no answer, and the function below then refuses the
            // call.
            std::optional<guint32> uid;
            if (reply) {
                guint32 value = 0;
                g_variant_get(reply.get(), "(u)", &value);
                uid = value;
            }
            (*done)(uid);
        },
        new std::function<void(std::optional<guint32>)>(
            [weak = lifetime_.weak(), scriptText = std::move(scriptText), tabPath = std::move(tabPath),
             invocation, refuse](std::optional<guint32> uid) {
                // This object may be gone by the time the bus answers, hence the weak handle. The
                // user check does not need it and comes first, so another user's program is
                // refused in either case; this user's program then gets the not ready error.
                auto* bus = Lifetime<ScriptingBus>::get(weak);
                if (!uid || *uid != getuid()) return refuse(invocation);
                if (!bus) {
                    returnError(invocation, scriptNotReady, "mirl is not ready");
                    return;
                }
                bus->runJavaScript(scriptText, tabPath, invocation);
            }));
}

void ScriptingBus::runJavaScript(const std::string& script, const std::string& tabPath,
                                 GDBusMethodInvocation* invocation) {
    Scripting::JavaScriptTarget target;
    // named stays true with an empty tab when the path leads nowhere, so Scripting can tell a lost
    // tab from a call that named none.
    if (tabPath != "/") {
        target.named = true;
        target.tab = resolve(tabPath).tab;
    }
    // The callback holds the invocation and not this object, so it can still answer after the
    // object is gone. It has to run exactly once, as each branch uses up the invocation.
    scripting_.runJavaScript(script, target, [invocation](Scripting::JavaScriptAnswer answer) {
        if (answer.error) return returnError(invocation, scriptBadArgument, *answer.error);
        auto value = scriptResultVariant(answer.value.value_or(JsonValue()));
        // The bus drops a connection that sends a message beyond its size, and the program's
        // connection with it.
        if (g_variant_get_size(value.get()) > largestResult)
            return returnError(invocation, scriptBadArgument, "the script’s result is too large to send");
        g_dbus_method_invocation_return_value(invocation, g_variant_new("(v)", value.get()));
    });
}

// ---- properties ----

GVariant* ScriptingBus::getProperty(GDBusConnection*, const char*, const char* objectPath, const char*,
                                    const char* property, GError** error, gpointer self) {
    auto* bus = static_cast<ScriptingBus*>(self);
    // Nothing is cached: the object is looked up for each read, so a value is that of the moment,
    // and a closed tab falls through to the error at the end.
    auto target = bus->resolve(objectPath);
    const std::string name = property;
    using Kind = Resolved::Kind;
    if (target.kind == Kind::application && name == "Windows") {
        std::vector<std::string> paths;
        // The paths come from the same path function as the replies to commands, and resolve reads
        // them back when a program uses them.
        for (const auto& window : bus->scripting_.windows()) paths.push_back(bus->path(*window));
        return pathList(paths);
    }
    if (target.kind == Kind::window) {
        auto& window = *target.window;
        if (name == "ScriptID") return g_variant_new_string(window.id.toString().c_str());
        if (name == "Name") return g_variant_new_string(Scripting::name(window).c_str());
        if (name == "ActiveTab") {
            auto tab = Scripting::activeTab(window);
            // A window without an active tab still has to give a valid object path, so it answers
            // "/".
            return g_variant_new_object_path(tab ? bus->path(*tab).c_str() : "/");
        }
        if (name == "Visible") return g_variant_new_boolean(Scripting::visible(window));
        if (name == "Bounds") {
            auto b = Scripting::bounds(window);
            return g_variant_new("(iiii)", clamped(b[0]), clamped(b[1]), clamped(b[2]), clamped(b[3]));
        }
        if (name == "Tabs") {
            std::vector<std::string> paths;
            for (const auto& tab : Scripting::tabs(window)) paths.push_back(bus->path(*tab));
            return pathList(paths);
        }
    }
    if (target.kind == Kind::tab) {
        auto& tab = *target.tab;
        if (name == "ScriptID") return g_variant_new_string(tab.id.toString().c_str());
        if (name == "Name") return g_variant_new_string(Scripting::name(tab).c_str());
        if (name == "URL") return g_variant_new_string(Scripting::url(tab).c_str());
        if (name == "Muted") return g_variant_new_boolean(Scripting::muted(tab));
        if (name == "Loading") return g_variant_new_boolean(Scripting::loading(tab));
    }
    // Reached for an unknown object and for a name that does not belong to the object's kind, such
    // as URL on a window. GDBus expects error to be set whenever null is returned.
    g_set_error(error, G_DBUS_ERROR, G_DBUS_ERROR_UNKNOWN_OBJECT, "no property %s at %s", property,
                objectPath);
    return nullptr;
}

gboolean ScriptingBus::setProperty(GDBusConnection*, const char*, const char* objectPath, const char*,
                                   const char* property, GVariant* value, GError** error, gpointer self) {
    auto* bus = static_cast<ScriptingBus*>(self);
    auto target = bus->resolve(objectPath);
    const std::string name = property;
    // A value that does not fit is ignored: the property keeps its value and nothing fails.
    if (target.kind == Resolved::Kind::window) {
        auto& window = *target.window;
        if (name == "ActiveTab") {
            // The path is resolved like that of a call, and just its tab is passed on; the path of
            // a window or of a closed tab gives a null pointer.
            if (auto tab = readScriptPath(value)) Scripting::setActiveTab(window, bus->resolve(*tab).tab);
        } else if (name == "Visible") {
            if (auto visible = readScriptFlag(value)) Scripting::setVisible(window, *visible);
        } else if (name == "Bounds") {
            if (auto b = readScriptBounds(value))
                Scripting::setBounds(window, {(*b)[0], (*b)[1], (*b)[2], (*b)[3]});
        }
        return TRUE;
    }
    if (target.kind == Resolved::Kind::tab) {
        auto& tab = *target.tab;
        if (name == "URL") {
            if (auto url = readScriptText(value)) bus->scripting_.setURL(tab, *url);
        } else if (name == "Muted") {
            if (auto muted = readScriptFlag(value)) bus->scripting_.setMuted(tab, *muted);
        }
        return TRUE;
    }
    // Windows and tabs have returned by now, so this answers for a path that leads to neither, the
    // application's own object included.
    g_set_error(error, G_DBUS_ERROR, G_DBUS_ERROR_UNKNOWN_OBJECT, "no object at %s", objectPath);
    return FALSE;
}

}  // namespace mirl
