/*
 * Formats a playback time as clock text, with whole seconds cut rather than rounded.
 */
#include "core/media/MediaTimeText.h"

#include <cmath>
#include <cstdint>
#include <cstdio>

namespace mirl {

std::string mediaTimeText(double seconds) {
    // 2^62: past it the whole seconds no longer fit the arithmetic below.
    constexpr double limit = 4611686018427387904.0;
    // These checks come before the cast, as converting NaN or an out-of-range double to an integer
    // is undefined.
    if (!std::isfinite(seconds) || seconds < 0 || seconds >= limit) return "--:--";
    const auto s = static_cast<std::int64_t>(seconds);
    char text[48];
    // 59.9 gives "0:59", 3599 gives "59:59" and 3725 gives "1:02:05"; minutes are padded only
    // behind hours.
    if (s < 3600)
        std::snprintf(text, sizeof text, "%lld:%02lld", static_cast<long long>(s / 60),
                      static_cast<long long>(s % 60));
    else
        std::snprintf(text, sizeof text, "%lld:%02lld:%02lld", static_cast<long long>(s / 3600),
                      static_cast<long long>((s / 60) % 60), static_cast<long long>(s % 60));
    return text;
}

}  // namespace mirl
