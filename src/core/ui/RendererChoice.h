#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace mirl {

// Whether a GL driver of this name (the driver's GL_RENDERER text) draws on the processor.
bool isSoftwareGLRenderer(std::string_view glRenderer);

// The toolkit renderer the windows should take, or none to leave the toolkit's own choice. On a
// GL driver that draws on the processor (every machine without a GPU driver) the toolkit's GL
// renderer draws the whole window for every frame, so a turning loading arc keeps several cores
// busy; cairo draws only what changed. A renderer the user chose (`GSK_RENDERER`) always stands.
std::optional<std::string> preferredWindowRenderer(const char* userChoice, std::string_view glRenderer);

}  // namespace mirl
