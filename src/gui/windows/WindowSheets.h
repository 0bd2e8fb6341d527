#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "gui/app/DestructiveAlert.h"

namespace mirl {

class WindowContext;
class WindowCoordinator;

// A plain alert put on a browser window as a modal dialog, through the window's sheet queue.
struct SheetAlert {
    std::string message;
    std::string informative;
    // Left to right; the answer of button i is firstButtonResponse + i.
    std::vector<std::string> buttons;
    // The button that destroys something, styled as such.
    std::optional<std::size_t> destructiveButton;
};

inline constexpr int firstButtonResponse = 1000;
// The answer when the alert could never be shown (its window is gone or off screen).
inline constexpr int abortResponse = -1001;

// Queues the alert on the window; `completion` receives the answer before the next sheet of
// the window may start.
void presentAlert(WindowCoordinator& coordinator, WindowContext& window, SheetAlert alert,
                  std::function<void(int response)> completion);
// The same for a confirmation of something that cannot be undone (Ctrl+Return confirms).
void presentDestructiveAlert(WindowCoordinator& coordinator, WindowContext& window,
                             DestructiveAlert::AlertTexts texts, std::function<void(int response)> completion);

}  // namespace mirl
