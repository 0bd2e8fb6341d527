#pragma once

#include <algorithm>
#include <cmath>
#include <optional>

namespace mirl {

// A number that became NaN or infinite cannot be stored, and one such value would make every
// later save of the session fail; stored numbers go through these where they are set.
inline double finiteOr(double value, double fallback) { return std::isfinite(value) ? value : fallback; }

// The same as a form to write a record's member in (see writeFields).
inline auto finiteOr(double fallback) {
    return [fallback](double value) { return finiteOr(value, fallback); };
}

inline std::optional<double> finiteOrNone(std::optional<double> value) {
    if (value && !std::isfinite(*value)) return std::nullopt;
    return value;
}

// The value limited to [low, high]; a value that is not finite gives `fallback`.
inline double limitedFinite(double value, double low, double high, double fallback) {
    return std::isfinite(value) ? std::clamp(value, low, high) : fallback;
}

}  // namespace mirl
