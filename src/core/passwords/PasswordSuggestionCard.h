#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/passwords/PasswordPageMessages.h"

namespace mirl {

// The card of saved usernames under a focused login field: which rows it shows, where it sits
// and what the page's keys do to its selection.

// The usernames containing the typed text (trimmed; case and diacritics ignored), in their
// order; all of them when nothing is typed.
std::vector<std::string> matchingUsernames(const std::vector<std::string>& usernames, std::string_view query);

struct SuggestionRect {
    double x = 0, y = 0, width = 0, height = 0;
    double maxX() const { return x + width; }
    double maxY() const { return y + height; }
    bool isEmpty() const { return width <= 0 || height <= 0; }
    bool intersects(const SuggestionRect& other) const;
    SuggestionRect intersection(const SuggestionRect& other) const;
    bool operator==(const SuggestionRect&) const = default;
};

// A header and a footer of 32 points, and up to four rows of 42; more rows scroll.
inline constexpr double suggestionHeaderHeight = 32;
inline constexpr double suggestionFooterHeight = 32;
inline constexpr double suggestionRowHeight = 42;

// Where the card goes for `rowCount` rows next to `field`, inside `visibleArea` (y downwards):
// below the field when it fits, else on the side with more room; none without room for one row.
struct PasswordSuggestionPlacement {
    SuggestionRect frame;
    bool above = false;
    bool operator==(const PasswordSuggestionPlacement&) const = default;

    static std::optional<PasswordSuggestionPlacement> make(int rowCount, const SuggestionRect& field,
                                                           const SuggestionRect& visibleArea);
};

// The web view's part that the card may cover: the view's bounds below its top inset, within
// the area the overlay has.
SuggestionRect suggestionVisibleArea(const SuggestionRect& overlayBounds, const SuggestionRect& webViewBounds,
                                     double topInset);

// The field of `anchor` (CSS pixels of the page's visual viewport) in the coordinates of the
// web view's bounds: the viewport fills the view, so its width gives the page's scale.
SuggestionRect suggestionFieldRect(const PasswordFieldAnchor& anchor, const SuggestionRect& webViewBounds);

// The site the card's header names: the host of the origin, or the whole origin without one.
std::string suggestionSiteName(const std::string& origin);

// How the card comes and goes: it fades in over 0.16 s while sliding 4 points out of its field
// over 0.18 s, and fades out over 0.12 s, to be taken away 0.13 s after it began to go; both
// moves ease out, the fade in runs evenly.
inline constexpr double suggestionAppearDuration = 0.16;
inline constexpr double suggestionSlideDuration = 0.18;
inline constexpr double suggestionSlideDistance = 4;
inline constexpr double suggestionFadeDuration = 0.12;
inline constexpr double suggestionRemovalDelay = 0.13;

struct SuggestionCardLook {
    double opacity = 1;
    // Points downwards from the card's place.
    double offsetY = 0;
    bool operator==(const SuggestionCardLook&) const = default;
};
// `elapsed` seconds after the card began to show: a card above its field starts lower, one
// below it higher, each nearer the field.
SuggestionCardLook suggestionAppearance(double elapsed, bool above);
// `elapsed` seconds after the card began to go, from the opacity it had then.
SuggestionCardLook suggestionDisappearance(double elapsed, double startOpacity);

// What a key the page forwards does: the new selection and what follows from it.
struct SuggestionKeyAnswer {
    enum class Action { none, dismiss, fill, openPicker };
    int selection = -1;
    Action action = Action::none;
    // The row to fill.
    std::optional<std::string> username;
    bool operator==(const SuggestionKeyAnswer&) const = default;
};
// `usernames` are the rows shown, followed by the picker row when `systemRow`.
SuggestionKeyAnswer suggestionKey(std::string_view key, const std::vector<std::string>& usernames,
                                  bool systemRow, int selection);

}  // namespace mirl
