#pragma once

#include <filesystem>
#include <stdexcept>
#include <string>
#include <system_error>

namespace mirl {

// A file-system refusal in the words the user knows from the file manager's own messages:
// "The file “x” couldn’t be opened because there is no such file."
class FileAccessError : public std::runtime_error {
public:
    FileAccessError(const std::filesystem::path& path, std::error_code code)
        : std::runtime_error(text(path, code)), code(code) {}
    const std::error_code code;

    static std::string text(const std::filesystem::path& path, std::error_code code);
};

}  // namespace mirl
