#pragma once

#include <sigc++/connection.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/base/Lifetime.h"
#include "core/base/Uuid.h"
#include "core/model/Favorite.h"
#include "core/web/BrowserSplit.h"
#include "core/windows/WindowContext.h"

namespace mirl {

class BrowserWindowState;
class WindowContext;
class WindowSplit;

// What the open address bar's rows are made of besides the typed text, as one comparable value.
struct OmnibarModelSignature {
    // The open tabs of every window for the window's profile: id, address (or page), titles.
    std::vector<std::string> tabs;
    std::optional<Uuid> selectedTab;
    std::optional<BrowserSplit> split;
    std::vector<Favorite> favorites;
    std::vector<Uuid> closedTabs;
    // For palette text only: the selected tab's muted flags, and every profile's id and name.
    std::optional<std::vector<bool>> media;
    std::vector<std::string> profiles;

    bool operator==(const OmnibarModelSignature&) const = default;
};

// Tells the address bar when that value changed, so the rows follow a tab closed, renamed or
// selected while the bar is open rather than the next keystroke. Changes are read on a later
// main-queue turn (once the models' whole changes have landed) and reported once per turn.
class OmnibarModelWatch {
public:
    // What the rows read of the window and of the others.
    struct Window {
        WindowContext& context;
        const WindowSplit& split;
        // Every window's tabs: this window's first, then the others in the application's order.
        std::function<std::vector<WindowTabStrip>()> everyWindowsTabs;
        // The ids of the selected profile's closed tabs, newest first.
        std::function<std::vector<Uuid>()> closedTabIDs;
    };

    // `palette` says whether the bar holds palette text now.
    OmnibarModelWatch(Window window, std::function<bool()> palette, std::function<void()> changed);
    ~OmnibarModelWatch();
    OmnibarModelWatch(const OmnibarModelWatch&) = delete;
    OmnibarModelWatch& operator=(const OmnibarModelWatch&) = delete;

    // Takes the value as it stands (no report for it) and follows it until `stop`.
    void start();
    void stop();

private:
    bool windowLive() const;
    void listen();
    void disconnect();
    void schedule();
    void check();

    OmnibarModelSignature signatureNow() const;

    Window window_;
    std::weak_ptr<BrowserWindowState*> windowAlive_;
    std::function<bool()> palette_;
    std::function<void()> changed_;
    OmnibarModelSignature signature_;
    bool running_ = false;
    bool pending_ = false;
    std::vector<sigc::connection> connections_;
    Lifetime<OmnibarModelWatch> lifetime_{this};
};

}  // namespace mirl
