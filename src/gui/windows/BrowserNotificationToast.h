#pragma once

#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/label.h>
#include <gtkmm/overlay.h>
#include <gtkmm/widget.h>

#include <memory>
#include <optional>
#include <string>

#include "core/base/RgbaColor.h"
#include "core/windows/NoticeToast.h"

namespace mirl {

class BrowserFeedback;
class ColorFill;
class TarnveldIcon;

// The floating card near the top trailing corner of the page that shows a window's notice when
// no address field shows it. It slides and fades in, dips when its text changes, and slides
// out, on the frame clock. Only the card takes clicks; the rest of its area lets them through.
class BrowserNotificationToast : public Gtk::Widget {
public:
    explicit BrowserNotificationToast(BrowserFeedback& feedback);
    ~BrowserNotificationToast() override;

    struct Inputs {
        bool enabled = true;
        bool sidebarVisible = false;
        bool topBarVisible = false;
        double transparency = 0;
        RgbaColor tint;
        double topInset = 0;
        double trailingInset = 12;
        bool dark = false;
        bool reduceMotion = false;
        bool reduceTransparency = false;
    };
    void update(const Inputs& inputs);

    bool shown() const { return shown_; }
    const NoticeToast::CardSize& cardSize() const { return size_; }
    double fillAlpha() const { return fillAlpha_; }
    std::string text() const { return label_.get_text(); }
    Gtk::Button& dismissButton() { return dismiss_; }
    // Whether the card is still on its way: an entry or an update waits for layout, or runs.
    bool animating() const {
        return tickID_ != 0 || animationQueued_ || (shown_ && (pendingEntry_ || pendingUpdate_));
    }

protected:
    void measure_vfunc(Gtk::Orientation orientation, int forSize, int& minimum, int& natural,
                       int& minimumBaseline, int& naturalBaseline) const override;
    void size_allocate_vfunc(int width, int height, int baseline) override;
    void snapshot_vfunc(const Glib::RefPtr<Gtk::Snapshot>& snapshot) override;
    bool contains_vfunc(double x, double y) const override;

private:
    void refresh();
    void updateCard(const BrowserNotice& notice);
    void animate(bool visible, bool update);
    bool tick(const Glib::RefPtr<Gdk::FrameClock>& clock);
    void resetCard();
    double now() const;

    BrowserFeedback& feedback_;
    Inputs inputs_;
    Gtk::Overlay card_;
    std::unique_ptr<ColorFill> fill_;
    Gtk::Box content_;
    Gtk::Box textColumn_;
    std::unique_ptr<TarnveldIcon> icon_;
    Gtk::Label label_;
    Gtk::Button action_;
    Gtk::Button dismiss_;
    NoticeToast::CardSize size_;
    double fillAlpha_ = 1;
    bool shown_ = false;
    bool cardVisible_ = false;
    std::optional<std::string> text_;
    bool pendingEntry_ = false, pendingUpdate_ = false;
    bool animationQueued_ = false;
    NoticeToast::Motion motion_;
    NoticeToast::Pose pose_;
    double started_ = 0;
    guint tickID_ = 0;
    sigc::connection observer_;
};

}  // namespace mirl
