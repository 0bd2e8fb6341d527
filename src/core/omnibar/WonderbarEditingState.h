#pragma once

#include <sigc++/signal.h>

#include <string>

#include "core/base/Published.h"

namespace mirl {

// The address bar's text while the user edits it. Views that show the text observe this
// object rather than the whole window.
class WonderbarEditingState {
public:
    sigc::signal<void()> objectWillChange;
    Published<std::string> query{objectWillChange, ""};
};

}  // namespace mirl
