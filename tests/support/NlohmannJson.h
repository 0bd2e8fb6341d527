#pragma once

// JSON literals for tests: nlohmann's brace syntax writes a message body most readably; the
// program itself takes its own JsonValue.

#include <nlohmann/json.hpp>

#include "core/base/JsonValue.h"

namespace mirl::test {

using Json = nlohmann::ordered_json;

inline JsonValue jsonValue(const Json& value) { return parseJson(value.dump()); }

}  // namespace mirl::test
