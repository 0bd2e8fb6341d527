#pragma once

#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/label.h>
#include <gtkmm/widget.h>

#include <functional>
#include <memory>
#include <optional>

#include "core/base/Uuid.h"
#include "core/tabs/NavigationBubbleMotion.h"

namespace mirl {

class BrowserFeedback;
class TarnveldIcon;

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
    // Whether either layer still moves.
    bool animating() const;

protected:
    Gtk::SizeRequestMode get_request_mode_vfunc() const override;
    void measure_vfunc(Gtk::Orientation orientation, int forSize, int& minimum, int& natural,
                       int& minimumBaseline, int& naturalBaseline) const override;
    void size_allocate_vfunc(int width, int height, int baseline) override;
    void snapshot_vfunc(const Glib::RefPtr<Gtk::Snapshot>& snapshot) override;

private:
    void fillRow(bool reduceMotion);
    void animateTo(bool noticeShown, bool newRow, bool reduceMotion);
    double now() const;
    void followFrames();

    BrowserFeedback& feedback_;
    Gtk::Widget& content_;
    std::function<void()> activate_;
    bool includesFloating_;
    Gtk::Box row_;
    Gtk::Button main_;
    Gtk::Box mainFace_;
    std::unique_ptr<TarnveldIcon> icon_;
    Gtk::Label text_;
    Gtk::Box zoomText_;
    Gtk::Label zoomWord_;
    Gtk::Label zoomNumber_;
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
