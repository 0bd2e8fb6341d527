/*
 * Creates, checks and serialises single history entries. makeVisit() refuses an unsuitable address
 * outright, whereas an entry read from JSON is kept and cut to size, so one with user information
 * in its address can be in memory until isStorableVisit() is asked about it. One field list serves
 * both reading and writing.
 */
#include "core/model/Visit.h"

#include "core/base/Json.h"
#include "core/base/TitleLimit.h"
#include "core/base/Url.h"

namespace mirl {

std::optional<Visit> makeVisit(std::string title, std::string address, Date now,
                               std::optional<Uuid> sessionID, std::int64_t count) {
    if (address.size() > addressByteLimit || addressCarriesUserInfo(address)) return std::nullopt;
    Visit visit;
    visit.title = std::move(title);
    // A long title is shortened, not a reason to refuse the visit as a long address is.
    boundTitle(visit.title);
    visit.address = std::move(address);
    visit.date = now;
    visit.count = count;
    visit.sessionID = sessionID;
    return visit;
}

bool isStorableVisit(const Visit& visit) {
    return visit.address.size() <= addressByteLimit && !addressCarriesUserInfo(visit.address);
}

constexpr auto visitFields = [](auto& field, auto& visit) {
    field("id", visit.id);
    field("title", visit.title);
    field("address", visit.address);
    field("date", visit.date);
    field("count", visit.count);
    field("sessionID", visit.sessionID);
};

void toJson(JsonWriter& out, const Visit& value) { writeFields(out, value, visitFields); }
void fromJson(const JsonIn& in, Visit& out) {
    readFields(in, out, visitFields);
    boundReadVisit(out);
}
void boundReadVisit(Visit& visit) {
    if (visit.address.size() > addressByteLimit) visit.address = std::string(boundedAddress(visit.address));
    boundTitle(visit.title);
}
Visit jsonBlank(Visit*) { return Visit{.id = Uuid(), .date = Date{}}; }

HistoryEnds historyEnds(const std::vector<Visit>& history) {
    // An empty vector has no front() or back() to copy; the default result has size 0 and no ends.
    if (history.empty()) return {};
    return {history.size(), history.front(), history.back()};
}

}  // namespace mirl
