/*
 * Animates the parts of an answer row by computing their look from the current time whenever they
 * are drawn or measured. A change of state sets a target or a start time and starts a tick
 * callback, which queues a redraw, or a resize for the sources' height, until the curve has run
 * out. Nothing is stored per frame, so a late or skipped frame still shows the right stage. Each
 * widget keeps its callback's id in tick_, and its destructor removes a callback still running.
 */
#include "gui/ai/ChatRowMotion.h"

#include <gtk/gtk.h>
#include <gtkmm/settings.h>
#include <gtkmm/snapshot.h>
#include <gtkmm/stylecontext.h>

#include <algorithm>
#include <chrono>
#include <cmath>

#include "core/base/Clock.h"
#include "gui/ui/HoverTracking.h"

namespace mirl {

namespace {

double secondsOf(const Clock& clock) { return std::chrono::duration<double>(clock.monotonic()).count(); }

// Keeps a widget's frame clock calling `step` while it returns true; `tick` holds the callback's
// id, 0 once it stopped.
template <typename Step>
void keepTicking(Gtk::Widget& widget, guint& tick, Step step) {
    // A running callback is left to carry on with its first step, so that step must cover whatever
    // else may start meanwhile. The callback holds `tick` by reference and writes to it, so the
    // variable must live until ticking stops.
    if (tick) return;
    tick = widget.add_tick_callback([&tick, step](const Glib::RefPtr<Gdk::FrameClock>&) {
        if (step()) return true;
        // Returning false removes the callback, so the id is cleared first; stopTicking() would
        // otherwise remove an id that is gone.
        tick = 0;
        return false;
    });
}

void stopTicking(Gtk::Widget& widget, guint& tick) {
    if (tick) widget.remove_tick_callback(tick);
    tick = 0;
}

// True for a light foreground, which calls for a dark surface behind it: white text gives 1.0,
// black text 0.
bool darkText(const Gdk::RGBA& foreground) {
    return 0.299 * foreground.get_red() + 0.587 * foreground.get_green() + 0.114 * foreground.get_blue() >
           0.5;
}

}  // namespace

bool chatAnimationsEnabled() {
    // Without default settings there is no preference to read, and animations count as enabled.
    auto settings = Gtk::Settings::get_default();
    return !settings || settings->property_gtk_enable_animations().get_value();
}

// ---- the answer buttons ----

AnswerControlButton::AnswerControlButton(const Clock& clock, int cornerRadius, bool card)
    : clock_(clock), cornerRadius_(cornerRadius), card_(card) {
    set_has_frame(false);
    add_css_class("mirl-answer-control");
    if (card_) add_css_class("card");
    hover_ = std::make_unique<HoverTracking>(*this, [this](bool inside) { follow(hovered_, inside); });
    signal_state_flags_changed().connect([this](Gtk::StateFlags) {
        const bool pressed = (get_state_flags() & Gtk::StateFlags::ACTIVE) == Gtk::StateFlags::ACTIVE;
        // State flags also change for hover and focus. Comparing with the target, not the value
        // reached so far, keeps those from restarting a press animation half way.
        if ((pressed_.target() > 0) != pressed) follow(pressed_, pressed);
    });
}

AnswerControlButton::~AnswerControlButton() {
    // Hover tracking goes first, so that it can't start a new tick after this one is stopped.
    hover_.reset();
    stopTicking(*this, tick_);
}

double AnswerControlButton::now() const { return secondsOf(clock_); }

AnswerControlLook AnswerControlButton::look() const {
    const double t = now();
    return answerControlLook(hovered_.value(t), pressed_.value(t), !chatAnimationsEnabled());
}

void AnswerControlButton::follow(AnimatedValue& value, bool on) {
    value.animate(on ? 1 : 0, answerControlCurve(!chatAnimationsEnabled()), now());
    queue_draw();
    // The step asks about both values because hover and press share one callback: a press during a
    // hover fade joins the tick already running.
    keepTicking(*this, tick_, [this] {
        queue_draw();
        const double t = now();
        return hovered_.animating(t) || pressed_.animating(t);
    });
}

void AnswerControlButton::snapshot_vfunc(const Glib::RefPtr<Gtk::Snapshot>& snapshot) {
    const AnswerControlLook look = this->look();
    const float width = static_cast<float>(get_width()), height = static_cast<float>(get_height());
    GtkSnapshot* shot = snapshot->gobj();
    gtk_snapshot_push_opacity(shot, look.opacity);
    gtk_snapshot_save(shot);
    if (look.scale != 1) {
        // Scaling works from the origin, so the centre is moved there and back. In a button of 100
        // by 40 at scale 0.5, the corner (0, 0) lands on (25, 10) and the centre stays put.
        graphene_point_t centre = GRAPHENE_POINT_INIT(width / 2, height / 2);
        gtk_snapshot_translate(shot, &centre);
        gtk_snapshot_scale(shot, static_cast<float>(look.scale), static_cast<float>(look.scale));
        graphene_point_t back = GRAPHENE_POINT_INIT(-width / 2, -height / 2);
        gtk_snapshot_translate(shot, &back);
    }
    const Gdk::RGBA foreground = get_style_context()->get_color();
    GskRoundedRect shape;
    graphene_rect_t bounds = GRAPHENE_RECT_INIT(0, 0, width, height);
    gsk_rounded_rect_init_from_rect(&shape, &bounds, static_cast<float>(cornerRadius_));
    auto fill = [&](GdkRGBA color) {
        gtk_snapshot_push_rounded_clip(shot, &shape);
        gtk_snapshot_append_color(shot, &color, &bounds);
        gtk_snapshot_pop(shot);
    };
    if (card_) {
        // The chat's card, as its other cards are: the theme's base a little towards the text
        // colour (white or a grey of 0.13 without a theme colour), outlined faintly.
        GdkRGBA surface = darkText(foreground) ? GdkRGBA{0.13f, 0.13f, 0.13f, 1} : GdkRGBA{1, 1, 1, 1};
        Gdk::RGBA base;
        // Four hundredths of the way to the text colour: a base channel of 1 with a text channel
        // of 0 gives 0.96. Alpha is forced to 1, so the card is opaque even if the theme's base is
        // not.
        if (get_style_context()->lookup_color("theme_base_color", base)) {
            const GdkRGBA& b = *base.gobj();
            const GdkRGBA& f = *foreground.gobj();
            surface = {b.red + (f.red - b.red) * 0.04f, b.green + (f.green - b.green) * 0.04f,
                       b.blue + (f.blue - b.blue) * 0.04f, 1};
        }
        fill(surface);
        const float outline[4] = {1, 1, 1, 1};
        GdkRGBA line = *foreground.gobj();
        line.alpha = 0.07f;
        const GdkRGBA lines[4] = {line, line, line, line};
        gtk_snapshot_append_border(shot, &shape, outline, lines);
    }
    // Drawn after the card's surface, which would cover it, and before the button's own content,
    // which stays on top.
    if (look.fillOpacity > 0) {
        GdkRGBA hover = *foreground.gobj();
        hover.alpha = static_cast<float>(look.fillOpacity);
        fill(hover);
    }
    Gtk::Button::snapshot_vfunc(snapshot);
    // Undone in reverse order: the save was made inside the opacity group.
    gtk_snapshot_restore(shot);
    gtk_snapshot_pop(shot);
}

// ---- a part coming in ----

ChatRowTransition::ChatRowTransition(const Clock& clock, bool rises)
    : Gtk::Box(Gtk::Orientation::VERTICAL, 0), clock_(clock), rises_(rises) {}

ChatRowTransition::~ChatRowTransition() { stopTicking(*this, tick_); }

double ChatRowTransition::now() const { return secondsOf(clock_); }

ChatRowEntrance ChatRowTransition::entrance() const {
    const ChatRowEntrance entrance = chatAnswerEntrance(shown_.value(now()), !chatAnimationsEnabled());
    return rises_ ? entrance : ChatRowEntrance{entrance.opacity, 0};
}

void ChatRowTransition::setShown(bool shown, bool animated) {
    // Asking again for the current state leaves a running entrance alone. A new box is already
    // visible, so a first call with `shown` true starts no entrance.
    if (shown == get_visible()) return;
    set_visible(shown);
    if (!shown || !animated) {
        stopTicking(*this, tick_);
        // Rests at fully shown, so that a part stopped half way in is drawn complete when it next
        // appears without animation.
        shown_.set(1);
        return;
    }
    shown_.set(0);
    shown_.animate(1, chatRowCurve(!chatAnimationsEnabled()), now());
    keepTicking(*this, tick_, [this] {
        queue_draw();
        return shown_.animating(now());
    });
}

void ChatRowTransition::snapshot_vfunc(const Glib::RefPtr<Gtk::Snapshot>& snapshot) {
    const ChatRowEntrance entrance = this->entrance();
    GtkSnapshot* shot = snapshot->gobj();
    gtk_snapshot_push_opacity(shot, entrance.opacity);
    gtk_snapshot_save(shot);
    // The offset shifts only the drawing; the box keeps its allocation, so the rows around it
    // don't move during the entrance.
    graphene_point_t offset = GRAPHENE_POINT_INIT(0, static_cast<float>(entrance.offset));
    gtk_snapshot_translate(shot, &offset);
    Gtk::Box::snapshot_vfunc(snapshot);
    gtk_snapshot_restore(shot);
    gtk_snapshot_pop(shot);
}

// ---- the sources' height ----

ChatHeightSpring::ChatHeightSpring(const Clock& clock, Gtk::Widget& child) : clock_(clock), child_(child) {
    child_.set_parent(*this);
    set_overflow(Gtk::Overflow::HIDDEN);
}

ChatHeightSpring::~ChatHeightSpring() { stopTicking(*this, tick_); }

double ChatHeightSpring::now() const { return secondsOf(clock_); }

// Call this before the grid changes: the start is the height last allocated. A call during a
// spring therefore continues from the height then shown. With no height yet, or no curve, nothing
// is started.
void ChatHeightSpring::springFromHere() {
    curve_ = chatSourcesCurve(!chatAnimationsEnabled());
    if (curve_.kind == AnimationCurve::Kind::none || get_height() <= 0) return;
    from_ = get_height();
    start_ = now();
    springing_ = true;
    keepTicking(*this, tick_, [this] {
        // Updated before the resize is queued, so the last tick leads to a measurement of the
        // grid's plain height.
        springing_ = !curve_.finished(now() - start_);
        queue_resize();
        return springing_;
    });
}

Gtk::SizeRequestMode ChatHeightSpring::get_request_mode_vfunc() const {
    return Gtk::SizeRequestMode::HEIGHT_FOR_WIDTH;
}

void ChatHeightSpring::measure_vfunc(Gtk::Orientation orientation, int forSize, int& minimum, int& natural,
                                     int& minimumBaseline, int& naturalBaseline) const {
    child_.measure(orientation, forSize, minimum, natural, minimumBaseline, naturalBaseline);
    minimumBaseline = naturalBaseline = -1;
    if (orientation != Gtk::Orientation::VERTICAL || !springing_) return;
    const double progress = curve_.progress(now() - start_);
    // From 100 towards a natural 300, progress 0.5 gives 200. The target is measured anew each
    // time, so it follows a change of width. Should progress pass 1 the height could fall below
    // zero, as 300 towards 0 at 1.1 gives -30, hence the floor.
    minimum = natural = std::max(0, static_cast<int>(std::lround(from_ + (natural - from_) * progress)));
}

void ChatHeightSpring::size_allocate_vfunc(int width, int height, int baseline) {
    // The grid keeps its own height; what does not fit yet is clipped.
    int minimum = 0, natural = 0, ignored = 0;
    child_.measure(Gtk::Orientation::VERTICAL, width, minimum, natural, ignored, ignored);
    // At a height of 200 for a grid of 300 the child still gets 300, and the hidden overflow cuts
    // the rest, so the cards aren't squeezed during the spring.
    child_.size_allocate(Gtk::Allocation(0, 0, width, std::max(height, natural)), baseline);
}

void ChatHeightSpring::snapshot_vfunc(const Glib::RefPtr<Gtk::Snapshot>& snapshot) {
    snapshot_child(child_, snapshot);
}

}  // namespace mirl
