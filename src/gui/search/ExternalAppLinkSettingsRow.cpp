/*
 * Shows and edits the link policy stored for one application, looked up by its identity in the
 * window's selected profile. Change signals schedule an update that ends in `refresh`, which reads
 * the preference again and fills the widgets. The pop-up and the reset button write to the
 * preferences and leave the widgets to `refresh`. Since the row holds the window by plain
 * reference, `refresh` and both handlers check the weak handle before they use it.
 */
#include "gui/search/ExternalAppLinkSettingsRow.h"

#include <giomm/desktopappinfo.h>
#include <giomm/themedicon.h>
#include <gtkmm/cssprovider.h>
#include <gtkmm/stylecontext.h>

#include "core/search/ExternalAppLinkSettings.h"
#include "core/windows/ApplicationState.h"
#include "core/windows/WindowContext.h"
#include "core/windows/TabExternalAppLinks.h"
#include "gui/sites/TarnveldIcon.h"
#include "gui/ui/ViewUpdate.h"

namespace mirl {

namespace {

constexpr int appLinkIconSize = 28;

// The icon the desktop shows for an application's desktop file, or a generic one.
Glib::RefPtr<Gio::Icon> applicationIcon(const std::string& path) {
    // An empty path, a desktop file that cannot be loaded and one that names no icon all fall
    // through to the generic icon, so the result is not null.
    if (!path.empty())
        if (auto info = Gio::DesktopAppInfo::create_from_filename(path))
            if (auto icon = info->get_icon()) return icon;
    return Gio::ThemedIcon::create("application-x-executable");
}

// The reset button is a small control beside the pop-up.
void installAppLinkRowStyles() {
    // The provider applies to the whole display, so one installation serves every row. Without a
    // display the flag stays false and a later row tries again.
    static bool installed = false;
    if (installed || !Gdk::Display::get_default()) return;
    installed = true;
    auto provider = Gtk::CssProvider::create();
    provider->load_from_data("button.mirl-small-button { font-size: 11px; min-height: 20px; padding: 0 8px; }");
    Gtk::StyleContext::add_provider_for_display(Gdk::Display::get_default(), provider,
                                                GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
}

}  // namespace

ExternalAppLinkSettingsRow::ExternalAppLinkSettingsRow(WindowContext& window, std::string identity)
    : Gtk::Box(Gtk::Orientation::HORIZONTAL, 10), window_(window), windowAlive_(window.weakHandle()), identity_(std::move(identity)),
      picker_(PopUpButton::Sizing::selectedItem) {
    add_css_class("mirl-app-link-row");
    installAppLinkRowStyles();
    icon_.set_pixel_size(appLinkIconSize);
    icon_.set_size_request(appLinkIconSize, appLinkIconSize);
    icon_.set_valign(Gtk::Align::CENTER);
    hideFromAccessibility(icon_);
    name_.set_xalign(0);
    name_.set_wrap(true);
    name_.set_lines(2);
    name_.set_ellipsize(Pango::EllipsizeMode::END);
    name_.set_valign(Gtk::Align::CENTER);
    spacer_.set_hexpand(true);
    spacer_.set_size_request(12, -1);
    std::vector<PopUpButton::Item> items;
    // Item `i` stands for policy `i`; `refresh` and `choose` both rely on the pop-up keeping the
    // order of this list.
    for (auto policy : allExternalAppLinkPolicies()) items.push_back({externalAppLinkRowLabel(policy), {}, false});
    picker_.setItems(std::move(items));
    picker_.set_valign(Gtk::Align::CENTER);
    picker_.signalChosen().connect(sigc::mem_fun(*this, &ExternalAppLinkSettingsRow::choose));
    reset_.set_label("reset");
    reset_.add_css_class("mirl-small-button");
    reset_.set_valign(Gtk::Align::CENTER);
    reset_.set_tooltip_text(externalAppLinkResetHelp);
    reset_.signal_clicked().connect([this] {
        if (!windowAlive_.expired()) removeExternalAppLinkPreference(window_, identity_);
    });
    for (Gtk::Widget* part : std::initializer_list<Gtk::Widget*>{&icon_, &name_, &spacer_, &picker_, &reset_})
        append(*part);
    // The choice lives in the preferences (a private profile's in its record), read for the
    // window's profile; the row hides once the application no longer lists the window.
    changes_ = connectExternalAppLinkChanges(window_, [this] { update_.schedule(); });
    // The first fill happens at once instead of waiting for a change. It comes last because it
    // selects among the items set above.
    refresh();
}

// The slots are lambdas that capture `this`, which sigc does not track, so they must be
// disconnected by hand before the row is gone.
ExternalAppLinkSettingsRow::~ExternalAppLinkSettingsRow() {
    for (auto& change : changes_) change.disconnect();
}

// The caller owns the four connections and must disconnect them before anything `changed` captures
// is destroyed. One user action may fire several of these signals, so `changed` should be cheap
// and bear repeated calls.
std::vector<sigc::connection> connectExternalAppLinkChanges(WindowContext& window, const std::function<void()>& changed) {
    auto& application = window.application;
    return {application.preferencesChanged().connect(changed), application.profiles.changed().connect(changed),
            application.windows.changed().connect(changed), window.selectedProfileID.changed().connect(changed)};
}

void ExternalAppLinkSettingsRow::refresh() {
    // Must come before any use of `window_`, which is no longer valid once the handle has expired.
    if (windowAlive_.expired()) {
        set_visible(false);
        return;
    }
    const auto preference = externalAppLinkPreference(window_, identity_, window_.selectedProfileID.get());
    // A forgotten application takes no room.
    set_visible(preference.has_value());
    if (!preference) return;
    // The icon is looked up again only when the path changes. The second test covers the first
    // run: `shownPath_` starts empty, so a preference with an empty path would otherwise match it
    // and leave the row without an icon.
    if (preference->applicationPath != shownPath_ || !icon_.get_gicon()) {
        shownPath_ = preference->applicationPath;
        icon_.set(applicationIcon(shownPath_));
    }
    name_.set_text(preference->name);
    setAccessibleLabel(picker_.button(), externalAppLinkPickerLabel(preference->name));
    setAccessibleLabel(reset_, externalAppLinkResetLabel(preference->name));
    const auto& policies = allExternalAppLinkPolicies();
    // Turns the stored policy back into its index in the pop-up. If no entry matches, the
    // selection stays where it was.
    for (std::size_t i = 0; i < policies.size(); ++i)
        if (policies[i] == preference->policy) picker_.select(i);
}

// Reads the stored preference again and changes only its policy, so its name and path are kept.
// The profile is taken once, so the read and the write concern the same one. An application
// forgotten in the meantime is not brought back, and an index equal to the number of policies is
// already out of range.
void ExternalAppLinkSettingsRow::choose(std::size_t index) {
    if (windowAlive_.expired()) return;
    const auto& policies = allExternalAppLinkPolicies();
    const Uuid profileID = window_.selectedProfileID.get();
    auto preference = externalAppLinkPreference(window_, identity_, profileID);
    if (!preference || index >= policies.size()) return;
    preference->policy = policies[index];
    setExternalAppLinkPreference(window_, *preference, identity_, profileID);
}

}  // namespace mirl
