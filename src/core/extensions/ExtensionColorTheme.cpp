#include "core/extensions/ExtensionColorTheme.h"

namespace mirl {

Json toJson(const ExtensionColorTheme& value) {
    Json o = Json::object();
    putMember(o, "colors", value.colors);
    return o;
}

void fromJson(const JsonIn& in, ExtensionColorTheme& out) {
    out.colors = in.get<std::map<std::string, ProfileColor>>("colors");
}

}  // namespace mirl
