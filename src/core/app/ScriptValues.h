#pragma once

#include <glib.h>

#include "core/base/GLibHandle.h"
#include "core/base/JsonValue.h"

namespace mirl {

// A script's result as other programs receive it over the bus, the content of a "v": the object
// path "/" (the interface's none) for null and for what lies deeper than the depth limit below the top,
// "b", "i" for whole numbers that fit 32 bits, "d" for other numbers, "s", "av" for lists and
// "a{sv}" for objects with their keys in ascending order. Lists and objects stop where the reply
// would nest more containers than the bus carries (a list 30 levels down).
GVariantHandle scriptResultVariant(const JsonValue& value);

}  // namespace mirl
