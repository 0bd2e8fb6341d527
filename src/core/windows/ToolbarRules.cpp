/*
 * Turns facts about the selected tab, the profile and the desktop into the toolbar's icons, button
 * states and colours. For the colours, facts and themeColor supply values for Inputs, palette
 * picks a darkness and a sample colour from them, and background lays that colour over a backdrop.
 * The button rules accept having no tab and then leave the button disabled.
 */
#include "core/windows/ToolbarRules.h"

#include <algorithm>
#include <cmath>

#include "core/addresses/AddressRules.h"
#include "core/model/ExtensionColorTheme.h"
#include "core/model/Profile.h"
#include "core/tabs/BrowserTab.h"

namespace mirl::ToolbarRules {

namespace {

// A page colours the bar only as a web page with an address, outside the reader and with no theme
// colour.
bool pageColorsApply(const Inputs& inputs) {
    return !inputs.themeColor && inputs.tab && inputs.tab->page == BrowserPage::web && inputs.tab->url &&
           !inputs.tab->readerArticle;
}

}  // namespace

TabFacts facts(const BrowserTab& tab) {
    TabFacts result;
    result.page = tab.page.get();
    result.url = tab.url.get();
    result.readerArticle = tab.readerArticle.get().has_value();
    result.loading = tab.loading.get();
    result.secure = tab.secure.get();
    result.liveWebPage = tab.isLiveWebPage();
    // Without a web view both colour facts stay empty, and palette falls back to the desktop's
    // darkness.
    if (const auto& page = tab.existingWebView()) {
        result.chromeColor = ChromePalette::usableSample(page->themeColor());
        result.chromePrefersDark = ChromePalette::isDark(result.chromeColor);
    }
    return result;
}

std::optional<RgbaColor> themeColor(const Profile& profile) {
    auto theme = activeColorTheme(profile);
    if (!theme) return std::nullopt;
    auto toolbar = theme->colors.find("toolbar");
    return (toolbar != theme->colors.end() ? toolbar->second : baseColor(*theme)).rgbComponents();
}

ChromePalette palette(const Inputs& inputs) {
    ChromePalette result;
    result.privateMode = inputs.privateMode;
    bool pageColors = pageColorsApply(inputs);
    // Private mode is dark whatever else holds. A theme colour rules out the page's colours, so
    // outside private mode the darkness then follows the desktop.
    if (inputs.privateMode) result.dark = true;
    else if (pageColors && inputs.tab->chromePrefersDark) result.dark = *inputs.tab->chromePrefersDark;
    else result.dark = inputs.systemDark;
    if (inputs.themeColor) {
        result.sample = RgbaColor{inputs.themeColor->red, inputs.themeColor->green, inputs.themeColor->blue, 1};
    } else if (pageColors) {
        result.sample = inputs.tab->chromeColor;
    }
    return result;
}

MirlIcon securityIcon(const std::optional<TabFacts>& tab) {
    // The order decides: a search page shows the search icon even over http, and http shows as
    // insecure even when the secure flag is set.
    if (tab && googleSearchQuery(tab->url)) return MirlIcon::search;
    if (!tab) return MirlIcon::info;
    if (tab->url && tab->url->scheme() == std::optional<std::string>("http")) return MirlIcon::insecure;
    if (tab->secure) return MirlIcon::lock;
    return MirlIcon::info;
}

ButtonState reloadButton(const std::optional<TabFacts>& tab) {
    return ButtonState{tab && tab->loading ? MirlIcon::close : MirlIcon::reload, "reload",
                       tab && tab->liveWebPage};
}

ButtonState favoriteButton(const std::optional<TabFacts>& tab, bool isFavorite) {
    bool favorite = tab && isFavorite;
    return ButtonState{favorite ? MirlIcon::favoriteFilled : MirlIcon::favorite,
                       favorite ? "remove favorite" : "bookmark this page", tab && tab->url.has_value()};
}

bool savePageEnabled(const std::optional<TabFacts>& tab) { return tab && tab->url && !tab->loading; }

Background background(const ChromePalette& palette, bool reduceTransparency,
                      std::optional<double> windowTransparency) {
    Background result;
    if (palette.privateMode) result.base = ChromePalette::privateBackdrop();
    else result.base = ChromePalette::usableSample(palette.sample).value_or(greyColor(palette.dark ? 0.15 : 0.88));
    // Opacity is still 1 and there is no material, so shown gives the plain base.
    if (reduceTransparency) return result;
    double t = windowTransparency.value_or(0);
    // A missing, zero, negative or non-finite transparency gets the fixed opacities below.
    // Otherwise 0.5 gives 1 - 0.36 = 0.64, and values from 1 up stop at 0.28.
    if (std::isfinite(t) && t > 0) {
        result.windowBackdrop = true;
        result.opacity = 1 - 0.72 * std::min(t, 1.0);
    } else if (palette.privateMode) {
        result.opacity = 0.82;
    } else {
        result.opacity = palette.sample ? 0.18 : 0.28;
    }
    if (!result.windowBackdrop) result.material = greyColor(palette.dark ? 0.15 : 0.88);
    return result;
}

RgbaColor Background::shown() const {
    if (!material) return base;
    // Mixes each channel by opacity: a base of 1 at 0.18 over 0.88 gives 0.18 + 0.7216 = 0.9016.
    auto mix = [&](double over, double under) { return over * opacity + under * (1 - opacity); };
    return RgbaColor{mix(base.red, material->red), mix(base.green, material->green), mix(base.blue, material->blue), 1};
}

std::string addressFallback(const std::optional<TabFacts>& tab) {
    if (!tab) return "search or surf...";
    return address(tab->page);
}

}  // namespace mirl::ToolbarRules
