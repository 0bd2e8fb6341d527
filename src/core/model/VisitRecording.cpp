/*
 * Decides whether a page load becomes a history entry and adds it. recordVisit() passes what
 * visitFor() accepts to addVisit(), which checks nothing about the visit itself. makeVisit() can
 * still refuse an address over the length limit.
 */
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
    // The oldest goes first: a full history then takes the new visit without growing its list.
    if (profile.history.size() >= historyLimit) profile.history.resize(historyLimit - 1);
    // begin() is taken after the cut, which may invalidate earlier iterators. A history of 50000
    // visits is down to 49999 here and ends at 50000 again.
    profile.history.insert(profile.history.begin(), std::move(visit));
}

bool recordVisit(Profile& profile, const std::string& title, const std::optional<Url>& url, Date now,
                 std::optional<Uuid> sessionID) {
    auto visit = visitFor(profile, title, url, now, sessionID);
    if (!visit) return false;
    addVisit(profile, std::move(*visit));
    return true;
}

}  // namespace mirl
