#include "gui/media/PlayerActionStyle.h"

#include <sigc++/adaptors/track_obj.h>

#include "gui/sites/ChromeSettings.h"

namespace mirl {

namespace {
void showMotion(Gtk::Widget& widget) {
    if (ChromeSettings::shared().reduceMotion())
        widget.add_css_class("reduce-motion");
    else
        widget.remove_css_class("reduce-motion");
}
}  // namespace

void installMediaStyles() { installStyleSheet("css/media.css"); }

void applyPlayerActionStyle(Gtk::Button& button, bool outline) {
    installMediaStyles();
    button.set_has_frame(false);
    button.add_css_class("mirl-player-action");
    if (outline) button.add_css_class("outline");
    showMotion(button);
    ChromeSettings::shared().motionChanged().connect(
        sigc::track_obj([&button] { showMotion(button); }, button));
}

PlayerActionButton::PlayerActionButton(MirlIcon icon, double size, std::optional<double> weight, bool filled,
                                       int frame, const std::string& label)
    : icon_(icon, size, weight, filled) {
    applyPlayerActionStyle(*this);
    icon_.set_halign(Gtk::Align::CENTER);
    icon_.set_valign(Gtk::Align::CENTER);
    set_child(icon_);
    set_size_request(frame, frame);
    set_halign(Gtk::Align::CENTER);
    set_valign(Gtk::Align::CENTER);
    setLabel(label);
}

void PlayerActionButton::setLabel(const std::string& label) {
    if (label == label_) return;
    label_ = label;
    set_tooltip_text(label);
    setAccessibleLabel(*this, label);
}

}  // namespace mirl
