#pragma once

#include <gtkmm/box.h>
#include <gtkmm/entry.h>
#include <gtkmm/gridview.h>
#include <gtkmm/label.h>
#include <gtkmm/scrolledwindow.h>
#include <gtkmm/stringlist.h>

#include <functional>
#include <string>
#include <vector>

#include "core/profiles/PersonalIcon.h"
#include "gui/ui/PopUpButton.h"

namespace mirl {

// The glyphs this process can draw as icons: the icon font's, and the colour emoji font's that
// `EmojiIcon` draws as text. Built once, on first use; empty without the icon font.
const std::vector<PersonalIcon>& personalIconCatalogue();

// Picks one glyph of the catalogue: a search field, a category menu, a scrolling grid of glyph
// buttons and a count of what is shown. The chosen glyph is read through `selection` (to
// highlight it) and written through `choose` on a click; the picker keeps nothing else.
class TarnveldPicker : public Gtk::Box {
public:
    TarnveldPicker(std::function<std::string()> selection, std::function<void(const std::string&)> choose,
                   int gridHeight, const std::vector<PersonalIcon>& catalogue = personalIconCatalogue());

    void setQuery(const std::string& query);
    void setCategory(const std::string& category);
    const std::vector<const PersonalIcon*>& visibleIcons() const { return visible_; }
    // What a click on a glyph button does.
    void pick(const std::string& glyph);
    // Reads the selection again, after the owner's value changed.
    void refreshSelection();
    Gtk::Entry& searchField() { return query_; }
    Gtk::Label& countLabel() { return count_; }
    PopUpButton& categoryMenu() { return *menu_; }

private:
    void filter();

    std::function<std::string()> selection_;
    std::function<void(const std::string&)> choose_;
    const std::vector<PersonalIcon>& catalogue_;
    std::vector<std::string> categories_;
    std::string category_ = "all";
    std::vector<const PersonalIcon*> visible_;
    Gtk::Box controls_;
    Gtk::Entry query_;
    PopUpButton* menu_ = nullptr;
    Gtk::ScrolledWindow scroller_;
    Gtk::GridView* grid_ = nullptr;
    Glib::RefPtr<Gtk::StringList> glyphs_;
    Gtk::Label count_;
};

}  // namespace mirl
