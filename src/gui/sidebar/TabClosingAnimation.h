#pragma once

#include <gdkmm/rectangle.h>
#include <gdkmm/texture.h>
#include <gtkmm/widget.h>

#include <chrono>
#include <optional>
#include <vector>

#include "core/base/Clock.h"
#include "core/base/Lifetime.h"
#include "core/base/MainQueue.h"
#include "core/base/Uuid.h"
#include "core/sidebar/TabClosingMotion.h"

namespace mirl {

class BrowserTab;

// The layer over a window's whole content on which the pictures of closing tab rows fade out.
// It never takes pointer events, so clicks reach what lies under a fading picture.
class TabClosingGhosts : public Gtk::Widget {
public:
    struct Ghost {
        Glib::RefPtr<Gdk::Texture> picture;
        Gdk::Rectangle frame;
        std::chrono::nanoseconds start{};
        TabClosingPose pose;
    };

    TabClosingGhosts(MainQueue& queue, const Clock& clock);
    ~TabClosingGhosts() override;

    // Lays a picture over `frame` (in this layer's coordinates) and starts its fade.
    void add(Glib::RefPtr<Gdk::Texture> picture, const Gdk::Rectangle& frame);
    const std::vector<Ghost>& ghosts() const { return ghosts_; }
    // Moves the fades to the clock's time; the queue calls it once a frame while any runs.
    void step();

protected:
    void snapshot_vfunc(const Glib::RefPtr<Gtk::Snapshot>& snapshot) override;

private:
    void schedule();

    MainQueue& queue_;
    const Clock& clock_;
    std::vector<Ghost> ghosts_;
    std::optional<MainQueue::TaskID> tick_;
    Lifetime<TabClosingGhosts> lifetime_{this};
};

// A window content that carries the layer for closing rows.
class TabClosingHost {
public:
    virtual ~TabClosingHost() = default;
    virtual TabClosingGhosts& closingGhosts() = 0;
};

// When a tab closes its sidebar row does not simply vanish: a picture of what the window shows
// at the row's place slides 10 points towards the leading edge and fades out. Rows register
// themselves by tab id; the window of the closing tab is found through its row.
namespace TabClosingAnimation {

// Each update of a tab row: the row is the anchor of its tab (anchors that went are pruned).
void registerAnchor(const Uuid& tabID, Gtk::Widget& anchor);
// Plays the effect for a closing tab; false when any piece is missing (no row, a row that is
// not on screen in a window with the layer, no picture) or motion is reduced.
bool play(const BrowserTab& tab, bool reduceMotion);
// Registered anchors whose rows still exist.
std::size_t anchorCount();

}  // namespace TabClosingAnimation

}  // namespace mirl
