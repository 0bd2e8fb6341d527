#pragma once

#include "core/extensions/ExtensionRuntime.h"

namespace mirl {

// The desktop's Trash through GIO, which files the item with its origin so the file manager can
// put it back.
class GioTrash final : public Trash {
public:
    void trash(const std::filesystem::path& item) override;
};

}  // namespace mirl
