#pragma once

#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/entry.h>
#include <gtkmm/label.h>
#include <gtkmm/menubutton.h>
#include <gtkmm/popover.h>

#include <vector>

#include "core/base/Uuid.h"
#include "core/start/StartTimers.h"
#include "core/start/StartTimingPresentation.h"
#include "gui/start/StartProgressLine.h"
#include "gui/start/SteadyText.h"
#include "gui/ui/ViewUpdate.h"

namespace mirl {

class StartTimerService;

// The start page's countdown ("timer") or stopwatch card of one profile: the time, start or
// pause, reset, the countdown's length, and the state in a word. Every button is one update of
// the timer service; the time is drawn again every second. Laid out from the card's own size,
// the time shrinking so that the buttons stay inside the card.
class StartTimingWidget : public Gtk::Widget {
public:
    StartTimingWidget(StartTimerService& service, const Uuid& profileID, bool privateMode, bool stopwatch,
                      bool compact, bool showsHeader);
    ~StartTimingWidget() override;

    // Draws the time and state again: what the card does every second on screen.
    void update();
    // Shows or hides its own icon and title: the card's header stands in for them in edit mode.
    void setShowsHeader(bool shows);
    // A change of what the card shows waits for its update.
    bool updatePending() const { return viewUpdate_.pending(); }

    void toggle();
    void reset();
    void choosePreset(int minutes);
    void editCustomDuration();
    void applyCustomDuration();

    const StartTimingLook& look() const { return look_; }
    SteadyText& clock() { return clock_; }
    Gtk::Button& primary() { return primary_; }
    Gtk::Button& resetButton() { return reset_; }
    Gtk::Entry& minutesField() { return minutes_; }
    // Its rows are laid out for the size it was last given.
    bool laidOut() const {
        return width_ > 0 && !viewUpdate_.pending() && shownWidth_ == width_ && shownHeight_ == height_;
    }

protected:
    Gtk::SizeRequestMode get_request_mode_vfunc() const override;
    void measure_vfunc(Gtk::Orientation orientation, int forSize, int& minimum, int& natural,
                       int& minimumBaseline, int& naturalBaseline) const override;
    void size_allocate_vfunc(int width, int height, int baseline) override;
    void snapshot_vfunc(const Glib::RefPtr<Gtk::Snapshot>& snapshot) override;

private:
    void buildDurationMenu();
    // Whether the half of the profile's record this card shows differs from the one drawn.
    bool shownPartChanged() const;
    // The time's size that leaves room for the other rows in `height`.
    void fitClock(double size, double width, double height, double minimumScale);

    StartTimerService& service_;
    Uuid profileID_;
    bool privateMode_;
    bool stopwatch_;
    bool compact_;
    StartTimingLook look_;
    StartTimerRecord shown_;
    int width_ = 0, height_ = 0;
    // The size the last update laid the rows out for.
    int shownWidth_ = -1, shownHeight_ = -1;
    // Declared first, so that it outlives the rows it holds.
    Gtk::Box column_{Gtk::Orientation::VERTICAL, 6};
    Gtk::Box header_;
    // Share the room the rows leave, so that they stand in the middle under the header.
    Gtk::Box above_, below_;
    bool showsHeader_;
    Gtk::Widget* headerIcon_ = nullptr;
    Gtk::Label title_;
    Gtk::MenuButton duration_;
    Gtk::Popover durationPopover_;
    Gtk::Popover customPopover_;
    Gtk::Entry minutes_;
    Gtk::Button set_;
    SteadyText clock_;
    Gtk::Label ends_;
    StartProgressLine progress_;
    Gtk::Box controls_;
    Gtk::Button primary_;
    Gtk::Label primaryIcon_;
    Gtk::Label primaryTitle_;
    Gtk::Button reset_;
    Gtk::Label status_;
    Gtk::Label timesUp_;
    Gtk::Label saveError_;
    // What the last update gave the controls that are costly to set again.
    std::string shownDuration_, shownHelp_;
    ViewUpdate viewUpdate_{[this] { update(); }};
    sigc::connection ticker_;
    std::vector<sigc::connection> observers_;
};

}  // namespace mirl
