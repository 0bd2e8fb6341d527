#pragma once

#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/label.h>
#include <gtkmm/widget.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/base/Uuid.h"
#include "core/base/AnimatedValue.h"
#include "core/windows/AddressNoticeMotion.h"

namespace mirl {

class BrowserFeedback;
class TarnveldIcon;

// One line of text that changes on the frame clock: the old text leaves as the new one comes,
// cross-fading where it stands or, for a number, rolling up as it grows and down as it shrinks:
// only the digits that changed roll, the others stand still.
// Without a curve, or unmapped, it changes at once.
class ChangingLabel : public Gtk::Widget {
public:
    enum class Change { crossFade, rollUp, rollDown };

    ChangingLabel();
    ~ChangingLabel() override;

    void setText(const std::string& text, Change change, AnimationCurve curve);
    std::string text() const { return coming_.get_text(); }
    bool animating() const;
    // The places of the number under way, while it rolls (none otherwise).
    const std::vector<NumberPlace>& rollingPlaces() const { return places_; }

protected:
    Gtk::SizeRequestMode get_request_mode_vfunc() const override;
    void measure_vfunc(Gtk::Orientation orientation, int forSize, int& minimum, int& natural,
                       int& minimumBaseline, int& naturalBaseline) const override;
    void size_allocate_vfunc(int width, int height, int baseline) override;
    void snapshot_vfunc(const Glib::RefPtr<Gtk::Snapshot>& snapshot) override;

private:
    double now() const;
    bool rolls() const { return change_ != Change::crossFade; }
    // The width of a label's text in points.
    static double textWidth(const Gtk::Label& label);
    // Draws the number place by place: the places that changed roll, the others stand.
    void snapshotPlaces(const Glib::RefPtr<Gtk::Snapshot>& snapshot, double progress);

    Gtk::Label leaving_;
    Gtk::Label coming_;
    Change change_ = Change::crossFade;
    AnimatedValue progress_{1};
    std::vector<NumberPlace> places_;
    guint ticking_ = 0;
};

// Wraps an address field: while a notice shows, the field fades, blurs and slides down out of
// the way and the notice takes its place with its icon, its text, its action and, for floating
// notices, a dismiss button. Both layers move on the frame clock; with the desktop's animations
// off they jump.
class AddressFeedback : public Gtk::Widget {
public:
    AddressFeedback(BrowserFeedback& feedback, Gtk::Widget& content, std::function<void()> activate,
                    double horizontalInset, bool includesFloatingNotices);
    ~AddressFeedback() override;

    // Follows the feedback's notice; called when it changes.
    void update(bool reduceMotion);
    bool showsNotice() const { return shownID_.has_value(); }
    // Whether either layer still moves, until the frame that settles it has hidden the row.
    bool animating() const;
    // Whether the text or the zoom number still changes in place.
    bool textChanging() const { return text_.animating() || zoomNumber_.animating(); }
    const ChangingLabel& zoomNumber() const { return zoomNumber_; }
    Gtk::Button& dismissButton() { return dismiss_; }

protected:
    Gtk::SizeRequestMode get_request_mode_vfunc() const override;
    void measure_vfunc(Gtk::Orientation orientation, int forSize, int& minimum, int& natural,
                       int& minimumBaseline, int& naturalBaseline) const override;
    void size_allocate_vfunc(int width, int height, int baseline) override;
    void snapshot_vfunc(const Glib::RefPtr<Gtk::Snapshot>& snapshot) override;

private:
    void fillRow(bool reduceMotion, bool newRow);
    void animateTo(bool noticeShown, bool newRow, bool reduceMotion);
    double now() const;
    // Whether either layer moves at the frame clock's time; the clock runs on between frames.
    bool moving() const;
    void followFrames();

    BrowserFeedback& feedback_;
    Gtk::Widget& content_;
    std::function<void()> activate_;
    bool includesFloating_;
    Gtk::Box row_;
    Gtk::Button main_;
    Gtk::Box mainFace_;
    std::unique_ptr<TarnveldIcon> icon_;
    ChangingLabel text_;
    Gtk::Box zoomText_;
    Gtk::Label zoomWord_;
    ChangingLabel zoomNumber_;
    std::optional<long long> shownPercent_;
    Gtk::Label actionTitle_;
    Gtk::Button dismiss_;
    std::optional<Uuid> shownID_;
    bool shownHasAction_ = false;
    bool reduceMotion_ = false;
    // How far a notice shows over the field (0 none, 1 shown), and how far the current row has
    // come in: a replacement with a new id comes in anew over the field already hidden.
    AnimatedValue field_;
    AnimatedValue rowIn_;
    guint ticking_ = 0;
    sigc::connection observer_;
};

}  // namespace mirl
