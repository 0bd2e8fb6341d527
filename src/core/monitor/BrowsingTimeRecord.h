#pragma once

#include <cstddef>
#include <string>

#include "core/base/JsonFwd.h"
#include "core/base/Uuid.h"

namespace mirl {

// Time spent on one host by one profile on one day ("2026-03-07").
struct BrowsingTimeRecord {
    std::string day;
    Uuid profileID;
    std::string host;
    double seconds = 0;

    bool operator==(const BrowsingTimeRecord&) const = default;
};

// The most records kept: beyond it the oldest first appearances go.
inline constexpr std::size_t browsingTimeRecordLimit = 5000;

void toJson(JsonWriter& out, const BrowsingTimeRecord& value);
void fromJson(const JsonIn& in, BrowsingTimeRecord& out);

}  // namespace mirl
