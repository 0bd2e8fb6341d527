/*
 * Closes the switcher, clearing its own state before the chosen tab is selected.
 */
#include "core/sidebar/TabSwitcher.h"

namespace mirl {

void TabSwitcher::finish(bool commit) {
    auto chosen = selection;
    selection.reset();
    if (visible.get()) visible = false;
    if (commit && chosen) selectTab_(*chosen);
}

}  // namespace mirl
