/*
 * Works out the link capsule's text, visibility, width and side. Apart from LinkPreviewAvoidance,
 * which remembers the side, the functions keep no state.
 */
#include "core/web/LinkPreview.h"

#include <algorithm>
#include <cmath>

#include "core/base/Text.h"
#include "core/base/UrlValue.h"
#include "core/web/LinkDisposition.h"

namespace mirl {

std::string linkPreviewText(const std::string& link, const ModifierKeys& keys) {
    auto url = Url::parse(link);
    // Lowercased so that "HTTPS:" counts as a web link; a link that doesn't parse or has no scheme
    // is shown as it is.
    const std::string scheme = url && url->scheme() ? asciiLowercased(*url->scheme()) : "";
    if (scheme != "http" && scheme != "https") return link;
    switch (linkDisposition(keys)) {
    case LinkDisposition::backgroundTab: return "open " + link + " in a new tab";
    case LinkDisposition::foregroundTab: return "open " + link + " in a new tab and focus it";
    case LinkDisposition::newWindow: return "open " + link + " in a new window";
    case LinkDisposition::inPlace: return link;
    }
    return link;
}

bool linkPreviewShows(bool preferenceOn, bool omnibarVisible, bool elementFullScreen, bool linkHovered) {
    return preferenceOn && !omnibarVisible && !elementFullScreen && linkHovered;
}

double linkPreviewMaximumWidth(double surfaceWidth) {
    const double width = (surfaceWidth - 32) * 0.45;
    // std::clamp would pass a NaN through. A surface of 500 gives 210.6, one of 1000 gives 435.6
    // and is held to 420.
    if (!std::isfinite(width)) return 0;
    return std::clamp(width, 0.0, 420.0);
}

double linkPreviewWidth(double textWidth, double maximum) {
    return std::min(textWidth + 18, maximum);
}

std::optional<bool> LinkPreviewAvoidance::evaluate(std::optional<std::pair<double, double>> point, double rowWidth,
                                                   double rowHeight) {
    // The hot area stays at the leading side even while the capsule is at the trailing one, so
    // moving away doesn't itself bring the capsule back under the pointer.
    const double hotWidth = std::min(previewWidth, rowWidth);
    bool inside = false;
    if (point && hotWidth > 0)
        inside = point->first >= 0 && point->first < hotWidth && point->second >= 0 && point->second < rowHeight;
    if (inside == onRight) return std::nullopt;
    onRight = inside;
    return inside;
}

}  // namespace mirl
