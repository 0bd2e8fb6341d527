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
    explicit StartPageBackground(WindowContext& window);

    void setPicture(std::shared_ptr<const StartBackgroundPicture> picture);
    bool showsPicture() const { return showsPicture_; }
    void refresh() { queue_draw(); }
    // The underlay and the gradient's two stops drawn where no picture shows.
    StartBackgroundColors groundColors() const;

protected:
    void snapshot_vfunc(const Glib::RefPtr<Gtk::Snapshot>& snapshot) override;

private:
    // The tint as the toolkit's cairo renderer draws it, drawn once for a size and its colours:
    // that renderer works out a diagonal gradient pixel by pixel in every frame that repaints
    // the page, which was half of a frame's work where all the cards change, as in edit mode.
    struct Ground {
        int width = 0, height = 0, scale = 0;
        StartBackgroundColors colors;
        std::unique_ptr<GskRenderNode, decltype(&gsk_render_node_unref)> node{nullptr, gsk_render_node_unref};
    };
    GskRenderNode* ground(int width, int height, int scale, const StartBackgroundColors& colors);

    WindowContext& window_;
    std::shared_ptr<const StartBackgroundPicture> picture_;
    Glib::RefPtr<Gdk::Texture> texture_;
    bool showsPicture_ = false;
    Ground ground_;
};

// The process's picture cache, made on first use with the application's queues.
StartBackgroundCache& sharedStartBackgroundCache(WindowContext& window);

}  // namespace mirl
