#pragma once

#include <gtkmm/box.h>
#include <sigc++/connection.h>

#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "core/base/Uuid.h"
#include "gui/ui/ViewUpdate.h"
#include "gui/windows/WindowActions.h"

namespace mirl {

class BrowserTab;
class MediaMiniPlayer;
class SidebarMediaCollection;
class TabStrip;
class WindowContext;

// The sidebar's media players: one card for each media element that the window's tabs show,
// tab by tab in the window's order, each tab's in the order of its media list. A card keeps its
// own state while its element stays; it goes when the element, its tab or the profile does.
class SidebarMediaPlayers : public Gtk::Box {
public:
    // `media` tells which of the window's tabs have media, `tabStrip` their order; the
    // window's live tabs come from `actions`.
    SidebarMediaPlayers(WindowContext& window, SidebarMediaCollection& media, TabStrip& tabStrip,
                        WindowActions actions);
    ~SidebarMediaPlayers() override;

    // Follows the window and its tabs now.
    void update();
    std::vector<MediaMiniPlayer*> players() const;
    bool upToDate() const { return !viewUpdate_.pending(); }

private:
    using Key = std::pair<Uuid, std::string>;

    WindowContext& window_;
    SidebarMediaCollection& media_;
    WindowActions actions_;
    std::map<Key, std::unique_ptr<MediaMiniPlayer>> players_;
    std::vector<MediaMiniPlayer*> order_;
    std::map<Uuid, std::vector<sigc::connection>> tabObservers_;
    std::vector<sigc::connection> connections_;
    ViewUpdate viewUpdate_{[this] { update(); }};
};

}  // namespace mirl
