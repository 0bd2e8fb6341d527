/*
 * Decides whether a page load belongs in a profile's history and puts it at the front. visitFor()
 * makes the visit or none, addVisit() stores it, and recordVisit() does both in one call.
 */
#include "core/tabs/VisitRecording.h"

#include "core/base/Text.h"
#include "core/base/UrlValue.h"

namespace mirl {

std::optional<Visit> visitFor(const Profile& profile, const std::string& title, const std::optional<Url>& url,
                              Date now, std::optional<Uuid> sessionID) {
    if (profile.privateMode || !url || !url->scheme() || url->hasUserInfo()) return std::nullopt;
    // Lowercased first, so that an address written with HTTPS passes too.
    std::string scheme = asciiLowercased(*url->scheme());
    if (scheme != "http" && scheme != "https") return std::nullopt;
    return makeVisit(title, url->absoluteString(), now, sessionID);
}

void addVisit(Profile& profile, Visit visit) {
    profile.history.insert(profile.history.begin(), std::move(visit));
    // The newest visit is in front, so cutting the tail drops the oldest.
    if (profile.history.size() > historyLimit) profile.history.resize(historyLimit);
}

bool recordVisit(Profile& profile, const std::string& title, const std::optional<Url>& url, Date now,
                 std::optional<Uuid> sessionID) {
    auto visit = visitFor(profile, title, url, now, sessionID);
    if (!visit) return false;
    addVisit(profile, std::move(*visit));
    return true;
}

}  // namespace mirl
