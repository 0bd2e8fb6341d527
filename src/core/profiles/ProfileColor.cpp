#include "core/profiles/ProfileColor.h"

#include "core/base/FiniteNumber.h"
#include "core/base/Json.h"

namespace mirl {

constexpr auto profileColorFields = [](auto& field, auto& color) {
    const ProfileColor defaults;
    field("hue", color.hue, finiteOr(defaults.hue));
    field("richness", color.richness, finiteOr(defaults.richness));
    field("red", color.red, finiteOrNone);
    field("green", color.green, finiteOrNone);
    field("blue", color.blue, finiteOrNone);
};

void toJson(JsonWriter& out, const ProfileColor& value) { writeFields(out, value, profileColorFields); }
void fromJson(const JsonIn& in, ProfileColor& out) { readFields(in, out, profileColorFields); }

}  // namespace mirl
