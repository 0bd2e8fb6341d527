/*
 * Implements the rows that the settings panes are built from. Data goes both ways through them: a
 * pane calls show() to put a stored value in a control, and the control calls back when the user
 * changes it. GTK signals a change in both cases, so the switch and text rows mark their own
 * updates and keep them from being reported as edits. Without that, a refresh would write
 * preferences, and the write could refresh again.
 */
#include "gui/settings/SettingsControls.h"

#include "core/settings/SettingsPaneRules.h"
#include "gui/windows/AuxiliaryWindows.h"

namespace mirl {

Gtk::Label& settingsCaption(Gtk::Label& label) {
    label.add_css_class("mirl-settings-caption");
    label.set_xalign(0);
    label.set_wrap(true);
    // Bounds the natural width, so a long caption wraps instead of asking for a window as wide as
    // its text.
    label.set_max_width_chars(60);
    return label;
}

void setSettingDisabled(Gtk::Widget& row, bool disabled) {
    row.set_sensitive(!disabled);
    row.set_opacity(disabled ? 0.55 : 1.0);
}

SettingsGroup::SettingsGroup(const std::string& header) : Gtk::Box(Gtk::Orientation::VERTICAL, 6) {
    add_css_class("mirl-settings-section");
    header_.set_text(header);
    header_.set_xalign(0);
    header_.add_css_class("mirl-settings-header");
    // Judged once, from the text given here. Whoever sets the header later must also make it
    // visible, as the privacy pane does for its first group.
    header_.set_visible(!header.empty());
    rows_.add_css_class("mirl-settings-group");
    append(header_);
    append(rows_);
}

Gtk::Widget& SettingsGroup::add(Gtk::Widget& row, const std::string& anchor) {
    row.add_css_class("mirl-settings-row");
    // Without an anchor the row keeps the name it has.
    if (!anchor.empty()) row.set_name(anchor);
    rows_.append(row);
    return row;
}

Gtk::Label& SettingsGroup::addCaption(const std::string& text) {
    auto* label = Gtk::make_managed<Gtk::Label>(text);
    settingsCaption(*label);
    // Added as a row like any other, so it gets the row style. The label is managed by its parent;
    // callers keep the reference to change its text or hide it.
    add(*label);
    return *label;
}

SettingsSwitchRow::SettingsSwitchRow(const std::string& label, std::function<void(bool)> changed)
    : Gtk::Box(Gtk::Orientation::HORIZONTAL, 12), changed_(std::move(changed)) {
    label_.set_text(label);
    label_.set_xalign(0);
    label_.set_hexpand(true);
    label_.set_wrap(true);
    label_.setStrokeCurve(disabledSettingStroke());
    switch_.set_valign(Gtk::Align::CENTER);
    setHelpText(switch_, label);
    append(label_);
    append(switch_);
    // GLib may hold back the notice of a change made while it delivers another (show() called
    // from the handler of the user's flip): such a late notice repeats the value last shown and
    // is no flip of the user's.
    switch_.property_active().signal_changed().connect([this] {
        bool active = switch_.get_active();
        if (showing_ || active == value_) return;
        // Set before the callback, which may call show() with another value. Say the user flips on
        // and the callback refuses: value_ goes to true, then show(false) sets it to false, and a
        // late notice finds false on both sides and is dropped. Set afterwards, value_ would end
        // as true with the switch off.
        value_ = active;
        if (changed_) changed_(active);
    });
}

void SettingsSwitchRow::show(bool on) {
    // Recorded even when the switch already stands right, and before set_active() raises its
    // signal, since the handler compares against it.
    value_ = on;
    if (switch_.get_active() == on) return;
    showing_ = true;
    switch_.set_active(on);
    showing_ = false;
}

void SettingsSwitchRow::setDisabled(bool disabled) {
    switch_.set_sensitive(!disabled);
    label_.setStruck(disabled);
    label_.set_opacity(disabled ? 0.55 : 1.0);
}

SettingsActionButton::SettingsActionButton(const std::string& title, std::function<void()> action,
                                           bool destructive)
    : Gtk::Box(Gtk::Orientation::HORIZONTAL, 8), title_(title) {
    label_.set_text(title);
    label_.setStrokeCurve(disabledSettingStroke());
    button_.set_child(label_);
    setHelpText(button_, title);
    if (destructive) button_.add_css_class("destructive-action");
    button_.signal_clicked().connect(std::move(action));
    setHelpText(spinner_, title + " in progress");
    spinner_.set_visible(false);
    // The row spans its group, so the line between rows does; the button keeps its own width.
    button_.set_halign(Gtk::Align::START);
    append(button_);
    append(spinner_);
}

void SettingsActionButton::setBusy(bool busy) {
    busy_ = busy;
    follow();
}

void SettingsActionButton::setDisabled(bool disabled) {
    disabled_ = disabled;
    follow();
}

// Works out the look from both flags, so the calls may come in either order. Busy and disabled
// together give a spinner and a button that can't be pressed, without the strike; when the work
// ends, the strike appears.
void SettingsActionButton::follow() {
    button_.set_sensitive(!busy_ && !disabled_);
    // An unavailable action is struck through like every unavailable setting; a busy one isn't.
    label_.setStruck(disabled_ && !busy_);
    spinner_.set_visible(busy_);
    spinner_.set_spinning(busy_);
}

SettingsButtonRow::SettingsButtonRow(const std::string& title, std::function<void()> action)
    : Gtk::Box(Gtk::Orientation::HORIZONTAL, 0) {
    label_.set_text(title);
    label_.setStrokeCurve(disabledSettingStroke());
    button_.set_child(label_);
    setHelpText(button_, title);
    button_.signal_clicked().connect(std::move(action));
    set_halign(Gtk::Align::FILL);
    button_.set_halign(Gtk::Align::START);
    append(button_);
}

void SettingsButtonRow::setDisabled(bool disabled) {
    button_.set_sensitive(!disabled);
    label_.setStruck(disabled);
}

SettingsTextRow::SettingsTextRow(const std::string& title, const std::string& placeholder,
                                 std::function<void(std::string)> edited)
    : Gtk::Box(Gtk::Orientation::HORIZONTAL, 12), edited_(std::move(edited)) {
    title_.set_text(title);
    title_.set_xalign(0);
    title_.set_visible(!title.empty());
    entry_.set_placeholder_text(placeholder);
    entry_.set_hexpand(true);
    // Without a title the placeholder takes its place as the help text, so the field is still
    // described.
    setHelpText(entry_, title.empty() ? placeholder : title);
    append(title_);
    append(entry_);
    entry_.signal_changed().connect([this] {
        // Skips the changes that show() makes; what the user types is reported at each change, not
        // on Return.
        if (!showing_ && edited_) edited_(entry_.get_text());
    });
}

void SettingsTextRow::show(const std::string& text) {
    // While the user types, each edit can come back through a refresh with the same text. Setting
    // it again would replace the contents and lose the cursor's place, so equal text is left
    // alone.
    if (std::string(entry_.get_text()) == text) return;
    showing_ = true;
    entry_.set_text(text);
    showing_ = false;
}

}  // namespace mirl
