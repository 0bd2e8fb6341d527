#pragma once

#include <gtkmm/box.h>
#include <gtkmm/cssprovider.h>
#include <gtkmm/grid.h>
#include <gtkmm/label.h>
#include <gtkmm/overlay.h>
#include <gtkmm/picture.h>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "core/base/AnimatedValue.h"
#include "core/icons/MirlIcon.h"
#include "core/sites/IconImage.h"
#include "gui/ui/ViewUpdate.h"

namespace mirl {

class BrowserTab;
struct PageSnapshot;
class ColorFill;
struct TabGroup;
class TabSwitcher;
class WindowContext;

// The Control-Tab switcher over the window's content: a panel in the middle with a card per
// tab (its picture, group, title and address), the highlighted card marked. It takes no
// pointer input and changes nothing; it follows the window's switcher and the preview cache.
// It also ends the switcher when the window loses the keyboard.
class TabSwitcherOverlay : public Gtk::Box {
public:
    // `groups` gives the groups shown for the window's profile, whose badges the cards wear.
    TabSwitcherOverlay(WindowContext& window, TabSwitcher& switcher,
                       std::function<std::vector<TabGroup>()> groups);
    ~TabSwitcherOverlay() override;

    // One card, kept while the switcher shows and given the tab at its place on each change.
    struct Card {
        Gtk::Box* box = nullptr;
        Gtk::Overlay* thumbnail = nullptr;
        Gtk::Picture* picture = nullptr;
        Gtk::Widget* placeholder = nullptr;
        ColorFill* ground = nullptr;
        Gtk::Box* badge = nullptr;
        Gtk::Widget* badgeIcon = nullptr;
        Gtk::Label* badgeName = nullptr;
        std::string badgeGlyph;
        Glib::RefPtr<Gtk::CssProvider> badgeStyle;
        std::string badgeCss;
        Gtk::Box* siteIcon = nullptr;
        std::string siteIconKey;
        IconImageRef siteImage;
        Gtk::Label* title = nullptr;
        Gtk::Label* address = nullptr;
        std::shared_ptr<const PageSnapshot> snapshot;
        std::optional<MirlIcon> icon;
        int column = -1, row = -1;
    };

    // The parts of the cards shown, in order (for tests).
    const std::vector<Card>& shownCards() const { return made_; }
    // The cards shown, for tests: one per tab, in order.
    const std::vector<Gtk::Widget*>& cards() const { return cards_; }
    Gtk::Box& panel() { return panel_; }
    // Re-reads the switcher now instead of on the next turn.
    void update();
    // A change the panel shows waits for its update.
    bool updatePending() const { return update_.pending(); }
    // How far the panel has come up: 0 gone, 1 fully there (it fades and grows on the way).
    double presence() const;

protected:
    void size_allocate_vfunc(int width, int height, int baseline) override;
    void snapshot_vfunc(const Glib::RefPtr<Gtk::Snapshot>& snapshot) override;

private:
    void scheduleUpdate();
    Card makeCard();
    void showTab(Card& card, const BrowserTab& tab, bool highlighted, int thumbnailHeight);
    void showBadge(Card& card, const BrowserTab& tab);
    void showSiteIcon(Card& card, const BrowserTab& tab);
    // Brings the panel up or takes it away along the switcher's curve.
    void present(bool shown);

    WindowContext& window_;
    TabSwitcher& switcher_;
    std::function<std::vector<TabGroup>()> groups_;
    Gtk::Box panel_;
    Gtk::Label title_, hint_, footnote_;
    Gtk::Grid grid_;
    std::vector<Gtk::Widget*> cards_;
    std::vector<Card> made_;
    std::vector<sigc::connection> observers_;
    ViewUpdate update_{[this] { update(); }};
    std::vector<sigc::connection> active_;
    int width_ = 0, height_ = 0;
    AnimatedValue presence_{0};
    guint presenceTick_ = 0;
};

}  // namespace mirl
