#include "core/profiles/ProfileColor.h"

#include "core/base/FiniteNumber.h"
#include "core/base/Json.h"

namespace mirl {

void toJson(JsonWriter& out, const ProfileColor& value) {
    const ProfileColor defaults;
    out.beginObject();
    putMember(out, "hue", finiteOr(value.hue, defaults.hue));
    putMember(out, "richness", finiteOr(value.richness, defaults.richness));
    putOptional(out, "red", finiteOrNone(value.red));
    putOptional(out, "green", finiteOrNone(value.green));
    putOptional(out, "blue", finiteOrNone(value.blue));
    out.endObject();
}

void fromJson(const JsonIn& in, ProfileColor& out) {
    out.hue = in.get<double>("hue");
    out.richness = in.get<double>("richness");
    out.red = in.getOptional<double>("red");
    out.green = in.getOptional<double>("green");
    out.blue = in.getOptional<double>("blue");
}

}  // namespace mirl
