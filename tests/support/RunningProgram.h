#pragma once

// The real program in tests under the test session: started with its own data folders, driven
// through the actions it exports on the session bus, and watched through its files. Only for
// the tests of the whole program (MIRL_PROGRAM).

#include <fcntl.h>
#include <gio/gio.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "core/base/AtomicFile.h"
#include "core/model/BrowserSnapshot.h"
#include "core/session/HistoryFiles.h"
#include "support/AcceptedTerms.h"
#include "support/MainLoop.h"
#include "support/TempDir.h"

namespace mirl::test {

// The program, started on the test session's display and bus with its own data folders. Its
// files and its end wake the test's main loop; nothing waits on a fixed delay.
class Program {
public:
    Program(const TempDir& home, const std::vector<std::string>& arguments, std::string program = MIRL_PROGRAM) {
        std::vector<std::string> argv{std::move(program)};
        argv.insert(argv.end(), arguments.begin(), arguments.end());
        std::vector<char*> args;
        for (auto& a : argv) args.push_back(a.data());
        args.push_back(nullptr);
        char** env = g_get_environ();
        env = g_environ_setenv(env, "XDG_DATA_HOME", (home / "data").c_str(), TRUE);
        env = g_environ_setenv(env, "XDG_CONFIG_HOME", (home / "config").c_str(), TRUE);
        env = g_environ_setenv(env, "XDG_CACHE_HOME", (home / "cache").c_str(), TRUE);
        // The program's standard error goes to a file, read for toolkit warnings as it ends.
        errorLog_ = home / "stderr.log";
        int errorFile = ::open(errorLog_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        GError* error = nullptr;
        bool started = g_spawn_async_with_fds(nullptr, args.data(), env, G_SPAWN_DO_NOT_REAP_CHILD, nullptr,
                                              nullptr, &pid_, -1, -1, errorFile, &error);
        if (errorFile >= 0) ::close(errorFile);
        g_strfreev(env);
        if (!started) {
            ADD_FAILURE() << "mirl did not start: " << error->message;
            g_error_free(error);
            return;
        }
        g_child_watch_add(
            pid_,
            [](GPid, gint status, gpointer data) {
                auto* self = static_cast<Program*>(data);
                self->status_ = status;
            },
            this);
    }
    ~Program() {
        if (pid_ && !status_) {
            kill(pid_, SIGKILL);
            runMainLoopUntil([&] { return status_.has_value(); }, 30);
        }
        std::string output = errorOutput();
        std::fputs(output.c_str(), stderr);
        for (const auto& line : toolkitWarnings(output)) ADD_FAILURE() << "mirl wrote: " << line;
    }

    // What the program wrote to standard error so far.
    std::string errorOutput() const {
        try {
            return readFile(errorLog_);
        } catch (const std::exception&) {
            return "";
        }
    }

    // The warnings and criticals the program's own process logged, through the toolkit's log or
    // its own; its web processes write to the same stream under their own names.
    static std::vector<std::string> toolkitWarnings(const std::string& output) {
        std::vector<std::string> found;
        std::istringstream lines(output);
        for (std::string line; std::getline(lines, line);) {
            bool ours = line.find("(mirl:") != std::string::npos || line.find("(mirl-vardel:") != std::string::npos;
            bool warning = line.find("WARNING **") != std::string::npos || line.find("CRITICAL **") != std::string::npos;
            if (ours && warning) found.push_back(line);
        }
        return found;
    }

    bool quit() {
        kill(pid_, SIGTERM);
        return runMainLoopUntil([&] { return status_.has_value(); }, 60) && WIFEXITED(*status_) &&
               WEXITSTATUS(*status_) == 0;
    }
    bool running() const { return pid_ && !status_; }
    // Ends the program at once, wherever it is, as a crash or a power cut would; its end is
    // then seen as for any other.
    void killNow() {
        if (running()) ::kill(pid_, SIGKILL);
    }
    GPid pid() const { return pid_; }
    // The program's resident memory in bytes, as the system counts it now; 0 once it has ended.
    std::uint64_t residentBytes() const {
        std::ifstream status("/proc/" + std::to_string(pid_) + "/status");
        for (std::string line; std::getline(status, line);)
            if (line.rfind("VmRSS:", 0) == 0) return std::stoull(line.substr(6)) * 1024;
        return 0;
    }
    // The exit status once the program has ended.
    std::optional<int> exitStatus() const {
        if (!status_ || !WIFEXITED(*status_)) return std::nullopt;
        return WEXITSTATUS(*status_);
    }

private:
    GPid pid_ = 0;
    std::optional<gint> status_;
    std::filesystem::path errorLog_;
};

// Wakes the main loop whenever something in the folder changes.
class FolderWatch {
public:
    explicit FolderWatch(const std::filesystem::path& folder) {
        std::filesystem::create_directories(folder);
        GFile* file = g_file_new_for_path(folder.c_str());
        monitor_ = g_file_monitor_directory(file, G_FILE_MONITOR_NONE, nullptr, nullptr);
        g_object_unref(file);
    }
    ~FolderWatch() { g_object_unref(monitor_); }

private:
    GFileMonitor* monitor_;
};

// The profiles' visits are read from their history files beside it, as a launch reads them.
inline std::optional<BrowserSnapshot> readSession(const std::filesystem::path& file) {
    try {
        auto snapshot = decodeSnapshot(readFile(file));
        for (auto& profile : snapshot.profiles) {
            std::optional<std::string> problem;
            readHistoryFiles(file.parent_path(), profile.id, profile.name, profile.history, problem);
        }
        return snapshot;
    } catch (const std::exception&) {
        return std::nullopt;  // not written yet, or being replaced
    }
}

// The saved tab `keep` accepts, if the session holds one.
template <class Keep>
std::optional<SavedTab> savedTabWhere(const BrowserSnapshot& session, Keep keep) {
    for (const auto& window : session.windows.value_or(std::vector<SavedWindow>{}))
        for (const auto& [profileID, workspace] : window.workspaces)
            for (const auto& tab : workspace.tabs)
                if (keep(tab)) return tab;
    return std::nullopt;
}

inline std::optional<SavedTab> savedTabTitled(const BrowserSnapshot& session, const std::string& title) {
    return savedTabWhere(session, [&](const SavedTab& tab) { return tab.title == title; });
}

// The web tabs of each saved window, as addresses.
inline std::vector<std::vector<std::string>> windowAddresses(const BrowserSnapshot& session) {
    std::vector<std::vector<std::string>> out;
    for (const auto& window : session.windows.value_or(std::vector<SavedWindow>{})) {
        auto& addresses = out.emplace_back();
        for (const auto& [profileID, workspace] : window.workspaces)
            for (const auto& tab : workspace.tabs)
                if (tab.address) addresses.push_back(*tab.address);
    }
    return out;
}

// The program's actions on the session bus: "app" ones at the application's path, "win" ones
// at each application window's path.
class ProgramBus {
public:
    static constexpr const char* name = "app.quorvel.mirl";
    static constexpr const char* path = "/app/quorvel/mirl";

    ProgramBus() : bus_(g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr)) {}
    ~ProgramBus() {
        if (bus_) g_object_unref(bus_);
    }

    // Calls a method of the program's scripting interface, as another program does: its reply, or
    // none with the error's message (its remote name taken off) in `error`.
    GVariant* callApplication(const char* method, GVariant* parameters, std::string* error = nullptr) const {
        if (!bus_) return nullptr;
        GError* failure = nullptr;
        GVariant* reply = g_dbus_connection_call_sync(bus_, name, path, "app.quorvel.mirl.Application", method,
                                                      parameters, nullptr, G_DBUS_CALL_FLAGS_NONE, 30000,
                                                      nullptr, &failure);
        if (failure) {
            g_dbus_error_strip_remote_error(failure);
            if (error) *error = failure->message;
            g_error_free(failure);
        }
        return reply;
    }

    // The object paths of the program's application windows, in the order they were made.
    std::vector<std::string> windowPaths() const {
        std::vector<std::string> paths;
        GVariant* reply = call(std::string(path) + "/window", "org.freedesktop.DBus.Introspectable", "Introspect",
                               nullptr);
        if (!reply) return paths;
        const char* xml = nullptr;
        g_variant_get(reply, "(&s)", &xml);
        if (GDBusNodeInfo* info = g_dbus_node_info_new_for_xml(xml, nullptr)) {
            std::vector<int> numbers;
            for (GDBusNodeInfo** node = info->nodes; node && *node; ++node) numbers.push_back(std::atoi((*node)->path));
            std::sort(numbers.begin(), numbers.end());
            std::string prefix = path;
            prefix += "/window/";
            for (int n : numbers) paths.push_back(prefix + std::to_string(n));
            g_dbus_node_info_unref(info);
        }
        g_variant_unref(reply);
        return paths;
    }
    // The names of the actions at an object path.
    std::vector<std::string> actions(const std::string& objectPath) const {
        std::vector<std::string> names;
        GVariant* reply = call(objectPath, "org.gtk.Actions", "List", nullptr);
        if (!reply) return names;
        GVariantIter* iter = nullptr;
        const char* action = nullptr;
        g_variant_get(reply, "(as)", &iter);
        while (g_variant_iter_next(iter, "&s", &action)) names.push_back(action);
        g_variant_iter_free(iter);
        g_variant_unref(reply);
        return names;
    }
    bool activate(const std::string& objectPath, const std::string& action) const {
        GVariant* reply = call(objectPath, "org.gtk.Actions", "Activate",
                               g_variant_new("(sava{sv})", action.c_str(), nullptr, nullptr));
        if (reply) g_variant_unref(reply);
        return reply != nullptr;
    }
    bool activate(const std::string& action) const { return activate(path, action); }
    // Whether an "app" action is there and enabled, as the program's menus show it.
    bool enabled(const std::string& action) const {
        GVariant* reply = call(path, "org.gtk.Actions", "Describe", g_variant_new("(s)", action.c_str()));
        if (!reply) return false;
        gboolean on = FALSE;
        g_variant_get(reply, "((bg@av))", &on, nullptr, nullptr);
        g_variant_unref(reply);
        return on;
    }

    // Runs the main loop until `done` holds. What the program shows on the bus changes without
    // waking this process, so the condition is also checked every tenth of a second.
    static bool waitFor(const std::function<bool()>& done, double limitSeconds = 180) {
        guint tick = g_timeout_add(100, [](gpointer) -> gboolean { return G_SOURCE_CONTINUE; }, nullptr);
        bool held = runMainLoopUntil(done, limitSeconds);
        g_source_remove(tick);
        return held;
    }

private:
    GVariant* call(const std::string& objectPath, const char* interface, const char* method,
                   GVariant* parameters) const {
        if (!bus_) return nullptr;
        return g_dbus_connection_call_sync(bus_, name, objectPath.c_str(), interface, method, parameters, nullptr,
                                           G_DBUS_CALL_FLAGS_NONE, 10000, nullptr, nullptr);
    }

    GDBusConnection* bus_;
};

}  // namespace mirl::test
