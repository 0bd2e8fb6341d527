#include "gui/media/SidebarMediaPlayers.h"

#include "core/sidebar/SidebarMediaCollection.h"
#include "core/tabs/BrowserTab.h"
#include "core/tabs/TabStrip.h"
#include "core/windows/WindowContext.h"
#include "gui/media/MediaMiniPlayer.h"

namespace mirl {

SidebarMediaPlayers::SidebarMediaPlayers(WindowContext& window, SidebarMediaCollection& media,
                                         TabStrip& tabStrip, WindowActions actions)
    : Gtk::Box(Gtk::Orientation::VERTICAL, 8), window_(window), media_(media), actions_(std::move(actions)) {
    add_css_class("mirl-media-players");
    // The cards follow which tabs have media, the selected profile's tabs and their order; a
    // change of the selection leaves the order as it was.
    auto schedule = [this] { viewUpdate_.schedule(); };
    connections_.push_back(media_.tabIDs.changed().connect(schedule));
    connections_.push_back(window_.selectedProfileID.changed().connect(schedule));
    connections_.push_back(tabStrip.changes.connect([schedule](const TabListChange& change) {
        if (change.kind != TabListChange::Kind::selected) schedule();
    }));
    update();
}

SidebarMediaPlayers::~SidebarMediaPlayers() {
    for (auto& connection : connections_) connection.disconnect();
    for (auto& [id, connections] : tabObservers_)
        for (auto& connection : connections) connection.disconnect();
    for (auto* player : order_) remove(*player);
}

std::vector<MediaMiniPlayer*> SidebarMediaPlayers::players() const { return order_; }

void SidebarMediaPlayers::update() {
    viewUpdate_.cancel();
    std::map<Key, std::unique_ptr<MediaMiniPlayer>> kept;
    std::vector<MediaMiniPlayer*> order;
    std::map<Uuid, std::vector<sigc::connection>> observers;
    for (const auto& tab : sidebarMediaPlayerTabs(actions_.tabs(), media_.tabIDs.get())) {
        // A tab's media, and what of it the user dismissed, reach its cards on the next turn.
        if (auto found = tabObservers_.find(tab->id); found != tabObservers_.end()) {
            observers.emplace(tab->id, std::move(found->second));
            tabObservers_.erase(found);
        } else {
            auto schedule = [this] { viewUpdate_.schedule(); };
            observers.emplace(tab->id, std::vector<sigc::connection>{
                                           tab->mediaSources.media.changed().connect(schedule),
                                           tab->mediaSources.dismissedMedia.changed().connect(schedule)});
        }
        for (const auto& source : tab->mediaSources.visibleMedia()) {
            Key key{tab->id, source.id};
            auto found = players_.find(key);
            std::unique_ptr<MediaMiniPlayer> player;
            if (found != players_.end()) {
                player = std::move(found->second);
                players_.erase(found);
                if (!player->source().sameContent(source)) player->update(source);
            } else {
                player = std::make_unique<MediaMiniPlayer>(window_, actions_, tab, source);
            }
            order.push_back(player.get());
            kept.emplace(std::move(key), std::move(player));
        }
    }
    for (auto& [id, connections] : tabObservers_)
        for (auto& connection : connections) connection.disconnect();
    tabObservers_ = std::move(observers);
    for (auto& [key, player] : players_) remove(*player);
    players_ = std::move(kept);
    // Children in the order chosen, moving only those out of place.
    Gtk::Widget* previous = nullptr;
    for (auto* player : order) {
        if (player->get_parent() != this) {
            if (previous)
                insert_child_after(*player, *previous);
            else
                prepend(*player);
        } else if (player->get_prev_sibling() != previous) {
            if (previous)
                reorder_child_after(*player, *previous);
            else
                reorder_child_at_start(*player);
        }
        previous = player;
    }
    order_ = std::move(order);
    set_visible(!order_.empty());
}

}  // namespace mirl
