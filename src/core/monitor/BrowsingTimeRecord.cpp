#include "core/monitor/BrowsingTimeRecord.h"

namespace mirl {

Json toJson(const BrowsingTimeRecord& value) {
    Json o = Json::object();
    putMember(o, "day", value.day);
    putMember(o, "profileID", value.profileID);
    putMember(o, "host", value.host);
    putMember(o, "seconds", value.seconds);
    return o;
}

void fromJson(const JsonIn& in, BrowsingTimeRecord& out) {
    out.day = in.get<std::string>("day");
    out.profileID = in.get<Uuid>("profileID");
    out.host = in.get<std::string>("host");
    out.seconds = in.get<double>("seconds");
}

}  // namespace mirl
