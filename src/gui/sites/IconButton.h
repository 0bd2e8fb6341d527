#pragma once

#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/drawingarea.h>
#include <sigc++/connection.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "core/icons/MirlIcon.h"
#include "core/sites/ChromeControls.h"
#include "gui/sites/TarnveldIcon.h"
#include "gui/ui/HoverTracking.h"

namespace mirl {

class UserDefaults;

// Gives a button the press feedback of the program's own buttons: dimmed while pressed and
// shrunk a little unless the shared chrome settings reduce motion, which it follows.
void applyMirlButtonStyle(Gtk::Widget& button);

// The standard icon button: the icon at its size, weight 220, in a 26 × 26 hit area whatever the
// size, a faint rounded background while hovered and enabled, faint itself when disabled. Its
// label is its tooltip and accessible label.
class IconButton : public HoverButton {
public:
    IconButton(MirlIcon icon, const std::string& label, double size, std::function<void()> action,
               UserDefaults* defaults = nullptr);

    TarnveldIcon& iconView() { return icon_; }
    // A button that follows its model changes its icon and label in place.
    void setIcon(MirlIcon icon) { icon_.setIcon(icon); }
    void setLabel(const std::string& label);

private:
    TarnveldIcon icon_;
    std::string label_;
};

// The site button at the start of the address display: the page's security icon at 12 points
// in a 24 × 22 hit area; it shows the website settings.
class AddressSecurityButton : public HoverButton {
public:
    AddressSecurityButton(MirlIcon icon, std::function<void()> action, UserDefaults* defaults = nullptr);

private:
    Gtk::Box face_;
    TarnveldIcon icon_;
};

// The "more" glyph of the chrome: three dots drawn in the given colour, or the set's ellipsis in
// the "system" icon style.
class ChromeMoreIcon : public Gtk::Widget {
public:
    explicit ChromeMoreIcon(const Gdk::RGBA& color, UserDefaults* defaults = nullptr);

protected:
    void measure_vfunc(Gtk::Orientation orientation, int forSize, int& minimum, int& natural,
                       int& minimumBaseline, int& naturalBaseline) const override;
    void snapshot_vfunc(const Glib::RefPtr<Gtk::Snapshot>& snapshot) override;

private:
    Gdk::RGBA color_;
    UserDefaults* defaults_;
};

// The spinning arc shown while a page loads, one turn every 0.85 seconds, redrawn by a timer at
// its rate (never by the frame clock's every frame, which would wake the window at the display's
// rate between pictures), only itself and only while it is on screen; it stands still while the
// shared chrome settings reduce motion, and in a window whose renderer draws the whole window on
// the processor for every picture. Its accessible label is "loading".
class ChromeLoadingIndicator : public Gtk::DrawingArea {
public:
    ChromeLoadingIndicator();
    ~ChromeLoadingIndicator() override;

    // Whether the arc turns (motion is not reduced, and its window's renderer, once it has one,
    // lets it), and whether its timer redraws it now: only while it is on screen as well.
    bool animating() const { return !reduceMotion_ && loadingIndicatorDrawRate(redraws_, true, 0) > 0; }
    bool ticking() const { return timer_.connected(); }
    // How many times a second it redraws at most, by the renderer of its window; 0 where it stands
    // still.
    std::int64_t redrawRate() const;
    // The rate it redraws at now: its renderer's while watched, fewer while its window has no
    // keyboard focus or once it has turned for a while; 0 while it stands still.
    std::int64_t currentRate() const { return timerRate_; }

private:
    void followMotion();
    void followWindow();

    bool reduceMotion_ = false;
    // How the renderer of the window it was last shown in redraws it.
    WindowRedraws redraws_ = WindowRedraws::changedPart;
    bool windowIsKey_ = true;
    sigc::connection timer_;
    std::int64_t timerRate_ = 0;
    // When it began to turn, in the monotonic clock's microseconds.
    std::int64_t turningSince_ = 0;
    std::vector<sigc::connection> windowWatch_;
};

}  // namespace mirl
