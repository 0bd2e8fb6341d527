#pragma once

#include <gio/gio.h>

#include <cstdint>
#include <optional>

#include "core/app/Appearance.h"

namespace mirl {

// Keeps a MirlAppearance in line with the desktop: the settings portal's "color-scheme" and
// "accent-color" of "org.freedesktop.appearance", and GTK's own dark-theme setting where no
// portal answers. The toolkit's windows follow the scheme too.
class DesktopAppearance {
public:
    explicit DesktopAppearance(MirlAppearance& appearance);
    ~DesktopAppearance();
    DesktopAppearance(const DesktopAppearance&) = delete;
    DesktopAppearance& operator=(const DesktopAppearance&) = delete;

    // A setting of the portal's appearance namespace changed (or was read).
    void settingChanged(const char* key, GVariant* value);

private:
    void apply();

    MirlAppearance& appearance_;
    GDBusConnection* bus_ = nullptr;
    guint subscription_ = 0;
    GCancellable* cancellable_ = nullptr;
    std::optional<std::uint32_t> colorScheme_;
    bool toolkitPrefersDark_ = false;
};

}  // namespace mirl
