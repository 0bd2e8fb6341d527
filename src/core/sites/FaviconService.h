#pragma once

#include <deque>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "core/base/BackgroundQueue.h"
#include "core/base/Clock.h"
#include "core/base/Date.h"
#include "core/base/Lifetime.h"
#include "core/base/MainQueue.h"
#include "core/base/Uuid.h"
#include "core/sites/FaviconAssets.h"
#include "core/sites/FaviconDiscovery.h"
#include "core/sites/FaviconProvider.h"
#include "core/sites/FaviconRequestQueue.h"

namespace mirl {

// The one place the browser gets site icons. Icons are kept in memory by profile kind and site
// (at most 512, the one stored longest ago goes first), read from the disk store for regular
// profiles, and otherwise found by one discovery per site that every asker shares. Fetches wait
// for one of three slots. A request that finds nothing holds back plain requests for the site
// for 60 seconds; one made with declared links is not repeated with the same links for 300
// seconds. A list row's request makes at most one fetch, and when it finds nothing the site's
// list rows ask the network nothing for an hour: pages that list thousands of sites would
// otherwise ask each of them again every minute. A forgotten private profile's requests end
// with nothing. Main thread only.
class FaviconService final : public FaviconProvider {
public:
    static constexpr std::size_t memoryLimit = 512;
    static constexpr std::size_t tableLimit = 512;
    static constexpr double failureWindow = 60;        // seconds
    static constexpr double declaredWindow = 300;      // seconds
    static constexpr double listFailureWindow = 3600;  // seconds
    // Sites a list may show whose list request found nothing; past this the oldest goes.
    static constexpr std::size_t listFailureLimit = 10'000;
    static constexpr int fetchSlots = 3;
    static constexpr std::int64_t fetchLimit = 1'000'000;
    static constexpr double fetchTimeout = 8;

    // The declared links of a request, and when it ended.
    struct DeclaredAttempt {
        std::vector<Url> links;
        Date date;
    };

    // `folder` is the "Favicons" folder of the program's folder. Without `fetch`, icons are
    // downloaded with data(): at most 1,000,000 bytes in 8 seconds, http only for an http
    // address on the local network.
    FaviconService(std::filesystem::path folder, MainQueue& mainQueue, BackgroundQueue& background,
                   const Clock& clock, IconFetch fetch = {});
    ~FaviconService() override;
    FaviconService(const FaviconService&) = delete;
    FaviconService& operator=(const FaviconService&) = delete;

    const std::filesystem::path& folder() const { return assets_.directory(); }

    IconImageRef cachedIcon(const Url& page, const std::optional<Uuid>& profileID) const override;
    IconRequest storedIcon(const Url& page, const std::optional<Uuid>& profileID, IconCallback done) override;
    IconRequest icon(const Url& page, const std::optional<Uuid>& profileID, const IconLookup& lookup,
                     IconCallback done) override;

    // Drops everything held for a private profile; its requests still running end with nothing.
    void forgetPrivateProfile(const Uuid& profileID);
    // Regular profiles share the icons in memory, so they all go; the other profiles' pages
    // fetch theirs again.
    void clearIcons(const std::optional<Uuid>& profileID, Date since, std::function<void()> done) override;

    // A download that first waits for one of the three slots; the returned function cancels the
    // wait or the download, which then ends with a cancellation error.
    std::function<void()> queuedFetch(const Url& url, AssetTransfer::Completion done);

    // The memory key of a site: "normal" or a private profile's id, then the site key.
    static std::string cacheKey(const std::string& siteKey, const std::optional<Uuid>& profileID);

    const FaviconRequestQueue& requestQueue() const { return requestQueue_; }
    FaviconAssets& assets() { return assets_; }
    // Sites with a request running.
    std::size_t pendingCount() const { return pending_.size(); }
    // Sites whose list rows are left alone for now.
    std::size_t listFailureCount() const { return listFailures_.size(); }

private:
    struct Caller;
    struct Task;
    struct Pending {
        Uuid id;
        std::shared_ptr<Task> task;
        std::vector<Url> declared;
        bool discoverPage = false;
        bool listRow = false;
        std::set<Uuid> waiters;
    };

    int generation(const std::optional<Uuid>& profileID) const;
    bool isCurrent(const Caller& caller) const;
    void shareOrStart(const std::shared_ptr<Caller>& caller);
    void startRequest(const std::shared_ptr<Caller>& caller);
    void join(const std::shared_ptr<Caller>& caller, const Uuid& requestID, bool owner);
    void ownerFinished(const std::shared_ptr<Caller>& caller, const Uuid& requestID, IconImageRef image);
    void sharerFinished(const std::shared_ptr<Caller>& caller, const Uuid& requestID, IconImageRef image);
    void cancelCaller(const std::shared_ptr<Caller>& caller);
    void deliver(const std::shared_ptr<Caller>& caller, IconImageRef image);
    IconImageRef memoryEntry(const std::string& key) const;
    void remember(IconImageRef image, const std::string& key);
    void recordFailure(const std::string& key);
    void recordListFailure(const std::string& key);
    bool failedRecently(const Caller& caller) const;
    void recordAttempt(const std::string& key, std::vector<Url> links);
    IconFetch weakQueuedFetch();

    MainQueue& mainQueue_;
    const Clock& clock_;
    FaviconAssets assets_;
    FaviconRequestQueue requestQueue_{fetchSlots};
    IconFetch fetch_;
    std::map<std::string, IconImageRef> memory_;
    std::deque<std::string> order_;
    std::map<std::string, Date> failures_;
    std::map<std::string, Date> listFailures_;
    std::map<std::string, DeclaredAttempt> recentDeclaredAttempts_;
    std::map<Uuid, int> privateGenerations_;
    std::map<std::string, Pending> pending_;
    // Every discovery until it ends, also one whose entry was replaced: it runs on for its own
    // askers. Held here rather than by its askers' callbacks, so it goes with the service.
    std::set<std::shared_ptr<Task>> running_;
    // Callbacks hold this weakly, so none runs on a destroyed service.
    Lifetime<FaviconService> lifetime_{this};
};

}  // namespace mirl
