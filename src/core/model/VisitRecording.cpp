#include "core/model/VisitRecording.h"

#include "core/base/Text.h"
#include "core/base/UrlValue.h"

namespace mirl {

bool isHistoryAddress(const Url& url) {
    if (!url.scheme() || url.hasUserInfo()) return false;
    std::string scheme = asciiLowercased(*url.scheme());
    return scheme == "http" || scheme == "https";
}

std::optional<Visit> visitFor(const Profile& profile, const std::string& title, const std::optional<Url>& url,
                              Date now, std::optional<Uuid> sessionID) {
    if (profile.privateMode || !url || !isHistoryAddress(*url)) return std::nullopt;
    return makeVisit(title, url->absoluteString(), now, sessionID);
}

void addVisit(Profile& profile, Visit visit) {
    profile.history.insert(profile.history.begin(), std::move(visit));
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
