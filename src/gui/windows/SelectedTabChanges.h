#pragma once

#include <sigc++/connection.h>
#include <sigc++/signal.h>

#include <functional>
#include <memory>
#include <vector>

#include "gui/ui/ViewUpdate.h"

namespace mirl {

class BrowserTab;
class TabStrip;
class WebPage;

// Follows a window's selected tab for a view that shows part of it: `changed` runs when another
// tab (or none) is the selected one, by a choice in the list, a closed tab or another profile, and
// when one of the signals `tabSignals` names of the tab, or `pageSignals` of its web page, fires.
// A selection is looked at again on a later turn, once the operation that made it has landed.
class SelectedTabChanges {
public:
    using Signals = std::vector<sigc::signal<void()>*>;
    // What it reads of the window: the tab strip, the change of profile shown, the selected tab.
    struct Window {
        TabStrip& tabStrip;
        sigc::signal<void()>& profileChanged;
        std::function<std::shared_ptr<BrowserTab>()> selectedTab;
    };
    // The part of a window state (`BrowserWindowState`) it reads.
    template <class State>
    static Window of(State& state) {
        return {state.tabStrip, state.selectedProfileID.changed(), [&state] { return state.selectedTab(); }};
    }

    SelectedTabChanges(Window window, std::function<Signals(BrowserTab&)> tabSignals,
                       std::function<Signals(WebPage&)> pageSignals, std::function<void()> changed);
    ~SelectedTabChanges();
    SelectedTabChanges(const SelectedTabChanges&) = delete;
    SelectedTabChanges& operator=(const SelectedTabChanges&) = delete;

    // Looks again at the selected tab and its page, and follows them when they changed; true when
    // they did. A view calls it as it updates, since a tab makes its page when first shown.
    bool follow();

private:
    Window window_;
    std::function<Signals(BrowserTab&)> tabSignals_;
    std::function<Signals(WebPage&)> pageSignals_;
    std::function<void()> changed_;
    // What is followed, and whether it still lives: a tab or page made where a gone one stood
    // is another one.
    const void* tabShown_ = nullptr;
    const void* pageShown_ = nullptr;
    std::weak_ptr<BrowserTab> tab_;
    std::weak_ptr<WebPage> page_;
    bool followed_ = false;
    std::vector<sigc::connection> windowConnections_, tabConnections_, pageConnections_;
    ViewUpdate check_{[this] {
        if (follow()) changed_();
    }};
};

}  // namespace mirl
