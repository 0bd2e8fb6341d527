#pragma once

#include <optional>
#include <vector>

#include "core/sidebar/SidebarEntries.h"

namespace mirl {

class BrowserTab;
class BrowserWindowState;
class Url;

// Carries out a tab dropped on the tab list where `drop` says: into the pinned row, into a
// group, before or after a row outside the groups, or out of its group in place. Ends the drag.
void performTabListDrop(BrowserWindowState& window, BrowserTab& tab, const DropCandidate& drop);

// Opens each address in a new, selected tab placed at the drop, one after another.
void performAddressDrop(BrowserWindowState& window, const std::vector<Url>& addresses,
                        const DropCandidate& drop);

// Pins a tab dropped on a pin zone (the grid, or the pinned row) next to `position`; over a full
// grid the pin under the pointer is replaced. Ends the drag.
void performPinDrop(BrowserWindowState& window, BrowserTab& tab, bool rowZone,
                    const std::optional<TabDropPosition>& position);

}  // namespace mirl
