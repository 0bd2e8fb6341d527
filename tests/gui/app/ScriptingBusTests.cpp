/*
 * Puts the scripting objects of real windows on the session bus and calls them as another program
 * would, then compares the replies with the state of the windows themselves. Server and caller
 * share this process and its main loop, so a call is sent asynchronously and the loop is turned
 * until the reply is in. Apart from the test of the state before launch, a test first gives the
 * scripting object its coordinator, then opens windows and addresses them by the paths the bus
 * object reports. Replies are mostly compared as printed GVariant text, which shows a value and
 * its type in one string. The window size tests reuse the same fixture under a suite name of their
 * own.
 */
#include <gio/gio.h>
#include <gtest/gtest.h>
#include <gtkmm/application.h>
#include <gtkmm/init.h>

#include <string>

#include "core/app/BrowserWindowCoordinator.h"
#include "core/app/Scripting.h"
#include "core/base/GLibHandle.h"
#include "core/tabs/BrowserTab.h"
#include "core/windows/BrowserWindowState.h"
#include "gui/app/ScriptingBus.h"
#include "gui/windows/GtkWindowCoordinator.h"
#include "gui/windows/MirlBrowserWindow.h"
#include "support/LoopbackServer.h"
#include "support/MainLoop.h"
#include "support/WebApplication.h"

using namespace mirl;

namespace {

// A reply over the bus: its value, or the error's name and text.
struct Reply {
    // Null when the call failed; the two strings below are filled only in that case.
    GVariantHandle value;
    // The D-Bus error name, or empty when the failure did not come from the other side.
    std::string error;
    // The error's text without the prefix GDBus puts in front of it.
    std::string message;
};

// Real windows on real WebKit pages, their scripting objects on the test session's bus, called
// from a second connection as another program would.
class ScriptingBusTest : public test::WebApplicationTest<> {
protected:
    // This hides the base class's function of the same name, so the base's setup has to be called
    // explicitly. gtkmm's internals must be ready before its wrappers are used.
    static void SetUpTestSuite() {
        test::WebApplicationTest<>::SetUpTestSuite();
        Gtk::init_gtkmm_internals();
    }
    ScriptingBusTest() {
        server.server.Get("/page", [](const httplib::Request&, httplib::Response& res) {
            res.set_content("<html><head><title>scripted</title></head><body>scripted</body></html>",
                            "text/html");
        });
        server.start();
        // Counts the fixtures made in this process, so that each test gets an application id and
        // an object path of its own.
        static int made = 0;
        ++made;
        // Non-unique, so the application never becomes a remote of another instance with the same
        // id.
        gtkApp = Gtk::Application::create("app.quorvel.mirl.scriptingtest.t" + std::to_string(made),
                                          Gio::Application::Flags::NON_UNIQUE);
        // The application is never run; registering it emits its startup, which GTK requires
        // before windows are added.
        gtkApp->register_application();
        coordinator = std::make_unique<GtkWindowCoordinator>(gtkApp, app);
        objectPath = "/app/quorvel/mirl/scriptingtest" + std::to_string(made);
        serving = GObjectRef<GDBusConnection>::adopt(g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr));
        bus = std::make_unique<ScriptingBus>(scripting, app);
        GError* error = nullptr;
        // An EXPECT, because the ASSERT macros return from the function and can't be used in a
        // constructor.
        EXPECT_TRUE(bus->exportOn(serving.get(), objectPath, &error));
        GErrorHandle failure(error);
        GCharHandle address(g_dbus_address_get_for_bus_sync(G_BUS_TYPE_SESSION, nullptr, nullptr));
        // g_bus_get_sync would hand back the connection that is already serving. Opening the bus
        // address directly gives a second one with its own unique name, so calls really travel
        // over the bus.
        caller = GObjectRef<GDBusConnection>::adopt(g_dbus_connection_new_for_address_sync(
            address.get(),
            GDBusConnectionFlags(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                 G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
            nullptr, nullptr, nullptr));
    }
    // The exported objects go first, then the windows. After that the loop runs off what their
    // closing left queued, while the application and the connections still exist. The limit of
    // 1000 turns keeps a source that is always ready from hanging the test.
    ~ScriptingBusTest() override {
        bus.reset();
        coordinator.reset();
        for (int turns = 0; turns < 1000 && g_main_context_pending(nullptr); ++turns)
            g_main_context_iteration(nullptr, FALSE);
    }

    // Sends one call and turns the main loop until it is answered. A synchronous call would block
    // the very thread whose loop has to serve the request, and would end in a timeout.
    Reply call(const std::string& path, const char* interface, const char* method, GVariant* parameters) {
        // Lives on the stack and is written by the callback, so this function must not return
        // before the reply. GDBus's default timeout of 25 seconds, chosen by the -1 below, is
        // shorter than the 60 seconds waited, so even an unanswered call completes in time.
        struct Pending {
            bool done = false;
            Reply reply;
        } pending;
        // Addressed by the serving connection's unique name, so no well-known name needs to be
        // owned on the bus.
        g_dbus_connection_call(
            caller.get(), g_dbus_connection_get_unique_name(serving.get()), path.c_str(), interface, method,
            parameters, nullptr, G_DBUS_CALL_FLAGS_NONE, -1, nullptr,
            [](GObject* source, GAsyncResult* result, gpointer data) {
                auto* pending = static_cast<Pending*>(data);
                GError* error = nullptr;
                pending->reply.value.reset(
                    g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, &error));
                GErrorHandle failure(error);
                if (failure) {
                    // Read before the stripping below, since for unregistered errors the name is
                    // found only in the message's prefix.
                    GCharHandle name(g_dbus_error_get_remote_error(failure.get()));
                    pending->reply.error = name ? name.get() : "";
                    g_dbus_error_strip_remote_error(failure.get());
                    pending->reply.message = failure->message;
                }
                pending->done = true;
            },
            &pending);
        EXPECT_TRUE(test::runMainLoopUntil([&] { return pending.done; }, 60));
        return std::move(pending.reply);
    }
    // The @ in the format takes a finished dictionary instead of a builder. The call consumes its
    // floating reference, so arguments have to be built anew for each command.
    Reply command(const std::string& name, GVariant* arguments) {
        return call(objectPath, "app.quorvel.mirl.Application", "BrowserCommand",
                    g_variant_new("(s@a{sv})", name.c_str(), arguments));
    }
    // An empty array has no element to take its type from, so the entry type is given.
    static GVariant* noArguments() { return g_variant_new_array(G_VARIANT_TYPE("{sv}"), nullptr, 0); }
    static GVariant* directText(const std::string& text) {
        GVariantBuilder builder;
        g_variant_builder_init(&builder, G_VARIANT_TYPE("a{sv}"));
        g_variant_builder_add(&builder, "{sv}", "direct", g_variant_new_string(text.c_str()));
        return g_variant_builder_end(&builder);
    }
    // A property's value, printed as GVariant text.
    std::string property(const std::string& path, const char* interface, const char* name) {
        // Failures come back as text too, "error " and the error's name, so a test can compare
        // either outcome with a single string.
        auto reply =
            call(path, "org.freedesktop.DBus.Properties", "Get", g_variant_new("(ss)", interface, name));
        if (!reply.value) return "error " + reply.error;
        // Get answers with a tuple holding one variant: the first step takes the variant out of
        // the tuple, the second takes the value out of the variant.
        GVariantHandle boxed(g_variant_get_child_value(reply.value.get(), 0));
        GVariantHandle inner(g_variant_get_variant(boxed.get()));
        // Printed without type annotations, so an empty list of paths reads "[]" rather than "@ao
        // []".
        GCharHandle printed(g_variant_print(inner.get(), FALSE));
        return printed.get();
    }
    Reply setProperty(const std::string& path, const char* interface, const char* name, GVariant* value) {
        return call(path, "org.freedesktop.DBus.Properties", "Set",
                    g_variant_new("(ssv)", interface, name, value));
    }
    // An object path can't be empty, so "/" stands for no tab in particular and the script goes to
    // the tab in front.
    Reply javaScript(const std::string& script, const std::string& tab = "/") {
        return call(objectPath, "app.quorvel.mirl.Application", "DoJavaScript",
                    g_variant_new("(so)", script.c_str(), tab.c_str()));
    }
    // The result of a script, printed.
    static std::string printed(const Reply& reply) {
        if (!reply.value) return reply.error + ": " + reply.message;
        GVariantHandle boxed(g_variant_get_child_value(reply.value.get(), 0));
        GVariantHandle inner(g_variant_get_variant(boxed.get()));
        // Printed with types, unlike property(): a null result reads "objectpath '/'" and can't be
        // mistaken for the string '/'.
        GCharHandle text(g_variant_print(inner.get(), TRUE));
        return text.get();
    }
    void allowJavaScript(bool allowed) {
        // Changes a copy and sets it back whole, which leaves the other preferences as they were.
        auto preferences = app.preferences();
        preferences.allowsScriptJavaScript = allowed;
        app.setPreferences(preferences);
    }
    // The reference is good only while the window is open; a test that closes the window takes its
    // path beforehand.
    BrowserWindowState& shownWindow() {
        auto* state = coordinator->newWindow(std::nullopt, std::nullopt, false);
        coordinator->showWindow(*state);
        state->dismissOmnibar();
        return *state;
    }

    test::LoopbackServer server;
    Glib::RefPtr<Gtk::Application> gtkApp;
    std::unique_ptr<GtkWindowCoordinator> coordinator;
    Scripting scripting;
    std::unique_ptr<ScriptingBus> bus;
    std::string objectPath;
    GObjectRef<GDBusConnection> serving;
    GObjectRef<GDBusConnection> caller;
};

}  // namespace

// The scripting object has no coordinator here, as before the program's launch is complete:
// commands are refused, while the list of windows can still be read and is empty.
TEST_F(ScriptingBusTest, CommandsBeforeTheLaunchAreNotReady) {
    auto reply = command("reload", noArguments());
    EXPECT_EQ(reply.error, "app.quorvel.mirl.Error.E1712");
    EXPECT_EQ(reply.message, "mirl is not ready");
    EXPECT_EQ(property(objectPath, "app.quorvel.mirl.Application", "Windows"), "[]");
}

// Windows and tabs are objects below the application's path, found by their upper-case ids;
// commands and property writes reach the real windows, and what does not fit is refused or
// ignored as scripts expect.
TEST_F(ScriptingBusTest, WindowsAndTabsAnswerOverTheBus) {
    scripting.setCoordinator(*coordinator);
    auto& first = shownWindow();
    // Shown last, so this is the window that a command without a target acts on further down.
    auto& second = shownWindow();
    const std::string firstPath = bus->path(first), secondPath = bus->path(second);
    EXPECT_EQ(property(objectPath, "app.quorvel.mirl.Application", "Windows"),
              "['" + firstPath + "', '" + secondPath + "']");
    EXPECT_EQ(property(firstPath, "app.quorvel.mirl.Window", "ScriptID"), "'" + first.id.toString() + "'");
    // Only the letters of the id change, as the rest of the path is lower case already. The object
    // is then not found, so ids are matched by exact case.
    std::string lower = firstPath;
    for (auto& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    EXPECT_EQ(property(lower, "app.quorvel.mirl.Window", "ScriptID"),
              "error org.freedesktop.DBus.Error.UnknownObject");

    auto refused = command("open location", directText("ftp://example.com/file"));
    EXPECT_EQ(refused.error, "app.quorvel.mirl.Error.E1708");
    EXPECT_EQ(refused.message, "use an HTTP or HTTPS URL");
    auto unknown = call(objectPath, "app.quorvel.mirl.Application", "Make",
                        g_variant_new("(s@a{sv}o)", "xxxx", noArguments(), "/"));
    EXPECT_EQ(unknown.error, "app.quorvel.mirl.Error.E2710");

    // A tab opened by a command is an object of its window.
    auto opened = command("open location", directText(server.url("/page")));
    ASSERT_TRUE(opened.value) << opened.error;
    const char* tabPath = nullptr;
    g_variant_get(opened.value.get(), "(&o)", &tabPath);
    // Copied, because tabPath points into the reply.
    const std::string tab = tabPath;
    EXPECT_EQ(tab.rfind(secondPath + "/tab/", 0), 0u) << tab;
    auto live = second.selectedTab();
    ASSERT_TRUE(live);
    ASSERT_TRUE(test::waitForPage(*live, "scripted"));
    EXPECT_EQ(property(tab, "app.quorvel.mirl.Tab", "Name"), "'scripted'");
    EXPECT_EQ(property(tab, "app.quorvel.mirl.Tab", "URL"), "'" + server.url("/page") + "'");
    EXPECT_EQ(property(secondPath, "app.quorvel.mirl.Window", "ActiveTab"), "'" + tab + "'");

    // Writes that do not fit are ignored without an error.
    auto size = property(secondPath, "app.quorvel.mirl.Window", "Bounds");
    // The call gets a reply and no error, yet the check after it finds the bounds as they were.
    EXPECT_FALSE(setProperty(secondPath, "app.quorvel.mirl.Window", "Bounds",
                             g_variant_new("(iiii)", 0, 0, 20001, 500))
                     .value.get() == nullptr);
    EXPECT_EQ(property(secondPath, "app.quorvel.mirl.Window", "Bounds"), size);
    // Scripts may not reach the page through its address either: the write is accepted and the tab
    // stays where it was.
    EXPECT_TRUE(
        setProperty(tab, "app.quorvel.mirl.Tab", "URL", g_variant_new_string("javascript:alert(1)")).value);
    EXPECT_EQ(property(tab, "app.quorvel.mirl.Tab", "URL"), "'" + server.url("/page") + "'");

    // A written size reaches the real window.
    ASSERT_TRUE(
        setProperty(secondPath, "app.quorvel.mirl.Window", "Bounds", g_variant_new("(iiii)", 0, 0, 1100, 760))
            .value);
    auto* native = coordinator->windowFor(second);
    ASSERT_TRUE(native);
    int width = 0, height = 0;
    // The default size changes with the write itself, while the width on screen follows only after
    // the main loop has run, hence the wait further down.
    native->get_default_size(width, height);
    EXPECT_EQ(width, 1100);
    EXPECT_EQ(height, 760);
    // Once the window has taken the size, it reads back as it was written, frame and all.
    ASSERT_TRUE(test::runMainLoopUntil([&] { return native->get_width() > 1000; }, 30));
    EXPECT_EQ(property(secondPath, "app.quorvel.mirl.Window", "Bounds"), "(0, 0, 1100, 760)");
}

// JavaScript runs only once the user allows it, and comes back as bus values.
TEST_F(ScriptingBusTest, JavaScriptRunsInTheTabOnceAllowed) {
    scripting.setCoordinator(*coordinator);
    auto& window = shownWindow();
    auto tab = window.openTab(*Url::parse(server.url("/page")));
    ASSERT_TRUE(test::waitForPage(*tab, "scripted"));

    // Asked with a loaded page in front, so the preference is the only thing in the way.
    auto refused = javaScript("document.title");
    EXPECT_EQ(refused.error, "app.quorvel.mirl.Error.E1708");
    EXPECT_EQ(refused.message, "enable JavaScript from D-Bus scripts in advanced settings");

    allowJavaScript(true);
    // Forty arrays inside one another, written as forty opening and forty closing brackets.
    std::string nested;
    for (int i = 0; i < 40; ++i) nested += "[";
    for (int i = 0; i < 40; ++i) nested += "]";
    // Numbers that are whole and fit 32 signed bits arrive as integers, so 1 + 2 prints as 3. 2 **
    // 31 is one above the largest, 2147483647, and arrives as a double with a decimal point.
    // Object keys come back sorted, and values inside arrays and objects are boxed as variants,
    // shown by the angle brackets.
    struct Case {
        std::string script;
        std::string result;
    } cases[] = {
        {"document.title", "'scripted'"},
        {"1 + 2", "3"},
        {"1 / 2", "0.5"},
        {"2 ** 31", "2147483648.0"},
        {"true", "true"},
        {"null", "objectpath '/'"},
        {"({b: 1, a: 2})", "{'a': <2>, 'b': <1>}"},
        {"[1, 'x', [true]]", "[<1>, <'x'>, <[<true>]>]"},
    };
    for (const auto& c : cases) EXPECT_EQ(printed(javaScript(c.script)), c.result) << c.script;
    // Results nested deeper than the bus carries, or larger than it takes, never cost the
    // program its connection.
    EXPECT_NE(printed(javaScript(nested)).find("<objectpath '/'>"), std::string::npos);
    EXPECT_NE(
        printed(javaScript("let o = 1; for (let i = 0; i < 40; ++i) o = {k: o}; o")).find("objectpath '/'"),
        std::string::npos);
    // One character more than 32 MiB (33554432). The script that follows shows that the connection
    // survived the refusal.
    EXPECT_EQ(javaScript("'x'.repeat(33554433)").message, "the script’s result is too large to send");
    EXPECT_EQ(printed(javaScript("'still here'")), "'still here'");

    auto thrown = javaScript("throw new Error('broken')");
    EXPECT_EQ(thrown.error, "app.quorvel.mirl.Error.E1708");
    EXPECT_NE(thrown.message.find("broken"), std::string::npos) << thrown.message;
    // Spaces alone are a valid script, so its length, one past the limit, is the only reason to
    // refuse it.
    auto long_ = javaScript(std::string(scriptJavaScriptLimit + 1, ' '));
    EXPECT_EQ(long_.message, "choose a live web tab and a script under 100 KB");
    // A window's path names an existing object but not a tab, so it is refused with the shorter
    // message.
    auto onWindow = javaScript("1", bus->path(window));
    EXPECT_EQ(onWindow.message, "choose a live web tab");
    EXPECT_EQ(printed(javaScript("1 + 1", bus->path(*tab))), "2");

    // The tab and its path remain, but it now shows one of the program's own pages, where scripts
    // are refused.
    tab->showBuiltInPage(BrowserPage::history);
    EXPECT_EQ(javaScript("1", bus->path(*tab)).message, "choose a live web tab and a script under 100 KB");
}

// A script holding a path to a tab or window that has gone (or never was) gets the bus's
// missing-object error from every command that takes one, and nothing changes: above all not
// the tab the user is looking at.
TEST_F(ScriptingBusTest, PathsThatNameNothingFailAndChangeNothing) {
    scripting.setCoordinator(*coordinator);
    allowJavaScript(true);
    auto& first = shownWindow();
    auto& second = shownWindow();
    auto looked = first.openTab(*Url::parse(server.url("/page")));
    auto other = first.openTab(*Url::parse(server.url("/page")), std::nullopt, false);
    auto elsewhere = second.openTab(*Url::parse(server.url("/page")));
    for (auto* tab : {looked.get(), other.get(), elsewhere.get()})
        ASSERT_TRUE(test::waitForPage(*tab, "scripted"));
    // Opening the other tabs and windows moved the selection and the front window, so both are set
    // again to give the tab the user looks at a known place.
    first.selectTab(*looked);
    coordinator->showWindow(first);

    auto gone = first.openTab(*Url::parse(server.url("/page")), std::nullopt, false);
    // Taken while the tab still exists; after the closing the path names nothing.
    const std::string goneTab = bus->path(*gone);
    first.closeTab(*gone);
    gone.reset();
    auto& closing = shownWindow();
    const std::string goneWindow = bus->path(closing);
    // A tab path ends in the 32 hexadecimal digits of the tab's id, so the last 32 characters can
    // be moved below another window.
    const std::string tabOfGoneWindow = goneWindow + "/tab/" + goneTab.substr(goneTab.size() - 32);
    closing.nativeWindow()->performClose();
    // The window does not have to be gone when performClose returns, so the loop runs until only
    // the first two are left.
    ASSERT_TRUE(test::runMainLoopUntil([&] { return app.windows.get().size() == 2; }, 30));
    std::string lowerCase = bus->path(*other);
    for (auto& c : lowerCase) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    // A tab of the second window named under the first.
    const std::string mixed =
        bus->path(first) + "/tab/" + bus->path(*elsewhere).substr(bus->path(*elsewhere).size() - 32);
    // Six kinds of wrong path: a closed tab, a closed window, a tab below a closed window, a live
    // tab in lower case, a live tab below the wrong window, and a path outside the tree of
    // windows.
    const std::string stale[] = {goneTab,   goneWindow, tabOfGoneWindow,
                                 lowerCase, mixed,      objectPath + "/scripting/elsewhere"};

    // What a wrong command would change: the windows, their tabs and selections, and loads.
    auto picture = [&] {
        // Gives one line for each window, such as "W:T1,T2*, selected T1", where the star marks a
        // tab that is loading. A stray reload, close or selection therefore changes the text.
        std::string out;
        for (const auto& window : app.windows.get()) {
            out += window->id.toString() + ":";
            for (const auto& tab : window->tabs())
                out += tab->id.toString() + (tab->loading.get() ? "*" : "") + ",";
            auto selected = window->selectedTab();
            out += " selected " + (selected ? selected->id.toString() : "none") + "\n";
        }
        return out;
    };
    // Taken once, when the pages have loaded, and compared after each attempt, so the first
    // command with an effect is the one reported.
    const auto before = picture();
    auto argument = [](const char* key, const std::string& path) {
        GVariantBuilder builder;
        g_variant_builder_init(&builder, G_VARIANT_TYPE("a{sv}"));
        g_variant_builder_add(&builder, "{sv}", key, g_variant_new_object_path(path.c_str()));
        return g_variant_builder_end(&builder);
    };
    const char* commands[] = {"close",      "reload",        "select",  "go back",
                              "go forward", "open location", "open tab"};
    // Seven commands with three argument keys for each of the six paths make 126 calls, before
    // those sent to the paths themselves.
    for (const auto& path : stale) {
        for (const char* name : commands)
            for (const char* key : {"direct", "tab", "window"}) {
                auto reply = command(name, argument(key, path));
                EXPECT_EQ(reply.error, "org.freedesktop.DBus.Error.UnknownObject")
                    << name << " " << key << " " << path;
                EXPECT_EQ(picture(), before) << name << " " << key << " " << path;
            }
        // The command sent to the object itself. Where no object could be at all (below a closed
        // window, outside the tree) the bus answers by itself that it has no such interface.
        auto reply = call(path, "app.quorvel.mirl.Tab", "BrowserCommand",
                          g_variant_new("(s@a{sv})", "close", noArguments()));
        EXPECT_TRUE(reply.error == "org.freedesktop.DBus.Error.UnknownObject" ||
                    reply.error == "org.freedesktop.DBus.Error.UnknownMethod")
            << path << " " << reply.error;
        EXPECT_EQ(picture(), before) << path;
        for (const char* made : {"ctab", "cwin"}) {
            auto reply = call(objectPath, "app.quorvel.mirl.Application", "Make",
                              g_variant_new("(s@a{sv}o)", made, noArguments(), path.c_str()));
            EXPECT_EQ(reply.error, "org.freedesktop.DBus.Error.UnknownObject") << made << " " << path;
        }
        // Scripts report a wrong target with their own error instead of the missing-object one.
        // Had this one run in the tab in front, the title check after the loop would show it.
        auto script = javaScript("document.title = 'changed'", path);
        EXPECT_EQ(script.error, "app.quorvel.mirl.Error.E1708") << path;
        EXPECT_EQ(script.message, "choose a live web tab") << path;
        // A property write never fails: a tab that isn't there is ignored.
        EXPECT_TRUE(setProperty(bus->path(first), "app.quorvel.mirl.Window", "ActiveTab",
                                g_variant_new_object_path(path.c_str()))
                        .value)
            << path;
        EXPECT_EQ(picture(), before) << path;
    }
    EXPECT_EQ(looked->title.get(), "scripted");
    // "/" is no object: the command goes to the tab the user is looking at, as before.
    ASSERT_FALSE(command("reload", argument("tab", "/")).error.size());
}

// Its own suite, run under the test session's window manager: without one nothing maximizes.
class ScriptingWindowTest : public ScriptingBusTest {};

// A size written over the bus resizes a window already on screen, maximized or not, and reads
// back as written; a maximized window reads the screen's size.
TEST_F(ScriptingWindowTest, BoundsResizeAShownWindowMaximizedOrNot) {
    scripting.setCoordinator(*coordinator);
    auto& state = shownWindow();
    const std::string path = bus->path(state);
    auto* native = coordinator->windowFor(state);
    ASSERT_TRUE(native);
    // A window without a surface counts as 0 by 0, so the waits below simply go on until there is
    // one.
    auto surfaceSize = [&] {
        auto surface = native->get_surface();
        return surface ? std::pair{surface->get_width(), surface->get_height()} : std::pair{0, 0};
    };
    // The window must be on screen first, as the test is about resizing a shown window rather than
    // choosing its initial size.
    ASSERT_TRUE(test::runMainLoopUntil([&] { return native->get_mapped() && surfaceSize().first > 0; }, 30));
    struct Case {
        bool maximized;
        int width, height;
    };
    // The second case leaves the window unmaximized, so the third shows that the change works more
    // than once. Each size differs from the one before and from the full screen, so a wait can't
    // be met by a size left over.
    for (auto [maximized, width, height] :
         {Case{false, 900, 700}, Case{true, 1100, 760}, Case{true, 960, 640}}) {
        SCOPED_TRACE(std::to_string(width) + (maximized ? " from maximized" : ""));
        if (maximized) {
            native->maximize();
            // The test display's screen is 1280 by 900, all of it free.
            ASSERT_TRUE(test::runMainLoopUntil(
                [&] {
                    // Both are awaited, since the maximized state and the surface's new size need
                    // not arrive in the same turn of the loop.
                    return native->is_maximized() && surfaceSize() == std::pair{1280, 900};
                },
                30))
                << surfaceSize().first << " x " << surfaceSize().second;
            EXPECT_EQ(property(path, "app.quorvel.mirl.Window", "Bounds"), "(0, 0, 1280, 900)");
        }
        ASSERT_TRUE(setProperty(path, "app.quorvel.mirl.Window", "Bounds",
                                g_variant_new("(iiii)", 0, 0, width, height))
                        .value);
        EXPECT_TRUE(test::runMainLoopUntil(
            [&] {
                // The surface is compared, not the default size, so the check passes only once the
                // size on screen has really changed.
                return surfaceSize() == std::pair{width, height};
            },
            30))
            << surfaceSize().first << " x " << surfaceSize().second;
        // Writing a size also takes the window out of its maximized state.
        EXPECT_FALSE(native->is_maximized());
        EXPECT_EQ(property(path, "app.quorvel.mirl.Window", "Bounds"),
                  "(0, 0, " + std::to_string(width) + ", " + std::to_string(height) + ")");
    }
}
