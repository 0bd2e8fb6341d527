#pragma once

#include <gtkmm/widget.h>

#include <optional>
#include <string>

#include "core/web/PageGeometry.h"

namespace mirl {

// The frame of a window's page area: the content sits in the page rectangle left by the
// sidebar, the gap and the side chat, clipped to rounded corners. When the sidebar comes or
// goes, the rectangle moves to its new place on the frame clock: the content keeps its old size
// and is only stretched, under a light blur, until it takes its final size once shortly before
// the motion ends. With animations off it moves at once.
class PageViewport : public Gtk::Widget {
public:
    PageViewport();
    ~PageViewport() override;

    void setContent(Gtk::Widget& content);
    // A new value means a different page: a running transition stops at once.
    void setContentID(const std::string& id);
    void configure(double leading, double edge, double cornerRadius, double trailing, bool sidebarPresented,
                   bool reduceMotion, bool resizeTransition, bool reduceTransparency);

    // The page rectangle on screen now (mid-motion included), and its target.
    PageRect currentRect() const;
    PageRect targetRect() const { return target_; }
    bool moving() const { return moving_; }
    // Ends a running motion where the model puts the page.
    void stopMotion();

protected:
    Gtk::SizeRequestMode get_request_mode_vfunc() const override;
    void measure_vfunc(Gtk::Orientation orientation, int forSize, int& minimum, int& natural,
                       int& minimumBaseline, int& naturalBaseline) const override;
    void size_allocate_vfunc(int width, int height, int baseline) override;
    void snapshot_vfunc(const Glib::RefPtr<Gtk::Snapshot>& snapshot) override;

private:
    bool tick(const Glib::RefPtr<Gdk::FrameClock>& clock);
    double elapsed() const;
    void allocateContent();
    bool animationsEnabled() const;

    Gtk::Widget* content_ = nullptr;
    std::optional<std::string> contentID_;
    double leading_ = 0, edge_ = 0, trailing_ = 0, radius_ = 0;
    bool initialized_ = false;
    bool sidebarPresented_ = true;
    bool reduceMotion_ = false;
    bool resizeTransition_ = true;
    bool reduceTransparency_ = false;
    bool animateNextLayout_ = false;
    std::optional<std::pair<int, int>> lastSize_;
    PageRect target_;
    PageRect source_;
    // The size the content is laid out at; it lags behind the rectangle during a motion.
    double contentWidth_ = 0, contentHeight_ = 0;
    bool moving_ = false;
    gint64 motionStarted_ = 0;
    guint tickID_ = 0;
};

}  // namespace mirl
