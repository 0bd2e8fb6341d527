#pragma once

#include <sigc++/signal.h>

#include <map>
#include <memory>
#include <set>
#include <vector>

#include "core/base/Lifetime.h"
#include "core/base/ProfileDataOwner.h"
#include "core/base/Published.h"
#include "core/base/Uuid.h"
#include "core/web/PageSnapshots.h"

namespace mirl {

class BrowserTab;

// Where a tab's picture is cut from: the top of the visible page, at most a 16:9 band.
struct SnapshotRect {
    double width = 0;
    double height = 0;
    bool operator==(const SnapshotRect&) const = default;
};
SnapshotRect previewSnapshotRect(double viewWidth, double viewHeight);

// Small pictures of the tabs the user left, for the tab switcher; one cache for the
// application, in memory only. A picture counts only while its tab shows the same navigation
// in the same profile; the least recently stored goes first when more than twelve are held.
class TabPreviewCache : public ProfileDataOwner {
public:
    struct Entry {
        std::shared_ptr<const PageSnapshot> image;
        Uuid profileID;
        Uuid navigationID;
        bool operator==(const Entry&) const = default;
    };
    static constexpr int snapshotWidth = 360;

    sigc::signal<void()> objectWillChange;
    Published<std::map<Uuid, Entry>> entries{objectWillChange, {}};
    // Oldest stored first.
    std::vector<Uuid> order;
    // Tabs whose picture has been asked for and has not come back.
    std::set<Uuid> pending;
    static constexpr std::size_t capacity = 12;

    // Asks for a new picture of the tab when it shows a settled web page on screen.
    void capture(BrowserTab& tab);
    // The tab's picture while it still shows the navigation it was taken of.
    std::shared_ptr<const PageSnapshot> image(const BrowserTab& tab) const;
    void remove(const Uuid& tabID);
    // Drops every preview of the profile's tabs.
    void removeEntries(const Uuid& profileID);
    void forgetProfile(const Uuid& profileID) override { removeEntries(profileID); }

private:
    void store(const Uuid& tabID, Entry entry);

    Lifetime<TabPreviewCache> lifetime_{this};
};

}  // namespace mirl
