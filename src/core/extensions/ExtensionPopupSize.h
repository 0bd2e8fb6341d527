#pragma once

#include <optional>
#include <string_view>

namespace mirl {

struct PopupSize {
    double width = 0;
    double height = 0;
    friend bool operator==(const PopupSize&, const PopupSize&) = default;
};

// The size an extension's pop-up may take on a monitor of the given work area: its request held
// to 64 × 40 at least and 800 × 900 at most, leaving room on the monitor; a request that is no
// positive finite number takes 360 × 420. The room wins over the least size on a tiny monitor.
PopupSize fittedContentSize(PopupSize requested, PopupSize workArea);

// Whether a pop-up's size change asks anything: both sides greater than zero.
bool isPopupResizeRequest(PopupSize requested);

// The size a pop-up page reports for its layout, as the JSON [width, height]; none for anything
// else.
std::optional<PopupSize> reportedPopupSize(std::string_view json);

}  // namespace mirl
