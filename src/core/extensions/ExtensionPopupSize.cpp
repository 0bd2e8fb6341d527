/*
 * Works out how large an extension's pop-up may be and reads the size its page reports. Each side
 * is fitted on its own, so a bad width doesn't spoil a good height.
 */
#include "core/extensions/ExtensionPopupSize.h"

#include <algorithm>
#include <cmath>

#include "core/base/JsonValue.h"

namespace mirl {

namespace {

bool isPositive(double value) { return std::isfinite(value) && value > 0; }

double fitted(double requested, double fallback, double least, double most, double room) {
    if (!isPositive(requested)) return std::min(fallback, room);
    // The least size is applied first and the limits after it. A width of 10 on a work area 80
    // wide is raised to 64, then cut to the 48 that 80 - 32 leaves.
    return std::min({std::max(requested, least), most, room});
}

}  // namespace

PopupSize fittedContentSize(PopupSize requested, PopupSize workArea) {
    return {fitted(requested.width, 360, 64, 800, workArea.width - 32),
            fitted(requested.height, 420, 40, 900, workArea.height - 64)};
}

bool isPopupResizeRequest(PopupSize requested) { return requested.width > 0 && requested.height > 0; }

std::optional<PopupSize> reportedPopupSize(std::string_view json) {
    JsonValue size;
    try {
        size = parseJson(json);
    } catch (const std::exception&) {
        // Text that isn't JSON counts as no report, like JSON of another shape.
        return std::nullopt;
    }
    if (!size.isArray() || size.size() != 2 || !size[0].isNumber() || !size[1].isNumber())
        return std::nullopt;
    return PopupSize{size[0].asDouble(), size[1].asDouble()};
}

}  // namespace mirl
