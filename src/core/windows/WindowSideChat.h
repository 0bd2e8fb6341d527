#pragma once

#include <sigc++/signal.h>

#include <functional>
#include <optional>

#include "core/base/Published.h"
#include "core/base/Uuid.h"

namespace mirl {

class BrowserTab;
class SidebarPresentation;
class WindowContext;
class WindowSplit;

// The side chat of the selected tab beside one window's page: whether it can be used, opening
// it through the lock, the page summary, closing it and the width of its column. Composed by
// the window, of which it reads the context, the sidebar's presentation and the split. Main
// thread only.
class WindowSideChat {
public:
    // What the side chat asks of the window's tab operations.
    struct Hooks {
        // The keyboard goes back to the selected page.
        std::function<void()> focusPage;
    };

    WindowSideChat(WindowContext& window, const SidebarPresentation& sidebar, const WindowSplit& split,
                   Hooks hooks)
        : window_(window), sidebar_(sidebar), split_(split), hooks_(std::move(hooks)) {}
    WindowSideChat(const WindowSideChat&) = delete;
    WindowSideChat& operator=(const WindowSideChat&) = delete;

    sigc::signal<void()> objectWillChange;

    Published<double> width{objectWillChange, 380};
    // Changes each time the composer should take the keyboard focus.
    Published<Uuid> focusID{objectWillChange, Uuid::make()};
    // The pending opening (or summary); a task whose id is no longer here was called off.
    std::optional<Uuid> openingTask;

    bool available() const;
    bool canSummarizePage() const;
    void setVisible(bool visible);
    // Closes the selected tab's side chat, or opens it (through the lock when it is required).
    void toggle();
    // Opens the side chat and asks it for a summary of the page.
    void summarizePage();
    // Abandons a pending opening; a password prompt it waits for is called off.
    void cancelOpening();
    // Hides the side chat of `tab` (none: the selected tab's) after saving it; for the selected
    // tab a pending opening is cancelled and the keyboard goes back to the page.
    void close(BrowserTab* tab = nullptr);
    // The width of the side chat column beside the page, handle included; 0 when none shows.
    double reservedWidth(double available) const;

private:
    WindowContext& window_;
    const SidebarPresentation& sidebar_;
    const WindowSplit& split_;
    Hooks hooks_;
};

}  // namespace mirl
