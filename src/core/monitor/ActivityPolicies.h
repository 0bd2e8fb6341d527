#pragma once

#include <optional>
#include <set>
#include <vector>

#include "core/base/Uuid.h"
#include "core/web/BrowserSplit.h"
#include "core/web/WebPage.h"

namespace mirl {

// A window as the activity pass sees it.
struct ActivityWindow {
    Uuid id;
    // Its native window exists, is visible and is not minimized.
    bool shown = false;
    bool isKey = false;
    std::optional<Uuid> selectedTabID;
    std::optional<BrowserSplit> split;
    struct Tab {
        Uuid id;
        bool disposed = false;
        bool showsWebPage = false;
    };
    // The live tabs of its current workspace, in order.
    std::vector<Tab> tabs;
};

// The tabs on screen: the selected web page of every shown window, and both panes of a split
// of two web pages that a shown window shows.
std::set<Uuid> foregroundTabs(const std::vector<ActivityWindow>& windows);

// The key window while the program is active: the first shown-or-not window whose native
// window is key.
std::optional<Uuid> activityKeyWindow(const std::vector<ActivityWindow>& windows, bool applicationActive);

// What one page gets: its scheduling while hidden and whether it may keep its preference for
// rendering near 60 frames a second (else that is turned off).
struct PageActivity {
    InactiveSchedulingPolicy policy = InactiveSchedulingPolicy::throttle;
    bool near60FPSAllowed = true;
    bool operator==(const PageActivity&) const = default;
};

struct ActivityInputs {
    bool saverEnabled = false;
    bool gameMode = false;
    bool systemLowPower = false;
    std::optional<Uuid> keyWindow;
};
PageActivity pageActivity(bool foreground, const Uuid& windowID, const ActivityInputs& inputs);

// Game mode holds its process activity while a key window shows a page on screen.
bool holdsGameActivity(const std::vector<ActivityWindow>& windows, const std::set<Uuid>& foreground,
                       const ActivityInputs& inputs);

// Puts `activity` on `page`, writing each setting only when it differs.
void applyPageActivity(WebPage& page, const PageActivity& activity);

}  // namespace mirl
