/*
 * Answers icon requests from memory, or through a discovery that askers with the same cache key
 * can share. The first asker owns the request: its continuation removes the pending_ entry and
 * updates memory or a failure table before the sharers' continuations run. pending_ holds the
 * requests that can still be joined, while running_ keeps a task alive until its discovery
 * reports. Callbacks reach the service weakly through lifetime_, and icons are delivered through
 * the main queue, so an asker is not called back inside its own call. Downloads first take a slot
 * from requestQueue_.
 */
#include "core/sites/FaviconService.h"

#include <algorithm>

#include "core/base/SiteOriginKey.h"

namespace mirl {

namespace {

std::exception_ptr cancellation() {
    return std::make_exception_ptr(URLError(URLError::Code::cancelled, "cancelled"));
}

// Before a record is added to a table of 512 or more: drop the records whose window has
// passed, and empty the table when that is not enough.
template <class Table, class DateOf>
void pruneTable(Table& table, Date now, double window, DateOf dateOf) {
    // An entry exactly as old as the window counts as expired here, matching the lookups, which
    // honour a record only while its age is below the window.
    if (table.size() < FaviconService::tableLimit) return;
    std::erase_if(table, [&](const auto& entry) { return now.secondsSince(dateOf(entry.second)) >= window; });
    if (table.size() >= FaviconService::tableLimit) table.clear();
}

}  // namespace

// One asker of a full lookup, with what its answer depends on.
struct FaviconService::Caller {
    // Profile and site together, as cacheKey builds them; the tables and pending_ are indexed by
    // it.
    std::string key;
    std::string siteKey;
    Url page;
    std::optional<Uuid> profileID;
    // The profile's generation at the time of asking. isCurrent compares it later to notice that
    // the profile was forgotten in between.
    int generation = 0;
    IconLookup lookup;
    IconCallback done;
    // Read again when an answer is about to be delivered, so a cancel still works after the answer
    // was posted.
    bool cancelled = false;
    // The request it waits for, and its place among that request's waiters.
    std::optional<Uuid> requestID;
    // New for each join, so that leaving a request removes exactly this asker from its waiters.
    Uuid waiterID;
    // It shares a list row's request, which tries less than it would itself.
    bool sharesListRow = false;
};

// A running discovery and the askers' continuations, in the order they joined.
struct FaviconService::Task {
    // The task owns the discovery, whose callback refers back to the task only weakly; a strong
    // reference would be a cycle.
    std::shared_ptr<FaviconDiscovery> discovery;
    std::vector<std::function<void(IconImageRef)>> continuations;
};

FaviconService::FaviconService(std::filesystem::path folder, MainQueue& mainQueue,
                               BackgroundQueue& background, const Clock& clock, IconFetch fetch)
    : mainQueue_(mainQueue), clock_(clock), assets_(std::move(folder), background, mainQueue, clock) {
    if (fetch) {
        fetch_ = std::move(fetch);
    } else {
        // Downloads still running when the service (and so its fetch) goes are dropped unheard.
        auto transfers = std::make_shared<AssetTransferGroup>();
        fetch_ = [&mainQueue, transfers](const Url& url,
                                         AssetTransfer::Completion done) -> std::function<void()> {
            auto transfer =
                data(url, fetchLimit, fetchTimeout, url.scheme() == "http", mainQueue, std::move(done));
            transfers->add(transfer);
            // The returned canceller shares ownership of the transfer, so it stays valid for as
            // long as someone holds it.
            return [transfer] { transfer->cancel(); };
        };
    }
}

FaviconService::~FaviconService() {
    // Ended first, so that callbacks set off by the cancels find no service. Otherwise one of them
    // could erase from running_ while the loop walks it.
    lifetime_.end();
    for (const auto& task : running_) task->discovery->cancel();
}

// Regular profiles share the prefix "normal", and a private profile uses its id. Clearing selects
// entries by these prefixes, so their form must stay in step with clearIcons and
// forgetPrivateProfile.
std::string FaviconService::cacheKey(const std::string& siteKey, const std::optional<Uuid>& profileID) {
    return (profileID ? profileID->toString() : std::string("normal")) + siteKey;
}

// Regular profiles stay at 0 and are therefore always current. A private profile also starts at 0
// and goes up by one each time it is forgotten.
int FaviconService::generation(const std::optional<Uuid>& profileID) const {
    if (!profileID) return 0;
    auto it = privateGenerations_.find(*profileID);
    return it == privateGenerations_.end() ? 0 : it->second;
}

// An asker from generation 0 is no longer current once its profile has been forgotten and stands
// at 1; its result must then not be put back into memory.
bool FaviconService::isCurrent(const Caller& caller) const {
    return generation(caller.profileID) == caller.generation;
}

// Reading does not touch order_, so a lookup does not protect an icon from being dropped.
IconImageRef FaviconService::memoryEntry(const std::string& key) const {
    auto it = memory_.find(key);
    return it == memory_.end() ? nullptr : it->second;
}

IconImageRef FaviconService::cachedIcon(const Url& page, const std::optional<Uuid>& profileID) const {
    auto siteKey = siteOriginKey(page);
    if (!siteKey) return nullptr;
    return memoryEntry(cacheKey(*siteKey, profileID));
}

void FaviconService::deliver(const std::shared_ptr<Caller>& caller, IconImageRef image) {
    // Both the service and the cancel flag are checked when the posted function runs, not when it
    // is posted.
    mainQueue_.post([weak = lifetime_.weak(), caller, image = std::move(image)] {
        auto* service = Lifetime<FaviconService>::get(weak);
        if (service && !caller->cancelled && caller->done) caller->done(image);
    });
}

IconRequest FaviconService::storedIcon(const Url& page, const std::optional<Uuid>& profileID,
                                       IconCallback done) {
    auto caller = std::make_shared<Caller>();
    caller->done = std::move(done);
    // Setting the flag is enough here: no shared request was joined, so there is nothing to leave.
    IconRequest request([caller] { caller->cancelled = true; });
    auto siteKey = siteOriginKey(page);
    if (!siteKey) {
        deliver(caller, nullptr);
        return request;
    }
    caller->key = cacheKey(*siteKey, profileID);
    if (auto image = memoryEntry(caller->key)) {
        deliver(caller, image);
        return request;
    }
    if (profileID) {  // a private profile's icons are never on disk
        deliver(caller, nullptr);
        return request;
    }
    // Passes true to take the file at any age, as a list row's discovery does through
    // storedAtAnyAge.
    assets_.load(assets_.iconFile(*siteKey), true, [weak = lifetime_.weak(), caller](IconImageRef image) {
        auto* service = Lifetime<FaviconService>::get(weak);
        if (!service) return;
        FaviconService& self = *service;
        // A request may have filled memory while the file was being read. Its icon wins, so an
        // older file does not overwrite it.
        if (auto current = self.memoryEntry(caller->key)) {
            self.deliver(caller, current);
            return;
        }
        // Remembered even if this asker has cancelled, since the next one can use it.
        if (image) self.remember(image, caller->key);
        self.deliver(caller, image);
    });
    return request;
}

IconRequest FaviconService::icon(const Url& page, const std::optional<Uuid>& profileID,
                                 const IconLookup& asked, IconCallback done) {
    auto caller = std::make_shared<Caller>();
    caller->done = std::move(done);
    // A list row keeps only these two options, whatever else was asked. Its declared links stay
    // empty and refresh and force stay off, which the sharing and failure checks rely on.
    if (asked.listRow) {
        caller->lookup.listRow = true;
        caller->lookup.preferRoot = true;
    } else {
        caller->lookup = asked;
    }
    const IconLookup& lookup = caller->lookup;
    caller->page = page;
    caller->profileID = profileID;
    IconRequest request([weak = lifetime_.weak(), caller] {
        // The flag silences the callback at once; leaving the shared request happens later, in
        // cancelCaller.
        caller->cancelled = true;
        if (auto* service = Lifetime<FaviconService>::get(weak)) service->cancelCaller(caller);
    });
    auto siteKey = siteOriginKey(page);
    if (!siteKey) {
        deliver(caller, nullptr);
        return request;
    }
    caller->siteKey = *siteKey;
    caller->key = cacheKey(*siteKey, profileID);
    // Taken now, before any waiting, so that a later forgetting of the profile shows as a
    // difference.
    caller->generation = generation(profileID);
    const std::string& key = caller->key;

    if (!lookup.refresh && !lookup.force) {
        if (auto image = memoryEntry(key)) {
            deliver(caller, image);
            return request;
        }
    }
    // The same links, in the same order, were tried within the window: the answer is what memory
    // holds, possibly none. This applies to refresh as well; only force gets past it.
    if (!lookup.force && !lookup.declared.empty()) {
        auto attempt = recentDeclaredAttempts_.find(key);
        if (attempt != recentDeclaredAttempts_.end() && attempt->second.links == lookup.declared &&
            clock_.now().secondsSince(attempt->second.date) < declaredWindow) {
            deliver(caller, memoryEntry(key));
            return request;
        }
    }
    shareOrStart(caller);
    return request;
}

void FaviconService::shareOrStart(const std::shared_ptr<Caller>& caller) {
    const IconLookup& lookup = caller->lookup;
    if (auto running = pending_.find(caller->key); running != pending_.end()) {
        // A request with its own links joins only one that runs with the same links, and one
        // without links accepts either kind. One that would not read the home page stays out of a
        // request that may, unless that request has declared links, because discovery then never
        // reads the page. For example, links A are running and links B are asked for: the running
        // request is replaced.
        const Pending& entry = running->second;
        // A list row takes whatever any request finds; a plain request takes a list row's too and
        // goes on by itself when that finds nothing.
        bool shares = lookup.listRow ||
                      (!lookup.force && (lookup.declared.empty() || lookup.declared == entry.declared) &&
                       (lookup.discoverPage || !entry.discoverPage || !entry.declared.empty() ||
                        (entry.listRow && lookup.declared.empty())));
        if (shares) {
            // Remembered so that sharerFinished can look further when the list row's shorter
            // search finds nothing.
            caller->sharesListRow = entry.listRow && !lookup.listRow;
            join(caller, entry.id, false);
            return;
        }
        // The entry goes before the cancel, so the old owner finds its request replaced and
        // answers from memory instead of recording a failure.
        auto task = entry.task;
        pending_.erase(running);
        task->discovery->cancel();
    }
    startRequest(caller);
}

// A refresh, a force or declared links always get a new try. A plain failure also holds back list
// rows, but a list row's failure does not hold back a plain request, which may try more addresses.
bool FaviconService::failedRecently(const Caller& caller) const {
    const IconLookup& lookup = caller.lookup;
    if (lookup.refresh || lookup.force || !lookup.declared.empty()) return false;
    Date now = clock_.now();
    auto failure = failures_.find(caller.key);
    if (failure != failures_.end() && now.secondsSince(failure->second) < failureWindow) return true;
    if (!lookup.listRow) return false;
    auto listFailure = listFailures_.find(caller.key);
    return listFailure != listFailures_.end() && now.secondsSince(listFailure->second) < listFailureWindow;
}

void FaviconService::startRequest(const std::shared_ptr<Caller>& caller) {
    // Needed for a sharer that comes here again later: without an asker there is no reason to
    // start a search.
    if (caller->cancelled) return;
    const IconLookup& lookup = caller->lookup;
    if (failedRecently(*caller)) {
        if (!lookup.listRow) return deliver(caller, nullptr);
        // A list row still takes a file stored meanwhile, however old.
        storedIcon(caller->page, caller->profileID, [weak = lifetime_.weak(), caller](IconImageRef image) {
            if (auto* service = Lifetime<FaviconService>::get(weak); service && !caller->cancelled)
                service->deliver(caller, std::move(image));
        });
        return;
    }
    // Created before the discovery because the discovery's callback needs a weak pointer to it.
    auto task = std::make_shared<Task>();
    FaviconDiscovery::Inputs inputs;
    // Only the stored file is bypassed by this; the rest of the search is the same.
    inputs.bypass = lookup.refresh || lookup.force;
    inputs.profileID = caller->profileID;
    inputs.iconFile = assets_.iconFile(caller->siteKey);
    inputs.siteKey = caller->siteKey;
    inputs.page = caller->page;
    inputs.preferRoot = lookup.preferRoot;
    inputs.declared = lookup.declared;
    inputs.discoverPage = lookup.discoverPage;
    inputs.storedAtAnyAge = lookup.listRow;
    inputs.rootOnly = lookup.listRow;
    task->discovery = std::make_shared<FaviconDiscovery>(
        std::move(inputs), assets_, weakQueuedFetch(), mainQueue_,
        [weak = std::weak_ptr(task), alive = lifetime_.weak()](IconImageRef image) {
            // The lock keeps the task alive through the erase below, which may drop the last other
            // reference.
            auto task = weak.lock();
            auto* service = Lifetime<FaviconService>::get(alive);
            if (!task || !service) return;
            service->running_.erase(task);
            // Copied: a continuation may start another request.
            auto continuations = std::move(task->continuations);
            for (auto& next : continuations) next(image);
        });
    // The id tells this request from a later one under the same key. Continuations compare it
    // before they touch the pending_ entry.
    Uuid id = Uuid::make();
    // Whatever entry a replaced request left behind is superseded; it runs on for its own askers.
    running_.insert(task);
    pending_.insert_or_assign(caller->key,
                              Pending{id, task, lookup.declared, lookup.discoverPage, lookup.listRow, {}});
    // The owner joins before the start and before anyone else, so its continuation is the first to
    // run.
    join(caller, id, true);
    task->discovery->start();
}

// Adds the asker twice: to the waiters, which decide whether a cancel may stop the search, and to
// the continuations, which receive the result. If the request is no longer the pending one, the
// asker is treated as if it had ended without an icon.
void FaviconService::join(const std::shared_ptr<Caller>& caller, const Uuid& requestID, bool owner) {
    auto entry = pending_.find(caller->key);
    if (entry == pending_.end() || entry->second.id != requestID) {
        if (owner)
            ownerFinished(caller, requestID, nullptr);
        else
            sharerFinished(caller, requestID, nullptr);
        return;
    }
    caller->requestID = requestID;
    caller->waiterID = Uuid::make();
    entry->second.waiters.insert(caller->waiterID);
    entry->second.task->continuations.push_back(
        [weak = lifetime_.weak(), caller, requestID, owner](IconImageRef image) {
            auto* service = Lifetime<FaviconService>::get(weak);
            if (!service) return;
            FaviconService& self = *service;
            auto current = self.pending_.find(caller->key);
            // Only while the entry still belongs to this request; a newer one under the same key
            // has its own waiters.
            if (current != self.pending_.end() && current->second.id == requestID)
                current->second.waiters.erase(caller->waiterID);
            if (owner)
                self.ownerFinished(caller, requestID, std::move(image));
            else
                self.sharerFinished(caller, requestID, std::move(image));
        });
}

// Closes the request for everyone. This runs even if the owner has cancelled while others wait, so
// memory and the failure tables are still updated and only the owner's own callback is dropped.
void FaviconService::ownerFinished(const std::shared_ptr<Caller>& caller, const Uuid& requestID,
                                   IconImageRef image) {
    // Code that cancels a discovery removes its entry first and so ends up in this branch. That is
    // why a cancelled search is never recorded as a failure.
    auto entry = pending_.find(caller->key);
    if (entry == pending_.end() || entry->second.id != requestID) {
        // Replaced or removed meanwhile: whatever memory holds now.
        deliver(caller, isCurrent(*caller) ? memoryEntry(caller->key) : nullptr);
        return;
    }
    pending_.erase(entry);
    if (!isCurrent(*caller)) {
        deliver(caller, nullptr);
        return;
    }
    // Recorded on success and on failure alike; icon then answers a repeat of these links from
    // memory for the length of the window.
    if (!caller->lookup.declared.empty()) recordAttempt(caller->key, caller->lookup.declared);
    if (image)
        remember(image, caller->key);
    else if (caller->lookup.listRow)
        recordListFailure(caller->key);
    else
        recordFailure(caller->key);
    deliver(caller, image);
}

// Passes on an image at once. Without one, an asker that shared a list row tries again, one with
// declared links starts a request of its own, and the others get none.
void FaviconService::sharerFinished(const std::shared_ptr<Caller>& caller, const Uuid& requestID,
                                    IconImageRef image) {
    if (!isCurrent(*caller) || caller->cancelled) {
        deliver(caller, nullptr);
        return;
    }
    if (image) {
        deliver(caller, std::move(image));
        return;
    }
    auto entry = pending_.find(caller->key);
    if (entry != pending_.end() && entry->second.id == requestID) {
        auto task = entry->second.task;
        pending_.erase(entry);
        task->discovery->cancel();
    }
    // The old request is over for this asker; a cancel arriving now must not look for it there.
    caller->requestID.reset();
    if (caller->sharesListRow) {
        // Cleared before the new attempt, which sets it again if it joins another list row.
        caller->sharesListRow = false;
        shareOrStart(caller);
        return;
    }
    if (caller->lookup.declared.empty()) {
        deliver(caller, nullptr);
        return;
    }
    // As the owner of the new request it ends in ownerFinished, so this retry does not repeat
    // itself.
    startRequest(caller);
}

void FaviconService::cancelCaller(const std::shared_ptr<Caller>& caller) {
    // Apart from the caller's own call, so the tables never change under it.
    mainQueue_.post([weak = lifetime_.weak(), caller] {
        auto* service = Lifetime<FaviconService>::get(weak);
        // An asker answered without joining a request has no id, and there is nothing to leave.
        if (!service || !caller->requestID) return;
        FaviconService& self = *service;
        auto entry = self.pending_.find(caller->key);
        if (entry == self.pending_.end() || entry->second.id != *caller->requestID) return;
        entry->second.waiters.erase(caller->waiterID);
        // Others still wait, so the search goes on. With two askers, the first cancel leaves one
        // waiter and the second leaves none and stops it.
        if (!entry->second.waiters.empty()) return;
        auto task = entry->second.task;
        // Removed before the cancel, so that no new asker joins a search that is ending.
        self.pending_.erase(entry);
        task->discovery->cancel();
    });
}

void FaviconService::remember(IconImageRef image, const std::string& key) {
    memory_.insert_or_assign(key, std::move(image));
    // An icon ends both waits after a failure, so a later request without an icon in memory may
    // search again.
    failures_.erase(key);
    listFailures_.erase(key);
    // Moves the key to the newest end: storing a again turns a, b, c into b, c, a, and b is the
    // next to go. A key appears once, so order_ and memory_ keep the same size.
    order_.erase(std::remove(order_.begin(), order_.end(), key), order_.end());
    order_.push_back(key);
    while (order_.size() > memoryLimit) {
        std::string oldest = std::move(order_.front());
        order_.pop_front();
        memory_.erase(oldest);
        // Goes together with the icon. If it stayed, the same links asked for again within the
        // window would be answered with none from memory.
        recentDeclaredAttempts_.erase(oldest);
    }
}

void FaviconService::recordFailure(const std::string& key) {
    Date now = clock_.now();
    pruneTable(failures_, now, failureWindow, [](const Date& date) { return date; });
    failures_.insert_or_assign(key, now);
}

void FaviconService::recordListFailure(const std::string& key) {
    Date now = clock_.now();
    if (listFailures_.size() >= listFailureLimit)
        std::erase_if(listFailures_,
                      [&](const auto& entry) { return now.secondsSince(entry.second) >= listFailureWindow; });
    // Unlike the minute-long table, this one is never emptied at once: that would let every
    // listed site be asked again.
    while (listFailures_.size() >= listFailureLimit) {
        // A full scan for the earliest date, run only when the table is still full after the
        // expired records were dropped.
        auto oldest = std::min_element(listFailures_.begin(), listFailures_.end(),
                                       [](const auto& a, const auto& b) { return a.second < b.second; });
        listFailures_.erase(oldest);
    }
    listFailures_.insert_or_assign(key, now);
}

void FaviconService::recordAttempt(const std::string& key, std::vector<Url> links) {
    Date now = clock_.now();
    // This may empty the table, which costs no more than another try of some links.
    pruneTable(recentDeclaredAttempts_, now, declaredWindow, [](const DeclaredAttempt& a) { return a.date; });
    recentDeclaredAttempts_.insert_or_assign(key, DeclaredAttempt{std::move(links), now});
}

void FaviconService::forgetPrivateProfile(const Uuid& profileID) {
    // The first forgetting creates the entry at 0 and raises it to 1, so earlier askers of this
    // profile stop being current.
    ++privateGenerations_[profileID];
    std::string prefix = profileID.toString();
    auto owned = [&](const std::string& key) { return key.starts_with(prefix); };
    // Collected first and cancelled after the loop, so no cancel runs while pending_ is being
    // walked.
    std::vector<std::shared_ptr<Task>> cancelled;
    for (auto it = pending_.begin(); it != pending_.end();) {
        if (owned(it->first)) {
            cancelled.push_back(it->second.task);
            it = pending_.erase(it);
        } else {
            ++it;
        }
    }
    for (auto& task : cancelled) task->discovery->cancel();
    std::erase_if(memory_, [&](const auto& entry) { return owned(entry.first); });
    std::erase_if(failures_, [&](const auto& entry) { return owned(entry.first); });
    std::erase_if(listFailures_, [&](const auto& entry) { return owned(entry.first); });
    std::erase_if(recentDeclaredAttempts_, [&](const auto& entry) { return owned(entry.first); });
    // order_ must lose the same keys as memory_, or its length would no longer say how many icons
    // are held.
    std::erase_if(order_, owned);
}

// For a private profile the work is done in place and the callback runs before this returns. For
// regular profiles the date limits only the files: everything in memory goes, and the callback is
// handed on with the file removal.
void FaviconService::clearIcons(const std::optional<Uuid>& profileID, Date since,
                                std::function<void()> done) {
    if (profileID) {
        forgetPrivateProfile(*profileID);
        if (done) done();
        return;
    }
    // A profile id is written in hexadecimal digits and so cannot begin with "normal".
    auto regular = [](const std::string& key) { return key.starts_with("normal"); };
    std::erase_if(memory_, [&](const auto& entry) { return regular(entry.first); });
    std::erase_if(failures_, [&](const auto& entry) { return regular(entry.first); });
    std::erase_if(listFailures_, [&](const auto& entry) { return regular(entry.first); });
    std::erase_if(recentDeclaredAttempts_, [&](const auto& entry) { return regular(entry.first); });
    std::erase_if(order_, regular);
    assets_.removeWrittenSince(since, std::move(done));
}

// Waits for a slot, runs the download and gives the slot back when it completes. The closures
// share one State, because the grant may come inside acquire or much later, and a cancel may come
// before or after it.
std::function<void()> FaviconService::queuedFetch(const Url& url, AssetTransfer::Completion done) {
    struct State {
        bool cancelled = false;
        bool finished = false;
        std::optional<Uuid> waitID;
        std::function<void()> cancelTransfer;
        AssetTransfer::Completion done;
    };
    auto state = std::make_shared<State>();
    state->done = std::move(done);
    auto finishWith = [state](AssetResult result) {
        // The first result wins; a later one, from a cancel or from the transfer, is ignored.
        if (state->finished) return;
        state->finished = true;
        auto done = std::move(state->done);
        if (done) done(std::move(result));
    };
    MainQueue& queue = mainQueue_;
    auto granted = [weak = lifetime_.weak(), state, url, finishWith, &queue] {
        auto* service = Lifetime<FaviconService>::get(weak);
        // The queue of slots belongs to the service and is gone with it, so no slot is given back
        // here.
        if (!service) {
            queue.post([finishWith] { finishWith(AssetResult::failure(cancellation())); });
            return;
        }
        FaviconService& self = *service;
        if (state->cancelled) {
            // The slot was already counted for this download, so it has to be returned although
            // nothing is fetched.
            self.requestQueue_.release();
            queue.post([finishWith] { finishWith(AssetResult::failure(cancellation())); });
            return;
        }
        state->cancelTransfer = self.fetch_(url, [weak, finishWith](AssetResult result) {
            // The slot goes back before the result is passed on. The result may lead the same
            // search to its next address, which would otherwise ask for a slot while still holding
            // this one.
            if (auto* service = Lifetime<FaviconService>::get(weak)) service->requestQueue_.release();
            finishWith(std::move(result));
        });
    };
    auto cancelled = [finishWith, &queue] {
        // Posted, so the completion does not run inside the call that cancels.
        queue.post([finishWith] { finishWith(AssetResult::failure(cancellation())); });
    };
    // When a slot is free, granted has already run by the time this returns, and waitID stays
    // empty.
    state->waitID = requestQueue_.acquire(granted, cancelled);
    return [weak = lifetime_.weak(), state] {
        if (state->cancelled || state->finished) return;
        state->cancelled = true;
        // Tested before waitID, because a download that once waited still has its old id. The slot
        // is not returned here but in the transfer's completion.
        if (state->cancelTransfer) {
            state->cancelTransfer();
        } else if (state->waitID) {
            if (auto* service = Lifetime<FaviconService>::get(weak))
                service->requestQueue_.cancelWaiter(*state->waitID);
        }
    };
}

IconFetch FaviconService::weakQueuedFetch() {
    // A discovery can outlive the service, so the service is looked up for each download. Once it
    // is gone, the search gets a posted cancellation error and an empty canceller.
    return [weak = lifetime_.weak(), &queue = mainQueue_](
               const Url& url, AssetTransfer::Completion done) -> std::function<void()> {
        auto* service = Lifetime<FaviconService>::get(weak);
        if (!service) {
            queue.post([done = std::move(done)] { done(AssetResult::failure(cancellation())); });
            return {};
        }
        return service->queuedFetch(url, std::move(done));
    };
}

}  // namespace mirl
