/*
 * Builds the row at the foot of the sidebar and keeps it in step with the window's profiles and
 * the extensions strip. The constructor wires the buttons and popovers, then calls update(), which
 * redraws the profile button only when what it shows differs from the copy kept in shownProfile_
 * and shownProfiles_. The popover's list is built by buildPicker() at each opening from
 * toggleProfilePicker(), and again by update() while profilePicker_ says it is open. Choices go
 * out through actions_; the row itself stores no new selection and shows the result at the next
 * update().
 */
#include "gui/sidebar/SidebarControls.h"

#include <giomm/menu.h>
#include <giomm/simpleactiongroup.h>
#include <gtkmm/gestureclick.h>
#include <gtkmm/label.h>
#include <gtkmm/separator.h>

#include <cmath>
#include <cstdio>

#include "core/app/BrowserApplication.h"
#include "core/model/Profile.h"
#include "core/profiles/ProfileTint.h"
#include "core/sidebar/SidebarPresentation.h"
#include "core/ui/WindowSurface.h"
#include "core/windows/WindowContext.h"
#include "gui/profiles/ProfileIcon.h"
#include "gui/profiles/ProfileReorderRow.h"
#include "gui/sidebar/DownloadTrayButton.h"
#include "gui/sites/IconButton.h"
#include "gui/sites/TarnveldIcon.h"
#include "gui/windows/ContentStyles.h"

namespace mirl {

namespace {

// A capsule 2 points high in the profile's tint.
class ProfileBar : public Gtk::Widget {
public:
    // The selected profile's bar is 20 points wide at full strength, the others 8 points wide at
    // 0.35 opacity.
    ProfileBar(const RgbaColor& tint, bool selected) : tint_(tint) {
        set_size_request(selected ? 20 : 8, 2);
        set_opacity(selected ? 1 : 0.35);
        set_valign(Gtk::Align::CENTER);
    }

protected:
    void snapshot_vfunc(const Glib::RefPtr<Gtk::Snapshot>& snapshot) override {
        // The width is what the layout gave, but the height is fixed at 2, so the corner radius of
        // 1 makes both ends half circles.
        graphene_rect_t bounds = GRAPHENE_RECT_INIT(0, 0, static_cast<float>(get_width()), 2);
        GskRoundedRect rounded;
        gsk_rounded_rect_init_from_rect(&rounded, &bounds, 1);
        // Each pushed clip needs its own pop, or the snapshot is left unbalanced for whatever is
        // drawn next.
        gtk_snapshot_push_rounded_clip(snapshot->gobj(), &rounded);
        auto colour = toRGBA(tint_, 1);
        gtk_snapshot_append_color(snapshot->gobj(), colour.gobj(), &bounds);
        gtk_snapshot_pop(snapshot->gobj());
    }

private:
    RgbaColor tint_;
};

}  // namespace

SidebarControls::SidebarControls(WindowContext& window, const SidebarPresentation& sidebar, Actions commands,
                                 UserDefaults* defaults)
    : Gtk::Box(Gtk::Orientation::HORIZONTAL, 0),
      window_(window),
      sidebar_(sidebar),
      actions_(std::move(commands)),
      face_(Gtk::Orientation::VERTICAL, 4),
      identity_(Gtk::Orientation::HORIZONTAL, 4),
      bars_(Gtk::Orientation::HORIZONTAL, 4) {
    add_css_class("mirl-sidebar-controls");
    set_margin(4);
    // Null when the window belongs to another kind of application; the tray button then gets no
    // downloads, and buildPicker() makes rows that can't be dragged.
    auto* application = dynamic_cast<BrowserApplication*>(&window.application);
    // The callback reads trayAction_ at the click, so setTrayAction() may be called at any time
    // after construction; until then a click does nothing.
    tray_ = std::make_unique<DownloadTrayButton>(window, application ? &application->downloads() : nullptr, [this] {
        if (trayAction_) trayAction_();
    }, defaults);
    append(*tray_);
    auto* leading = Gtk::make_managed<Gtk::Box>();
    // This spacer and the trailing one both expand and so share the spare width, which holds the
    // profile button between the two end buttons. Each keeps at least 4 points.
    leading->set_hexpand(true);
    leading->set_size_request(4, -1);
    append(*leading);
    identity_.set_halign(Gtk::Align::CENTER);
    bars_.set_halign(Gtk::Align::CENTER);
    face_.append(identity_);
    face_.append(bars_);
    face_.set_size_request(-1, 36);
    face_.set_valign(Gtk::Align::CENTER);
    profileButton_.set_child(face_);
    profileButton_.add_css_class("mirl-profile-button");
    profileButton_.set_tooltip_text("switch profile");
    setAccessibleLabel(profileButton_, "switch profile");
    profileButton_.signal_clicked().connect([this] { toggleProfilePicker(); });
    append(profileButton_);
    picker_.set_parent(profileButton_);
    // A popover can also close by itself, on Escape or a click outside. Without this the flag
    // would stay true and the next toggle would close a list that is already closed.
    picker_.signal_closed().connect([this] { profilePicker_ = false; });
    reorder_ = std::make_shared<ProfileReorderState>();
    reorder_->window = window.id;
    // Captures this while the state is shared with the rows, which is why the destructor clears
    // the callback.
    reorder_->changed = [this] {
        for (auto* row : profileRows_) row->refresh();
    };
    auto* trailing = Gtk::make_managed<Gtk::Box>();
    trailing->set_hexpand(true);
    trailing->set_size_request(4, -1);
    append(*trailing);
    extensions_ = std::make_unique<IconButton>(
        MirlIcon::extensionPuzzle, "extensions", 20, [this] { actions_.toggleExtensions(); }, defaults);
    extensions_->set_valign(Gtk::Align::CENTER);
    extensions_->set_size_request(26, 26);
    append(*extensions_);
    // This local is the menu's action group, not the member actions_ that its handler calls.
    auto actions = Gio::SimpleActionGroup::create();
    actions->add_action("manage-extensions", [this] { actions_.manageExtensions(); });
    // The group's name must match the prefix in "controls.manage-extensions". The menu finds the
    // group through its parent, the extensions button.
    extensions_->insert_action_group("controls", actions);
    auto menu = Gio::Menu::create();
    menu->append("manage extensions…", "controls.manage-extensions");
    extensionsMenu_.set_menu_model(menu);
    extensionsMenu_.set_parent(*extensions_);
    extensionsMenu_.set_has_arrow(false);
    auto secondary = Gtk::GestureClick::create();
    secondary->set_button(GDK_BUTTON_SECONDARY);
    secondary->signal_pressed().connect([this](int, double, double) { extensionsMenu_.popup(); });
    extensions_->add_controller(secondary);
    // Comes after all children are in place, since it fills identity_ and bars_ and changes the
    // extensions button.
    update();
    showExtensionsState();
}

SidebarControls::~SidebarControls() {
    // A drag may still hold the list's state.
    reorder_->changed = nullptr;
    // Popovers attached with set_parent are not taken off by a container, so they must be
    // unparented before the widgets that carry them are destroyed.
    extensionsMenu_.unparent();
    picker_.unparent();
}

DownloadTrayButton& SidebarControls::trayButton() { return *tray_; }

void SidebarControls::setTrayExpansion(double expansion) { tray_->setExpansion(expansion); }

void SidebarControls::showExtensionsState() {
    const bool shown = sidebar_.extensionsVisible.get();
    // shownExtensions_ starts empty and an empty optional equals neither true nor false, so the
    // first call sets the class, help and value even when the strip is hidden.
    if (shownExtensions_ == shown) return;
    shownExtensions_ = shown;
    // The button lights up while the strip is out.
    if (shown)
        extensions_->add_css_class("mirl-lit");
    else
        extensions_->remove_css_class("mirl-lit");
    extensions_->set_tooltip_text(shown ? "hide extensions (Ctrl+Alt+E)" : "show extensions (Ctrl+Alt+E)");
    const char* value = shown ? "expanded" : "collapsed";
    // Tells assistive technology the same state that the lit look shows. The list of properties
    // has to end with -1.
    gtk_accessible_update_property(GTK_ACCESSIBLE(extensions_->gobj()), GTK_ACCESSIBLE_PROPERTY_VALUE_TEXT, value, -1);
}

void SidebarControls::update() {
    // Done before the early return below, so the extensions button follows the strip even when no
    // profile has changed.
    showExtensionsState();
    const Profile& selected = window_.selectedProfileRecord();
    const auto& profiles = window_.application.profiles.get();
    // What the switcher shows of each profile: a name, an icon or a colour edited elsewhere
    // shows at once.
    std::vector<ShownProfile> shown;
    for (const auto& profile : profiles)
        shown.push_back({profile.id, profile.name, profile.emoji, profile.customIconPNG,
                         tintColor(selected.privateMode ? selected : profile)});
    // Both parts are needed: moving from ordinary profile A to B leaves the list equal and changes
    // only the id, while a rename changes only the list. The lists compare in order, so a
    // reordering redraws too.
    if (shownProfile_ == selected.id && shown == shownProfiles_) return;
    shownProfile_ = selected.id;
    shownProfiles_ = std::move(shown);
    while (auto* child = identity_.get_first_child()) identity_.remove(*child);
    identity_.append(*Gtk::make_managed<ProfileIcon>(selected, 14));
    auto* name = Gtk::make_managed<Gtk::Label>(selected.name);
    name->add_css_class("mirl-profile-name");
    name->set_single_line_mode(true);
    // A long name shortens itself inside the sidebar, leaving the buttons beside it in view.
    name->set_ellipsize(Pango::EllipsizeMode::END);
    identity_.append(*name);
    while (auto* child = bars_.get_first_child()) bars_.remove(*child);
    for (const auto& profile : profiles) {
        // A private profile shown tints every bar with its own colour.
        auto tint = tintColor(selected.privateMode ? selected : profile);
        bars_.append(*Gtk::make_managed<ProfileBar>(tint, profile.id == selected.id));
    }
    // An open list is built anew to match; a closed one can wait, as toggleProfilePicker() builds
    // it before showing it.
    if (profilePicker_) buildPicker();
}

void SidebarControls::toggleProfilePicker() {
    profilePicker_ = !profilePicker_;
    if (profilePicker_) {
        buildPicker();
        picker_.popup();
    } else {
        picker_.popdown();
    }
}

void SidebarControls::switchProfile(const Uuid& profileID) {
    actions_.selectProfile(profileID);
    // Cleared here as well as in the closed handler, so profilePickerShown() is false on return
    // whenever that signal arrives.
    profilePicker_ = false;
    picker_.popdown();
}

void SidebarControls::editCurrentProfile() {
    actions_.editProfile();
    profilePicker_ = false;
    picker_.popdown();
}

void SidebarControls::buildPicker() {
    auto* stack = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, 4);
    stack->set_margin(8);
    auto selected = window_.selectedProfileID.get();
    // These are plain pointers into the list being replaced. They are dropped before the new rows
    // are gathered, so the reorder callback never reaches a row that set_child below has let go.
    profileRows_.clear();
    auto* application = dynamic_cast<BrowserApplication*>(&window_.application);
    for (const auto& profile : window_.application.profiles.get()) {
        auto* row = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 8);
        row->append(*Gtk::make_managed<ProfileIcon>(profile, 20));
        auto* name = Gtk::make_managed<Gtk::Label>(profile.name);
        name->set_xalign(0);
        name->set_hexpand(true);
        name->set_ellipsize(Pango::EllipsizeMode::END);
        // Caps the width the label asks for, so a long name is shortened instead of widening the
        // popover.
        name->set_max_width_chars(32);
        row->append(*name);
        if (profile.id == selected) row->append(*Gtk::make_managed<TarnveldIcon>(MirlIcon::check, 16));
        auto* button = Gtk::make_managed<Gtk::Button>();
        button->set_has_frame(false);
        button->set_child(*row);
        setAccessibleLabel(*button, profile.name);
        // The handler outlives this loop, so it keeps its own copy of the id rather than a
        // reference to the profile.
        auto id = profile.id;
        button->signal_clicked().connect([this, id] { switchProfile(id); });
        // Without a BrowserApplication the button goes in bare, and profileRows_ stays empty.
        if (!application) {
            stack->append(*button);
            continue;
        }
        // Profiles are reordered by dragging their rows here.
        auto* reorderable = Gtk::make_managed<ProfileReorderRow>(profile, *application, reorder_, *button);
        profileRows_.push_back(reorderable);
        stack->append(*reorderable);
    }
    stack->append(*Gtk::make_managed<Gtk::Separator>());
    auto* edit = Gtk::make_managed<Gtk::Button>("edit profile…");
    edit->set_has_frame(false);
    edit->signal_clicked().connect([this] { editCurrentProfile(); });
    stack->append(*edit);
    // Replaces the former list, whose managed widgets go with it.
    picker_.set_child(*stack);
}

}  // namespace mirl
