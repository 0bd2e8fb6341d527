#pragma once

#include <stdlib.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "core/base/AtomicFile.h"

namespace mirl::fuzz {

inline std::string_view text(const std::uint8_t* data, std::size_t size) {
    return {reinterpret_cast<const char*>(data), size};
}

// An input read as an optional first line and the rest: without a line break the whole input is
// the rest and the line is empty.
struct LineAndRest {
    std::string_view line;
    std::string_view rest;
};
inline LineAndRest lineAndRest(std::string_view input) {
    auto split = input.find('\n');
    if (split == std::string_view::npos) return {{}, input};
    return {input.substr(0, split), input.substr(split + 1)};
}

// One folder for the whole run, emptied before each input, for readers that take a file; made
// in TMPDIR, which scripts/fuzz points at memory (every atomic write flushes) and removes.
inline const std::filesystem::path& scratchFolder() {
    static const std::filesystem::path folder = [] {
        std::string templ = (std::filesystem::temp_directory_path() / "mirl-fuzz-XXXXXX").string();
        if (!mkdtemp(templ.data())) abort();
        return std::filesystem::path(templ);
    }();
    return folder;
}

// Empties the scratch folder and writes `bytes` to `name` in it.
inline std::filesystem::path scratchFile(std::string_view name, std::string_view bytes) {
    const auto& folder = scratchFolder();
    for (const auto& entry : std::filesystem::directory_iterator(folder)) std::filesystem::remove_all(entry.path());
    auto file = folder / name;
    writeFileAtomically(file, bytes, 0600);
    return file;
}

// A property the reader promised does not hold: stop with the input saved.
inline void require(bool holds) {
    if (!holds) abort();
}

}  // namespace mirl::fuzz
