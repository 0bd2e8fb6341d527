// The payload of a dragged start-page widget, and the drop's checks on it.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "core/start/StartWidgetDrop.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    mirl::decodeStartWidgetDrag(text);
    mirl::checkStartWidgetDrop(text, {"clock", mirl::Uuid()},
                               {mirl::Uuid(), mirl::Uuid(), {"clock", "notes"}});
    return 0;
}
