/*
 * Drives a cookie manager for the window's selected profile: loading, filtering, selecting and
 * deleting. A load fetches cookies, sorts them into a snapshot in the background and commits it on
 * the main queue; a filter pass then turns the snapshot and query into rows by the same route.
 * Profile, snapshot revision and query together identify what rows were made from, so late results
 * are dropped and stale rows are detected. Deletion is two steps, a request that records the
 * cookies and a confirmed run, which ends in a reload if the profile is still selected.
 */
#include "core/privacy/window/CookieManagerModel.h"

#include "core/base/BackgroundQueue.h"
#include "core/base/MainQueue.h"
#include "core/base/Text.h"
#include "core/privacy/window/DataClearing.h"
#include "core/profiles/ProfileRuntime.h"
#include "core/web/WebsiteDataStore.h"
#include "core/windows/ApplicationState.h"
#include "core/windows/WindowContext.h"

namespace mirl {

CookieManagerModel::CookieManagerModel(WindowContext& window) : window_(window) {
    connections_.push_back(window_.selectedProfileID.changed().connect([this] {
        // A change signal that leaves the shown profile the same must not discard the rows and
        // selection.
        if (shownProfile_ != window_.selectedProfileID.get()) reloadForProfile();
    }));
    reloadForProfile();
}

CookieManagerModel::~CookieManagerModel() {
    // Ends the lifetime first so that guarded callbacks still queued no longer reach the model;
    // the flag then lets a running filter pass stop early.
    lifetime_.end();
    if (passCancelled_) *passCancelled_ = true;
    for (auto& connection : connections_) connection.disconnect();
}

CookieManagerModel::FilterSource CookieManagerModel::currentSource() const {
    return FilterSource{window_.selectedProfileID.get(), snapshotRevision_, query_};
}

// Rows are also stale between a query change and the commit of its pass, since currentSource()
// already holds the new query.
bool CookieManagerModel::isStale() const { return loading_ || displayedSource_ != currentSource(); }

std::vector<WebsiteCookie> CookieManagerModel::visibleCookies() const {
    std::vector<WebsiteCookie> cookies;
    for (const auto& item : *items_)
        if (item.kind == CookieListSnapshot::Item::Kind::cookie) cookies.push_back(cookie(item));
    return cookies;
}

void CookieManagerModel::reloadForProfile() {
    shownProfile_ = window_.selectedProfileID.get();
    selected_.clear();
    confirmDeletion_ = false;
    deletionCookies_.clear();
    std::size_t removed = items_->size();
    // A new vector replaces the old one instead of clearing it, so anyone still sharing the old
    // rows keeps them intact.
    items_ = std::make_shared<std::vector<CookieListSnapshot::Item>>();
    snapshot_ = itemsSnapshot_ = std::make_shared<CookieListSnapshot>();
    // With no snapshot profile, refreshItems() returns at once, so a query typed during the load
    // starts no pass over the empty snapshot.
    snapshotProfileID_.reset();
    displayedSource_.reset();
    if (removed) itemsReplaced.emit(removed, 0);
    loadCookies();
}

void CookieManagerModel::loadCookies() { load(nullptr); }

void CookieManagerModel::load(std::shared_ptr<void> heldUntilLoaded) {
    const Uuid profile = window_.selectedProfileID.get();
    // Loads and snapshots draw from one rising counter: a load may take 5 and its snapshot 6, and
    // a newer load makes revision 5 outdated.
    const std::uint64_t revision = ++revisions_;
    loadRevision_ = revision;
    loading_ = true;
    emitChanged();
    ProfileRuntime* runtime = window_.application.runtime(profile);
    // On this return loading_ stays set, so isStale() holds and deletions are refused.
    if (!runtime || !runtime->dataStore()) return;
    auto stillCurrent = [profile, revision](const CookieManagerModel& self) {
        return self.window_.selectedProfileID.get() == profile && self.loadRevision_ == revision;
    };
    const auto& environment = window_.application.environment();
    BackgroundQueue* background = &environment.background;
    MainQueue* mainQueue = &environment.mainQueue;
    runtime->dataStore()->fetchCookies(
        lifetime_.guard([=, held = std::move(heldUntilLoaded)](CookieManagerModel& self,
                                                               std::vector<WebsiteCookie> cookies) mutable {
            // Checked when the cookies arrive and again after sorting, because the profile or the
            // load may change during either wait.
            if (!stillCurrent(self)) return;
            auto commit = self.lifetime_.guard(
                [=](CookieManagerModel& model, std::shared_ptr<const CookieListSnapshot> snapshot) mutable {
                    if (!stillCurrent(model)) return;
                    model.snapshot_ = std::move(snapshot);
                    model.snapshotProfileID_ = profile;
                    // The new revision changes currentSource(), so rows from the previous snapshot
                    // count as stale until refreshItems() commits.
                    model.snapshotRevision_ = ++model.revisions_;
                    model.loading_ = false;
                    held.reset();
                    model.emitChanged();
                    model.refreshItems();
                });
            // Sorting thousands of cookies stays off the main thread.
            background->run([mainQueue, cookies = std::move(cookies), commit = std::move(commit)]() mutable {
                auto snapshot = std::make_shared<const CookieListSnapshot>(std::move(cookies));
                mainQueue->post([commit = std::move(commit), snapshot = std::move(snapshot)]() mutable {
                    commit(std::move(snapshot));
                });
            });
        }));
}

void CookieManagerModel::refreshItems() {
    if (snapshotProfileID_ != window_.selectedProfileID.get()) return;
    if (passCancelled_) *passCancelled_ = true;
    // Each pass has its own flag, shared with its background work and its commit; setting the old
    // one above stops the earlier pass without touching this one.
    auto cancelled = passCancelled_ = std::make_shared<std::atomic<bool>>(false);
    const FilterSource source = currentSource();
    auto snapshot = snapshot_;
    const auto& environment = window_.application.environment();
    MainQueue* mainQueue = &environment.mainQueue;
    auto commit = lifetime_.guard(
        [source, snapshot, cancelled](CookieManagerModel& self, std::vector<CookieListSnapshot::Item> items) {
            // The pass may have been overtaken after its result was posted, so the flag and source
            // are checked again on the main queue.
            if (*cancelled || self.currentSource() != source) return;
            std::size_t removed = self.items_->size();
            // The rows hold indexes into the snapshot they were made from, so the two are replaced
            // together.
            self.itemsSnapshot_ = snapshot;
            self.items_ = std::make_shared<const std::vector<CookieListSnapshot::Item>>(std::move(items));
            // The selection shrinks to what is listed: with a and b selected and a query that
            // leaves only b, a is deselected and does not return when the query is cleared.
            std::set<std::string> listed;
            for (const auto& item : *self.items_)
                if (item.kind == CookieListSnapshot::Item::Kind::cookie &&
                    self.selected_.count(cookieKey(self.cookie(item))))
                    listed.insert(cookieKey(self.cookie(item)));
            self.selected_ = std::move(listed);
            self.displayedSource_ = source;
            self.itemsReplaced.emit(removed, self.items_->size());
            self.emitChanged();
        });
    // Announced before the pass starts, so listeners can see that the present rows are stale.
    emitChanged();
    environment.background.run(
        [mainQueue, snapshot, query = query_, cancelled, commit = std::move(commit)]() mutable {
            auto items = snapshot->items(query, [cancelled] { return cancelled->load(); });
            if (*cancelled) return;
            mainQueue->post([commit = std::move(commit), items = std::move(items)]() mutable {
                commit(std::move(items));
            });
        });
}

void CookieManagerModel::setQuery(std::string query) {
    if (query == query_) return;
    query_ = std::move(query);
    refreshItems();
}

void CookieManagerModel::select(const WebsiteCookie& cookie, bool toggling) {
    std::string key = cookieKey(cookie);
    if (!toggling)
        selected_ = {key};
    else if (!selected_.erase(key))
        selected_.insert(key);
    emitChanged();
}

void CookieManagerModel::selectAll() {
    selected_.clear();
    for (const auto& cookie : visibleCookies()) selected_.insert(cookieKey(cookie));
    emitChanged();
}

void CookieManagerModel::deleteSelected() {
    std::vector<WebsiteCookie> chosen;
    // The selection holds only keys, so the full cookies are looked up in the snapshot and come
    // out in its order.
    for (const auto& cookie : snapshot_->cookies())
        if (selected_.count(cookieKey(cookie))) chosen.push_back(cookie);
    requestDeletion(std::move(chosen));
}

void CookieManagerModel::deleteCookie(const WebsiteCookie& cookie) {
    selected_ = {cookieKey(cookie)};
    emitChanged();
    deleteSelected();
}

void CookieManagerModel::deleteDomain(const std::string& domain) {
    const std::string wanted = asciiLowercased(domain);
    std::vector<WebsiteCookie> chosen;
    // Searches the whole snapshot, not the listed rows: cookies the query hides are included, as
    // are domains that differ only in ASCII letter case.
    for (const auto& cookie : snapshot_->cookies())
        if (asciiLowercased(cookie.domain) == wanted) chosen.push_back(cookie);
    requestDeletion(std::move(chosen));
}

void CookieManagerModel::requestDeletion(std::vector<WebsiteCookie> cookies) {
    const Uuid profile = window_.selectedProfileID.get();
    // Nothing is recorded unless rows and snapshot are up to date and belong to the selected
    // profile, so the confirmation concerns cookies the user was shown.
    if (deleting_ || isStale() || snapshotProfileID_ != profile || cookies.empty() ||
        window_.application.busyProfileIDs->count(profile))
        return;
    deletionCookies_ = std::move(cookies);
    // Profile and name are stored with the cookies, so the run keeps to them even if the window's
    // selection changes before it is confirmed.
    deletionProfileID_ = profile;
    deletionProfileName_ = window_.profileRecord(profile).name;
    confirmDeletion_ = true;
    emitChanged();
}

void CookieManagerModel::cancelDeletion() {
    confirmDeletion_ = false;
    deletionCookies_.clear();
    emitChanged();
}

void CookieManagerModel::performDeletion() {
    if (deleting_ || !deletionProfileID_) return;
    const Uuid profile = *deletionProfileID_;
    auto& application = window_.application;
    // Time has passed since the request: the profile may be gone or busy by now, so both are
    // checked again.
    if (!application.profile(profile) || application.busyProfileIDs->count(profile)) return;
    std::vector<WebsiteCookie> cookies = deletionCookies_;
    ProfileRuntime* runtime = application.runtime(profile);
    std::shared_ptr<WebsiteDataStore> store = runtime ? runtime->dataStore() : nullptr;
    if (!store) return;
    // The run ends, and the profile is free again, once the reload after it committed or was
    // dropped, or once the store dropped a deletion.
    auto mark = BusyProfileMark::make(application, profile, lifetime_.guard([](CookieManagerModel& self) {
        self.deleting_ = false;
        self.emitChanged();
    }));
    // No state has changed up to here, so a refused mark leaves the confirmation as it was.
    if (!mark) return;
    deleting_ = true;
    confirmDeletion_ = false;
    selected_.clear();
    emitChanged();
    // The callback owns the mark, which keeps the profile busy while deletion runs. It holds the
    // model weakly, since the model may be destroyed meanwhile; if that happened or another
    // profile is selected, no reload starts and the mark goes with the callback.
    deleteCookiesInOrder(store, std::move(cookies), [mark, profile, weak = lifetime_.weak()]() mutable {
        CookieManagerModel* self = Lifetime<CookieManagerModel>::get(weak);
        if (self && self->window_.selectedProfileID.get() == profile) self->load(std::move(mark));
    });
}

}  // namespace mirl
