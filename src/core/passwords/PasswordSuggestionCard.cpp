/*
 * Computes the rows, place, motion and key handling of the username suggestion card, without
 * keeping state. suggestionFieldRect turns a page anchor into view coordinates and
 * suggestionVisibleArea gives the room there is; PasswordSuggestionPlacement::make needs both
 * rectangles in the same coordinates to fit the card beside the field. A selection is an index
 * into the shown rows, -1 for none, with the picker row after the usernames.
 */
#include "core/passwords/PasswordSuggestionCard.h"

#include <algorithm>

#include "core/base/AnimatedValue.h"
#include "core/base/Text.h"
#include "core/base/UnicodeText.h"
#include "core/base/UrlValue.h"

namespace mirl {

std::vector<std::string> matchingUsernames(const std::vector<std::string>& usernames,
                                           std::string_view query) {
    // Only white space counts as nothing typed. The result is a view into query, so it mustn't
    // outlive it.
    std::string_view typed = trimmedWhitespaceAndNewlines(query);
    if (typed.empty()) return usernames;
    std::vector<std::string> matching;
    for (const auto& username : usernames)
        if (standardContains(username, typed)) matching.push_back(username);
    return matching;
}

bool SuggestionRect::intersects(const SuggestionRect& other) const { return !intersection(other).isEmpty(); }

SuggestionRect SuggestionRect::intersection(const SuggestionRect& other) const {
    double left = std::max(x, other.x), top = std::max(y, other.y);
    double right = std::min(maxX(), other.maxX()), bottom = std::min(maxY(), other.maxY());
    // Rectangles that only touch share no area: 0 to 10 and 10 to 20 give left 10 and right 10,
    // hence the empty rectangle and no negative size.
    if (right <= left || bottom <= top) return {};
    return {left, top, right - left, bottom - top};
}

std::optional<PasswordSuggestionPlacement> PasswordSuggestionPlacement::make(int rowCount,
                                                                             const SuggestionRect& field,
                                                                             const SuggestionRect& area) {
    constexpr double inset = 8, gap = 6;
    // The 160 applies to the area before the insets, so at least 144 remain for the card.
    if (rowCount <= 0 || area.isEmpty() || !field.intersects(area) || area.width < 160) return std::nullopt;
    const SuggestionRect inner{area.x + inset, area.y + inset, area.width - 2 * inset,
                               area.height - 2 * inset};
    // A field 200 wide gives a card of 280 and one 500 wide gives 360, but an area of 200 leaves
    // only 184.
    const double width = std::min({std::max(280.0, field.width), 360.0, inner.width});
    // Two rows want 32 + 32 + 84 = 148; ten rows count as four and want 232.
    const double wanted =
        suggestionHeaderHeight + suggestionFooterHeight + suggestionRowHeight * std::min(rowCount, 4);
    const double below = std::max(0.0, inner.maxY() - field.maxY() - gap);
    double height = wanted;
    bool above = false;
    if (wanted > below) {
        const double aboveRoom = std::max(0.0, field.y - inner.y - gap);
        // Equal room keeps the card below. For a wanted 232 with 150 below and 180 above, the card
        // goes above and is 180 high.
        above = aboveRoom > below;
        height = std::min(std::max(aboveRoom, below), wanted);
        // The least height is 106, header and footer with one row.
        if (height < suggestionHeaderHeight + suggestionFooterHeight + suggestionRowHeight)
            return std::nullopt;
    }
    // Shifts the card left when it would pass the right edge. As the width never exceeds the inner
    // width, the upper bound can't fall below inner.x.
    const double x = std::min(std::max(field.x, inner.x), inner.maxX() - width);
    const double y = above ? field.y - gap - height : field.maxY() + gap;
    return PasswordSuggestionPlacement{{x, y, width, height}, above};
}

SuggestionRect suggestionVisibleArea(const SuggestionRect& overlayBounds, const SuggestionRect& webViewBounds,
                                     double topInset) {
    SuggestionRect area = overlayBounds.intersection(webViewBounds);
    if (area.isEmpty()) return {};
    // Takes the lower of the overlay's top and the inset's edge. An inset that swallows the area
    // gives height 0, which make() refuses as empty.
    const double top = std::max(area.y, webViewBounds.y + topInset);
    return {area.x, top, area.width, std::max(0.0, area.maxY() - top)};
}

SuggestionRect suggestionFieldRect(const PasswordFieldAnchor& anchor, const SuggestionRect& view) {
    // A view 800 wide over a viewport of 400 gives scale 2, so an anchor x of 10 lands 20 right of
    // the view's edge. Heights use the same scale; without usable widths it is 1.
    const double scale = anchor.viewportWidth > 0 && view.width > 0 ? view.width / anchor.viewportWidth : 1;
    return {view.x + anchor.x * scale, view.y + anchor.y * scale, anchor.width * scale,
            anchor.height * scale};
}

std::string suggestionSiteName(const std::string& origin) {
    auto url = Url::parse(origin);
    if (url && url->host() && !url->host()->empty()) return *url->host();
    return origin;
}

SuggestionCardLook suggestionAppearance(double elapsed, bool above) {
    const double fade = std::clamp(elapsed / suggestionAppearDuration, 0.0, 1.0);
    const double slide = AnimationCurve::easeOut(suggestionSlideDuration).progress(elapsed);
    // Positive is downwards, so a card above its field starts 4 points lower and one below starts
    // 4 points higher, both ending at 0.
    const double start = above ? suggestionSlideDistance : -suggestionSlideDistance;
    return {fade, start * (1 - slide)};
}

SuggestionCardLook suggestionDisappearance(double elapsed, double startOpacity) {
    const double fade = AnimationCurve::easeOut(suggestionFadeDuration).progress(elapsed);
    // Scaling from the starting opacity avoids a jump when the card goes while still fading in:
    // from 0.5 it falls to 0, not from 1.
    return {std::clamp(startOpacity, 0.0, 1.0) * (1 - fade), 0};
}

SuggestionKeyAnswer suggestionKey(std::string_view key, const std::vector<std::string>& usernames,
                                  bool systemRow, int selection) {
    const int users = static_cast<int>(usernames.size());
    const int rows = users + (systemRow ? 1 : 0);
    SuggestionKeyAnswer answer;
    // Escape, Enter and unknown keys leave the selection as it was.
    answer.selection = selection;
    if (key == "Escape") {
        answer.action = SuggestionKeyAnswer::Action::dismiss;
    } else if (key == "ArrowDown") {
        // From -1 this selects row 0, and from the last row it wraps to 0. The test for no rows
        // avoids a remainder by zero.
        answer.selection = rows == 0 ? -1 : (selection + 1) % rows;
    } else if (key == "ArrowUp") {
        // Both -1 and 0 go to the last row.
        answer.selection = rows == 0 ? -1 : selection < 1 ? rows - 1 : selection - 1;
    } else if (key == "Enter") {
        // With 3 usernames the picker row has index 3. Enter without a selection matches neither
        // branch and does nothing.
        if (systemRow && selection == users) {
            answer.action = SuggestionKeyAnswer::Action::openPicker;
        } else if (selection >= 0 && selection < users) {
            answer.action = SuggestionKeyAnswer::Action::fill;
            answer.username = usernames[selection];
        }
    }
    return answer;
}

}  // namespace mirl
