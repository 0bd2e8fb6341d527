/*
 * Saves and loads a browsing-time record as JSON through one shared field list, so both directions
 * use the same names.
 */
#include "core/monitor/BrowsingTimeRecord.h"

#include "core/base/Json.h"

namespace mirl {

// Renaming a key here also changes what is looked for in records already saved.
constexpr auto browsingTimeRecordFields = [](auto& field, auto& record) {
    field("day", record.day);
    field("profileID", record.profileID);
    field("host", record.host);
    field("seconds", record.seconds);
};

void toJson(JsonWriter& out, const BrowsingTimeRecord& value) {
    writeFields(out, value, browsingTimeRecordFields);
}
void fromJson(const JsonIn& in, BrowsingTimeRecord& out) { readFields(in, out, browsingTimeRecordFields); }

}  // namespace mirl
