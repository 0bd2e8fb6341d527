/*
 * Brings a MirlAppearance, the portal's values and GTK's dark-theme request into agreement. Portal
 * signals and the first reads both end in settingChanged, which stores the scheme or passes the
 * accent on. readToolkitTheme supplies the fallback for when no scheme has been stored, and apply
 * combines the two with the user's choice. Since apply writes over GTK's dark-theme request, the
 * constructor must save that request before its first apply, and the destructor puts it back.
 */
#include "gui/app/DesktopAppearance.h"

#include <gtk/gtk.h>

#include <string>

#include "core/base/UserDefaults.h"
#include "platform/AsyncCall.h"

namespace mirl {

namespace {

constexpr const char* portalName = "org.freedesktop.portal.Desktop";
constexpr const char* portalPath = "/org/freedesktop/portal/desktop";
constexpr const char* settingsInterface = "org.freedesktop.portal.Settings";
constexpr const char* appearanceNamespace = "org.freedesktop.appearance";

// Older portals wrap the value in a second variant.
GVariantHandle unwrapped(GVariant* value) {
    // Takes a reference of its own, so the caller still owns the one it passed in.
    GVariantHandle current(g_variant_ref(value));
    // Peels one layer a pass: a uint32 1 inside two variants takes two passes, and a value that
    // isn't wrapped comes back as it is.
    while (g_variant_is_of_type(current.get(), G_VARIANT_TYPE_VARIANT))
        current.reset(g_variant_get_variant(current.get()));
    return current;
}

}  // namespace

DesktopAppearance::DesktopAppearance(MirlAppearance& appearance, UserDefaults& defaults)
    : appearance_(appearance), defaults_(defaults) {
    if (auto* settings = gtk_settings_get_default()) {
        gboolean dark = FALSE;
        g_object_get(settings, "gtk-application-prefer-dark-theme", &dark, nullptr);
        // Must be read before apply runs, because from then on the property holds our own value
        // and no longer the desktop's.
        settingsPreferDark_ = dark;
        // Without the portal, a desktop that switches schemes switches the theme (…-dark).
        themeHandler_ = g_signal_connect_swapped(settings, "notify::gtk-theme-name",
                                                 G_CALLBACK(+[](DesktopAppearance* self) {
                                                     self->readToolkitTheme();
                                                     self->apply();
                                                 }),
                                                 this);
    }
    readToolkitTheme();
    choiceConnection_ = defaults_.changed().connect([this](const std::string& key) {
        if (key == appearanceChoiceKey) apply();
    });
    // Gives the appearance a scheme from GTK alone before the bus is tried, so the early return
    // below still leaves a usable state.
    apply();
    bus_ = GObjectRef<GDBusConnection>::adopt(g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr));
    if (!bus_) return;
    // Subscribing comes before the first reads, so a change made while they are under way is heard
    // too. The namespace is matched against the signal's first argument, which keeps other
    // settings out.
    subscription_ = g_dbus_connection_signal_subscribe(
        bus_.get(), portalName, settingsInterface, "SettingChanged", portalPath, appearanceNamespace,
        G_DBUS_SIGNAL_FLAGS_NONE,
        [](GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*, GVariant* parameters,
           gpointer data) {
            const gchar* ns = nullptr;
            const gchar* key = nullptr;
            GVariant* value = nullptr;
            // The two strings are borrowed from the parameters, while the value comes with a
            // reference that the handle below releases.
            g_variant_get(parameters, "(&s&sv)", &ns, &key, &value);
            GVariantHandle held(value);
            static_cast<DesktopAppearance*>(data)->settingChanged(key, held.get());
        },
        this, nullptr);
    cancellable_ = GObjectRef<GCancellable>::adopt(g_cancellable_new());
    for (const char* key : {"color-scheme", "accent-color"}) {
        // The destructor cancels the reads: a read that ends after it reaches nobody.
        startAsyncCall(
            [&](GAsyncReadyCallback ready, gpointer data) {
                // The flag keeps this call from starting a portal that isn't running, and the call
                // gives up after 2000 milliseconds.
                g_dbus_connection_call(bus_.get(), portalName, portalPath, settingsInterface, "Read",
                                       g_variant_new("(ss)", appearanceNamespace, key), G_VARIANT_TYPE("(v)"),
                                       G_DBUS_CALL_FLAGS_NO_AUTO_START, 2000, cancellable_.get(), ready,
                                       data);
            },
            [this, key = std::string(key)](GObject* source, GAsyncResult* result) {
                GError* error = nullptr;
                GVariantHandle reply(
                    g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, &error));
                GErrorHandle failure(error);
                // No portal, or the program went away first: GTK's own setting holds.
                if (!reply) return;
                GVariant* value = nullptr;
                g_variant_get(reply.get(), "(v)", &value);
                // The extracted value has its own reference, so it needs a handle besides the one
                // for the reply.
                GVariantHandle held(value);
                settingChanged(key.c_str(), held.get());
            });
    }
}

void DesktopAppearance::readToolkitTheme() {
    gchar* theme = nullptr;
    if (auto* settings = gtk_settings_get_default())
        g_object_get(settings, "gtk-theme-name", &theme, nullptr);
    GCharHandle held(theme);
    // Without GTK settings or a theme name this is empty, and the saved request alone decides.
    std::string name = theme ? theme : "";
    // Lower case makes the search ignore case: "Example-Dark" becomes "example-dark", which
    // contains "dark".
    for (auto& c : name) c = static_cast<char>(g_ascii_tolower(c));
    toolkitPrefersDark_ = settingsPreferDark_ || name.find("dark") != std::string::npos;
}

DesktopAppearance::~DesktopAppearance() {
    // Cut first, since the handler calls apply, which would write our value over the restored one
    // and use a destroyed object.
    choiceConnection_.disconnect();
    if (auto* settings = gtk_settings_get_default()) {
        if (themeHandler_) g_signal_handler_disconnect(settings, themeHandler_);
        // The toolkit's request goes back to what the desktop had set.
        g_object_set(settings, "gtk-application-prefer-dark-theme", settingsPreferDark_, nullptr);
    }
    if (cancellable_) g_cancellable_cancel(cancellable_.get());
    // The id is still 0 when the constructor returned early for want of a bus.
    if (bus_ && subscription_) g_dbus_connection_signal_unsubscribe(bus_.get(), subscription_);
}

void DesktopAppearance::settingChanged(const char* key, GVariant* value) {
    if (!key || !value) return;
    GVariantHandle plain = unwrapped(value);
    const std::string name = key;
    // A scheme of another type is ignored and the last good one stays.
    if (name == "color-scheme" && g_variant_is_of_type(plain.get(), G_VARIANT_TYPE_UINT32)) {
        colorScheme_ = g_variant_get_uint32(plain.get());
        apply();
    } else if (name == "accent-color") {
        // Unlike the scheme, an accent of an unexpected type is reported as no accent, so an old
        // colour doesn't linger.
        std::optional<RgbaColor> accent;
        if (g_variant_is_of_type(plain.get(), G_VARIANT_TYPE("(ddd)"))) {
            double red = -1, green = -1, blue = -1;
            g_variant_get(plain.get(), "(ddd)", &red, &green, &blue);
            accent = accentFromDesktop(red, green, blue);
        }
        appearance_.accentDidChange(accent);
    }
}

void DesktopAppearance::apply() {
    // colorScheme_ is empty until the portal has delivered a scheme, so both values are handed
    // over.
    const auto system = colorSchemeFromDesktop(colorScheme_, toolkitPrefersDark_);
    appearance_.updateSystemScheme(system);
    // The choice is the same for every window, so the toolkit's widgets take it as a whole.
    const bool dark = chosenColorScheme(defaults_, system) == ColorScheme::dark;
    if (auto* settings = gtk_settings_get_default()) {
        gboolean current = FALSE;
        g_object_get(settings, "gtk-application-prefer-dark-theme", &current, nullptr);
        // Writing just on a difference spares GTK a needless property notification and restyle.
        if (static_cast<bool>(current) != dark)
            g_object_set(settings, "gtk-application-prefer-dark-theme", dark, nullptr);
    }
}

}  // namespace mirl
