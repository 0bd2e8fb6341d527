#include "core/monitor/BrowsingTimeRecord.h"

#include "core/base/Json.h"

namespace mirl {

void toJson(JsonWriter& out, const BrowsingTimeRecord& value) {
    out.beginObject();
    putMember(out, "day", value.day);
    putMember(out, "profileID", value.profileID);
    putMember(out, "host", value.host);
    putMember(out, "seconds", value.seconds);
    out.endObject();
}

void fromJson(const JsonIn& in, BrowsingTimeRecord& out) {
    out.day = in.get<std::string>("day");
    out.profileID = in.get<Uuid>("profileID");
    out.host = in.get<std::string>("host");
    out.seconds = in.get<double>("seconds");
}

}  // namespace mirl
