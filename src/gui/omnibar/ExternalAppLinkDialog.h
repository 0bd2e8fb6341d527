#pragma once

#include <gtkmm/window.h>

#include <functional>

#include "core/search/ExternalAppLinks.h"

namespace mirl {

class WindowContext;
class WindowCoordinator;

// Asks, modally over `parent`, whether to open a link in another application (with the check
// box that remembers the choice), or tells that no application can. Gives up without asking
// when the request went stale before the dialog could show.
void showExternalAppLinkDialog(Gtk::Window* parent, const ExternalAppLinkAlert& alert,
                               std::function<bool()> stillCurrent, std::function<void(bool open, bool remember)> answer);

// The same question through the window's sheet queue, one sheet of the window at a time; an
// answer of no when the window can never show it.
void enqueueExternalAppLinkDialog(WindowCoordinator& coordinator, WindowContext& window,
                                  const ExternalAppLinkAlert& alert, std::function<bool()> stillCurrent,
                                  std::function<void(bool open, bool remember)> answer);

}  // namespace mirl
