#pragma once

#include <map>
#include <string>

#include "core/base/JsonFwd.h"
#include "core/profiles/ProfileColor.h"

namespace mirl {

// The colours of a theme extension, by the manifest's colour names ("frame", "toolbar"...).
struct ExtensionColorTheme {
    std::map<std::string, ProfileColor> colors;

    bool operator==(const ExtensionColorTheme&) const = default;
};

void toJson(JsonWriter& out, const ExtensionColorTheme& value);
void fromJson(const JsonIn& in, ExtensionColorTheme& out);

}  // namespace mirl
