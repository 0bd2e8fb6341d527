#pragma once

#include <functional>
#include <string>
#include <vector>

#include "core/omnibar/Suggestion.h"
#include "core/omnibar/WonderbarCommands.h"

namespace mirl {

class BrowserWindowState;

// The command palette on a window: its facts as the palette reads them, its command rows and
// running a command.
PaletteSituation paletteSituation(const BrowserWindowState& window);
std::vector<Suggestion> paletteCommandRows(const BrowserWindowState& window);
// `copyText` puts the copied address on the clipboard.
bool performWonderbarCommand(BrowserWindowState& window, const WonderbarCommand& command,
                             const std::function<void(const std::string&)>& copyText);

}  // namespace mirl
