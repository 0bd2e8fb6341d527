#pragma once

#include <gtkmm/box.h>
#include <gtkmm/label.h>

#include <functional>
#include <memory>

#include "core/tabs/MediaSources.h"
#include "gui/media/MediaScrubber.h"
#include "gui/media/PlayerActionStyle.h"

namespace mirl {

// The player's volume panel: the volume slider over the mute button and the volume in percent.
class MediaVolumeControls : public Gtk::Box {
public:
    // `send` runs a media command on the source ("volume", "mute").
    MediaVolumeControls(MainQueue& queue, std::function<void(const std::string&, double)> send);
    void update(const MediaSource& source);
    MediaScrubber& scrubber() { return scrubber_; }
    PlayerActionButton& muteButton() { return mute_; }
    const Gtk::Label& percent() const { return percent_; }

private:
    void showPercent();

    std::function<void(const std::string&, double)> send_;
    MediaScrubber scrubber_;
    Gtk::Box row_{Gtk::Orientation::HORIZONTAL, 6};
    PlayerActionButton mute_;
    Gtk::Label percent_;
    bool muted_ = false;
    double volume_ = 0;
};

}  // namespace mirl
