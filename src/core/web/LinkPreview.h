#pragma once

#include <optional>
#include <string>

#include "core/web/PageNavigation.h"

namespace mirl {

// The capsule near the bottom of a page that tells where the hovered link leads.

// What the capsule says for a link while `keys` are held: for a web link with Ctrl held, how a
// click opens it ("open … in a new tab"); otherwise the link itself.
std::string linkPreviewText(const std::string& link, const ModifierKeys& keys);

// Whether the capsule shows: the preference is on, the address bar editor is closed, no page
// element is in full screen, and a link is hovered.
bool linkPreviewShows(bool preferenceOn, bool omnibarVisible, bool elementFullScreen, bool linkHovered);

// The widest the capsule may be on a page surface `surfaceWidth` wide: 45 % of the surface less
// its 16-point margins, at most 420, at least 0.
double linkPreviewMaximumWidth(double surfaceWidth);

// The width the capsule takes for a text `textWidth` wide: with its padding, at most `maximum`.
double linkPreviewWidth(double textWidth, double maximum);

// Keeps the capsule out of the pointer's way: the place where it sits at the leading side (the
// leading `previewWidth` of the row behind it) is hot, and while the pointer is there the
// capsule moves to the trailing side.
struct LinkPreviewAvoidance {
    double previewWidth = 0;
    bool onRight = false;

    // Takes a pointer position in the row's coordinates (none when the pointer is elsewhere) and
    // answers the new side when it changes.
    std::optional<bool> evaluate(std::optional<std::pair<double, double>> point, double rowWidth, double rowHeight);
};

}  // namespace mirl
