#pragma once

#include <optional>
#include <string>

#include "core/base/Date.h"
#include "core/model/Profile.h"
#include "core/base/Url.h"
#include "core/base/Uuid.h"

namespace mirl {

// A profile's history keeps at most this many visits, newest first.
inline constexpr std::size_t historyLimit = 50000;

// Adds a visit of an http or https page to the front of the profile's history, unless the
// profile is private or the address names a user or a password. Returns whether it did.
bool recordVisit(Profile& profile, const std::string& title, const std::optional<Url>& url, Date now,
                 std::optional<Uuid> sessionID);

}  // namespace mirl
