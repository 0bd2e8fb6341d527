#pragma once

#include <gtkmm/button.h>

#include <optional>
#include <string>

#include "core/icons/MirlIcon.h"
#include "gui/sites/TarnveldIcon.h"
#include "gui/ui/HoverTracking.h"

namespace mirl {

// The look of small icon buttons (the players', the tab rows', the split view's): a faint
// rounded highlight under the pointer, an optional outline, dimmed and a little smaller while
// pressed (not smaller when the desktop reduces motion), faint when disabled.
void applyPlayerActionStyle(Gtk::Button& button, bool outline = false);
void installMediaStyles();

// An icon button in that look, in a frame of `frame` points; its label is also its tooltip.
class PlayerActionButton : public HoverButton {
public:
    PlayerActionButton(MirlIcon icon, double size, std::optional<double> weight, bool filled, int frame,
                       const std::string& label);
    void setIcon(MirlIcon icon) { icon_.setIcon(icon); }
    MirlIcon icon() const { return icon_.icon(); }
    void setLabel(const std::string& label);
    const std::string& label() const { return label_; }
    TarnveldIcon& iconView() { return icon_; }

private:
    TarnveldIcon icon_;
    std::string label_;
};

}  // namespace mirl
