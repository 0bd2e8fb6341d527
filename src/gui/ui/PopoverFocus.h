#pragma once

namespace mirl {

// GTK 4.8's autohide pop-overs compare their window's focus with themselves as they open and
// find no focusable child of their own, without asking whether the window has a focus: a menu
// opened in a window whose focus went nowhere (the focused widget left, or was let go) raises a
// critical. From the first call on, every pop-over that opens in such a window first puts the
// window's focus on the window itself; the focus is left alone at every other time, so what
// the toolkit does with focus as widgets come and go stays as it is. Main thread; later calls
// do nothing.
void keepPopoverFocusInWindows();

}  // namespace mirl
