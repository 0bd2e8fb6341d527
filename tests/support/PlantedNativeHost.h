#pragma once

#include <glib.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace mirl::test {

// Manifests of the native host "org.example.echo" where browsers look for them (mirl's and
// Chromium's folders of the user's configuration), naming a program in `folder` that would
// leave a mark if anything ran it. Answers the mark's path.
inline std::filesystem::path plantNativeHost(const std::filesystem::path& folder) {
    namespace fs = std::filesystem;
    auto marker = folder / "host-ran";
    auto program = folder / "host.sh";
    std::ofstream(program, std::ios::binary) << "#!/bin/sh\ntouch '" + marker.string() + "'\n";
    fs::permissions(program, fs::perms::owner_all);
    std::string manifest =
        R"({"name": "org.example.echo", "description": "echo", "type": "stdio", "path": ")" +
        program.string() + R"(", "allowed_origins": ["chrome-extension://x/"]})";
    fs::path config = g_get_user_config_dir();
    for (const char* browser : {"mirl", "chromium"}) {
        auto hosts = config / browser / "NativeMessagingHosts";
        fs::create_directories(hosts);
        std::ofstream(hosts / "org.example.echo.json", std::ios::binary) << manifest;
    }
    return marker;
}

}  // namespace mirl::test
