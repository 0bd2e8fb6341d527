/*
 * Runs a private message bus and mocked power services as child processes, so that code using the
 * system bus talks to them instead. FakeSystemBus::shared() has to come first, because it sets the
 * environment variable from which GLib and the later helpers learn the bus address. A FakeDaemon
 * then starts one service and runs the main loop until its name appears on the bus. After that,
 * setDisplayDevice() can change what the UPower fake reports.
 */
#pragma once

#include <gio/gio.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/prctl.h>

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/GLibHandle.h"
#include "support/MainLoop.h"

namespace mirl::test {

// Starts a helper that ends with this process, however this process ends.
inline GSubprocess* startHelper(GSubprocessFlags flags, const std::vector<const char*>& arguments,
                                GError** error) {
    auto launcher = GObjectRef<GSubprocessLauncher>::adopt(g_subprocess_launcher_new(flags));
    // Runs in the child before it executes the program, since the request belongs to the process
    // that makes it. Linux sends the signal when the thread that started the child ends, so
    // helpers should be started from a thread that lasts as long as they are needed.
    g_subprocess_launcher_set_child_setup(
        launcher.get(), [](gpointer) { prctl(PR_SET_PDEATHSIG, SIGTERM); }, nullptr, nullptr);
    // The spawn call finds the end of the arguments by a null pointer, so a copy gets one and the
    // caller's list stays as it was.
    std::vector<const char*> argv = arguments;
    argv.push_back(nullptr);
    return g_subprocess_launcher_spawnv(launcher.get(), argv.data(), error);
}

// A bus of the test's own standing in for the system bus: the power daemons' fakes live on it.
// Made once per process, before anything of GLib reaches for the system bus.
class FakeSystemBus {
public:
    static FakeSystemBus& shared() {
        // Built at the first call and destroyed at process exit, which ends the bus. If the
        // constructor throws, the next call tries again.
        static FakeSystemBus bus;
        return bus;
    }
    const std::string& address() const { return address_; }

private:
    FakeSystemBus() {
        GError* error = nullptr;
        // The address is printed to descriptor 1, which is the pipe read below. Without forking,
        // the daemon stays the very process that the destructor kills.
        daemon_ = GObjectRef<GSubprocess>::adopt(startHelper(
            static_cast<GSubprocessFlags>(G_SUBPROCESS_FLAGS_STDOUT_PIPE | G_SUBPROCESS_FLAGS_STDERR_SILENCE),
            {"dbus-daemon", "--config-file=/usr/share/dbus-1/session.conf", "--nofork", "--print-address=1"},
            &error));
        GErrorHandle failure(error);
        if (!daemon_) throw std::runtime_error("couldn’t start a bus");
        auto lines = GObjectRef<GDataInputStream>::adopt(
            g_data_input_stream_new(g_subprocess_get_stdout_pipe(daemon_.get())));
        // Blocks until the daemon has printed its address; null means the output ended or failed
        // before a line came.
        GCharHandle line(g_data_input_stream_read_line(lines.get(), nullptr, nullptr, nullptr));
        if (!line) throw std::runtime_error("the bus gave no address");
        address_ = line.get();
        // The final 1 replaces an address already in the environment. Helpers started later
        // inherit the new value, which is how a fake run with `--system` reaches this bus.
        setenv("DBUS_SYSTEM_BUS_ADDRESS", address_.c_str(), 1);
    }
    ~FakeSystemBus() {
        if (daemon_) g_subprocess_force_exit(daemon_.get());
    }

    GObjectRef<GSubprocess> daemon_;
    std::string address_;
};

// One daemon faked by python3-dbusmock's template, until destroyed.
class FakeDaemon {
public:
    FakeDaemon(const char* templateName, const char* busName, const std::string& parameters) {
        GError* error = nullptr;
        // The fakes log every call; the test reads only their answers.
        process_ = GObjectRef<GSubprocess>::adopt(
            startHelper(static_cast<GSubprocessFlags>(G_SUBPROCESS_FLAGS_STDOUT_SILENCE |
                                                      G_SUBPROCESS_FLAGS_STDERR_SILENCE),
                        {"/usr/bin/python3", "-m", "dbusmock", "--system", "--template", templateName, "-p",
                         parameters.c_str()},
                        &error));
        GErrorHandle failure(error);
        // An ASSERT macro returns from the function and can't be used in a constructor, so the
        // failure is noted here and the next line leaves.
        EXPECT_TRUE(process_) << (failure ? failure->message : "");
        if (!process_) return;
        bool owned = false;
        // The callback runs from the main loop, also when the name already has an owner. It writes
        // to a local variable, so the watch has to be removed before the constructor returns.
        guint watch = g_bus_watch_name(
            G_BUS_TYPE_SYSTEM, busName, G_BUS_NAME_WATCHER_FLAGS_NONE,
            [](GDBusConnection*, const gchar*, const gchar*, gpointer data) {
                *static_cast<bool*>(data) = true;
            },
            nullptr, &owned, nullptr);
        // A fake that could not start ends the wait at once.
        auto exited = std::make_shared<bool>(false);
        // This wait usually completes long after the constructor has returned, so its flag can't
        // be a local. The callback gets its own heap-held shared pointer and frees it when it
        // runs.
        g_subprocess_wait_async(
            process_.get(), nullptr,
            [](GObject*, GAsyncResult*, gpointer data) {
                std::unique_ptr<std::shared_ptr<bool>> flag(static_cast<std::shared_ptr<bool>*>(data));
                **flag = true;
            },
            new std::shared_ptr<bool>(exited));
        // An early exit ends the loop with `owned` still false, so it fails the expectation too.
        EXPECT_TRUE(test::runMainLoopUntil([&] { return owned || *exited; }) && owned) << templateName;
        g_bus_unwatch_name(watch);
    }
    ~FakeDaemon() {
        if (!process_) return;
        g_subprocess_force_exit(process_.get());
        // Forcing the exit only sends the signal; the wait makes sure the process has ended before
        // the destructor returns.
        g_subprocess_wait(process_.get(), nullptr, nullptr);
    }

private:
    GObjectRef<GSubprocess> process_;
};

// Sets up UPower's display device through the fake's own method.
inline void setDisplayDevice(std::uint32_t type, double percentage, double energyFull, bool present) {
    GError* error = nullptr;
    auto bus = GObjectRef<GDBusConnection>::adopt(g_bus_get_sync(G_BUS_TYPE_SYSTEM, nullptr, &error));
    GErrorHandle failure(error);
    ASSERT_TRUE(bus);
    // `error` is still null here, as GLib requires, because a failed connection has already left
    // through the assertion.
    GVariant* reply = g_dbus_connection_call_sync(
        bus.get(), "org.freedesktop.UPower", "/org/freedesktop/UPower", "org.freedesktop.DBus.Mock",
        "SetupDisplayDevice",
        g_variant_new("(uuddddxxbsu)", type, 2u, percentage, percentage * energyFull / 100, energyFull, 0.0,
                      G_GINT64_CONSTANT(0), G_GINT64_CONSTANT(0), present, "", 1u),
        nullptr, G_DBUS_CALL_FLAGS_NONE, -1, nullptr, &error);
    GErrorHandle callFailure(error);
    ASSERT_TRUE(reply) << (callFailure ? callFailure->message : "");
    g_variant_unref(reply);
}

}  // namespace mirl::test
