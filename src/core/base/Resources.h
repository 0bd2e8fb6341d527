#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace mirl {

// A file of resources/ compiled into the program, by its path there ("tlds.txt"); none when
// there is no such resource.
std::optional<std::string> resourceBytes(std::string_view path);

}  // namespace mirl
