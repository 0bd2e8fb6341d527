#pragma once

#include <giomm/simpleactiongroup.h>
#include <gtkmm/label.h>
#include <gtkmm/menubutton.h>
#include <gtkmm/widget.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "core/ui/PopUpSizing.h"
#include "gui/ui/DisposeAction.h"

namespace mirl {

// A button that shows the chosen one of several values and opens a menu of them, the chosen
// one checked. It is as wide as the chosen title needs, not the widest one, and never wider
// than 260 points; a longer title is cut in the middle.
class PopUpButton : public Gtk::Widget {
public:
    struct Item {
        std::string title;
        // An icon shown before the title in the menu.
        std::string iconName;
        bool separator = false;
    };
    // How wide the button is: by the selected and the widest item (a pop-up button), by the
    // selected title alone in the 13-point system font (a settings row's value), or by the title
    // it shows in its own font, up to `setMaximumWidth` (a menu whose title isn't an item's).
    enum class Sizing { selectedItem, selectedTitle, shownTitle };

    explicit PopUpButton(Sizing sizing = Sizing::selectedItem);

    void setItems(std::vector<Item> items);
    const std::vector<Item>& items() const { return items_; }
    // Selects an item by index, none for no selection; the button is measured again at once.
    void select(std::optional<std::size_t> index);
    std::optional<std::size_t> selected() const { return selected_; }
    // The title the button shows, when it isn't the selected item's.
    void setShownTitle(const std::string& title);
    const std::string& shownTitle() const { return shown_; }
    // The widest a button sized by its shown title gets; a longer title is cut in the middle.
    void setMaximumWidth(double width);

    // The width the button takes for its contents now.
    int preferredWidth() const;

    // A menu item was chosen (its index); the selection changes before this runs.
    sigc::signal<void(std::size_t)>& signalChosen() { return chosen_; }

    Gtk::MenuButton& button() { return button_; }
    Gtk::Label& label() { return label_; }

protected:
    Gtk::SizeRequestMode get_request_mode_vfunc() const override;
    void measure_vfunc(Gtk::Orientation orientation, int for_size, int& minimum, int& natural,
                       int& minimum_baseline, int& natural_baseline) const override;
    void size_allocate_vfunc(int width, int height, int baseline) override;

private:
    void rebuildMenu();
    void showTitle();
    // The items' measures in the label's font, taken once per change of the items or the font.
    const std::vector<PopUpItemMeasure>& itemMeasures() const;

    Sizing sizing_;
    double maximumWidth_ = popUpButtonMaximumWidth;
    std::vector<Item> items_;
    std::optional<std::size_t> selected_;
    std::string shown_;
    Gtk::MenuButton button_;
    Gtk::Label label_;
    Glib::RefPtr<Gio::SimpleActionGroup> actions_;
    Glib::RefPtr<Gio::SimpleAction> choose_;
    sigc::signal<void(std::size_t)> chosen_;
    mutable std::vector<PopUpItemMeasure> measures_;
    mutable double widestItem_ = 0;
    // The font the measures were taken in (the label's text context serial); 0 for none yet.
    mutable unsigned measuredFont_ = 0;
    mutable std::optional<double> shownWidth_;
    DisposeAction release_{*this, [this] { button_.unparent(); }};
};

}  // namespace mirl
