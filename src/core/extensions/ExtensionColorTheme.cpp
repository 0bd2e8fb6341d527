/*
 * Writes and reads a theme's colours as JSON through one shared field list, so both directions use
 * the same "colors" key.
 */
#include "core/extensions/ExtensionColorTheme.h"

#include "core/base/Json.h"

namespace mirl {

constexpr auto extensionColorThemeFields = [](auto& field, auto& theme) { field("colors", theme.colors); };

void toJson(JsonWriter& out, const ExtensionColorTheme& value) {
    writeFields(out, value, extensionColorThemeFields);
}
void fromJson(const JsonIn& in, ExtensionColorTheme& out) { readFields(in, out, extensionColorThemeFields); }

}  // namespace mirl
