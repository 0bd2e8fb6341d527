#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace mirl {

// A file of resources/ compiled into the program, by its path there ("tlds.txt"); none when
// there is no such resource. The pages of the program's file under a large one are let go once
// it is copied.
std::optional<std::string> resourceBytes(std::string_view path);

// A script the browser runs in pages, from resources/scripts ("unload-check.js"), read once.
// Every script is compiled in, so a missing one is a programming error: it throws
// std::logic_error.
const std::string& pageScript(std::string_view name);

}  // namespace mirl
