// A theme manifest from outside: refused, or a theme holding an interface colour whose every
// colour has its three components in 0…1 and a "#rrggbb" string.
#include "FuzzSupport.h"
#include "core/extensions/ExtensionThemes.h"
#include "core/extensions/PackageError.h"

using namespace mirl;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    JsonValue theme;
    try {
        theme = parseJson(fuzz::text(data, size));
    } catch (const JsonError&) {
        return 0;
    }
    try {
        auto colors = colorThemeFromManifest(theme);
        fuzz::require(colors.colors.count("frame") || colors.colors.count("toolbar") ||
                      colors.colors.count("popup"));
        for (const auto& [name, color] : colors.colors) {
            for (auto component : {color.red, color.green, color.blue})
                fuzz::require(component && *component >= 0 && *component <= 1);
        }
        for (const auto& [name, hex] : hexColors(colors)) fuzz::require(hex.size() == 7 && hex[0] == '#');
        isDark(colors);
    } catch (const PackageError&) {
    }
    return 0;
}
