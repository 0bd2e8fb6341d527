#pragma once

#include <gsk/gsk.h>
#include <gtkmm/widget.h>

#include <memory>

#include "core/start/StartBackgroundCache.h"
#include "core/start/StartBackgroundColors.h"

namespace mirl {

class WindowContext;

// Behind the widgets: the profile's tint as a diagonal gradient over its underlay, the plain
// window colour, or the imported picture under its veil (never in a private window).
class StartPageBackground : public Gtk::Widget {
public:
    // The ground drawn once for a size and its colours, shared by the pages that show it.
    struct KeptGround;

    explicit StartPageBackground(WindowContext& window);
    ~StartPageBackground() override;

    void setPicture(std::shared_ptr<const StartBackgroundPicture> picture);
    bool showsPicture() const { return showsPicture_; }
    void refresh() { queue_draw(); }
    // The underlay and the gradient's two stops drawn where no picture shows.
    StartBackgroundColors groundColors() const;
    // The picture the page draws its ground from, kept for its size and colours; null while it
    // draws the gradient itself.
    std::shared_ptr<const KeptGround> keptGround() const { return ground_; }

protected:
    void snapshot_vfunc(const Glib::RefPtr<Gtk::Snapshot>& snapshot) override;
    void on_unmap() override;

private:
    // Under the cairo renderer a diagonal gradient is worked out pixel by pixel in every frame
    // that repaints the page, half of a frame where all the cards change, as in edit mode. The
    // first frames draw it so, and once the page has shown it is drawn into a picture kept while
    // a page of that size and those colours shows: building it in the first frame made showing
    // a page slower than all the frames it saved.
    void keepGroundLater(int width, int height, int scale, const StartBackgroundColors& colors);

    WindowContext& window_;
    std::shared_ptr<const StartBackgroundPicture> picture_;
    Glib::RefPtr<Gdk::Texture> texture_;
    bool showsPicture_ = false;
    std::shared_ptr<const KeptGround> ground_;
    sigc::connection groundLater_;
};

// The process's picture cache, made on first use with the application's queues.
StartBackgroundCache& sharedStartBackgroundCache(WindowContext& window);

}  // namespace mirl
