#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "core/base/AtomicFile.h"
#include "core/base/JsonValue.h"
#include "core/app/BrowserApplication.h"
#include "core/model/BrowserSnapshot.h"
#include "core/session/HistoryFiles.h"
#include "support/TestEnvironment.h"

// Session documents written by hand in the file's own form, so the load is tested against
// what is on disk rather than against our own encoder.
namespace mirl::test::fixtures {

inline std::string tab(const std::string& id, const std::string& address, bool pinned = false,
                       const std::string& extra = "") {
    return R"({"id":")" + id + R"(","title":"page","address":")" + address + R"(","pinned":)" +
           (pinned ? "true" : "false") + R"(,"page":"web")" + extra + "}";
}

inline std::string profile(const std::string& id, const std::string& name, const std::string& tabs = "",
                           const std::string& extra = "") {
    return R"({"id":")" + id + R"(","name":")" + name + R"(","emoji":"x","tint":0,"tabs":[)" + tabs +
           R"(],"history":[],"favorites":[],"extensions":[],"blockerEnabled":true,"allowedSites":[],"privateMode":false)" +
           extra + "}";
}

inline std::string preferences(const std::string& extra = "", double sidebarWidth = 220) {
    return R"({"googleSuggestions":false,"savePasswords":true,"weatherCity":"","fahrenheit":true,"sidebarWidth":)" +
           formatDouble(sidebarWidth) + extra + "}";
}

inline std::string workspace(const std::string& tabs, const std::string& selected = "") {
    return R"({"tabs":[)" + tabs + "]" + (selected.empty() ? "" : R"(,"selectedTab":")" + selected + "\"") +
           "}";
}

// `workspaces`: alternating profile id and workspace, as the file keeps them.
inline std::string window(const std::string& id, const std::string& selected, const std::string& workspaces) {
    return R"({"id":")" + id + R"(","selectedProfile":")" + selected + R"(","workspaces":[)" + workspaces +
           R"(],"sidebarVisible":true})";
}

inline std::string snapshot(int version, const std::string& profiles, const std::string& selected,
                            const std::string& prefs = preferences(), const std::string& windows = "") {
    std::string text = R"({"version":)" + std::to_string(version) + R"(,"profiles":[)" + profiles +
                       R"(],"selectedProfile":")" + selected + R"(","preferences":)" + prefs;
    if (!windows.empty()) text += R"(,"windows":[)" + windows + "]";
    return text + "}";
}

inline std::string id(int n) {
    char text[40];
    std::snprintf(text, sizeof text, "%08X-0000-4000-8000-%012X", n, n);
    return text;
}

inline Uuid uuid(int n) { return *Uuid::fromString(id(n)); }

// The files of the data folder whose names begin with `prefix`.
inline std::vector<std::filesystem::path> filesStartingWith(const std::filesystem::path& folder,
                                                            const std::string& prefix) {
    std::vector<std::filesystem::path> found;
    if (!std::filesystem::exists(folder)) return found;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        if (entry.path().filename().string().rfind(prefix, 0) == 0) found.push_back(entry.path());
    return found;
}

inline std::filesystem::perms permissionsOf(const std::filesystem::path& path) {
    return std::filesystem::status(path).permissions() & std::filesystem::perms::all;
}

// A test environment whose data folder holds the given session and journal before the
// application is made.
struct Launch {
    TestEnvironment env;

    void writeSession(const std::string& text) {
        makeDirectory(env.dataDirectory(), 0700);
        writeFileAtomically(env.dataDirectory() / "session.json", text, 0600);
    }
    void writeJournal(const std::string& text) {
        makeDirectory(env.dataDirectory(), 0700);
        writeFileAtomically(env.dataDirectory() / "pending-profile-deletions.json", text, 0600);
    }
    std::unique_ptr<BrowserApplication> start(BrowserApplication::Options options = {}) {
        return std::make_unique<BrowserApplication>(env.environment(), std::move(options));
    }
    // The same with its background jobs on `background` (a pool of real threads, say), which
    // must end before the environment its jobs report to.
    std::unique_ptr<BrowserApplication> startOn(BackgroundQueue& background) {
        auto environment = env.environment();
        return std::make_unique<BrowserApplication>(
            BrowserEnvironment{environment.mainQueue, environment.clock, background, environment.keychain,
                               environment.logins, environment.owner, environment.defaults,
                               environment.dataStores, environment.pageFactory, environment.topLevelDomains,
                               environment.desktop, environment.paths},
            BrowserApplication::Options{});
    }
    std::string sessionText() { return readFile(env.dataDirectory() / "session.json"); }
    // The addresses of the profile's visits as the next launch reads them: from its history file,
    // or from the session while they have not moved there yet.
    std::vector<std::string> savedVisitAddresses(const Uuid& profileID) {
        VisitHistory history;
        std::optional<std::string> problem;
        if (!readHistoryFiles(env.dataDirectory(), profileID, "", history, problem)) {
            for (auto& profile : decodeSnapshot(sessionText()).profiles)
                if (profile.id == profileID) history = profile.history;
        }
        EXPECT_FALSE(problem) << *problem;
        std::vector<std::string> addresses;
        for (const auto& visit : history) addresses.push_back(visit.address);
        return addresses;
    }
};

}  // namespace mirl::test::fixtures
