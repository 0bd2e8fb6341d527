#pragma once

#include <gdk/gdk.h>

#include <filesystem>
#include <optional>
#include <string>

#include "core/base/GLibHandle.h"
#include "core/extensions/ExtensionAction.h"

namespace mirl {

// An extension's image file as a texture: read inside its folder as the extension's pages read
// it (never through a link); none when it can't be read or decoded.
GObjectRef<GdkTexture> readExtensionIcon(const std::filesystem::path& folder, const std::string& path);

// An icon the extension drew, as a texture of its straight RGBA pixels.
GObjectRef<GdkTexture> extensionIconTexture(const ActionIconImage& image);

}  // namespace mirl
