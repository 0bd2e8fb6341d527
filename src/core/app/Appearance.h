#pragma once

#include <sigc++/signal.h>

#include <cstdint>
#include <optional>
#include <string>

#include "core/base/Published.h"
#include "core/base/RgbaColor.h"

namespace mirl {

class UserDefaults;

enum class ColorScheme { light, dark };

// The desktop's "color-scheme" setting (1 prefers dark, 2 prefers light, 0 no preference);
// without a preference, or without the setting, the toolkit's own choice holds.
ColorScheme colorSchemeFromDesktop(std::optional<std::uint32_t> colorScheme, bool toolkitPrefersDark);

// The desktop's "accent-color" setting: sRGB components, where one outside 0…1 (or not a
// number) means that the desktop has no accent.
std::optional<RgbaColor> accentFromDesktop(double red, double green, double blue);

// The user's own choice ("system", "light" or "dark"); "system" and anything unknown follow
// the desktop.
ColorScheme effectiveColorScheme(const std::string& choice, ColorScheme system);

// The user default holding the user's choice.
inline constexpr const char* appearanceChoiceKey = "mirl.appearance";

// The scheme of the user's stored choice; unset or not text counts as "system".
ColorScheme chosenColorScheme(const UserDefaults& defaults, ColorScheme system);

// The CSS class that forces a window to a scheme.
const char* colorSchemeClass(ColorScheme scheme);

// The desktop's light or dark appearance and a counter of accent colour changes, for the views
// that draw with them. Windows show the scheme of the user's choice over it (chosenColorScheme).
class MirlAppearance {
public:
    // The one the windows follow, fed by the interface layer from the desktop.
    static MirlAppearance& shared();

    sigc::signal<void()> objectWillChange;
    Published<ColorScheme> systemScheme{objectWillChange, ColorScheme::light};
    Published<int> accentRevision{objectWillChange, 0};

    // Observers hear of a scheme only when it changes.
    void updateSystemScheme(ColorScheme scheme) { systemScheme.setIfChanged(scheme); }
    void accentDidChange() { accentRevision = accentRevision.get() + 1; }
    // The desktop's accent colour (none: it gives none), which the preset colour 6 follows.
    void accentDidChange(std::optional<RgbaColor> color);
};

}  // namespace mirl
