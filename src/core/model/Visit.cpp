#include "core/model/Visit.h"

#include "core/base/Json.h"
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

void toJson(JsonWriter& out, const Visit& value) {
    out.beginObject();
    putMember(out, "id", value.id);
    putMember(out, "title", value.title);
    putMember(out, "address", value.address);
    putMember(out, "date", value.date);
    putMember(out, "count", value.count);
    putOptional(out, "sessionID", value.sessionID);
    out.endObject();
}

void fromJson(const JsonIn& in, Visit& out) {
    out.id = in.get<Uuid>("id");
    out.title = in.get<std::string>("title");
    out.address = in.get<std::string>("address");
    out.date = in.get<Date>("date");
    out.count = in.get<std::int64_t>("count");
    out.sessionID = in.getOptional<Uuid>("sessionID");
}

HistoryEnds historyEnds(const std::vector<Visit>& history) {
    if (history.empty()) return {};
    return {history.size(), history.front(), history.back()};
}

}  // namespace mirl
