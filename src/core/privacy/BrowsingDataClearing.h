#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/base/Date.h"
#include "core/base/Url.h"
#include "core/base/Uuid.h"
#include "core/model/ClearingRequest.h"

namespace mirl {

class ApplicationState;
class WebsiteDataStore;
struct Visit;
struct WebsiteCookie;

// Holds a profile in the application's busy set while it lives. A run keeps it in every
// callback it waits for, so the profile is free again whichever way the run ends, even when a
// callback is dropped unrun; `done` runs then.
class BusyProfileMark {
public:
    // None when the profile is unknown or already busy.
    static std::shared_ptr<BusyProfileMark> make(ApplicationState& application, const Uuid& profileID,
                                                 std::function<void()> done = {});
    BusyProfileMark(ApplicationState& application, const Uuid& profileID, std::function<void()> done);
    ~BusyProfileMark();
    BusyProfileMark(const BusyProfileMark&) = delete;
    BusyProfileMark& operator=(const BusyProfileMark&) = delete;

private:
    ApplicationState& application_;
    const Uuid profileID_;
    std::function<void()> done_;
};

// Deletes the cookies one after another, each deletion awaited before the next.
void deleteCookiesInOrder(std::shared_ptr<WebsiteDataStore> store, std::vector<WebsiteCookie> cookies,
                          std::function<void()> done);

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
void removeVisitsSince(std::vector<Visit>& history, Date since);

// The confirmation of the clearing form: its title, and its message for the captured request.
std::string clearingConfirmationTitle(std::string_view profileName);
std::string clearingConfirmationMessage(const ClearingRequest& request);
// The form's caption under the switches.
std::string clearingScopeCaption(std::string_view profileName);
// Whether the form's main button may start: something is chosen and the profile is not busy.
bool canRequestClearing(const ClearingRequest& request, bool profileBusy);

// Clears the kinds of data `request` chooses of a whole profile, back to the start of its range
// before `now`: the visits, learned address-bar choices, prepared suggestions and recent site
// icons with the history; every cookie and the website storage of the range; the caches of the
// range; the download records of the range. Does nothing for an unknown or busy profile;
// otherwise the profile is busy until the run ends, and `done` runs then, whichever way it ends.
void clearBrowsingData(ApplicationState& application, const ClearingRequest& request, const Uuid& profileID,
                       Date now, std::function<void()> done = {});
// Clears the cookies of the site's host and its parent domains and every other kind of website
// data recorded for the site, in the profile. Does nothing without a host or for an unknown or busy
// profile; `done` runs when a started run ends.
void clearSiteData(ApplicationState& application, const Url& url, const Uuid& profileID,
                   std::function<void()> done = {});

}  // namespace mirl
