#pragma once

#include <sigc++/signal.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "core/base/Lifetime.h"
#include "core/base/Uuid.h"
#include "core/privacy/CookieList.h"

namespace mirl {

class WindowContext;

// The cookie manager of a window: the cookies of the profile the window shows, sorted into a
// snapshot and filtered into rows on the background queue, a selection by cookie key, and
// deletion after a confirmation. Loads carry a revision and filter passes the source they were
// made for; a result that is no longer current is dropped. Main thread only.
class CookieManagerModel {
public:
    // What one filter pass was made for.
    struct FilterSource {
        Uuid profile;
        std::uint64_t revision = 0;
        std::string query;
        bool operator==(const FilterSource&) const = default;
    };

    // Starts loading the window's profile; follows the window when it switches profile.
    explicit CookieManagerModel(WindowContext& window);
    ~CookieManagerModel();
    CookieManagerModel(const CookieManagerModel&) = delete;
    CookieManagerModel& operator=(const CookieManagerModel&) = delete;

    // Fires after any change of the state below.
    sigc::signal<void()> changed;
    // Fires when the rows were replaced: how many went, how many came.
    sigc::signal<void(std::size_t removed, std::size_t added)> itemsReplaced;

    const CookieListSnapshot& snapshot() const { return *snapshot_; }
    const std::vector<CookieListSnapshot::Item>& items() const { return *items_; }
    // The cookie of a cookie row.
    const WebsiteCookie& cookie(const CookieListSnapshot::Item& item) const {
        return itemsSnapshot_->cookies()[item.cookie];
    }
    const std::optional<Uuid>& snapshotProfileID() const { return snapshotProfileID_; }
    bool loading() const { return loading_; }
    const std::string& query() const { return query_; }
    const std::set<std::string>& selectedCookies() const { return selected_; }
    bool confirmDeletion() const { return confirmDeletion_; }
    const std::vector<WebsiteCookie>& deletionCookies() const { return deletionCookies_; }
    const std::string& deletionProfileName() const { return deletionProfileName_; }
    bool deleting() const { return deleting_; }
    // Loading, or the rows were made for another profile, snapshot or query.
    bool isStale() const;
    // The cookies of the cookie rows, in row order.
    std::vector<WebsiteCookie> visibleCookies() const;

    // Empties the state and loads the window's profile.
    void reloadForProfile();
    void loadCookies();
    // Each change starts a new filter pass at once.
    void setQuery(std::string query);
    // `toggling` (Ctrl held) adds or removes the row; else the row alone is selected.
    void select(const WebsiteCookie& cookie, bool toggling);
    void selectAll();
    void deleteSelected();
    void deleteCookie(const WebsiteCookie& cookie);
    // Every cookie of the snapshot whose domain equals `domain` ignoring ASCII case.
    void deleteDomain(const std::string& domain);
    void requestDeletion(std::vector<WebsiteCookie> cookies);
    void performDeletion();
    void cancelDeletion();

private:
    // `heldUntilLoaded` lives until this load commits or is dropped.
    void load(std::shared_ptr<void> heldUntilLoaded);
    FilterSource currentSource() const;
    void refreshItems();
    void emitChanged() { changed.emit(); }

    WindowContext& window_;
    std::shared_ptr<const CookieListSnapshot> snapshot_ = std::make_shared<CookieListSnapshot>();
    // The snapshot the rows index into.
    std::shared_ptr<const CookieListSnapshot> itemsSnapshot_ = snapshot_;
    std::shared_ptr<const std::vector<CookieListSnapshot::Item>> items_ =
        std::make_shared<std::vector<CookieListSnapshot::Item>>();
    std::optional<Uuid> snapshotProfileID_;
    std::uint64_t snapshotRevision_ = 0;
    std::uint64_t loadRevision_ = 0;
    std::uint64_t revisions_ = 0;
    bool loading_ = true;
    std::optional<FilterSource> displayedSource_;
    std::string query_;
    std::set<std::string> selected_;
    std::vector<WebsiteCookie> deletionCookies_;
    std::optional<Uuid> deletionProfileID_;
    std::string deletionProfileName_;
    bool confirmDeletion_ = false;
    bool deleting_ = false;
    // The running filter pass stops when its flag is set.
    std::shared_ptr<std::atomic<bool>> passCancelled_;
    std::optional<Uuid> shownProfile_;
    std::vector<sigc::connection> connections_;
    Lifetime<CookieManagerModel> lifetime_{this};
};

}  // namespace mirl
