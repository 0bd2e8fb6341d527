#pragma once

#include <gtkmm/window.h>

#include <functional>

#include "core/search/ExternalAppLinks.h"

namespace mirl {

// Asks, modally over `parent`, whether to open a link in another application (with the check
// box that remembers the choice), or tells that no application can. Gives up without asking
// when the request went stale before the dialog could show.
void showExternalAppLinkDialog(Gtk::Window* parent, const ExternalAppLinkAlert& alert,
                               std::function<bool()> stillCurrent, std::function<void(bool open, bool remember)> answer);

}  // namespace mirl
