#pragma once

#include <gtkmm/box.h>
#include <gtkmm/label.h>
#include <gtkmm/switch.h>

#include <functional>
#include <string>
#include <vector>

#include "gui/ui/SelectedValuePicker.h"

namespace mirl {

// A titled group of per-site rows: a small secondary title over its rows.
class SiteControlSection : public Gtk::Box {
public:
    explicit SiteControlSection(const std::string& title);

    void add(Gtk::Widget& row) { rows_.append(row); }
    Gtk::Label& title() { return title_; }

private:
    Gtk::Label title_;
    Gtk::Box rows_{Gtk::Orientation::VERTICAL, 0};
};

// One switch row: the title flush left, the switch flush right at its natural size, at least
// 26 points high. The caller keeps the value: `read` gives it, `write` stores a change at once,
// and the switch then shows what `read` answers.
class SiteControlToggle : public Gtk::Box {
public:
    SiteControlToggle(const std::string& title, std::function<bool()> read, std::function<void(bool)> write);

    // Shows the value `read` gives now.
    void refresh();
    Gtk::Switch& control() { return switch_; }

private:
    Gtk::Label title_;
    Gtk::Switch switch_;
    std::function<bool()> read_;
    std::function<void(bool)> write_;
    bool showing_ = false;
};

// One pop-up row over a text value: the title flush left, the pop-up flush right. A stored value
// that is none of the choices shows no choice checked.
class SiteControlPicker : public SelectedValuePicker<std::string> {
public:
    SiteControlPicker(const std::string& title, std::vector<Choice> choices,
                      std::function<std::string()> read, std::function<void(const std::string&)> write);
    // The three permission choices "ask", "allow" and "deny".
    SiteControlPicker(const std::string& title, std::function<std::string()> read,
                      std::function<void(const std::string&)> write);

    void refresh();

private:
    std::string titleOf(const std::string& value) const;

    std::vector<Choice> choices_;
    std::function<std::string()> read_;
};

}  // namespace mirl
