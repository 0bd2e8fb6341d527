#include "core/extensions/ExtensionColorTheme.h"

#include "core/base/Json.h"

namespace mirl {

void toJson(JsonWriter& out, const ExtensionColorTheme& value) {
    out.beginObject();
    putMember(out, "colors", value.colors);
    out.endObject();
}

void fromJson(const JsonIn& in, ExtensionColorTheme& out) {
    out.colors = in.get<std::map<std::string, ProfileColor>>("colors");
}

}  // namespace mirl
