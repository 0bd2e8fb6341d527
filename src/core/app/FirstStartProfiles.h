#pragma once

#include <optional>
#include <set>
#include <string>

#include "core/base/Uuid.h"
#include "core/model/BrowserSnapshot.h"

namespace mirl {

// The regular profiles of `snapshot` that are still as a first start made them ("personal" and
// "school"), unused: nothing but start pages open, no history, favourites, bookmarks, pins,
// groups, extensions, theme, site settings or look of their own. None at all once a synced
// setting or the appearance (`appearance`, the user default) was changed: the computer is then
// no longer a fresh one. A computer that joins a copy already holding profiles gives these up
// instead of adding its own two to everyone's; saved passwords are asked about separately.
std::set<Uuid> untouchedFirstStartProfiles(const BrowserSnapshot& snapshot,
                                           const std::optional<std::string>& appearance);

}  // namespace mirl
