#pragma once

#include <gtkmm/box.h>
#include <gtkmm/grid.h>
#include <gtkmm/label.h>
#include <gtkmm/overlay.h>
#include <gtkmm/picture.h>

#include <memory>
#include <optional>
#include <vector>

#include "core/sites/MirlIcon.h"

namespace mirl {

class BrowserTab;
class BrowserWindowState;
struct PageSnapshot;

// The Control-Tab switcher over the window's content: a panel in the middle with a card per
// tab (its picture, group, title and address), the highlighted card marked. It takes no
// pointer input and changes nothing; it follows the window's switcher and the preview cache.
// It also ends the switcher when the window loses the keyboard.
class TabSwitcherOverlay : public Gtk::Box {
public:
    explicit TabSwitcherOverlay(BrowserWindowState& window);
    ~TabSwitcherOverlay() override;

    // The cards shown, for tests: one per tab, in order.
    const std::vector<Gtk::Widget*>& cards() const { return cards_; }
    Gtk::Box& panel() { return panel_; }
    // Re-reads the switcher now instead of on the next turn.
    void update();

protected:
    void size_allocate_vfunc(int width, int height, int baseline) override;

private:
    // One card, kept while the switcher shows and given the tab at its place on each change.
    struct Card {
        Gtk::Box* box = nullptr;
        Gtk::Overlay* thumbnail = nullptr;
        Gtk::Picture* picture = nullptr;
        Gtk::Widget* placeholder = nullptr;
        Gtk::Label* badge = nullptr;
        Gtk::Label* title = nullptr;
        Gtk::Label* address = nullptr;
        std::shared_ptr<const PageSnapshot> snapshot;
        std::optional<MirlIcon> icon;
        int column = -1, row = -1;
    };

    void scheduleUpdate();
    Card makeCard();
    void showTab(Card& card, const BrowserTab& tab, bool highlighted, int thumbnailHeight);

    BrowserWindowState& window_;
    Gtk::Box panel_;
    Gtk::Label title_, hint_, footnote_;
    Gtk::Grid grid_;
    std::vector<Gtk::Widget*> cards_;
    std::vector<Card> made_;
    std::vector<sigc::connection> observers_;
    sigc::connection idle_, active_;
    int width_ = 0, height_ = 0;
};

}  // namespace mirl
