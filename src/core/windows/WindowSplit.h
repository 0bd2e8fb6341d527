#pragma once

#include <sigc++/signal.h>

#include <optional>

#include "core/base/Published.h"
#include "core/web/BrowserSplit.h"
#include "core/windows/NativeWindow.h"

namespace mirl {

// The two tabs one window shows side by side, and the window's minimum size from before the
// split raised it.
class WindowSplit {
public:
    sigc::signal<void()> objectWillChange;

    Published<std::optional<BrowserSplit>> browserSplit{objectWillChange, std::nullopt};
    std::optional<NativeWindow::Size> originalMinimum;
};

}  // namespace mirl
