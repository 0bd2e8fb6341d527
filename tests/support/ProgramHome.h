#pragma once

#include <glib.h>

#include <atomic>
#include <filesystem>
#include <string>

#include "support/AcceptedTerms.h"
#include "support/LoopbackServer.h"
#include "support/RunningProgram.h"
#include "support/TempDir.h"

namespace mirl::test {

// A home folder past the terms for the real program, and a loopback site with a plain page at
// "/page" (titled "page", counted as it is asked) and, where the test has one, its own page at
// "/huge".
struct ProgramHome {
    TempDir home;
    LoopbackServer server;
    std::filesystem::path sessionFile = home / "data" / "mirl" / "session.json";
    FolderWatch watch{home / "data" / "mirl"};
    std::atomic<int> pages{0};

    explicit ProgramHome(std::string hugePage = {}) {
        acceptShippedTerms(home / "data");
        server.server.Get("/page", [this](const httplib::Request&, httplib::Response& res) {
            ++pages;
            g_main_context_wakeup(nullptr);
            res.set_content("<title>page</title>", "text/html");
        });
        if (!hugePage.empty())
            server.server.Get("/huge", [page = std::move(hugePage)](const httplib::Request&, httplib::Response& res) {
                res.set_content(page, "text/html");
            });
        server.start();
    }
};

// A file's size, 0 while it isn't there.
inline std::uintmax_t fileSizeOrNone(const std::filesystem::path& file) {
    std::error_code error;
    auto size = std::filesystem::file_size(file, error);
    return error ? 0 : size;
}

}  // namespace mirl::test
