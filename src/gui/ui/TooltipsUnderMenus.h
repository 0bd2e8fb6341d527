#pragma once

namespace mirl {

// While a menu or a pop-over that takes the pointer (one that goes on a click outside it) is
// up, no tooltip shows: one that comes up then is hidden before it is drawn, and one already up
// goes. Installed once for the program; later calls do nothing.
void keepTooltipsOffOpenMenus();

// Whether a tooltip is on screen now, and how many were taken away for a menu so far (for tests).
bool tooltipShown();
int tooltipsKeptOff();

}  // namespace mirl
