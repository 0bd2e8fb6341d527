#pragma once

#include <optional>
#include <string>

#include "core/base/Date.h"
#include "core/base/Uuid.h"
#include "core/model/Profile.h"
#include "core/model/Visit.h"

namespace mirl {

class Url;

// Whether the history takes a visit of the address: an http or https page, without a user or a
// password in it.
bool isHistoryAddress(const Url& url);

// The visit of an http or https page that the profile's history takes; none when the profile
// is private or the address names a user or a password.
std::optional<Visit> visitFor(const Profile& profile, const std::string& title, const std::optional<Url>& url,
                              Date now, std::optional<Uuid> sessionID);

// Puts a visit at the front of the history, which keeps at most historyLimit.
void addVisit(Profile& profile, Visit visit);

// Adds the visit visitFor() gives, if any. Returns whether it did.
bool recordVisit(Profile& profile, const std::string& title, const std::optional<Url>& url, Date now,
                 std::optional<Uuid> sessionID);

}  // namespace mirl
