#include "core/tabs/VisitRecording.h"

#include "core/base/Text.h"
#include "core/model/Visit.h"

namespace mirl {

bool recordVisit(Profile& profile, const std::string& title, const std::optional<Url>& url, Date now,
                 std::optional<Uuid> sessionID) {
    if (profile.privateMode || !url || !url->scheme() || url->hasUserInfo()) return false;
    std::string scheme = asciiLowercased(*url->scheme());
    if (scheme != "http" && scheme != "https") return false;
    auto visit = makeVisit(title, url->absoluteString(), now, sessionID);
    if (!visit) return false;
    profile.history.insert(profile.history.begin(), std::move(*visit));
    if (profile.history.size() > historyLimit) profile.history.resize(historyLimit);
    return true;
}

}  // namespace mirl
