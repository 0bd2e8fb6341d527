/*
 * Wraps a menu button whose menu entries all activate one action, `popup.choose`, with the item's
 * index as its target. Choosing an entry goes through `select`, which updates the action's state
 * and the title, and then emits the chosen signal; a call to `select` from code takes the same
 * path without the signal. The width is worked out here rather than by the inner button, from
 * measures that are kept until the items, the title or the font change. The inner button simply
 * fills whatever space this widget is given.
 */
#include "gui/ui/PopUpButton.h"

#include <giomm/menu.h>
#include <giomm/themedicon.h>
#include <gtkmm/box.h>
#include <gtkmm/image.h>

#include <algorithm>
#include <cmath>

#include "gui/app/MenuTextMeasure.h"

namespace mirl {

PopUpButton::PopUpButton(Sizing sizing) : sizing_(sizing) {
    set_name("mirl-pop-up-button");
    add_css_class("mirl-pop-up-button");
    label_.set_ellipsize(Pango::EllipsizeMode::MIDDLE);
    label_.set_single_line_mode(true);
    label_.set_xalign(0);
    label_.set_hexpand(true);
    auto* content = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 4);
    content->append(label_);
    auto* arrow = Gtk::make_managed<Gtk::Image>();
    arrow->set_from_icon_name("pan-down-symbolic");
    content->append(*arrow);
    button_.set_child(*content);
    button_.set_always_show_arrow(false);
    button_.set_parent(*this);
    actions_ = Gio::SimpleActionGroup::create();
    // The state holds the selected index, and the menu checks the entry whose target equals it; -1
    // matches no entry, as indices start at 0.
    choose_ = Gio::SimpleAction::create("choose", Glib::VariantType("i"), Glib::Variant<int>::create(-1));
    choose_->signal_activate().connect([this](const Glib::VariantBase& parameter) {
        const int index = Glib::VariantBase::cast_dynamic<Glib::Variant<int>>(parameter).get();
        // The action takes any integer, so the index is checked before it reaches `items_`.
        if (index < 0 || static_cast<std::size_t>(index) >= items_.size()) return;
        // An action with a handler for its activation does not change its own state, so `select`
        // has to do it; it runs first so that listeners already see the new selection.
        select(static_cast<std::size_t>(index));
        chosen_.emit(static_cast<std::size_t>(index));
    });
    actions_->add_action(choose_);
    insert_action_group("popup", actions_);
}

void PopUpButton::setItems(std::vector<Item> items) {
    items_ = std::move(items);
    // Zero matches no font serial, so the next `itemMeasures` call measures the new items.
    measuredFont_ = 0;
    // The selection is kept by position, not by title: index 2 stays with three new items and is
    // dropped with two.
    if (selected_ && *selected_ >= items_.size()) selected_.reset();
    rebuildMenu();
    showTitle();
}

void PopUpButton::select(std::optional<std::size_t> index) {
    // An index past the end counts as no selection, which keeps `selected_` usable as an index
    // into `items_`.
    if (index && *index >= items_.size()) index.reset();
    const bool changed = index != selected_;
    selected_ = index;
    choose_->set_state(Glib::Variant<int>::create(index ? static_cast<int>(*index) : -1));
    showTitle();
    // Another item of the same title may carry an image, which widens the button.
    if (changed) {
        shownWidth_.reset();
        queue_resize();
    }
}

void PopUpButton::setShownTitle(const std::string& title) {
    // Views show their values again on every change of their model; the same title must not
    // lay the window out again, least of all while it is being laid out.
    if (title == shown_ && label_.get_text().raw() == title) return;
    shown_ = title;
    shownWidth_.reset();
    label_.set_text(title);
    set_tooltip_text(title);
    // The button inside is what assistive technologies read: it carries the help text too.
    gtk_accessible_update_property(GTK_ACCESSIBLE(button_.gobj()), GTK_ACCESSIBLE_PROPERTY_LABEL,
                                   title.c_str(), -1);
    queue_resize();
}

void PopUpButton::setMaximumWidth(double width) {
    if (width == maximumWidth_) return;
    maximumWidth_ = width;
    queue_resize();
}

void PopUpButton::showTitle() { setShownTitle(selected_ ? items_[*selected_].title : std::string()); }

// Separators split the menu into sections but still use up an index, so a target is always a
// position in `items_`: for A, separator, B there are two sections, and B activates
// `popup.choose(2)`. Leading, trailing or doubled separators add no empty section.
void PopUpButton::rebuildMenu() {
    auto menu = Gio::Menu::create();
    auto section = Gio::Menu::create();
    for (std::size_t i = 0; i < items_.size(); ++i) {
        const auto& item = items_[i];
        if (item.separator) {
            if (section->get_n_items() > 0) menu->append_section(section);
            section = Gio::Menu::create();
            continue;
        }
        auto entry = Gio::MenuItem::create(item.title, "popup.choose(" + std::to_string(i) + ")");
        if (!item.iconName.empty()) entry->set_icon(Gio::ThemedIcon::create(item.iconName));
        section->append_item(entry);
    }
    if (section->get_n_items() > 0) menu->append_section(section);
    button_.set_menu_model(menu);
}

const std::vector<PopUpItemMeasure>& PopUpButton::itemMeasures() const {
    auto* label = const_cast<GtkLabel*>(label_.gobj());
    // Every change of the label's font gives its text context a new serial.
    const unsigned font =
        std::max(1u, pango_context_get_serial(gtk_widget_get_pango_context(GTK_WIDGET(label))));
    if (font == measuredFont_) return measures_;
    measuredFont_ = font;
    measures_.clear();
    widestItem_ = 0;
    for (const auto& item : items_) {
        double width = 0;
        if (!item.separator) {
            // A layout made from the label carries the label's font, so the widths match what the
            // button will show.
            auto layout = const_cast<Gtk::Label&>(label_).create_pango_layout(item.title);
            int w = 0, h = 0;
            layout->get_pixel_size(w, h);
            width = w;
        }
        PopUpItemMeasure measure{width, !item.iconName.empty(), item.separator};
        if (!item.separator) widestItem_ = std::max(widestItem_, popUpItemWidth(measure));
        // Separators get an entry too, with width 0, so that measures and items share the same
        // indices and `selected_` fits both.
        measures_.push_back(measure);
    }
    return measures_;
}

int PopUpButton::preferredWidth() const {
    if (sizing_ == Sizing::selectedTitle) {
        // Created at the first use and shared by the buttons sized this way; it measures in the
        // menu font, whatever font the label has.
        static const TextMeasure measure = pangoTextMeasure(menuFontFamily());
        if (!shownWidth_) shownWidth_ = selectedValuePickerWidth(measure(shown_));
        return static_cast<int>(*shownWidth_);
    }
    int buttonMinimum = 0, buttonNatural = 0, labelMinimum = 0, labelNatural = 0, ignored = 0;
    // The difference of the two natural widths is what the button adds around its label: 70 for
    // the button and 45 for the label leave 25. The label's natural width is that of the uncut
    // title, even while it is shown shortened.
    button_.measure(Gtk::Orientation::HORIZONTAL, -1, buttonMinimum, buttonNatural, ignored, ignored);
    label_.measure(Gtk::Orientation::HORIZONTAL, -1, labelMinimum, labelNatural, ignored, ignored);
    if (sizing_ == Sizing::shownTitle)
        return static_cast<int>(
            std::ceil(shownTitleButtonWidth(buttonNatural - labelNatural, labelNatural, maximumWidth_)));
    // Must come before `widestItem_` is read below, since this call brings it up to date.
    const auto& measures = itemMeasures();
    // The toolkit's width for the widest title: the button's chrome around it.
    const double chrome = buttonNatural - labelNatural;
    const double measured = chrome + widestItem_;
    return static_cast<int>(std::ceil(popUpButtonWidth(measured, measures, selected_, false)));
}

Gtk::SizeRequestMode PopUpButton::get_request_mode_vfunc() const {
    // The width never depends on the height, nor the height on the width, so the toolkit need not
    // measure one for the other.
    return Gtk::SizeRequestMode::CONSTANT_SIZE;
}

void PopUpButton::measure_vfunc(Gtk::Orientation orientation, int for_size, int& minimum, int& natural,
                                int& minimum_baseline, int& natural_baseline) const {
    if (orientation == Gtk::Orientation::VERTICAL) {
        button_.measure(orientation, for_size, minimum, natural, minimum_baseline, natural_baseline);
        return;
    }
    int buttonMinimum = 0, ignored = 0;
    button_.measure(orientation, -1, buttonMinimum, ignored, ignored, ignored);
    // The inner button must not be allocated less than its own minimum, so that minimum wins over
    // a smaller computed width.
    natural = std::max(buttonMinimum, preferredWidth());
    // A title in words of its own gives way in a narrow row, cut in the middle.
    minimum = sizing_ == Sizing::shownTitle ? buttonMinimum : natural;
    // Baselines exist only for vertical measuring; -1 says there is none.
    minimum_baseline = natural_baseline = -1;
}

void PopUpButton::size_allocate_vfunc(int width, int height, int baseline) {
    button_.size_allocate(Gtk::Allocation(0, 0, width, height), baseline);
}

}  // namespace mirl
