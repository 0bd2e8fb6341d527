#pragma once

#include <cstdio>

#include "core/base/Uuid.h"

namespace mirl::test {

// A readable, fixed id for table rows: 00000000-0000-0000-0000-00000000000n.
inline Uuid sidebarID(int n) {
    char text[37];
    std::snprintf(text, sizeof text, "00000000-0000-0000-0000-%012d", n);
    return *Uuid::fromString(text);
}
inline Uuid uuid(int n) { return sidebarID(n); }

}  // namespace mirl::test
