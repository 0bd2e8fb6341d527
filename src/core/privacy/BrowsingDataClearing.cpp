/*
 * Holds the rules and texts for clearing browsing data: which domains and records belong to a
 * host, how far back a timeframe reaches, which visits go and what the user is told. The functions
 * keep no state of their own.
 */
#include "core/privacy/BrowsingDataClearing.h"

#include "core/base/Text.h"
#include "core/model/VisitHistory.h"

namespace mirl {

// "..Example.ORG." becomes "example.org"; a name of dots alone becomes empty.
std::string bareDomain(std::string_view domain) {
    while (domain.starts_with('.')) domain.remove_prefix(1);
    while (domain.ends_with('.')) domain.remove_suffix(1);
    return asciiLowercased(domain);
}

bool domainCoversHost(std::string_view domain, std::string_view host) {
    std::string bare = bareDomain(domain);
    // An empty suffix fits any host, so without this line a host ending in a dot would match.
    if (bare.empty()) return false;
    // The dot test keeps matches to whole labels: "example.org" covers "a.example.org" but not
    // "badexample.org". The host is used as given and must already be lowercase.
    return host == bare ||
           (host.size() > bare.size() && host.ends_with(bare) && host[host.size() - bare.size() - 1] == '.');
}

bool siteDataRecordMatches(std::string_view recordName, std::string_view host, std::string_view site) {
    return recordName == site || domainCoversHost(recordName, host);
}

std::optional<std::chrono::microseconds> clearingWindow(ClearingTimeframe timeframe, Date now) {
    // No value means no limit in time.
    if (timeframe == ClearingTimeframe::all) return std::nullopt;
    double seconds = now.secondsSince(startDate(timeframe, now));
    // A span of 90 seconds gives 90,000,000; fractions of a microsecond are cut off.
    return std::chrono::microseconds(static_cast<std::int64_t>(seconds * 1e6));
}

void removeVisitsSince(VisitHistory& history, Date since) {
    // A visit exactly at since is removed too.
    history.eraseIf([&](const Visit& visit) { return visit.date >= since; });
}

std::string clearingConfirmationTitle(std::string_view profileName) {
    return "clear data in " + std::string(profileName) + "?";
}

std::string clearingConfirmationMessage(const ClearingRequest& request) {
    std::string message = std::string(toString(request.timeframe)) + ". ";
    if (request.cookies) message += "all cookies in this profile will be removed, which can sign you out. ";
    return message + "This cannot be undone. Downloaded files stay on disk.";
}

std::string clearingScopeCaption(std::string_view profileName) {
    return "scope: " + std::string(profileName) + ". downloaded files and favorites are retained.";
}

bool canRequestClearing(const ClearingRequest& request, bool profileBusy) {
    // At least one kind of data must be chosen; the timeframe plays no part.
    return !profileBusy && (request.history || request.cookies || request.cache || request.downloads);
}

}  // namespace mirl
