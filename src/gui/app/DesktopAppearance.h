#pragma once

#include <gio/gio.h>
#include <sigc++/connection.h>

#include <cstdint>
#include <optional>

#include "core/app/Appearance.h"
#include "platform/GLibHandle.h"

namespace mirl {

class UserDefaults;

// Keeps a MirlAppearance in line with the desktop: the settings portal's "color-scheme" and
// "accent-color" of "org.freedesktop.appearance", and GTK's own dark-theme settings where no
// portal answers. The toolkit's own widgets follow the scheme of the user's choice over it.
class DesktopAppearance {
public:
    DesktopAppearance(MirlAppearance& appearance, UserDefaults& defaults);
    ~DesktopAppearance();
    DesktopAppearance(const DesktopAppearance&) = delete;
    DesktopAppearance& operator=(const DesktopAppearance&) = delete;

    // A setting of the portal's appearance namespace changed (or was read).
    void settingChanged(const char* key, GVariant* value);

private:
    void apply();
    void readToolkitTheme();

    MirlAppearance& appearance_;
    UserDefaults& defaults_;
    sigc::connection choiceConnection_;
    GObjectRef<GDBusConnection> bus_;
    guint subscription_ = 0;
    GObjectRef<GCancellable> cancellable_;
    std::optional<std::uint32_t> colorScheme_;
    // GTK's dark-theme request as the desktop set it (we write our own over it), and whether
    // the theme's name says dark.
    bool settingsPreferDark_ = false;
    bool toolkitPrefersDark_ = false;
    gulong themeHandler_ = 0;
};

}  // namespace mirl
