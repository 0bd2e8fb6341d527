/*
 * Builds the controls for per-site settings: a titled section, a switch row and a pop-up row. The
 * switch and the picker leave the setting with the caller: a change goes to the write function,
 * and refresh() then shows what the read function returns, so a change that was not taken
 * disappears from the screen.
 */
#include "gui/privacy/SiteControls.h"

#include "core/privacy/SiteSettingsRules.h"
#include "gui/sites/TarnveldIcon.h"

namespace mirl {

namespace {

constexpr int rowHeight = 26;

std::vector<SiteControlPicker::Choice> permissionChoices() {
    std::vector<SiteControlPicker::Choice> choices;
    // Value and title are the same text, so "ask" is both stored and shown.
    for (const auto& choice : sitePermissionChoices()) choices.push_back({choice, choice});
    return choices;
}

}  // namespace

SiteControlSection::SiteControlSection(const std::string& title) : Gtk::Box(Gtk::Orientation::VERTICAL, 0) {
    installStyleSheet("css/privacy.css");
    add_css_class("mirl-site-section");
    title_.set_text(title);
    title_.set_xalign(0);
    title_.set_margin_bottom(2);
    title_.add_css_class("mirl-site-section-title");
    append(title_);
    append(rows_);
}

SiteControlToggle::SiteControlToggle(const std::string& title, std::function<bool()> read,
                                     std::function<void(bool)> write)
    : Gtk::Box(Gtk::Orientation::HORIZONTAL, 12), read_(std::move(read)), write_(std::move(write)) {
    // The settings window's website rows use these controls outside the site panel.
    installStyleSheet("css/privacy.css");
    add_css_class("mirl-site-row");
    set_size_request(-1, rowHeight);
    title_.set_text(title);
    title_.set_xalign(0);
    title_.set_hexpand(true);
    title_.set_valign(Gtk::Align::CENTER);
    switch_.set_valign(Gtk::Align::CENTER);
    switch_.set_halign(Gtk::Align::END);
    switch_.add_css_class("mirl-site-switch");
    setAccessibleLabel(switch_, title);
    switch_.property_active().signal_changed().connect([this] {
        // refresh() sets the switch too and raises this same signal; showing_ keeps that from
        // being written back as a user's change.
        if (showing_) return;
        if (write_) write_(switch_.get_active());
        refresh();
    });
    append(title_);
    append(switch_);
    refresh();
}

void SiteControlToggle::refresh() {
    // Without a reader the switch counts as off, so turning it on springs back.
    const bool on = read_ ? read_() : false;
    if (switch_.get_active() == on) return;
    showing_ = true;
    switch_.set_active(on);
    showing_ = false;
}

// The base is built before the members, so read can be called for the first value and is moved
// into read_ only afterwards. The first title is empty because titleOf() needs choices_; the
// refresh() below supplies it.
SiteControlPicker::SiteControlPicker(const std::string& title, std::vector<Choice> choices,
                                     std::function<std::string()> read,
                                     std::function<void(const std::string&)> write)
    : SelectedValuePicker(title, choices, read ? read() : std::string(), "",
                          [this, write](const std::string& value) {
                              if (write) write(value);
                              refresh();
                          }),
      choices_(std::move(choices)),
      read_(std::move(read)) {
    add_css_class("mirl-site-row");
    set_size_request(-1, rowHeight);
    refresh();
}

SiteControlPicker::SiteControlPicker(const std::string& title, std::function<std::string()> read,
                                     std::function<void(const std::string&)> write)
    : SiteControlPicker(title, permissionChoices(), std::move(read), std::move(write)) {}

// The first match wins, and a value outside the choices gives an empty title.
std::string SiteControlPicker::titleOf(const std::string& value) const {
    for (const auto& choice : choices_)
        if (choice.value == value) return choice.title;
    return "";
}

void SiteControlPicker::refresh() {
    const std::string value = read_ ? read_() : std::string();
    setSelection(value, titleOf(value));
}

}  // namespace mirl
