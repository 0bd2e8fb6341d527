/*
 * Chooses a window renderer and tells how windows redraw, both resting on whether the GL driver's
 * name marks it as a software one. Driver names are matched loosely, by lowercase substring, while
 * the toolkit's class names must match exactly.
 */
#include "core/ui/RendererChoice.h"

#include <algorithm>
#include <array>
#include <cctype>

namespace mirl {

bool isSoftwareGLRenderer(std::string_view glRenderer) {
    std::string lowered(glRenderer);
    // The lambda takes an unsigned char because tolower is undefined for negative values other
    // than EOF, which a plain char can hold.
    std::transform(lowered.begin(), lowered.end(), lowered.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    // Mesa's software drivers name themselves so.
    constexpr std::array<std::string_view, 4> software{"llvmpipe", "softpipe", "swrast", "software rasterizer"};
    return std::any_of(software.begin(), software.end(),
                       [&](std::string_view name) { return lowered.find(name) != std::string::npos; });
}

std::optional<std::string> preferredWindowRenderer(const char* userChoice, std::string_view glRenderer) {
    // Tested first, so the user's choice wins even on a software driver. Null and an empty string
    // both count as no choice.
    if (userChoice && *userChoice) return std::nullopt;
    if (isSoftwareGLRenderer(glRenderer)) return "cairo";
    return std::nullopt;
}

ToolkitRenderer toolkitRendererNamed(std::string_view className) {
    if (className == "GskCairoRenderer") return ToolkitRenderer::cairo;
    if (className == "GskGLRenderer" || className == "GskNglRenderer") return ToolkitRenderer::gl;
    return ToolkitRenderer::other;
}

WindowRedraws windowRedraws(ToolkitRenderer renderer, std::string_view glRenderer) {
    switch (renderer) {
        case ToolkitRenderer::cairo:
            return WindowRedraws::changedPart;
        case ToolkitRenderer::gl:
            // The driver's name matters only here; the other renderers give the same answer on any
            // driver.
            return isSoftwareGLRenderer(glRenderer) ? WindowRedraws::wholeWindowOnProcessor
                                                    : WindowRedraws::wholeWindow;
        case ToolkitRenderer::other:
            break;
    }
    return WindowRedraws::wholeWindow;
}

}  // namespace mirl
