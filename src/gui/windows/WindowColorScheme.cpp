/*
 * Settles whether a window or a profile draws dark and marks windows with the matching CSS class.
 * The class follows the user's choice and the system's scheme, while the answer for a profile can
 * differ from it through themeIsDark().
 */
#include "gui/windows/WindowColorScheme.h"

#include "core/base/UserDefaults.h"
#include "core/extensions/ExtensionThemes.h"
#include "core/windows/ApplicationState.h"
#include "core/windows/WindowContext.h"

namespace mirl {

void applyColorScheme(Gtk::Window& window, ColorScheme scheme) {
    const ColorScheme other = scheme == ColorScheme::dark ? ColorScheme::light : ColorScheme::dark;
    // The other class goes first, so repeated calls never leave a window with both.
    window.remove_css_class(colorSchemeClass(other));
    window.add_css_class(colorSchemeClass(scheme));
}

bool windowDrawsDark(const WindowContext& window) { return profileDrawsDark(window, window.selectedProfileRecord()); }

bool profileDrawsDark(const WindowContext& window, const Profile& profile) {
    const bool chosenDark = chosenColorScheme(window.application.environment().defaults,
                                              MirlAppearance::shared().systemScheme.get()) == ColorScheme::dark;
    // The profile's active extension theme decides over the choice; a private profile is dark.
    return themeIsDark(profile, chosenDark);
}

// The defaults and the appearance are held by reference and must outlive the window.
void followChosenColorScheme(Gtk::Window& window, UserDefaults& defaults, MirlAppearance& appearance) {
    auto apply = [&window, &defaults, &appearance] {
        applyColorScheme(window, chosenColorScheme(defaults, appearance.systemScheme.get()));
    };
    // The signals report changes only, so the present scheme is applied once by hand.
    apply();
    // Tracked by the window: the connections end with it.
    appearance.systemScheme.changed().connect(sigc::track_obj(apply, window));
    defaults.changed().connect(sigc::track_obj(
        [apply](const std::string& key) {
            // The signal carries the key of any changed default; the rest don't touch the scheme.
            if (key == appearanceChoiceKey) apply();
        },
        window));
}

}  // namespace mirl
