#pragma once

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <string_view>

#include "core/base/AtomicFile.h"

namespace mirl::test {

// Writes a file of an extension folder, making its folders.
inline void writeTestFile(const std::filesystem::path& path, std::string_view text = "{}") {
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << text;
}

inline std::string fileContents(const std::filesystem::path& path) { return readFile(path); }

// The text of what `run` throws, or "(no error)".
inline std::string failureText(const std::function<void()>& run) {
    try {
        run();
    } catch (const std::exception& error) {
        return error.what();
    }
    return "(no error)";
}

}  // namespace mirl::test
