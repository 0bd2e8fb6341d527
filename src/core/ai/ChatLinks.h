#pragma once

// Which addresses from a model, a search or an import may become links.

#include <optional>
#include <string_view>

#include "core/base/Url.h"

namespace mirl {

// The address when it is an http or https address with a host and without a user or
// password; its port, path, query and fragment don't matter.
std::optional<Url> publicWebURL(std::string_view text);

}  // namespace mirl
