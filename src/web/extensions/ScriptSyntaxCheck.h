#pragma once

#include <jsc/jsc.h>

#include <optional>
#include <string>

#include "platform/GLibHandle.h"

namespace mirl {

// A JavaScript context of the browser's own, outside every web view. The engine starts first: a
// context made before it leaves every page that loads afterwards loading for ever.
GObjectRef<JSCContext> newScriptContext();

// Compiles a script in a JavaScript context of its own without running it; the engine's
// exception text when it doesn't compile.
std::optional<std::string> scriptSyntaxError(const std::string& source);

}  // namespace mirl
