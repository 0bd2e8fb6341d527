#pragma once

#include <sigc++/signal.h>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "core/base/Date.h"
#include "core/base/Published.h"
#include "core/library/BookmarkDraft.h"
#include "core/model/SavedWindow.h"
#include "core/web/BrowserSplit.h"
#include "core/windows/NativeWindow.h"

namespace mirl {

class BrowserTab;
class SidebarPresentation;
class TabListState;
class WindowContext;

// The two tabs one window shows side by side: making and ending the split, its divider, and
// saving it as one bookmark. Composed by the window, of which it reads the context, the tab
// list's selection and the sidebar's presentation. Main thread only.
class WindowSplit {
public:
    // What the split asks of the window's tab operations.
    struct Hooks {
        // The live tabs of the selected profile, in workspace order.
        std::function<std::vector<std::shared_ptr<BrowserTab>>()> tabs;
        std::function<void(BrowserTab&)> selectTab;
        // An ordinary tab popped out of a pin, which stays; none when it can't be.
        std::function<std::shared_ptr<BrowserTab>(BrowserTab&)> popOutPinnedTab;
        // Puts a tab in a group, or out of every group.
        std::function<void(BrowserTab&, std::optional<Uuid> groupID)> moveToGroup;
        // The sidebar's rows change: a split's right tab has no row of its own.
        std::function<void()> layoutChanged;
        // Opens the bookmark editor on a draft.
        std::function<void(BookmarkDraft)> editBookmark;
    };

    WindowSplit(WindowContext& window, TabListState& tabList, const SidebarPresentation& sidebar, Hooks hooks)
        : window_(window), tabList_(tabList), sidebar_(sidebar), hooks_(std::move(hooks)) {}
    WindowSplit(const WindowSplit&) = delete;
    WindowSplit& operator=(const WindowSplit&) = delete;

    sigc::signal<void()> objectWillChange;

    Published<std::optional<BrowserSplit>> browserSplit{objectWillChange, std::nullopt};
    // The window's minimum size from before the split raised it.
    std::optional<NativeWindow::Size> originalMinimum;

    // The split to show now: the selected tab is one of its tabs and both show web pages.
    std::optional<BrowserSplit> active() const;
    // The tabs that may take part in a split, each once.
    std::vector<std::shared_ptr<BrowserTab>> splittableTabs() const;
    // The sidebar's selection when it can be split (at most two splittable tabs), else none.
    std::vector<std::shared_ptr<BrowserTab>> selectedTabs() const;
    void splitSelectedTabs();
    // Shows two tabs side by side, or does nothing when they cannot be.
    void show(BrowserTab& left, BrowserTab& right);
    // Moves the divider of the split shown; the fraction is stored as given.
    void setFraction(double fraction);
    void end();
    // Takes back the split a saved window showed, when its two tabs are ordinary tabs of the
    // saved workspace; the window is widened for it once it has its native window.
    void restore(const SavedSplit& saved, const WindowWorkspace& workspace);
    // The native window came: a split restored before it gets its least width now.
    void windowAttached();
    // Wakes or loads both tabs of the shown split: each pane shows its page, not only the selected one.
    void activateTabs();
    // The selected tab, and both tabs of the split on screen, were used at `date`.
    void touchTabs(Date date);
    bool canSaveAsBookmark() const;
    void saveAsBookmark();

private:
    void widenWindow();

    WindowContext& window_;
    TabListState& tabList_;
    const SidebarPresentation& sidebar_;
    Hooks hooks_;
};

}  // namespace mirl
