#pragma once

#include <gtkmm/box.h>
#include <gtkmm/button.h>

#include <memory>

#include "core/ai/ChatSearchPresentation.h"
#include "core/base/AnimatedValue.h"
#include "gui/ui/DisposeAction.h"

namespace mirl {

class Clock;
class HoverTracking;

// The motion of the ask page's answer rows. Each piece reads the time from the application's
// clock, moves on its own frame clock only while it changes, and redraws only itself; with
// animations off in the desktop's settings every change is immediate.

// The copy button and the source cards of an answer: a faint rounded fill while the pointer is
// over it, dimmed and a little smaller while pressed. A card also draws its own surface and
// outline, so that they shrink with it.
class AnswerControlButton : public Gtk::Button {
public:
    AnswerControlButton(const Clock& clock, int cornerRadius, bool card);
    ~AnswerControlButton() override;

    // How it looks now.
    AnswerControlLook look() const;
    bool hovered() const { return hovered_.target() > 0; }
    bool moving() const { return tick_ != 0; }

protected:
    void snapshot_vfunc(const Glib::RefPtr<Gtk::Snapshot>& snapshot) override;

private:
    double now() const;
    void follow(AnimatedValue& value, bool on);

    const Clock& clock_;
    int cornerRadius_;
    bool card_;
    AnimatedValue hovered_;
    AnimatedValue pressed_;
    guint tick_ = 0;
    std::unique_ptr<HoverTracking> hover_;
};

// A part of an answer row that comes in when it appears: it fades in and, when it `rises`, moves
// up from 6 points below its place. It leaves at once.
class ChatRowTransition : public Gtk::Box {
public:
    ChatRowTransition(const Clock& clock, bool rises);
    ~ChatRowTransition() override;

    // Shown or hidden as the row asks; a part that appears comes in when `animated` (a row just
    // built shows what its turn holds at once).
    void setShown(bool shown, bool animated);
    ChatRowEntrance entrance() const;
    bool moving() const { return tick_ != 0; }

protected:
    void snapshot_vfunc(const Glib::RefPtr<Gtk::Snapshot>& snapshot) override;

private:
    double now() const;

    const Clock& clock_;
    bool rises_;
    AnimatedValue shown_{1};
    guint tick_ = 0;
};

// Holds the grid of an answer's sources: when it is told that the grid is about to grow or shrink,
// its height follows from what it shows now to the grid's new height along the sources' spring,
// with the grid clipped to it meanwhile.
class ChatHeightSpring : public Gtk::Widget {
public:
    ChatHeightSpring(const Clock& clock, Gtk::Widget& child);
    ~ChatHeightSpring() override;

    void springFromHere();
    bool moving() const { return tick_ != 0; }

protected:
    Gtk::SizeRequestMode get_request_mode_vfunc() const override;
    void measure_vfunc(Gtk::Orientation orientation, int forSize, int& minimum, int& natural,
                       int& minimumBaseline, int& naturalBaseline) const override;
    void size_allocate_vfunc(int width, int height, int baseline) override;
    void snapshot_vfunc(const Glib::RefPtr<Gtk::Snapshot>& snapshot) override;

private:
    double now() const;

    const Clock& clock_;
    Gtk::Widget& child_;
    double from_ = 0;
    double start_ = 0;
    AnimationCurve curve_;
    bool springing_ = false;
    guint tick_ = 0;
    DisposeAction release_{*this, [this] { child_.unparent(); }};
};

// Whether the desktop lets things move (GTK's "gtk-enable-animations").
bool chatAnimationsEnabled();

}  // namespace mirl
