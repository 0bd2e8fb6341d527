#pragma once

#include <exception>
#include <filesystem>
#include <functional>
#include <string>

namespace mirl {

// Hears what happened to a file an extension's state is kept in when it couldn't be read or
// written, in the user's words; the application says it with its other side files.
using SideFileProblem = std::function<void(const std::string& text)>;

// Sets `file`, which couldn't be read for `reason`, aside beside itself and tells `problem`
// (when given) where it was kept; `what` names its contents ("The extension’s alarms").
// Throws FileError when the file can't even be moved.
void setSideFileAside(const std::filesystem::path& file, const std::string& what,
                      const std::exception& reason, const SideFileProblem& problem);

}  // namespace mirl
