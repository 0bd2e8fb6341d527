/*
 * Draws the settings' left column and turns clicks, keys and typing into calls on `SettingsRoot`,
 * which holds the query, the section and the focus flags. The controls do not update one another:
 * `follow` paints the root's state back onto them, and whoever owns the column calls it after a
 * change. The profile menu bypasses the root: `followProfiles` rebuilds it from the application's
 * profiles, and a choice goes to `actions_.selectProfile`. The constructor ends with both, so the
 * column starts in step.
 */
#include "gui/settings/SettingsSidebar.h"

#include <gtkmm/eventcontrollerfocus.h>
#include <gtkmm/eventcontrollerkey.h>
#include <gtkmm/label.h>

#include "core/settings/SettingsRoot.h"
#include "core/windows/ApplicationState.h"
#include "core/windows/WindowContext.h"
#include "gui/sites/TarnveldIcon.h"
#include "gui/windows/AuxiliaryWindows.h"

namespace mirl {

SettingsSidebar::SettingsSidebar(WindowContext& window, SettingsRoot& root, WindowActions actions)
    : Gtk::Box(Gtk::Orientation::VERTICAL, 0), window_(window), actions_(std::move(actions)), root_(root) {
    add_css_class("mirl-settings-sidebar");
    set_size_request(208, -1);

    searchBox_.add_css_class("mirl-settings-search");
    auto* glass = Gtk::make_managed<TarnveldIcon>(MirlIcon::search, 14);
    glass->add_css_class("dim-label");
    search_.set_placeholder_text("search settings");
    search_.set_has_frame(false);
    search_.set_hexpand(true);
    // The column is 208 points wide: the field takes what is left, not its own natural width.
    search_.set_width_chars(1);
    search_.set_name("settings-search");
    setHelpText(search_, "search settings");
    clear_.set_child(*Gtk::make_managed<TarnveldIcon>(MirlIcon::close, 12));
    clear_.add_css_class("flat");
    clear_.add_css_class("mirl-settings-clear");
    // Keeps the focus from moving to the button when it is clicked, so typing can go on in the
    // field.
    clear_.set_focusable(false);
    setHelpText(clear_, "clear search");
    clear_.set_visible(false);
    searchBox_.append(*glass);
    searchBox_.append(search_);
    searchBox_.append(clear_);
    append(searchBox_);
    // Text that `follow` puts in the field also raises this signal; `showing_` keeps it from going
    // back to the root as a new query.
    search_.signal_changed().connect([this] {
        if (!showing_) root_.setQuery(search_.get_text());
    });
    search_.signal_activate().connect([this] { root_.submitSearch(); });
    clear_.signal_clicked().connect([this] { root_.setQuery(""); });
    // Escape empties the search and leaves the focus where it is; on an empty field it goes on
    // to the window, which closes.
    auto searchKeys = Gtk::EventControllerKey::create();
    searchKeys->signal_key_pressed().connect(
        [this](guint key, guint, Gdk::ModifierType) {
            if (key != GDK_KEY_Escape || search_.get_text().empty()) return false;
            root_.setQuery("");
            return true;
        },
        false);
    search_.add_controller(searchKeys);
    auto searchFocus = Gtk::EventControllerFocus::create();
    // The test ends a loop: a newly set flag makes the view grab the focus, which enters here
    // again with the flag already true.
    searchFocus->signal_enter().connect([this] {
        if (!root_.state().searchFocused) root_.setFocus(true, false, false);
    });
    search_.add_controller(searchFocus);

    list_.add_css_class("mirl-settings-sections");
    // The list takes the focus as a whole and its rows do not, so the column has one stop for Tab
    // and the arrow keys arrive at the controller below.
    list_.set_focusable(true);
    setAccessibleLabel(list_, "settings sections");
    // The key serves as label, icon and tooltip lookup, widget name and index into `rows_`:
    // "general" gives the widget "section-general".
    for (const auto& key : settingsSectionOrder()) {
        auto* row = Gtk::make_managed<Gtk::Button>();
        auto* label = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 8);
        auto* icon = Gtk::make_managed<TarnveldIcon>(settingsSectionIcon(key), 16, 220);
        icon->set_size_request(20, -1);
        icon->set_opacity(0.7);
        auto* text = Gtk::make_managed<Gtk::Label>(key);
        text->set_xalign(0);
        label->append(*icon);
        label->append(*text);
        row->set_child(*label);
        row->add_css_class("flat");
        row->add_css_class("mirl-settings-section-row");
        row->set_focusable(false);
        row->set_focus_on_click(false);
        row->set_name("section-" + key);
        setHelpText(*row, settingsSectionTooltip(key));
        row->signal_clicked().connect([this, key] { root_.selectSection(key); });
        rows_[key] = row;
        list_.append(*row);
    }
    auto listKeys = Gtk::EventControllerKey::create();
    listKeys->signal_key_pressed().connect(
        [this](guint key, guint, Gdk::ModifierType state) {
            // Only these four modifiers count. Shift+Down leaves `held` non-empty and passes on,
            // while Down with Caps Lock on still steps, since the lock bit is masked away.
            const auto held = state & (Gdk::ModifierType::CONTROL_MASK | Gdk::ModifierType::ALT_MASK |
                                       Gdk::ModifierType::SHIFT_MASK | Gdk::ModifierType::SUPER_MASK);
            return held == Gdk::ModifierType{} && sectionKey(key);
        },
        false);
    list_.add_controller(listKeys);
    auto listFocus = Gtk::EventControllerFocus::create();
    listFocus->signal_enter().connect([this] {
        if (!root_.state().sidebarFocused) root_.setFocus(false, true, false);
    });
    list_.add_controller(listFocus);
    listScroller_.set_policy(Gtk::PolicyType::NEVER, Gtk::PolicyType::AUTOMATIC);
    listScroller_.set_child(list_);
    // The list asks for its full height and scrolls only when the column is too short for it.
    listScroller_.set_propagate_natural_height(true);
    append(listScroller_);

    // Takes the spare height, which pushes the profile menu to the bottom, and keeps at least 24
    // points between it and the list.
    spacer_.set_vexpand(true);
    spacer_.set_size_request(-1, 24);
    append(spacer_);
    profiles_.add_css_class("mirl-settings-profiles");
    profiles_.button().set_has_frame(false);
    profiles_.set_halign(Gtk::Align::START);
    setAccessibleLabel(profiles_.button(), "switch profile");
    profiles_.button().set_tooltip_text("switch profile");
    profiles_.signalChosen().connect([this](std::size_t index) {
        // `index` is a position in the menu, which `followProfiles` fills in the same order as
        // `profileIDs_`.
        if (index < profileIDs_.size()) actions_.selectProfile(profileIDs_[index]);
    });
    append(profiles_);
    connections_.push_back(window_.application.profiles.changed().connect([this] { followProfiles(); }));
    connections_.push_back(window_.selectedProfileID.changed().connect([this] { followProfiles(); }));
    followProfiles();
    follow(root_.state());
}

SettingsSidebar::~SettingsSidebar() {
    // The application's profiles and the window's selection can outlive this column, and both
    // lambdas hold a bare `this`.
    for (auto& connection : connections_) connection.disconnect();
}

// Returns true only for the keys it used, so others such as Tab keep their usual effect. Home and
// End need at least one section in the order.
bool SettingsSidebar::sectionKey(unsigned key) {
    switch (key) {
        case GDK_KEY_Up:
        case GDK_KEY_KP_Up:
            root_.moveSection(-1);
            return true;
        case GDK_KEY_Down:
        case GDK_KEY_KP_Down:
            root_.moveSection(1);
            return true;
        case GDK_KEY_Home:
        case GDK_KEY_KP_Home:
            root_.selectSection(settingsSectionOrder().front());
            return true;
        case GDK_KEY_End:
        case GDK_KEY_KP_End:
            root_.selectSection(settingsSectionOrder().back());
            return true;
        default:
            return false;
    }
}

void SettingsSidebar::follow(const SettingsRootState& state) {
    // After typing, the field already holds the query; leaving it alone then keeps the caret where
    // the user has it.
    if (std::string(search_.get_text()) != state.query) {
        showing_ = true;
        search_.set_text(state.query);
        // -1 means the end of the text, so further typing adds to a query set from elsewhere.
        search_.set_position(-1);
        showing_ = false;
    }
    clear_.set_visible(!state.query.empty());
    // While results stand in the section's place, no section shows as chosen.
    const bool searching = isSettingsSearchActive(state);
    for (const auto& [key, row] : rows_) {
        const bool selected = key == state.section && !searching;
        if (selected)
            row->add_css_class("selected");
        else
            row->remove_css_class("selected");
        // The style class is only visual; this tells assistive technology which row is selected.
        // The C call takes a variable list that -1 must close.
        gtk_accessible_update_state(GTK_ACCESSIBLE(row->gobj()), GTK_ACCESSIBLE_STATE_SELECTED, selected, -1);
    }
}

void SettingsSidebar::followProfiles() {
    std::vector<PopUpButton::Item> items;
    profileIDs_.clear();
    std::optional<std::size_t> selected;
    for (const auto& profile : window_.application.profiles.get()) {
        // The size before the push is the index this profile is about to get: for the third
        // profile it is 2. With no match `selected` stays empty.
        if (profile.id == window_.selectedProfileID.get()) selected = items.size();
        items.push_back(
            {profile.emoji.empty() ? profile.name : profile.emoji + "  " + profile.name, {}, false});
        profileIDs_.push_back(profile.id);
    }
    profiles_.setItems(std::move(items));
    // Comes after `setItems`, because the index refers to the new items.
    profiles_.select(selected);
    const auto& current = window_.selectedProfileRecord();
    profiles_.setShownTitle(current.emoji.empty() ? current.name : current.emoji + "  " + current.name);
    // Gives the name without its emoji, which a screen reader would otherwise read out first.
    gtk_accessible_update_property(GTK_ACCESSIBLE(profiles_.button().gobj()),
                                   GTK_ACCESSIBLE_PROPERTY_VALUE_TEXT, current.name.c_str(), -1);
}

}  // namespace mirl
