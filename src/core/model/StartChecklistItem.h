#pragma once

#include <string>

#include "core/base/JsonFwd.h"
#include "core/base/Uuid.h"

namespace mirl {

// One item of the checklist widget.
struct StartChecklistItem {
    Uuid id = Uuid::make();
    std::string text;
    bool complete = false;

    bool operator==(const StartChecklistItem&) const = default;
};

void toJson(JsonWriter& out, const StartChecklistItem& value);
void fromJson(const JsonIn& in, StartChecklistItem& out);

}  // namespace mirl
