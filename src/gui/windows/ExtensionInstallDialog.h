#pragma once

#include <functional>

#include "core/extensions/InstallConfirmation.h"

namespace mirl {

class WindowContext;
class WindowCoordinator;

// Asks whether to install an extension, as a sheet of the window through its sheet queue: the
// question, the permission lines and "install" or "cancel". No when the window can't show it.
void enqueueExtensionInstallDialog(WindowCoordinator& coordinator, WindowContext& window,
                                   const InstallConfirmation& confirmation, std::function<void(bool)> answer);

}  // namespace mirl
