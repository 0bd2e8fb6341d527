#pragma once

#include <functional>
#include <optional>

#include "core/model/ExternalAppLinkPreference.h"
#include "gui/ui/SelectedValuePicker.h"

namespace mirl {

// A site's choice for links that open other applications, as a titled pop-up: follow the
// applications' choices, open automatically, ask every time or never. The caller keeps the
// value: `read` gives it, `write` stores a chosen one.
class ExternalAppLinkSitePicker : public SelectedValuePicker<std::optional<ExternalAppLinkPolicy>> {
public:
    using Selection = std::optional<ExternalAppLinkPolicy>;

    ExternalAppLinkSitePicker(std::function<Selection()> read, std::function<void(Selection)> write);

    // Shows the value `read` gives now.
    void refresh();

private:
    std::function<Selection()> read_;
};

}  // namespace mirl
