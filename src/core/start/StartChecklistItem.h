#pragma once

#include <string>

#include "core/base/Json.h"
#include "core/base/Uuid.h"

namespace mirl {

// One item of the checklist widget.
struct StartChecklistItem {
    Uuid id = Uuid::make();
    std::string text;
    bool complete = false;

    bool operator==(const StartChecklistItem&) const = default;
};

Json toJson(const StartChecklistItem& value);
void fromJson(const JsonIn& in, StartChecklistItem& out);

}  // namespace mirl
