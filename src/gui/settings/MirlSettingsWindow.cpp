#include "gui/settings/MirlSettingsWindow.h"

#include <gtk/gtk.h>
#ifdef GDK_WINDOWING_X11
#include <gdk/x11/gdkx.h>
#endif
#include <gtkmm/eventcontrollerkey.h>
#include <gtkmm/settings.h>
#include <gtkmm/snapshot.h>

#include <algorithm>

#include "core/base/GLibHandle.h"
#include "core/settings/SettingsNavigation.h"
#include "core/settings/SettingsPaneRules.h"
#include "gui/passwords/PasswordSettingsView.h"
#include "gui/search/ExternalAppLinksSection.h"
#include "gui/settings/SettingsView.h"
#include "gui/ui/KitStyles.h"
#include "gui/ui/MotionClock.h"
#include "gui/ui/SurfaceHold.h"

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

#ifdef GDK_WINDOWING_X11
// A toplevel's place and size on the screen, from the X server (the toolkit keeps none).
std::optional<SettingsWindowRect> screenFrame(Gtk::Window& window) {
    GdkSurface* surface = gtk_native_get_surface(GTK_NATIVE(window.gobj()));
    if (!surface || !GDK_IS_X11_SURFACE(surface) || !gdk_surface_get_mapped(surface)) return std::nullopt;
    Display* display = GDK_DISPLAY_XDISPLAY(gdk_surface_get_display(surface));
    int x = 0, y = 0;
    ::Window child = 0;
    XTranslateCoordinates(display, GDK_SURFACE_XID(surface), DefaultRootWindow(display), 0, 0, &x, &y,
                          &child);
    return SettingsWindowRect{x, y, gdk_surface_get_width(surface), gdk_surface_get_height(surface)};
}
#endif

// The part of the owner's monitor (else the first one) that panels and docks leave free, where
// the desktop says (X11's work area), else the whole monitor.
std::optional<SettingsWindowRect> workArea(Gtk::Window* owner) {
    GdkDisplay* display = gdk_display_get_default();
    if (!display) return std::nullopt;
    GdkMonitor* monitor = nullptr;
    if (GdkSurface* surface = owner ? gtk_native_get_surface(GTK_NATIVE(owner->gobj())) : nullptr)
        monitor = gdk_display_get_monitor_at_surface(display, surface);
    GObjectRef<GdkMonitor> first;
    if (!monitor) {
        GListModel* monitors = gdk_display_get_monitors(display);
        if (!monitors || g_list_model_get_n_items(monitors) == 0) return std::nullopt;
        first = GObjectRef<GdkMonitor>::adopt(GDK_MONITOR(g_list_model_get_item(monitors, 0)));
        monitor = first.get();
    }
    GdkRectangle area{};
    gdk_monitor_get_geometry(monitor, &area);
#ifdef GDK_WINDOWING_X11
    if (GDK_IS_X11_MONITOR(monitor)) {
        GdkRectangle free{};
        gdk_x11_monitor_get_workarea(monitor, &free);
        if (free.width > 0 && free.height > 0) area = free;
    }
#endif
    if (area.width <= 0 || area.height <= 0) return std::nullopt;
    return SettingsWindowRect{area.x, area.y, area.width, area.height};
}

}  // namespace

SettingsTitlebarHeading::SettingsTitlebarHeading() {
    set_name("settings-titlebar-heading");
    set_overflow(Gtk::Overflow::HIDDEN);
    label_.add_css_class("mirl-settings-titlebar-heading");
    label_.set_ellipsize(Pango::EllipsizeMode::END);
    label_.set_parent(*this);
}

SettingsTitlebarHeading::~SettingsTitlebarHeading() {
    if (tick_) remove_tick_callback(tick_);
    label_.unparent();
}

void SettingsTitlebarHeading::setPromoted(bool promoted) {
    if (promoted == promoted_) return;
    promoted_ = promoted;
    auto settings = Gtk::Settings::get_default();
    const bool animates =
        get_mapped() && (!settings || settings->property_gtk_enable_animations().get_value());
    if (!animates) {
        shown_.set(promoted ? 1 : 0);
        queue_draw();
        return;
    }
    shown_.animate(promoted ? 1 : 0, titlebarHeadingMotion(), motionTime(*this));
    if (!tick_)
        tick_ = add_tick_callback([this](const Glib::RefPtr<Gdk::FrameClock>&) {
            queue_draw();
            if (shown_.animating(motionTime(*this))) return true;
            tick_ = 0;
            return false;
        });
}

double SettingsTitlebarHeading::shown() const {
    return std::clamp(shown_.value(motionTime(*this)), 0.0, 1.0);
}

void SettingsTitlebarHeading::measure_vfunc(Gtk::Orientation orientation, int forSize, int& minimum,
                                            int& natural, int& minimumBaseline, int& naturalBaseline) const {
    label_.measure(orientation, forSize, minimum, natural, minimumBaseline, naturalBaseline);
    minimum = 0;
    minimumBaseline = naturalBaseline = -1;
}

void SettingsTitlebarHeading::size_allocate_vfunc(int width, int height, int) {
    label_.size_allocate(Gtk::Allocation(0, 0, width, height), -1);
}

void SettingsTitlebarHeading::snapshot_vfunc(const Glib::RefPtr<Gtk::Snapshot>& snapshot) {
    const double shown = this->shown();
    if (shown <= 0) return;
    // Hidden, it stands 6 points up.
    const graphene_point_t offset{0, static_cast<float>(-(1 - shown) * titlebarHeadingSlide)};
    snapshot->push_opacity(shown);
    gtk_snapshot_translate(snapshot->gobj(), &offset);
    snapshot_child(label_, snapshot);
    snapshot->pop();
}

MirlSettingsWindow::MirlSettingsWindow() {
    set_name("settings-window");
    set_title("settings");
    set_resizable(false);
    set_hide_on_close(true);
    set_default_size(settingsWidth, settingsHeight);
    set_size_request(settingsWidth, settingsHeight);
    add_css_class("mirl-settings-window");
    installKitStyles();
    // The titlebar names the window above its section list, as the desktop's own settings
    // windows do; the pane's heading joins it once scrolled away.
    name_.add_css_class("mirl-settings-titlebar-name");
    name_.set_name("settings-titlebar-name");
    titlebar_.pack_start(name_);
    titlebar_.set_title_widget(heading_);
    titlebar_.add_css_class("flat");
    titlebar_.add_css_class("mirl-settings-titlebar");
    set_titlebar(titlebar_);
    signal_map().connect([this] { moveToPlace(); });
    // A window manager may still place the window its own way as it takes it on (openbox does,
    // now and then): once it has the window and gives it the keyboard, it is moved again.
    property_is_active().signal_changed().connect([this] {
        if (!is_active() || !placing_) return;
        moveToPlace();
        // After that the window stands where the user puts it.
        placing_ = false;
    });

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
    holdUntilSurfaceGoes(*this);
}

void MirlSettingsWindow::placeOver(Gtk::Window* owner) {
    if (owner)
        set_transient_for(*owner);
    else
        unset_transient_for();
    if (get_visible()) return;
    const auto area = workArea(owner);
    if (!area) return;
    std::optional<SettingsWindowRect> ownerFrame;
#ifdef GDK_WINDOWING_X11
    if (owner) ownerFrame = screenFrame(*owner);
#endif
    // Its surface holds the window's frame margins (the toolkit's client-side decoration) too.
    gtk_widget_realize(GTK_WIDGET(gobj()));
    double left = 0, top = 0;
    gtk_native_get_surface_transform(GTK_NATIVE(gobj()), &left, &top);
    const int marginsX = static_cast<int>(2 * left), marginsY = static_cast<int>(2 * top);
    placed_ = settingsWindowFrame(*area, ownerFrame, settingsWidth + marginsX, settingsHeight + marginsY);
    placing_ = true;
    set_default_size(settingsWidth, placed_->height - marginsY);
    set_size_request(settingsWidth, placed_->height - marginsY);
}

void MirlSettingsWindow::moveToPlace() {
#ifdef GDK_WINDOWING_X11
    GdkSurface* surface = gtk_native_get_surface(GTK_NATIVE(gobj()));
    if (!placed_ || !placing_ || !surface || !GDK_IS_X11_SURFACE(surface)) return;
    const auto frame = screenFrame(*this);
    if (frame && frame->x == placed_->x && frame->y == placed_->y) return;
    // The window manager places a new window as it likes (openbox: centred over the window it
    // belongs to, whatever the panels): asked to move it, it puts it where it was placed.
    XMoveWindow(GDK_DISPLAY_XDISPLAY(gdk_surface_get_display(surface)), GDK_SURFACE_XID(surface), placed_->x,
                placed_->y);
#endif
}

void MirlSettingsWindow::showSection(WindowContext& state, WindowActions actions,
                                     const std::string& section) {
    rootChange_.disconnect();
    // GTK keeps the focus of a window that was never shown when the focused widget's view leaves
    // it, and with it a hold on the view, which would then never be freed.
    unset_focus();
    unset_child();
    view_ = std::make_unique<SettingsView>(state, std::move(actions), section);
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
    // The search field takes Ctrl+F with its text selected, so what is typed next replaces it.
    if (shortcut->kind == SettingsShortcut::Kind::search && view_->root().state().searchFocused) {
        auto& field = view_->sidebar().searchField();
        field.grab_focus_without_selecting();
        field.select_region(0, -1);
    }
    return true;
}

void MirlSettingsWindow::followTitlebar() {
    const auto& state = view_->root().state();
    const auto title = settingsHeadingTitle(state);
    set_title(title);
    heading_.label().set_text(title);
    heading_.setPromoted(state.headingPassed);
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
