#pragma once

#include <gtkmm/label.h>
#include <gtkmm/widget.h>

#include <optional>
#include <string>

#include "core/media/MediaTitles.h"
#include "gui/ui/ViewUpdate.h"

namespace mirl {

// One line of text in the space it is given, never wrapped or shortened: moved towards the
// leading side by an offset, its cut-off edges fading out, and hidden under a strip at its
// trailing end. GTK 4.8 has no masks, so each fade is drawn in thin slices of falling opacity.
class TitleViewport : public Gtk::Widget {
public:
    // `cssClass` sets the font of the line.
    explicit TitleViewport(const char* cssClass, double fadeWidth = titleFadeWidth);
    ~TitleViewport() override;

    void setText(const std::string& text);
    const std::string& text() const { return text_; }
    void setOffset(double offset);
    void setTrailingInset(double inset);
    double offset() const { return offset_; }
    double trailingInset() const { return trailingInset_; }
    // The line's width on one line.
    double textWidth() const;
    // How the line is shown at the current size.
    TitleViewportLook look() const;
    // The line itself, at its whole width.
    const Gtk::Label& line() const { return label_; }

protected:
    Gtk::SizeRequestMode get_request_mode_vfunc() const override {
        return Gtk::SizeRequestMode::CONSTANT_SIZE;
    }
    void measure_vfunc(Gtk::Orientation orientation, int forSize, int& minimum, int& natural,
                       int& minimumBaseline, int& naturalBaseline) const override;
    void size_allocate_vfunc(int width, int height, int baseline) override;
    void snapshot_vfunc(const Glib::RefPtr<Gtk::Snapshot>& snapshot) override;

private:
    Gtk::Label label_;
    std::string text_;
    double fadeWidth_;
    double offset_ = 0;
    double trailingInset_ = 0;
};

// A title in the whole space it is given, from its start: never shortened, its end fading out
// over 12 points (a third of a narrower space) only when it is cut. Tab rows and the player's
// second line use it.
class FadingTitle : public TitleViewport {
public:
    explicit FadingTitle(const char* cssClass) : TitleViewport(cssClass, titleFadeWidth) {}
    // Where the fade begins, in points from the start; none while the title fits.
    std::optional<double> fadeStart() const;
};

// The player's scrolling title: an overflowing title scrolls back and forth while it is active,
// redrawn at most 30 times a second, and rests at its start while inactive, when it fits or
// when the desktop reduces motion.
class MarqueeTitle : public TitleViewport {
public:
    MarqueeTitle();
    ~MarqueeTitle() override;

    // A new title or a change of `active` starts the cycle again at its start.
    void update(const std::string& text, bool active, double trailingInset);
    bool active() const { return active_; }
    // Whether the title moves now (its timeline ticks).
    bool scrolling() const { return tick_ != 0; }
    // The overflow of the title at the current width.
    double overflow() const;

protected:
    void size_allocate_vfunc(int width, int height, int baseline) override;

private:
    void restart();
    void follow();
    bool paused() const;
    double now() const;

    bool active_ = false;
    double started_ = 0;
    double lastFrame_ = -1;
    guint tick_ = 0;
    ViewUpdate followLater_{[this] { follow(); }};
};

}  // namespace mirl
