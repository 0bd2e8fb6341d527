/*
 * Clears history, cookies, website storage, caches and download records of one profile as a chain
 * of asynchronous steps. The clearing functions first take a busy mark, then build a list of steps
 * for what was asked and hand both to a runner, which starts a step only when the one before it
 * calls its continuation. The mark travels inside those continuations, so its destructor, not a
 * last step, frees the profile and reports the end.
 */
#include "core/privacy/window/DataClearing.h"

#include <algorithm>
#include <memory>
#include <set>
#include <string>
#include <utility>

#include "core/base/Text.h"
#include "core/downloads/DownloadManager.h"
#include "core/omnibar/WonderbarChoices.h"
#include "core/privacy/BrowsingDataClearing.h"
#include "core/profiles/ProfileRuntime.h"
#include "core/sites/FaviconProvider.h"
#include "core/sites/PublicSuffix.h"
#include "core/web/WebsiteDataStore.h"
#include "core/windows/ApplicationState.h"

namespace mirl {

namespace {

using Step = std::function<void(std::function<void()> next)>;

// Runs the step at `index` and hands it a continuation for the following one; with three steps the
// indexes go 0, 1, 2, and the call with 3 returns. A step must call `next` once: dropping it ends
// the run with the later steps undone, and calling it twice would run them twice.
void runSteps(std::shared_ptr<BusyProfileMark> run, std::shared_ptr<std::vector<Step>> steps,
              std::size_t index) {
    if (index == steps->size()) return;
    (*steps)[index]([run, steps, index] { runSteps(run, steps, index + 1); });
}

// Deletes the cookie at `index` and goes on to the next from the store's answer. The shared vector
// keeps the cookies alive between answers. An empty one goes straight to `done`, which must be
// callable.
void deleteCookies(std::shared_ptr<WebsiteDataStore> store,
                   std::shared_ptr<std::vector<WebsiteCookie>> cookies, std::size_t index,
                   std::function<void()> done) {
    if (index == cookies->size()) return done();
    store->deleteCookie((*cookies)[index], [store, cookies, index, done = std::move(done)]() mutable {
        deleteCookies(store, cookies, index + 1, std::move(done));
    });
}

void deleteCookiesWhere(const std::shared_ptr<WebsiteDataStore>& store,
                        std::function<bool(const WebsiteCookie&)> chosen, std::function<void()> done) {
    store->fetchCookies([store, chosen = std::move(chosen),
                         done = std::move(done)](std::vector<WebsiteCookie> cookies) mutable {
        auto doomed = std::make_shared<std::vector<WebsiteCookie>>();
        for (auto& cookie : cookies)
            if (chosen(cookie)) doomed->push_back(std::move(cookie));
        deleteCookies(store, doomed, 0, std::move(done));
    });
}

}  // namespace

std::shared_ptr<BusyProfileMark> BusyProfileMark::make(ApplicationState& application, const Uuid& profileID,
                                                       std::function<void()> done) {
    if (!application.profile(profileID) || application.busyProfileIDs->count(profileID)) return nullptr;
    // The constructor is public for make_shared, but calling it directly skips the check above:
    // two marks of one profile would share one entry in the set, and the first to go would free
    // the profile for both.
    return std::make_shared<BusyProfileMark>(application, profileID, std::move(done));
}

BusyProfileMark::BusyProfileMark(ApplicationState& application, const Uuid& profileID,
                                 std::function<void()> done)
    : application_(application), profileID_(profileID), done_(std::move(done)) {
    application_.busyProfileIDs.modify([&](std::set<Uuid>& busy) { busy.insert(profileID_); });
}

// Frees the profile before calling `done`, so that `done` can start another run for it; the other
// way round, `make` would still find it busy. Running inside a destructor, `done` must not let an
// exception out.
BusyProfileMark::~BusyProfileMark() {
    application_.busyProfileIDs.modify([&](std::set<Uuid>& busy) { busy.erase(profileID_); });
    if (done_) done_();
}

void deleteCookiesInOrder(std::shared_ptr<WebsiteDataStore> store, std::vector<WebsiteCookie> cookies,
                          std::function<void()> done) {
    deleteCookies(std::move(store), std::make_shared<std::vector<WebsiteCookie>>(std::move(cookies)), 0,
                  std::move(done));
}

namespace {

// The steps that take the profile's visits since `since` away, with what was learned from them
// and the site icons of the visits.
void addHistorySteps(std::vector<Step>& steps, ApplicationState* app, const Uuid& profileID, bool isPrivate,
                     Date since) {
    steps.push_back([app, profileID, since](std::function<void()> next) {
        app->updateProfile(profileID, [&](Profile& profile) { removeVisitsSince(profile.history, since); });
        // The update has the windows showing the profile prepare their suggestions again.
        app->wonderbarChoices().forgetChoices(profileID, since);
        next();
    });
    // A private profile passes its own ID, any other passes none. The provider gets `next` itself,
    // so the following step waits for the icons; without a provider the chain goes on at once.
    steps.push_back([app, profileID, isPrivate, since](std::function<void()> next) {
        FaviconProvider* icons = app->siteIcons();
        if (!icons) return next();
        icons->clearIcons(isPrivate ? std::optional<Uuid>(profileID) : std::nullopt, since, std::move(next));
    });
}

// The last steps: the download records since `since` where asked, and a save of what changed.
void addRecordSteps(std::vector<Step>& steps, ApplicationState* app, const Uuid& profileID, Date since,
                    bool downloads) {
    if (downloads)
        steps.push_back([app, profileID, since](std::function<void()> next) {
            if (DownloadManager* manager = app->downloadManager()) manager->clearRecords(profileID, since);
            next();
        });
    // Added whatever was asked, and last, so that the save starts after the history and download
    // changes.
    steps.push_back([app](std::function<void()> next) {
        app->saveAllInBackground();
        next();
    });
}

}  // namespace

void clearBrowsingData(ApplicationState& application, const ClearingRequest& request, const Uuid& profileID,
                       Date now, std::function<void()> done) {
    auto run = BusyProfileMark::make(application, profileID, std::move(done));
    if (!run) return;
    // The mark is made only for a known profile, so the lookup can be dereferenced.
    const bool isPrivate = application.profile(profileID)->privateMode;
    Date since = startDate(request.timeframe, now);
    auto within = clearingWindow(request.timeframe, now);
    ProfileRuntime* runtime = application.runtime(profileID);
    // Without a runtime there is no store: the cookie, storage and cache steps are left out, while
    // history and download records are still cleared.
    std::shared_ptr<WebsiteDataStore> store = runtime ? runtime->dataStore() : nullptr;
    auto steps = std::make_shared<std::vector<Step>>();
    ApplicationState* app = &application;

    if (request.history) addHistorySteps(*steps, app, profileID, isPrivate, since);
    if (request.cookies && store) {
        // Every cookie goes, whatever the range: a cookie's age says nothing of its last use.
        steps->push_back([store](std::function<void()> next) {
            deleteCookiesWhere(
                store, [](const WebsiteCookie&) { return true; }, std::move(next));
        });
        steps->push_back([store, within](std::function<void()> next) {
            store->removeData(WebsiteDataKind::storage, within, std::move(next));
        });
    }
    if (request.cache && store)
        steps->push_back([store, within](std::function<void()> next) {
            store->removeData(WebsiteDataKind::caches, within, std::move(next));
        });
    addRecordSteps(*steps, app, profileID, since, request.downloads);
    runSteps(std::move(run), std::move(steps), 0);
}

namespace {

// The registrable domain of a host or data record name, or the name itself where it has none.
std::string siteOf(std::string_view name) {
    std::string host = bareDomain(name);
    std::string site = registrableDomain(host, publicSuffixRules());
    return site.empty() ? host : site;
}

}  // namespace

void removeDataThen(ApplicationState& application, const DataRemoval& removal, const Uuid& profileID,
                    Date now, std::function<void()> done) {
    // `done` is copied, not moved, because the refusal below still has to call it.
    auto run = BusyProfileMark::make(application, profileID, done);
    if (!run) return done();
    const bool isPrivate = application.profile(profileID)->privateMode;
    const Date since = removal.since;
    // Stays empty when `since` is not after the Unix epoch. Otherwise the age becomes
    // microseconds: a `since` 90 seconds before `now` gives 90,000,000, and one later than `now`
    // gives 0 instead of a negative span.
    std::optional<std::chrono::microseconds> within;
    if (since > Date::fromUnixSeconds(0))
        within = std::chrono::microseconds(
            static_cast<std::int64_t>(std::max(0.0, now.secondsSince(since)) * 1e6));
    ProfileRuntime* runtime = application.runtime(profileID);
    std::shared_ptr<WebsiteDataStore> store = runtime ? runtime->dataStore() : nullptr;
    auto steps = std::make_shared<std::vector<Step>>();
    ApplicationState* app = &application;

    if (removal.history) addHistorySteps(*steps, app, profileID, isPrivate, since);
    // A site list that is present but empty still limits: `only` is then true, no name is found in
    // `sites`, and nothing is chosen. An absent list without exceptions chooses everything.
    const bool limited = removal.sites || !removal.exceptSites.empty();
    std::set<std::string> sites, kept;
    for (const auto& host : removal.sites.value_or(std::vector<std::string>{})) sites.insert(siteOf(host));
    for (const auto& host : removal.exceptSites) kept.insert(siteOf(host));
    // An exception wins over a choice: with `a.example.com` chosen and `b.example.com` excepted,
    // both reduce to `example.com`, and that site's data stays. The sets are captured by value
    // because the steps can outlive this call.
    auto chosen = [limited, sites, kept, only = removal.sites.has_value()](std::string_view name) {
        if (!limited) return true;
        std::string site = siteOf(name);
        if (only && !sites.count(site)) return false;
        return !kept.count(site);
    };
    if (removal.cookies && store)
        // A cookie's age says nothing of its last use: the chosen ones go whatever the range, as
        // in the user's own clearing.
        steps->push_back([store, chosen](std::function<void()> next) {
            deleteCookiesWhere(
                store, [chosen](const WebsiteCookie& cookie) { return chosen(cookie.domain); },
                std::move(next));
        });
    // Removal by site goes by record name and takes no range, so one step serves storage and
    // caches together.
    if (limited && (removal.storage || removal.cache) && store)
        steps->push_back([store, chosen](std::function<void()> next) {
            store->removeSiteData([chosen](const std::string& name) { return chosen(name); },
                                  std::move(next));
        });
    if (!limited && removal.storage && store)
        steps->push_back([store, within](std::function<void()> next) {
            store->removeData(WebsiteDataKind::storage, within, std::move(next));
        });
    if (!limited && removal.cache && store)
        steps->push_back([store, within](std::function<void()> next) {
            store->removeData(WebsiteDataKind::caches, within, std::move(next));
        });
    addRecordSteps(*steps, app, profileID, since, removal.downloads);
    runSteps(std::move(run), std::move(steps), 0);
}

void clearSiteData(ApplicationState& application, const Url& url, const Uuid& profileID,
                   std::function<void()> done) {
    // Leaves without calling `done`; clearSiteDataThen turns the dropped callback into a call.
    if (!url.host() || url.host()->empty()) return;
    std::string host = asciiLowercased(*url.host());
    auto run = BusyProfileMark::make(application, profileID, std::move(done));
    if (!run) return;
    std::string site = registrableDomain(host, publicSuffixRules());
    if (site.empty()) site = host;
    ProfileRuntime* runtime = application.runtime(profileID);
    std::shared_ptr<WebsiteDataStore> store = runtime ? runtime->dataStore() : nullptr;
    // The mark already exists here, so returning destroys it, which frees the profile and runs
    // `done`.
    if (!store) return;
    auto steps = std::make_shared<std::vector<Step>>();
    // Cookies are matched against the full host, not the registrable domain: for
    // `shop.example.com`, a cookie of the parent `example.com` goes too.
    steps->push_back([store, host](std::function<void()> next) {
        deleteCookiesWhere(
            store, [host](const WebsiteCookie& cookie) { return domainCoversHost(cookie.domain, host); },
            std::move(next));
    });
    steps->push_back([store, host, site](std::function<void()> next) {
        store->removeSiteData(
            [host, site](const std::string& name) { return siteDataRecordMatches(name, host, site); },
            std::move(next));
    });
    runSteps(std::move(run), std::move(steps), 0);
}

namespace {

// Runs its completion once the last copy of the callback holding it goes, run or dropped.
class EndOfRun {
public:
    explicit EndOfRun(std::function<void()> done) : done_(std::move(done)) {}
    ~EndOfRun() {
        if (done_) done_();
    }
    EndOfRun(const EndOfRun&) = delete;
    EndOfRun& operator=(const EndOfRun&) = delete;

private:
    std::function<void()> done_;
};

}  // namespace

void clearSiteDataThen(ApplicationState& application, const Url& url, const Uuid& profileID,
                       std::function<void()> done) {
    // The lambda does nothing when called; its capture is what counts. If clearSiteData refuses,
    // its copies are dropped and `done` runs as this function returns. In a started run the mark
    // holds the lambda, and `done` runs once the mark is destroyed.
    auto end = std::make_shared<EndOfRun>(std::move(done));
    clearSiteData(application, url, profileID, [end] {});
}

}  // namespace mirl
