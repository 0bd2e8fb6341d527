#include "gui/media/MediaVolumeControls.h"

#include "core/media/MediaPlayerTexts.h"

namespace mirl {

MediaVolumeControls::MediaVolumeControls(MainQueue& queue,
                                         std::function<void(const std::string&, double)> send)
    : Gtk::Box(Gtk::Orientation::VERTICAL, 0),
      send_(std::move(send)),
      scrubber_(
          queue, true, "volume", [](double value) { return mediaVolumePercentText(value); },
          [this](double value) { send_("volume", value); }),
      mute_(MirlIcon::volume, 12, std::nullopt, false, 24, "mute") {
    add_css_class("mirl-media-volume");
    scrubber_.set_hexpand(true);
    append(scrubber_);
    row_.set_size_request(-1, 24);
    mute_.signal_clicked().connect([this] { send_("mute", 0); });
    row_.append(mute_);
    auto* space = Gtk::make_managed<Gtk::Box>();
    space->set_hexpand(true);
    space->set_size_request(4, -1);
    row_.append(*space);
    percent_.add_css_class("mirl-media-time");
    percent_.set_valign(Gtk::Align::CENTER);
    row_.append(percent_);
    append(row_);
    scrubber_.state().changed.connect([this] { showPercent(); });
}

void MediaVolumeControls::update(const MediaSource& source) {
    muted_ = source.muted;
    volume_ = source.volume;
    scrubber_.update(source.muted ? 0 : source.volume, 0, 1);
    mute_.setIcon(source.muted ? MirlIcon::muted : MirlIcon::volume);
    mute_.setLabel(mediaMuteLabel(source.muted));
    showPercent();
}

void MediaVolumeControls::showPercent() {
    const auto& preview = scrubber_.state().preview();
    percent_.set_text(mediaVolumePercentText(preview ? *preview : muted_ ? 0 : volume_));
}

}  // namespace mirl
