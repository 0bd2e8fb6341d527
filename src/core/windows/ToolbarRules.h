#pragma once

#include <optional>
#include <string>

#include "core/base/UrlValue.h"
#include "core/icons/MirlIcon.h"
#include "core/model/BrowserPage.h"
#include "core/ui/ChromePalette.h"

namespace mirl {

class BrowserTab;
struct Profile;

// What the toolbar shows, decided from the window, its selected tab and the profile.
namespace ToolbarRules {

constexpr double height = 32;
constexpr double leadingSpace = 76;
constexpr double addressMaximumWidth = 520;
constexpr double addressHeight = 24;

struct TabFacts {
    BrowserPage page = BrowserPage::web;
    std::optional<Url> url;
    bool readerArticle = false;
    bool loading = false;
    bool secure = false;
    bool liveWebPage = false;
    // The page's colour at its top, and whether it asks for dark chrome.
    std::optional<RgbaColor> chromeColor;
    std::optional<bool> chromePrefersDark;
};

// What the toolbar reads of a tab; the page's colour is taken when it is usable as chrome, and
// its darkness decides the chrome's.
TabFacts facts(const BrowserTab& tab);

struct Inputs {
    std::optional<TabFacts> tab;
    bool privateMode = false;
    // The active colour theme's toolbar colour (or its base colour), when a theme is active.
    std::optional<RgbaColor> themeColor;
    bool systemDark = false;
};

// The bar's colour from the profile's active colour theme: its "toolbar" colour, else its base
// colour, opaque; none without a theme.
std::optional<RgbaColor> themeColor(const Profile& profile);

// The palette of the bar: theme first, then the page, then the desktop's appearance.
ChromePalette palette(const Inputs& inputs);

// The site button's icon: a search page, no tab, plain http, a secure page, else information.
MirlIcon securityIcon(const std::optional<TabFacts>& tab);

struct ButtonState {
    MirlIcon icon = MirlIcon::reload;
    std::string label;
    bool enabled = false;
    bool operator==(const ButtonState&) const = default;
};
// Reload turns into stop while the page loads; its label stays "reload".
ButtonState reloadButton(const std::optional<TabFacts>& tab);
ButtonState favoriteButton(const std::optional<TabFacts>& tab, bool isFavorite);
bool savePageEnabled(const std::optional<TabFacts>& tab);

// The bar's background: a base colour laid at an opacity over a blur of what lies behind.
struct Background {
    RgbaColor base;
    // The opacity of the base over the backdrop; 1 with no backdrop at all.
    double opacity = 1;
    // The backdrop sees through the window (the profile's transparency) rather than the
    // chrome's own material.
    bool windowBackdrop = false;
    // The chrome's own material under the base, in the bar's own scheme: the desktop has no
    // such material, so it is an opaque grey that follows the bar's darkness, as the material
    // would (the window behind keeps the desktop's scheme and would leave light ink on a light
    // bar). None where the backdrop is the window or there is none.
    std::optional<RgbaColor> material;
    bool operator==(const Background&) const = default;

    // The colour the bar shows: the base over the material, opaque; the base itself without one.
    RgbaColor shown() const;
};
Background background(const ChromePalette& palette, bool reduceTransparency,
                      std::optional<double> windowTransparency);

// The address label's fallback text: the page's address name, or the prompt with no tab.
std::string addressFallback(const std::optional<TabFacts>& tab);

}  // namespace ToolbarRules

}  // namespace mirl
