#pragma once

#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/entry.h>
#include <gtkmm/label.h>
#include <gtkmm/spinner.h>
#include <gtkmm/switch.h>

#include <functional>
#include <string>

#include "gui/ui/StruckText.h"

namespace mirl {

// A titled group of a settings pane: the header above, its rows on one rounded surface.
class SettingsGroup : public Gtk::Box {
public:
    explicit SettingsGroup(const std::string& header);

    // Adds a row; `anchor` names it for the settings search, which scrolls to it by that name.
    Gtk::Widget& add(Gtk::Widget& row, const std::string& anchor = {});
    // A small secondary text as a row of its own.
    Gtk::Label& addCaption(const std::string& text);
    Gtk::Label& header() { return header_; }
    Gtk::Box& rows() { return rows_; }

private:
    Gtk::Label header_;
    Gtk::Box rows_{Gtk::Orientation::VERTICAL};
};

// A switch with its label; a disabled setting is insensitive and its label struck through.
class SettingsSwitchRow : public Gtk::Box {
public:
    SettingsSwitchRow(const std::string& label, std::function<void(bool)> changed);

    // Shows the stored value without reporting it as a change.
    void show(bool on);
    void setDisabled(bool disabled);
    Gtk::Switch& control() { return switch_; }
    StruckLabel& label() { return label_; }

private:
    StruckLabel label_;
    Gtk::Switch switch_;
    std::function<void(bool)> changed_;
    bool showing_ = false;
    // The value last shown or reported.
    bool value_ = false;
};

// A button whose action runs for a while: a spinner beside it while busy, and no second press.
class SettingsActionButton : public Gtk::Box {
public:
    SettingsActionButton(const std::string& title, std::function<void()> action, bool destructive = false);

    void setBusy(bool busy);
    void setDisabled(bool disabled);
    Gtk::Button& button() { return button_; }
    Gtk::Spinner& spinner() { return spinner_; }

private:
    void follow();

    std::string title_;
    Gtk::Button button_;
    StruckLabel label_;
    Gtk::Spinner spinner_;
    bool busy_ = false;
    bool disabled_ = false;
};

// A plain button as a settings row, its label struck through while the setting is unavailable.
class SettingsButtonRow : public Gtk::Box {
public:
    SettingsButtonRow(const std::string& title, std::function<void()> action);
    void setDisabled(bool disabled);
    Gtk::Button& button() { return button_; }

private:
    Gtk::Button button_;
    StruckLabel label_;
};

// A titled text field that writes on every edit.
class SettingsTextRow : public Gtk::Box {
public:
    SettingsTextRow(const std::string& title, const std::string& placeholder,
                    std::function<void(std::string)> edited);
    void show(const std::string& text);
    Gtk::Entry& entry() { return entry_; }

private:
    Gtk::Label title_;
    Gtk::Entry entry_;
    std::function<void(std::string)> edited_;
    bool showing_ = false;
};

Gtk::Label& settingsCaption(Gtk::Label& label);
// A row whose setting doesn't apply now: it can't be used and shows dimmed.
void setSettingDisabled(Gtk::Widget& row, bool disabled);

}  // namespace mirl
