#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "core/base/JsonFwd.h"
#include "core/base/Uuid.h"

namespace mirl {

// What a dragged start-page widget carries: the window and profile whose page it left, and the
// widget id.
struct StartWidgetDrag {
    Uuid window;
    Uuid profile;
    std::string widget;

    static constexpr const char* pasteboardType = "app.quorvel.mirl.start-widget";
    // A drop larger than this is refused unread.
    static constexpr std::size_t maximumPayloadBytes = 2048;

    bool operator==(const StartWidgetDrag&) const = default;
};

void toJson(JsonWriter& out, const StartWidgetDrag& value);
void fromJson(const JsonIn& in, StartWidgetDrag& out);

// The payload of a drop: none when it is larger than the limit or does not decode.
std::optional<StartWidgetDrag> decodeStartWidgetDrag(std::string_view data);

}  // namespace mirl
