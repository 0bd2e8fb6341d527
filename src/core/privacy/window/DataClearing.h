#pragma once

#include <functional>
#include <memory>
#include <vector>

#include "core/base/Date.h"
#include "core/base/Uuid.h"
#include "core/model/ClearingRequest.h"

namespace mirl {

class ApplicationState;
class Url;
class WebsiteDataStore;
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

// Clears the kinds of data `request` chooses of a whole profile, back to the start of its range
// before `now`: the visits, learned address-bar choices, prepared suggestions and recent site
// icons with the history; every cookie and the website storage of the range; the caches of the
// range; the download records of the range. Does nothing for an unknown or busy profile;
// otherwise the profile is busy until the run ends, and `done` runs then, whichever way it ends.
void clearBrowsingData(ApplicationState& application, const ClearingRequest& request, const Uuid& profileID,
                       Date now, std::function<void()> done = {});
// Removes what an extension asks for in the profile, as the user's own clearing does: the history
// (visits, learned choices, recent site icons) and download records since `removal.since`;
// every cookie, or those of the chosen sites' registrable domains; the website storage and caches
// changed since then, or all of the chosen sites'. `done` runs when the run ends, or at once when
// there was nothing to run (an unknown or busy profile).
void removeDataThen(ApplicationState& application, const DataRemoval& removal, const Uuid& profileID, Date now,
                    std::function<void()> done);
// Clears the cookies of the site's host and its parent domains and every other kind of website
// data recorded for the site, in the profile. Does nothing without a host or for an unknown or busy
// profile; `done` runs when a started run ends.
void clearSiteData(ApplicationState& application, const Url& url, const Uuid& profileID,
                   std::function<void()> done = {});
// The same, for a caller that waits for the end either way: `done` runs when the run ends, or
// at once when there was nothing to run (no host, an unknown or busy profile).
void clearSiteDataThen(ApplicationState& application, const Url& url, const Uuid& profileID,
                       std::function<void()> done);

}  // namespace mirl
