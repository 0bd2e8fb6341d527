#include "core/sidebar/TabSwitcher.h"

#include "core/windows/BrowserWindowState.h"
#include "core/tabs/BrowserTab.h"

namespace mirl {

void TabSwitcher::finish(bool commit) {
    auto chosen = selection;
    selection.reset();
    if (visible.get()) visible = false;
    if (!commit || !chosen) return;
    for (const auto& tab : store_.tabs())
        if (tab->id == *chosen) {
            store_.selectTab(*tab);
            return;
        }
}

}  // namespace mirl
