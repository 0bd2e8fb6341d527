#pragma once

#include <memory>

#include "core/extensions/api/ExtensionApi.h"

namespace mirl {

class Clock;

// "bookmarks": the profile's own bookmarks as a tree, read and changed as performBookmarkCall
// does. What changed is told to the profile's extensions where the profile changes, for the
// user's changes and the extensions' alike.
std::unique_ptr<ExtensionApiNamespace> makeBookmarksApi(ExtensionProfileAccess profile, const Clock& clock);

}  // namespace mirl
