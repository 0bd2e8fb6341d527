#pragma once

#include <gtkmm/box.h>
#include <gtkmm/label.h>

#include <functional>
#include <string>
#include <vector>

#include "gui/ui/PopUpButton.h"

namespace mirl {

// A settings row that picks one value of a list: the row's title on the left, on the right a
// borderless button that shows the selected value's title and opens the choices, the current
// one checked. The caller keeps the value: it hears the choice and tells the new title.
template <class Value>
class SelectedValuePicker : public Gtk::Box {
public:
    struct Choice {
        Value value;
        std::string title;
    };

    SelectedValuePicker(const std::string& title, std::vector<Choice> choices, const Value& selection,
                        const std::string& selectedTitle, std::function<void(const Value&)> select)
        : Gtk::Box(Gtk::Orientation::HORIZONTAL, 12), button_(PopUpButton::Sizing::selectedTitle),
          choices_(std::move(choices)), select_(std::move(select)) {
        add_css_class("mirl-value-picker");
        set_valign(Gtk::Align::CENTER);
        title_.set_text(title);
        title_.set_xalign(0);
        spacer_.set_hexpand(true);
        spacer_.set_size_request(8, -1);
        button_.button().set_has_frame(false);
        button_.set_halign(Gtk::Align::END);
        button_.set_valign(Gtk::Align::CENTER);
        gtk_accessible_update_property(GTK_ACCESSIBLE(button_.button().gobj()), GTK_ACCESSIBLE_PROPERTY_LABEL,
                                       title.c_str(), -1);
        std::vector<PopUpButton::Item> items;
        for (const auto& choice : choices_) items.push_back({choice.title, {}, false});
        button_.setItems(std::move(items));
        button_.signalChosen().connect([this](std::size_t index) {
            if (select_) select_(choices_[index].value);
        });
        append(title_);
        append(spacer_);
        append(button_);
        setSelection(selection, selectedTitle);
    }

    // The selection as the caller holds it now, with the text that describes it.
    void setSelection(const Value& value, const std::string& selectedTitle) {
        std::optional<std::size_t> index;
        for (std::size_t i = 0; i < choices_.size(); ++i)
            if (choices_[i].value == value) index = i;
        button_.select(index);
        button_.setShownTitle(selectedTitle);
        gtk_accessible_update_property(GTK_ACCESSIBLE(button_.button().gobj()), GTK_ACCESSIBLE_PROPERTY_VALUE_TEXT,
                                       selectedTitle.c_str(), -1);
    }

    PopUpButton& button() { return button_; }
    Gtk::Label& titleLabel() { return title_; }

private:
    Gtk::Label title_;
    Gtk::Box spacer_;
    PopUpButton button_;
    std::vector<Choice> choices_;
    std::function<void(const Value&)> select_;
};

}  // namespace mirl
