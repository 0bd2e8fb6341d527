#pragma once

#include <memory>

#include "core/extensions/api/ExtensionApi.h"

namespace mirl {

class Clock;

// "history": the profile's own history, read and changed as performHistoryCall does; every
// extension of the profile that may read it hears what changed.
std::unique_ptr<ExtensionApiNamespace> makeHistoryApi(ExtensionProfileAccess profile, const Clock& clock,
                                                      ExtensionApiEvents events);

}  // namespace mirl
