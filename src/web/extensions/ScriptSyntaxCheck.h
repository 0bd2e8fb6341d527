#pragma once

#include <optional>
#include <string>

namespace mirl {

// Compiles a script in a JavaScript context of its own without running it; the engine's
// exception text when it doesn't compile.
std::optional<std::string> scriptSyntaxError(const std::string& source);

}  // namespace mirl
