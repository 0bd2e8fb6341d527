#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "core/base/RgbaColor.h"
#include "core/base/Uuid.h"
#include "core/icons/MirlIcon.h"
#include "core/model/SearchRedirect.h"
#include "core/omnibar/Suggestion.h"

namespace mirl {

class TopLevelDomains;
struct BrowserPreferences;
struct Profile;

// What the address-bar panel shows and how its keys read, as plain functions: the views only
// draw the answers.

// The keys of a modified submission by their roles. On Linux: Shift is Shift, `command` is Ctrl,
// `option` is Alt, and `control` (copy the address) is Ctrl+Alt, because Ctrl alone is taken.
struct OmnibarKeys {
    bool shift = false;
    bool control = false;
    bool option = false;
    bool command = false;
    // A key that plays no part here (Super) is held: no combination matches.
    bool other = false;

    bool empty() const { return !shift && !control && !option && !command && !other; }
    bool operator==(const OmnibarKeys&) const = default;
};

// The Linux modifier state read as the panel's keys.
OmnibarKeys omnibarKeys(bool shift, bool ctrl, bool alt, bool super);

// The four things a modified Return or click can do.
enum class ModifiedReturnAction { newTab, backgroundTab, copyAddress, alternateSearch };

// The action for the held keys under the alternate-search setting (none: the default record).
std::optional<ModifiedReturnAction> modifiedAction(const OmnibarKeys& keys,
                                                   const std::optional<SearchRedirect>& redirect);

// The footer's alternate-search hint: the shortcut's key label and the provider's title.
struct AlternateSearchHint {
    std::string keys;
    std::string title;
    bool operator==(const AlternateSearchHint&) const = default;
};
std::optional<AlternateSearchHint> alternateSearchHint(const BrowserPreferences& preferences);
// "Ctrl+↵", "Alt+↵", "Ctrl+Shift+↵".
std::string shortcutLabel(SearchRedirect::Shortcut shortcut);

// The hint the rows show instead of their detail while Ctrl+Alt is held.
inline constexpr std::string_view copyAddressHint = "copy address";

// A row's hint on the right: what the held keys would do, else its detail.
std::string rowHint(const Suggestion& row, bool paletteText, std::optional<ModifiedReturnAction> action,
                    const std::optional<SearchRedirect>& redirect, const TopLevelDomains& domains);
// The glyph at the row's end.
MirlIcon rowActionIcon(const Suggestion& row, bool paletteText, std::optional<ModifiedReturnAction> action);
// The unencrypted mark: a place row whose destination resolves to an http address.
bool rowShowsInsecureMark(const Suggestion& row, const TopLevelDomains& domains);
// The row's title text.
std::string rowTitle(const Suggestion& row, const TopLevelDomains& domains);

// A row's highlight, strongest first.
enum class RowHighlight { selected, hovered, first, none };
RowHighlight rowHighlight(std::size_t index, std::size_t selectedIndex, bool hovered);
// The fill's opacity (tint for selected and first, the text colour for hovered).
double rowHighlightOpacity(RowHighlight highlight);

// The card's colours for the window's selected profile.
struct OmnibarCardColors {
    // The ground: a private profile's grey; none for the desktop's own control background.
    std::optional<RgbaColor> surface;
    // Laid over the ground: the profile's tint at 0.08 while the preference asks for it, never
    // for a private profile.
    std::optional<RgbaColor> tint;
    // The rows' highlight colour, at the opacity of rowHighlightOpacity (the pointer's hover
    // takes the text colour instead).
    RgbaColor highlight;
    // Light text on a dark ground.
    bool dark = false;
};
OmnibarCardColors omnibarCardColors(const Profile& profile, const BrowserPreferences& preferences);

// The panel's width for the width available to it.
double omnibarPanelWidth(double available);

// The card's heights from the row count: rows of 32 points, 4 apart, 8 above and below.
struct OmnibarPanelLayout {
    double natural = 0;
    double listHeight = 0;
    double fadeHeight = 0;
    double panelHeight = 86;
    bool showsList() const { return listHeight > 0; }
    // The fade drawn over the list's cut-off bottom: none where the desktop asks for less
    // transparency.
    double bottomFade(bool reduceTransparency) const { return reduceTransparency ? 0 : fadeHeight; }
};
OmnibarPanelLayout omnibarPanelLayout(std::size_t rowCount, bool hasStatusText, double suggestionHeight);

// Where the overlay puts the card in an area of w × h points.
struct OmnibarOverlayGeometry {
    double suggestionHeight = 0;
    double topInset = 0;
    double width = 0;
};
OmnibarOverlayGeometry omnibarOverlayGeometry(double width, double height);

// Suggestion icons: the identity that ties a loaded favicon to its request, whether a favicon
// is looked up at all, the glyph shown otherwise and the image's corner radius.
std::string suggestionIconIdentity(const Uuid& profileID, const Suggestion& row, bool cachedOnly,
                                   const TopLevelDomains& domains);
bool suggestionIconLooksUp(const Suggestion& row);
MirlIcon suggestionFallbackGlyph(const Suggestion& row, const TopLevelDomains& domains);
double suggestionIconCornerRadius(double size);

// The header shows the selected row's icon only while the field shows that row's text.
bool headerShowsSuggestionIcon(bool hasSelection, const std::optional<std::string>& presented, bool isCurrent,
                               const std::optional<std::string>& inlineCompletion,
                               const std::optional<std::string>& actionPreview);

// What the field draws after the caret and what it reports to the panel.
struct FieldSuggestion {
    std::string shown;  // empty: nothing drawn
    std::optional<std::string> reported;
    bool operator==(const FieldSuggestion&) const = default;
};
inline constexpr std::string_view previewSeparator = "  \u2013  ";
// `caretAtEnd`: an empty selection at the end of the text.
FieldSuggestion fieldSuggestion(std::string_view text, bool composing, bool caretAtEnd,
                                const std::optional<std::string>& inlineCompletion,
                                const std::optional<std::string>& actionPreview);
// The characters Tab inserts at the caret; none leaves Tab to the panel's completion.
std::optional<std::string> tabInsertion(std::string_view text, const std::optional<std::string>& inlineCompletion);

// The trailing fade of the drawn suggestion: the fraction of the overlay width where it
// starts fading, or none when the text fits.
std::optional<double> trailingFadeStart(double overlayWidth, double startX, double naturalWidth);
// The left-edge fade of scrolled text: whether it shows, and the fraction it covers.
bool overflowFadeVisible(bool fadesOverflow, double scrollX, double clipWidth);
double overflowFadeStop(double clipWidth);

}  // namespace mirl
