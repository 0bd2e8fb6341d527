#pragma once

#include <sigc++/signal.h>

#include <optional>
#include <string>

#include "core/base/Published.h"
#include "core/passwords/PasswordPageMessages.h"

namespace mirl {

// A tab's suggestion list as the page reports it: where the offered field is, what is typed in
// it, and the row chosen with the keyboard (-1 none).
class PasswordSuggestionState {
public:
    sigc::signal<void()> objectWillChange;
    Published<std::optional<PasswordFieldAnchor>> anchor{objectWillChange, std::nullopt};
    Published<std::string> query{objectWillChange, {}};
    Published<int> selection{objectWillChange, -1};
};

}  // namespace mirl
