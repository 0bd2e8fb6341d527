#include "core/model/Visit.h"

#include "core/base/Url.h"

namespace mirl {

std::optional<Visit> makeVisit(std::string title, std::string address, Date now,
                               std::optional<Uuid> sessionID, std::int64_t count) {
    if (addressCarriesUserInfo(address)) return std::nullopt;
    Visit visit;
    visit.title = std::move(title);
    visit.address = std::move(address);
    visit.date = now;
    visit.count = count;
    visit.sessionID = sessionID;
    return visit;
}

bool isStorableVisit(const Visit& visit) { return !addressCarriesUserInfo(visit.address); }

Json toJson(const Visit& value) {
    Json o = Json::object();
    putMember(o, "id", value.id);
    putMember(o, "title", value.title);
    putMember(o, "address", value.address);
    putMember(o, "date", value.date);
    putMember(o, "count", value.count);
    putOptional(o, "sessionID", value.sessionID);
    return o;
}

void fromJson(const JsonIn& in, Visit& out) {
    out.id = in.get<Uuid>("id");
    out.title = in.get<std::string>("title");
    out.address = in.get<std::string>("address");
    out.date = in.get<Date>("date");
    out.count = in.get<std::int64_t>("count");
    out.sessionID = in.getOptional<Uuid>("sessionID");
}

}  // namespace mirl
