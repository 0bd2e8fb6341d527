#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/base/Date.h"
#include "core/model/ClearingRequest.h"

namespace mirl {

class VisitHistory;

// A cookie domain or data record name lower-cased, without leading and trailing dots.
std::string bareDomain(std::string_view domain);
// Whether data kept under `domain` belongs to `host` (lower case): the host itself or one of
// its parent domains, never a sibling or a subdomain.
bool domainCoversHost(std::string_view domain, std::string_view host);
// Whether clearing a site removes a website data record: its name is the site's registrable
// domain `site` exactly, or it covers the host.
bool siteDataRecordMatches(std::string_view recordName, std::string_view host, std::string_view site);
// The age up to which data changed since `since` is removed at `now`; none removes it all.
std::optional<std::chrono::microseconds> clearingWindow(ClearingTimeframe timeframe, Date now);
// Removes the visits dated at or after `since`; the others keep their order.
void removeVisitsSince(VisitHistory& history, Date since);

// The confirmation of the clearing form: its title, and its message for the captured request.
std::string clearingConfirmationTitle(std::string_view profileName);
std::string clearingConfirmationMessage(const ClearingRequest& request);
// The form's caption under the switches.
std::string clearingScopeCaption(std::string_view profileName);
// Whether the form's main button may start: something is chosen and the profile is not busy.
bool canRequestClearing(const ClearingRequest& request, bool profileBusy);

}  // namespace mirl
