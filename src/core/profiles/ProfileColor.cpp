#include "core/profiles/ProfileColor.h"

#include "core/base/FiniteNumber.h"

namespace mirl {

Json toJson(const ProfileColor& value) {
    const ProfileColor defaults;
    Json o = Json::object();
    putMember(o, "hue", finiteOr(value.hue, defaults.hue));
    putMember(o, "richness", finiteOr(value.richness, defaults.richness));
    putOptional(o, "red", finiteOrNone(value.red));
    putOptional(o, "green", finiteOrNone(value.green));
    putOptional(o, "blue", finiteOrNone(value.blue));
    return o;
}

void fromJson(const JsonIn& in, ProfileColor& out) {
    out.hue = in.get<double>("hue");
    out.richness = in.get<double>("richness");
    out.red = in.getOptional<double>("red");
    out.green = in.getOptional<double>("green");
    out.blue = in.getOptional<double>("blue");
}

}  // namespace mirl
