#pragma once

#include <gio/gio.h>

#include <cstddef>
#include <functional>
#include <optional>
#include <string>

#include "core/base/GLibHandle.h"

namespace mirl {

// Reads a whole stream in chunks on the main loop, giving up one byte past `limit` (the result
// then holds more than `limit`, which its reader refuses instead of taking a cut one). None when
// the stream fails.
void readStream(GObjectRef<GInputStream> stream, std::size_t limit,
                std::function<void(std::optional<std::string>)> done);

}  // namespace mirl
