#pragma once

#include <sigc++/connection.h>
#include <sigc++/signal.h>

#include <map>
#include <memory>
#include <set>
#include <vector>

#include "core/base/Lifetime.h"
#include "core/base/MainQueue.h"
#include "core/base/Published.h"
#include "core/base/Uuid.h"

namespace mirl {

class BrowserTab;

// Which of a window's tabs have media now, for the sidebar's players. It follows only whether
// each tab's media list is empty, and folds every change of one main-queue turn into one update.
class SidebarMediaCollection {
public:
    explicit SidebarMediaCollection(MainQueue& queue);
    ~SidebarMediaCollection();
    SidebarMediaCollection(const SidebarMediaCollection&) = delete;
    SidebarMediaCollection& operator=(const SidebarMediaCollection&) = delete;

    sigc::signal<void()> objectWillChange;
    // Unordered: a view that lists players orders them itself.
    Published<std::set<Uuid>> tabIDs{objectWillChange, {}};

    // Follows the tab from now on (a second call changes nothing); never keeps it alive.
    void watch(BrowserTab& tab);
    // The tab was torn down: its id leaves on the next refresh.
    void unwatch(const Uuid& tabID);
    // Re-evaluates the tab on the next main-queue turn, with every other change of this one.
    void scheduleRefresh(const Uuid& tabID);
    void refresh();
    bool refreshPending() const { return refreshPending_; }

private:
    struct Watch {
        std::weak_ptr<BrowserTab> tab;
        sigc::connection subscription;
        bool hasMedia = false;
    };
    bool belongs(const Uuid& tabID) const;

    MainQueue& queue_;
    std::map<Uuid, Watch> watches_;
    std::set<Uuid> pending_;
    bool refreshPending_ = false;
    Lifetime<SidebarMediaCollection> lifetime_{this};
};

// The tabs whose media the sidebar shows players for: of `tabs` (the live tabs of the window's
// selected profile, in its order), those in `tabIDs` and not closing.
std::vector<std::shared_ptr<BrowserTab>> sidebarMediaPlayerTabs(
    const std::vector<std::shared_ptr<BrowserTab>>& tabs, const std::set<Uuid>& tabIDs);

}  // namespace mirl
