#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/base/Date.h"
#include "core/base/JsonFwd.h"
#include "core/base/Uuid.h"

namespace mirl {

// A profile's history keeps at most this many visits, newest first.
inline constexpr std::size_t historyLimit = 50000;

// One history entry of a profile.
struct Visit {
    Uuid id = Uuid::make();
    std::string title;
    std::string address;
    Date date = Date::fromSystemTime(std::chrono::system_clock::now());
    // Number of visits the entry stands for.
    std::int64_t count = 1;
    // The browsing session in which the entry was recorded.
    std::optional<Uuid> sessionID;

    bool operator==(const Visit&) const = default;
};

// A new entry for a visit now, or none when the address names a user or a password or is
// longer than the address limit: such an address never enters the history.
std::optional<Visit> makeVisit(std::string title, std::string address, Date now,
                               std::optional<Uuid> sessionID = std::nullopt, std::int64_t count = 1);

// Whether the entry may be stored: its address carries no user information and fits the address
// limit. Entries that fail are left out when a profile is written.
bool isStorableVisit(const Visit& visit);

// What reading a stored visit makes of it: an older file or another computer may hold an
// address of any length and a title longer than a title's limit.
void boundReadVisit(Visit& visit);

// Tells whether a history changed without comparing, or copying, every visit: visits are added
// at the front and dropped at the back, so a write changes the length or one of the ends.
struct HistoryEnds {
    std::size_t size = 0;
    std::optional<Visit> front;
    std::optional<Visit> back;
    bool operator==(const HistoryEnds&) const = default;
};
HistoryEnds historyEnds(const std::vector<Visit>& history);

void toJson(JsonWriter& out, const Visit& value);
void fromJson(const JsonIn& in, Visit& out);
// A visit without a fresh id or the clock's time: a read sets both.
Visit jsonBlank(Visit*);

}  // namespace mirl
