#include "gui/settings/MirlSettingsWindow.h"

#include <gtk/gtk.h>
#include <gtkmm/eventcontrollerkey.h>

#include "core/settings/SettingsNavigation.h"
#include "gui/passwords/PasswordSettingsView.h"
#include "gui/search/ExternalAppLinksSection.h"
#include "gui/settings/SettingsView.h"
#include "gui/ui/KitStyles.h"

namespace mirl {

namespace {

constexpr int settingsWidth = 820;
constexpr int settingsHeight = 680;
constexpr const char* preeditKey = "mirl-settings-preedit";

template <class View>
View* findView(Gtk::Widget& from) {
    if (auto* view = dynamic_cast<View*>(&from)) return view;
    for (auto* child = from.get_first_child(); child; child = child->get_next_sibling())
        if (auto* found = findView<View>(*child)) return found;
    return nullptr;
}

// Whether the text that has the focus holds an input method's unfinished composition.
bool composing(GtkWidget* focus) {
    return focus && GTK_IS_TEXT(focus) && g_object_get_data(G_OBJECT(focus), preeditKey) != nullptr;
}

}  // namespace

MirlSettingsWindow::MirlSettingsWindow() {
    set_name("settings-window");
    set_title("settings");
    set_resizable(false);
    set_hide_on_close(true);
    set_default_size(settingsWidth, settingsHeight);
    set_size_request(settingsWidth, settingsHeight);
    add_css_class("mirl-settings-window");
    installKitStyles();
    title_.add_css_class("mirl-settings-titlebar-heading");
    title_.set_name("settings-titlebar-heading");
    titleRevealer_.set_transition_type(Gtk::RevealerTransitionType::CROSSFADE);
    titleRevealer_.set_transition_duration(180);
    titleRevealer_.set_child(title_);
    titleRevealer_.set_reveal_child(false);
    titlebar_.set_title_widget(titleRevealer_);
    titlebar_.add_css_class("flat");
    titlebar_.add_css_class("mirl-settings-titlebar");
    set_titlebar(titlebar_);

    // The shortcuts come first, whatever has the focus.
    auto shortcuts = Gtk::EventControllerKey::create();
    shortcuts->set_propagation_phase(Gtk::PropagationPhase::CAPTURE);
    shortcuts->signal_key_pressed().connect(
        [this](guint key, guint, Gdk::ModifierType state) { return shortcutPressed(key, state); }, false);
    add_controller(shortcuts);
    // Escape closes the window, once what has the focus (a menu, a field's own use of the key)
    // has passed it on.
    auto keys = Gtk::EventControllerKey::create();
    keys->signal_key_pressed().connect(
        [this](guint key, guint, Gdk::ModifierType state) {
            const auto held = state & (Gdk::ModifierType::CONTROL_MASK | Gdk::ModifierType::ALT_MASK |
                                       Gdk::ModifierType::SHIFT_MASK | Gdk::ModifierType::SUPER_MASK);
            if (key != GDK_KEY_Escape || held != Gdk::ModifierType{}) return false;
            close();
            return true;
        },
        false);
    add_controller(keys);
    property_focus_widget().signal_changed().connect([this] { watchPreedit(); });
}

MirlSettingsWindow::~MirlSettingsWindow() {
    rootChange_.disconnect();
    unset_child();
}

void MirlSettingsWindow::showSection(BrowserWindowState& state, const std::string& section) {
    rootChange_.disconnect();
    unset_child();
    view_ = std::make_unique<SettingsView>(state, section);
    view_->set_size_request(settingsWidth, -1);
    set_child(*view_);
    view_->sidebar().searchField().grab_focus_without_selecting();
    rootChange_ = view_->root().changed().connect([this](const SettingsRootState&) { followTitlebar(); });
    followTitlebar();
}

std::string MirlSettingsWindow::section() const {
    return view_ ? view_->root().state().section : std::string();
}

ExternalAppLinksSection* MirlSettingsWindow::appLinks() {
    auto* pane = view_ ? view_->pane() : nullptr;
    return pane ? findView<ExternalAppLinksSection>(*pane) : nullptr;
}

PasswordSettingsView* MirlSettingsWindow::passwords() {
    return view_ ? dynamic_cast<PasswordSettingsView*>(view_->pane()) : nullptr;
}

bool MirlSettingsWindow::shortcutPressed(unsigned key, Gdk::ModifierType state) {
    if (!view_) return false;
    if (composing(gtk_root_get_focus(GTK_ROOT(gobj())))) return false;
    const auto has = [state](Gdk::ModifierType flag) { return (state & flag) == flag; };
    SettingsKeyModifiers modifiers{has(Gdk::ModifierType::CONTROL_MASK), has(Gdk::ModifierType::SHIFT_MASK),
                                   has(Gdk::ModifierType::ALT_MASK), has(Gdk::ModifierType::SUPER_MASK)};
    std::optional<std::string> characters;
    if (key >= GDK_KEY_KP_1 && key <= GDK_KEY_KP_9) key = GDK_KEY_1 + (key - GDK_KEY_KP_1);
    if (const auto unicode = gdk_keyval_to_unicode(gdk_keyval_to_lower(key)); unicode > 0 && unicode < 0x80)
        characters = std::string(1, static_cast<char>(unicode));
    const auto shortcut = settingsShortcut(characters, modifiers);
    if (!shortcut) return false;
    view_->root().handleKeyboardCommand(*shortcut);
    return true;
}

void MirlSettingsWindow::followTitlebar() {
    const auto& state = view_->root().state();
    const auto title = settingsHeadingTitle(state);
    set_title(title);
    title_.set_text(title);
    titleRevealer_.set_reveal_child(state.headingPassed);
}

void MirlSettingsWindow::watchPreedit() {
    GtkWidget* focus = gtk_root_get_focus(GTK_ROOT(gobj()));
    if (!focus || !GTK_IS_TEXT(focus) || g_object_get_data(G_OBJECT(focus), "mirl-settings-preedit-watched"))
        return;
    g_object_set_data(G_OBJECT(focus), "mirl-settings-preedit-watched", GINT_TO_POINTER(1));
    g_signal_connect(focus, "preedit-changed", G_CALLBACK(+[](GtkText* text, const char* preedit, gpointer) {
                         g_object_set_data(G_OBJECT(text), preeditKey,
                                           preedit && *preedit ? GINT_TO_POINTER(1) : nullptr);
                     }),
                     nullptr);
}

}  // namespace mirl
