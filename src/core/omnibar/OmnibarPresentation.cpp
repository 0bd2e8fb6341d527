/*
 * Turns held keys, suggestion rows, preferences and window sizes into what the address bar draws:
 * hints, icons, highlights, card measures and the completion text in the field. The functions keep
 * no state, so the same input gives the same answer on every call. Key handling runs in two steps:
 * `omnibarKeys` maps the physical keys to roles, and `modifiedAction` maps the roles to an action,
 * which `rowHint` and `rowActionIcon` then take. Row functions that need an address get it from
 * `rowURL`.
 */
#include "core/omnibar/OmnibarPresentation.h"

#include <algorithm>
#include <cmath>

#include "core/addresses/AddressRules.h"
#include "core/base/SiteOriginKey.h"
#include "core/base/Text.h"
#include "core/base/UnicodeText.h"
#include "core/base/UrlValue.h"
#include "core/model/BrowserPreferences.h"
#include "core/model/Profile.h"
#include "core/profiles/ProfileTint.h"
#include "core/ui/ChromePalette.h"
#include "core/ui/WindowSurface.h"

namespace mirl {

OmnibarKeys omnibarKeys(bool shift, bool ctrl, bool alt, bool super) {
    OmnibarKeys keys;
    keys.shift = shift;
    keys.other = super;
    // Ctrl and Alt together stand for control alone, so control is not set along with command or
    // option. Ctrl by itself is command, and Alt by itself is option.
    if (ctrl && alt) {
        keys.control = true;
    } else {
        keys.command = ctrl;
        keys.option = alt;
    }
    return keys;
}

std::optional<ModifiedReturnAction> modifiedAction(const OmnibarKeys& keys,
                                                   const std::optional<SearchRedirect>& redirect) {
    if (keys.other) return std::nullopt;
    using Shortcut = SearchRedirect::Shortcut;
    // With no redirect stored, alternate search is on and sits on command-return;
    // `alternateSearchHint` assumes the same default, so change both together.
    const bool enabled = !redirect || redirect->enabled;
    const Shortcut shortcut = redirect ? redirect->shortcut : Shortcut::commandReturn;
    const OmnibarKeys shift{.shift = true};
    const OmnibarKeys control{.control = true};
    const OmnibarKeys option{.option = true};
    const OmnibarKeys command{.command = true};
    const OmnibarKeys commandShift{.shift = true, .command = true};
    // The whole key set must match, so an extra key such as shift with option falls through to no
    // action.
    if (keys == shift) return ModifiedReturnAction::newTab;
    if (keys == control) return ModifiedReturnAction::copyAddress;
    // Option-return has an action in either case: it opens a background tab unless an enabled
    // redirect claims it. Command and command-shift have no such fallback.
    if (keys == option)
        return enabled && shortcut == Shortcut::optionReturn ? ModifiedReturnAction::alternateSearch
                                                              : ModifiedReturnAction::backgroundTab;
    if (keys == command && enabled && shortcut == Shortcut::commandReturn)
        return ModifiedReturnAction::alternateSearch;
    if (keys == commandShift && enabled && shortcut == Shortcut::commandShiftReturn)
        return ModifiedReturnAction::alternateSearch;
    return std::nullopt;
}

std::string shortcutLabel(SearchRedirect::Shortcut shortcut) {
    switch (shortcut) {
        case SearchRedirect::Shortcut::optionReturn:
            return "Alt+↵";
        case SearchRedirect::Shortcut::commandShiftReturn:
            return "Ctrl+Shift+↵";
        case SearchRedirect::Shortcut::commandReturn:
            break;
    }
    return "Ctrl+↵";
}

std::optional<AlternateSearchHint> alternateSearchHint(const BrowserPreferences& preferences) {
    const auto& redirect = preferences.alternateSearch;
    if (redirect && !redirect->enabled) return std::nullopt;
    using Provider = SearchRedirect::Provider;
    // Turning AI features off hides the hint for these providers alone. The default provider used
    // without a redirect is not among them, so its hint stays.
    if (preferences.aiFeaturesEnabled == false && redirect &&
        (redirect->provider == Provider::chatgpt || redirect->provider == Provider::claude ||
         redirect->provider == Provider::appleIntelligence))
        return std::nullopt;
    if (!redirect) return AlternateSearchHint{shortcutLabel(SearchRedirect::Shortcut::commandReturn),
                                              title(Provider::perplexity)};
    return AlternateSearchHint{shortcutLabel(redirect->shortcut), title(redirect->provider)};
}

namespace {

bool isPlaceKind(SuggestionKind kind) {
    return kind != SuggestionKind::search && kind != SuggestionKind::page && kind != SuggestionKind::command;
}

std::optional<Url> rowURL(const Suggestion& row, const TopLevelDomains& domains) {
    if (!isPlaceKind(row.kind)) return std::nullopt;
    // The search engine is fixed here, so the result does not follow the user's choice of engine.
    // Callers must expect no address, as for search, page and command rows.
    return resolveAddressInput(row.destination, SearchEngine::google, std::nullopt, domains);
}

}  // namespace

std::string rowHint(const Suggestion& row, bool paletteText, std::optional<ModifiedReturnAction> action,
                    const std::optional<SearchRedirect>& redirect, const TopLevelDomains& domains) {
    // Palette rows and saved splits ignore the held keys, the same condition as in
    // `rowActionIcon`, so that text and icon agree.
    if (!paletteText && !row.savedSplitID && action) {
        const bool search = row.kind == SuggestionKind::search;
        switch (*action) {
            case ModifiedReturnAction::newTab:
                if (row.pinnedShortcutID) return "open in new tab";
                return search ? "search in new tab" : "go to site in new tab";
            case ModifiedReturnAction::backgroundTab:
                return search ? "search in background tab" : "open in background tab";
            case ModifiedReturnAction::copyAddress:
                return search ? "copy search URL" : std::string(copyAddressHint);
            case ModifiedReturnAction::alternateSearch:
                return std::string("search with ") +
                       title(redirect ? redirect->provider : SearchRedirect::Provider::perplexity);
        }
    }
    if (suggestionSearchQuery(row, domains)) {
        if (row.kind == SuggestionKind::tab) return row.detail;
        if (row.kind == SuggestionKind::favorite) return "favorite – Google search";
        return "Google search";
    }
    for (std::string_view scheme : {"https://", "http://"})
        if (startsWithIgnoringAsciiCase(row.detail, scheme)) return row.detail.substr(scheme.size());
    return row.detail;
}

MirlIcon rowActionIcon(const Suggestion& row, bool paletteText, std::optional<ModifiedReturnAction> action) {
    if (paletteText || row.savedSplitID) return MirlIcon::forward;
    if (action) return *action == ModifiedReturnAction::copyAddress ? MirlIcon::copy : MirlIcon::forward;
    return row.kind == SuggestionKind::tab ? MirlIcon::sidebar : MirlIcon::forward;
}

bool rowShowsInsecureMark(const Suggestion& row, const TopLevelDomains& domains) {
    auto url = rowURL(row, domains);
    return url && url->scheme() == "http";
}

std::string rowTitle(const Suggestion& row, const TopLevelDomains& domains) {
    if (!row.title.empty()) return suggestionDisplayTitle(row, domains);
    return displayAddressWithoutQuery(rowURL(row, domains));
}

RowHighlight rowHighlight(std::size_t index, std::size_t selectedIndex, bool hovered) {
    // The order decides: a selected row stays selected under the pointer, and the first row's own
    // highlight gives way to both other states.
    if (index == selectedIndex) return RowHighlight::selected;
    if (hovered) return RowHighlight::hovered;
    if (index == 0) return RowHighlight::first;
    return RowHighlight::none;
}

double rowHighlightOpacity(RowHighlight highlight) {
    switch (highlight) {
        case RowHighlight::selected:
            return 0.25;
        case RowHighlight::hovered:
            return 0.07;
        case RowHighlight::first:
            return 0.08;
        case RowHighlight::none:
            break;
    }
    return 0;
}

double omnibarPanelWidth(double available) {
    if (!std::isfinite(available)) return 520;
    // Width grows from 440 towards 600 with diminishing steps: 960 available gives 440 + 160 * (1
    // - 1/e), about 541. In narrow windows the cap wins, keeping 48 free: 480 available gives 432,
    // not 440.
    const double w = 440 + 160 * (1 - std::exp(-std::max(available - 480, 0.0) / 480));
    const double cap = std::max(available - 48, 0.0);
    return cap > 600 ? std::min(w, 600.0) : std::min(w, cap);
}

OmnibarPanelLayout omnibarPanelLayout(std::size_t rowCount, bool hasStatusText, double suggestionHeight) {
    OmnibarPanelLayout layout;
    const std::size_t n = hasStatusText ? 1 : rowCount;
    if (n == 0) return layout;
    const double count = static_cast<double>(n);
    // Rows are 32 high with gaps of 4 and 16 of padding: 3 rows give 96 + 8 + 16 = 120. Status
    // text replaces the rows and counts as one.
    layout.natural = 32 * count + 4 * (count - 1) + 16;
    layout.listHeight = std::min(layout.natural, suggestionHeight);
    // Ten rows need 372; with 228 allowed the list is cut to 228 and gets a fade.
    layout.fadeHeight = layout.listHeight < layout.natural ? 12 : 0;
    // `OmnibarListMotion::listHeight` subtracts the same 1 and 86 to get the list's height back,
    // so the numbers must change together.
    layout.panelHeight = 1 + layout.listHeight + 86;
    return layout;
}

OmnibarOverlayGeometry omnibarOverlayGeometry(double width, double height) {
    OmnibarOverlayGeometry geometry;
    geometry.suggestionHeight = std::min(std::max(height - 108, 36.0), 228.0);
    // Centres the card as if its list had the full allowed height, so the top edge does not move
    // as rows come and go. A height of 600 gives (600 - 315) / 2 = 142.5.
    geometry.topInset = std::max((height - (57 + geometry.suggestionHeight + 30)) * 0.5, 12.0);
    geometry.width = omnibarPanelWidth(width);
    return geometry;
}

std::string suggestionIconIdentity(const Uuid& profileID, const Suggestion& row, bool cachedOnly,
                                   const TopLevelDomains& domains) {
    // Rows without a site share the empty text, so within one profile they have the same identity
    // for a given `cachedOnly`.
    std::string site = siteOriginKey(rowURL(row, domains)).value_or("");
    return profileID.toString() + ":" + site + ":" + (cachedOnly ? "true" : "false");
}

bool suggestionIconLooksUp(const Suggestion& row) { return isPlaceKind(row.kind); }

MirlIcon suggestionFallbackGlyph(const Suggestion& row, const TopLevelDomains& domains) {
    return suggestionSearchQuery(row, domains) ? MirlIcon::search : row.icon;
}

OmnibarCardColors omnibarCardColors(const Profile& profile, const BrowserPreferences& preferences) {
    OmnibarCardColors colors;
    colors.highlight = tintColor(profile);
    // Private mode is tested first, so a private card gets no tint even when the preference asks
    // for one.
    if (profile.privateMode) {
        colors.surface = ChromePalette::privateSurface();
        colors.dark = true;
    } else if (preferences.effectiveTintWonderbar()) {
        colors.tint = colors.highlight;
        colors.tint->alpha = 0.08;
    }
    return colors;
}

double suggestionIconCornerRadius(double size) { return std::max(size * 0.2, 2.0); }

bool headerShowsSuggestionIcon(bool hasSelection, const std::optional<std::string>& presented, bool isCurrent,
                               const std::optional<std::string>& inlineCompletion,
                               const std::optional<std::string>& actionPreview) {
    if (!hasSelection || !presented || !isCurrent) return false;
    // `presented` holds a value here, so an absent completion or preview cannot equal it.
    return presented == inlineCompletion || presented == actionPreview;
}

FieldSuggestion fieldSuggestion(std::string_view text, bool composing, bool caretAtEnd,
                                const std::optional<std::string>& inlineCompletion,
                                const std::optional<std::string>& actionPreview) {
    if (composing || text.empty() || !caretAtEnd) return {};
    const std::size_t typed = characterCount(text);
    const bool hasPreview = actionPreview && !actionPreview->empty();
    // Case must match for a completion: "git" with "github.com" shows "hub.com". A different
    // action preview follows after the separator, yet the completion is what is returned as the
    // suggestion's full text.
    if (inlineCompletion && inlineCompletion->starts_with(text) && characterCount(*inlineCompletion) > typed) {
        std::string shown = dropCharacters(*inlineCompletion, typed);
        if (hasPreview && actionPreview != inlineCompletion) shown += std::string(previewSeparator) + *actionPreview;
        return {shown, inlineCompletion};
    }
    if (hasPreview) {
        std::string shown;
        // Here case is ignored, so "Git" also continues into "github.com"; a preview that does not
        // continue the text is shown whole after the separator.
        if (lowercased(*actionPreview).starts_with(lowercased(text)))
            shown = dropCharacters(*actionPreview, typed);
        else
            shown = std::string(previewSeparator) + *actionPreview;
        return {shown, actionPreview};
    }
    return {};
}

std::optional<std::string> tabInsertion(std::string_view text, const std::optional<std::string>& inlineCompletion) {
    // Empty text is a prefix of everything, so it yields the whole completion. Composition and
    // caret position are not looked at here, unlike in `fieldSuggestion`.
    if (!inlineCompletion || !inlineCompletion->starts_with(text)) return std::nullopt;
    const std::size_t typed = characterCount(text);
    if (characterCount(*inlineCompletion) <= typed) return std::nullopt;
    return dropCharacters(*inlineCompletion, typed);
}

std::optional<double> trailingFadeStart(double overlayWidth, double startX, double naturalWidth) {
    const double available = overlayWidth - startX;
    // Overflow of up to half a unit does not count. Written as a negated test, this also turns
    // away NaN sizes.
    if (!(available > 0 && naturalWidth > available + 0.5)) return std::nullopt;
    const double fade = std::min(available, 20.0);
    if (overlayWidth < 1) return std::max(0.0, overlayWidth - fade);
    // The start is a fraction of the overlay's width: width 200, start 50 and natural width 180
    // leave 150, so the fade of 20 begins at 180 / 200 = 0.9.
    return std::max(0.0, (overlayWidth - fade) / overlayWidth);
}

bool overflowFadeVisible(bool fadesOverflow, double scrollX, double clipWidth) {
    return fadesOverflow && scrollX > 0.5 && clipWidth > 0;
}

// A strip of 14 as a fraction of the width, at most a quarter: width 100 gives 0.14, and widths up
// to 56 give 0.25. Widths under 1 skip the division, so zero is harmless.
double overflowFadeStop(double clipWidth) { return clipWidth >= 1 ? std::min(14 / clipWidth, 0.25) : 0.25; }

}  // namespace mirl
