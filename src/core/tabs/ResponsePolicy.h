#pragma once

#include <map>
#include <optional>
#include <string>

#include "core/web/PageNavigation.h"

namespace mirl {

// Show, save as a download, or drop: redirects and empty answers are shown, an attachment is
// saved, a type nobody can show is saved for the main frame and dropped for a sub-frame.
NavigationPolicy responsePolicy(const NavigationResponse& response);

}  // namespace mirl
