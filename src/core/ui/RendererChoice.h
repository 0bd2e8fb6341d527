#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "core/sites/ChromeControls.h"

namespace mirl {

// Whether a GL driver of this name (the driver's GL_RENDERER text) draws on the processor.
bool isSoftwareGLRenderer(std::string_view glRenderer);

// The toolkit renderer the windows should take, or none to leave the toolkit's own choice. On a
// GL driver that draws on the processor (every machine without a GPU driver) the toolkit's GL
// renderer draws the whole window for every frame, so a turning loading arc keeps several cores
// busy; cairo draws only what changed. A renderer the user chose (`GSK_RENDERER`) always stands.
std::optional<std::string> preferredWindowRenderer(const char* userChoice, std::string_view glRenderer);

// The toolkit renderer a window draws with.
enum class ToolkitRenderer { cairo, gl, other };
// The renderer of the toolkit's class of this name: its GL renderer is "GskGLRenderer", and
// "GskNglRenderer" in the versions that keep the older one beside it.
ToolkitRenderer toolkitRendererNamed(std::string_view className);
// How a window under `renderer` redraws a small change of it, `glRenderer` being the name of the
// display's GL driver. A renderer other than cairo and GL (Vulkan, say) is taken to redraw the
// whole window, on the graphics card.
WindowRedraws windowRedraws(ToolkitRenderer renderer, std::string_view glRenderer);

}  // namespace mirl
