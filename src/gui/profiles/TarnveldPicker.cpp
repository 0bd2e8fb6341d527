/*
 * Builds a searchable grid of icon glyphs and hands the clicked one to the owner. The search text
 * and the category both lead to `filter`, which recomputes the visible icons, replaces the string
 * model behind the grid and updates the count. The grid's factory binds each cell by its position
 * in that same list of visible icons, so the list and the model must change together. The
 * highlight comes from the selection callback, read when a cell is bound and again in a walk over
 * the existing cells after a pick.
 */
#include "gui/profiles/TarnveldPicker.h"

#include <gtkmm/button.h>
#include <gtkmm/listitem.h>
#include <gtkmm/noselection.h>
#include <gtkmm/signallistitemfactory.h>

#include <fontconfig/fontconfig.h>

#include <algorithm>
#include <memory>

#include "gui/sidebar/GroupStyles.h"
#include "gui/sites/IconButton.h"
#include "gui/sites/IconFont.h"
#include "gui/sites/TarnveldIcon.h"

namespace mirl {

namespace {

// The characters of the desktop's colour emoji font; none when the best match for "emoji"
// draws no colour glyphs.
struct EmojiCharacters {
    // Null means that no colour emoji font was found; `contains` then answers false for every
    // character.
    FcCharSet* set = nullptr;
    EmojiCharacters() {
        FcPattern* pattern = FcNameParse(reinterpret_cast<const FcChar8*>("emoji"));
        if (!pattern) return;
        // Both substitutions must come before the match: they apply the configured font rules and
        // fill in the defaults that `FcFontMatch` relies on.
        FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
        FcDefaultSubstitute(pattern);
        FcResult result = FcResultNoMatch;
        if (FcPattern* match = FcFontMatch(nullptr, pattern, &result)) {
            FcBool color = FcFalse;
            FcCharSet* found = nullptr;
            // `found` points into `match` and is not ours to free, so the set is copied before the
            // pattern is destroyed.
            if (FcPatternGetBool(match, FC_COLOR, 0, &color) == FcResultMatch && color &&
                FcPatternGetCharSet(match, FC_CHARSET, 0, &found) == FcResultMatch)
                set = FcCharSetCopy(found);
            FcPatternDestroy(match);
        }
        FcPatternDestroy(pattern);
    }
    ~EmojiCharacters() {
        if (set) FcCharSetDestroy(set);
    }
    bool contains(char32_t c) const { return set && FcCharSetHasChar(set, c); }
};

// A grid cell: the button of the glyph it is bound to now.
class GlyphCell : public Gtk::Button {
public:
    // Rewritten on every bind, because the grid reuses cells for other positions; the click
    // handler reads it at click time for the same reason.
    std::string glyph;
};

// Walks the widget tree depth first, because the grid wraps each cell in a widget of its own. It
// stops at a cell, whose child is only the drawn icon.
void markSelected(Gtk::Widget& widget, const std::string& selected) {
    if (auto* cell = dynamic_cast<GlyphCell*>(&widget)) {
        if (cell->glyph == selected)
            cell->add_css_class("selected");
        else
            cell->remove_css_class("selected");
        return;
    }
    for (auto* child = widget.get_first_child(); child; child = child->get_next_sibling()) markSelected(*child, selected);
}

}  // namespace

// The fonts are looked up on the first call only, so a result that is empty for want of the icon
// font stays empty for the life of the process.
const std::vector<PersonalIcon>& personalIconCatalogue() {
    static const std::vector<PersonalIcon> catalogue = [] {
        auto* font = IconFont::shared();
        if (!font) return std::vector<PersonalIcon>{};
        EmojiCharacters emoji;
        // One font is enough for a character to count as drawable. The emoji set is needed only
        // while the list is built and is freed afterwards.
        return buildPersonalIcons([&](char32_t c) { return font->contains(c) || emoji.contains(c); });
    }();
    return catalogue;
}

// `catalogue` is kept by reference and `visible_` points at its elements, so it must outlive the
// picker and stay unchanged. `selection` is called without a check and must be callable, while
// `choose` may be empty.
TarnveldPicker::TarnveldPicker(std::function<std::string()> selection, std::function<void(const std::string&)> choose,
                               int gridHeight, const std::vector<PersonalIcon>& catalogue)
    : Gtk::Box(Gtk::Orientation::VERTICAL, 12),
      selection_(std::move(selection)),
      choose_(std::move(choose)),
      catalogue_(catalogue),
      categories_(personalIconMenu(catalogue)),
      controls_(Gtk::Orientation::HORIZONTAL, 8) {
    installGroupStyles();
    add_css_class("mirl-tarnveld-picker");

    query_.set_placeholder_text("search icons");
    query_.set_hexpand(true);
    // The field takes what the menu leaves; it never widens the picker.
    query_.set_width_chars(4);
    query_.set_max_width_chars(4);
    setAccessibleLabel(query_, "search icons");
    query_.signal_changed().connect([this] { filter(); });
    controls_.append(query_);
    std::vector<PopUpButton::Item> names;
    for (const auto& category : categories_) names.push_back({category});
    menu_ = Gtk::make_managed<PopUpButton>();
    menu_->setItems(std::move(names));
    // Selected before the handler below is connected, so `filter` cannot run while `glyphs_` is
    // still null.
    if (!categories_.empty()) menu_->select(0);
    setAccessibleLabel(menu_->button(), "category");
    menu_->signalChosen().connect([this](std::size_t index) {
        category_ = index < categories_.size() ? categories_[index] : "all";
        filter();
    });
    controls_.append(*menu_);
    append(controls_);

    glyphs_ = Gtk::StringList::create({});
    auto factory = Gtk::SignalListItemFactory::create();
    // Setup makes a cell once, and bind then fills it each time it takes a position. Only what is
    // the same for every glyph belongs here.
    factory->signal_setup().connect([this](const Glib::RefPtr<Gtk::ListItem>& item) {
        auto* button = Gtk::make_managed<GlyphCell>();
        button->signal_clicked().connect([this, button] { pick(button->glyph); });
        button->add_css_class("mirl-tarnveld-glyph");
        button->set_size_request(40, 40);
        button->set_halign(Gtk::Align::CENTER);
        applyMirlButtonStyle(*button);
        item->set_child(*button);
    });
    factory->signal_bind().connect([this](const Glib::RefPtr<Gtk::ListItem>& item) {
        auto* button = dynamic_cast<GlyphCell*>(item->get_child());
        const auto position = item->get_position();
        // Positions index `visible_`, not the whole catalogue; one past its end leaves the cell as
        // it was.
        if (!button || position >= visible_.size()) return;
        const PersonalIcon& icon = *visible_[position];
        button->glyph = icon.glyph;
        button->set_child(*Gtk::make_managed<EmojiIcon>(icon.glyph, 28));
        button->set_tooltip_text(icon.name);
        setAccessibleLabel(*button, icon.name);
        // Both branches are needed: a reused cell may still carry the class from the glyph it
        // showed before.
        if (icon.glyph == selection_())
            button->add_css_class("selected");
        else
            button->remove_css_class("selected");
    });
    grid_ = Gtk::make_managed<Gtk::GridView>(Gtk::NoSelection::create(glyphs_), factory);
    grid_->set_min_columns(1);
    grid_->set_max_columns(12);
    grid_->add_css_class("mirl-tarnveld-grid");
    scroller_.set_child(*grid_);
    scroller_.set_policy(Gtk::PolicyType::NEVER, Gtk::PolicyType::AUTOMATIC);
    scroller_.set_size_request(-1, gridHeight);
    // Equal minimum and maximum heights keep the grid at `gridHeight` however few icons a search
    // leaves.
    scroller_.set_min_content_height(gridHeight);
    scroller_.set_max_content_height(gridHeight);
    append(scroller_);

    count_.add_css_class("mirl-tarnveld-count");
    append(count_);
    if (!IconFont::shared()) {
        auto* missing = Gtk::make_managed<Gtk::Label>("personalization icon font unavailable");
        missing->add_css_class("mirl-tarnveld-count");
        append(*missing);
    }
    filter();
}

void TarnveldPicker::setQuery(const std::string& query) { query_.set_text(query); }

// A name that is not in the menu changes nothing. The category is set and filtered here directly,
// without relying on the menu to report a selection made by code.
void TarnveldPicker::setCategory(const std::string& category) {
    auto found = std::find(categories_.begin(), categories_.end(), category);
    if (found == categories_.end()) return;
    auto index = static_cast<std::size_t>(found - categories_.begin());
    menu_->select(index);
    category_ = categories_[index];
    filter();
}

// `visible_` is assigned before the model changes, because the splice can make the grid bind cells
// that look up their icon there. With 40 glyphs shown and 12 matching, `splice(0, 40, …)` swaps
// all of them in one change.
void TarnveldPicker::filter() {
    visible_ = visiblePersonalIcons(catalogue_, query_.get_text().raw(), category_);
    std::vector<Glib::ustring> glyphs;
    glyphs.reserve(visible_.size());
    for (const auto* icon : visible_) glyphs.emplace_back(icon->glyph);
    glyphs_->splice(0, glyphs_->get_n_items(), glyphs);
    count_.set_text(availableIconsText(visible_.size()));
}

// The highlight is read back after the owner was told, so it shows the value the owner holds, even
// if that is not the glyph clicked.
void TarnveldPicker::pick(const std::string& glyph) {
    if (choose_) choose_(glyph);
    refreshSelection();
}

// Reaches only the cells that exist now; others get their highlight when they are bound.
void TarnveldPicker::refreshSelection() { markSelected(*grid_, selection_()); }

}  // namespace mirl
