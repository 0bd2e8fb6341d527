#include "core/extensions/ExtensionPopupSize.h"

#include <algorithm>
#include <cmath>

namespace mirl {

namespace {

bool isPositive(double value) { return std::isfinite(value) && value > 0; }

double fitted(double requested, double fallback, double least, double most, double room) {
    if (!isPositive(requested)) return std::min(fallback, room);
    return std::min({std::max(requested, least), most, room});
}

}  // namespace

PopupSize fittedContentSize(PopupSize requested, PopupSize workArea) {
    return {fitted(requested.width, 360, 64, 800, workArea.width - 32),
            fitted(requested.height, 420, 40, 900, workArea.height - 64)};
}

bool isPopupResizeRequest(PopupSize requested) { return requested.width > 0 && requested.height > 0; }

}  // namespace mirl
