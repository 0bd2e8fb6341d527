#pragma once

#include <optional>
#include <string_view>

namespace mirl {

// Whether the Web Inspector docks beside the page or opens in its own window.
enum class InspectorMode { detached, inline_ };

constexpr const char* toString(InspectorMode mode) {
    return mode == InspectorMode::detached ? "detached" : "inline";
}

inline std::optional<InspectorMode> inspectorModeFromString(std::string_view text) {
    if (text == "detached") return InspectorMode::detached;
    if (text == "inline") return InspectorMode::inline_;
    return std::nullopt;
}

}  // namespace mirl
