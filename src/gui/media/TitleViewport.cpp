#include "gui/media/TitleViewport.h"

#include <gtkmm/snapshot.h>

#include <algorithm>

#include "core/sidebar/TabRowLook.h"
#include "gui/sites/ChromeSettings.h"
#include "gui/sites/TarnveldIcon.h"
#include "gui/ui/MotionClock.h"

namespace mirl {

namespace {
constexpr int titleFadeSlices = 8;
}  // namespace

TitleViewport::TitleViewport(const char* cssClass, double fadeWidth) : fadeWidth_(fadeWidth) {
    label_.set_xalign(0);
    label_.set_single_line_mode(true);
    label_.set_ellipsize(Pango::EllipsizeMode::NONE);
    if (cssClass) label_.add_css_class(cssClass);
    label_.set_parent(*this);
    set_overflow(Gtk::Overflow::HIDDEN);
}

TitleViewport::~TitleViewport() { label_.unparent(); }

void TitleViewport::setText(const std::string& text) {
    if (text == text_) return;
    text_ = text;
    label_.set_text(text);
    setAccessibleLabel(*this, text);
    queue_resize();
}

void TitleViewport::setOffset(double offset) {
    if (offset == offset_) return;
    offset_ = offset;
    queue_allocate();
}

void TitleViewport::setTrailingInset(double inset) {
    if (inset == trailingInset_) return;
    trailingInset_ = inset;
    queue_draw();
}

double TitleViewport::textWidth() const {
    int minimum = 0, natural = 0, minimumBaseline = -1, naturalBaseline = -1;
    label_.measure(Gtk::Orientation::HORIZONTAL, -1, minimum, natural, minimumBaseline, naturalBaseline);
    return natural;
}

TitleViewportLook TitleViewport::look() const {
    return titleViewportLook(textWidth(), get_width(), get_height(), offset_, fadeWidth_, trailingInset_);
}

void TitleViewport::measure_vfunc(Gtk::Orientation orientation, int, int& minimum, int& natural,
                                  int& minimumBaseline, int& naturalBaseline) const {
    label_.measure(orientation, -1, minimum, natural, minimumBaseline, naturalBaseline);
    // Any width: the line is cut, never the space.
    if (orientation == Gtk::Orientation::HORIZONTAL) minimum = natural = 0;
}

void TitleViewport::size_allocate_vfunc(int width, int height, int baseline) {
    const int shift = static_cast<int>(std::max(offset_, 0.0));
    label_.size_allocate(Gtk::Allocation(-shift, 0, std::max<int>(width + shift, textWidth()), height),
                         baseline);
}

void TitleViewport::snapshot_vfunc(const Glib::RefPtr<Gtk::Snapshot>& snapshotRef) {
    const auto shown = look();
    GtkSnapshot* snapshot = snapshotRef->gobj();
    const float width = static_cast<float>(shown.width), height = static_cast<float>(shown.height);
    const float end = std::max(width - static_cast<float>(shown.hiddenStrip), 0.0f);
    const float fade = static_cast<float>(shown.fade);
    auto draw = [&](float from, float to, double opacity) {
        if (to <= from || opacity <= 0) return;
        graphene_rect_t area = GRAPHENE_RECT_INIT(from, 0, to - from, height);
        if (opacity < 1) gtk_snapshot_push_opacity(snapshot, opacity);
        gtk_snapshot_push_clip(snapshot, &area);
        snapshot_child(label_, snapshotRef);
        gtk_snapshot_pop(snapshot);
        if (opacity < 1) gtk_snapshot_pop(snapshot);
    };
    // Slices overlap by half a point so no seam shows between them.
    auto fadeRun = [&](float from, bool rising) {
        const float slice = fade / titleFadeSlices;
        for (int i = 0; i < titleFadeSlices; ++i) {
            const double level = (i + 0.5) / titleFadeSlices;
            draw(from + i * slice, from + (i + 1) * slice + 0.5f, rising ? level : 1 - level);
        }
    };
    const float solidFrom = shown.leadingFade ? std::min(fade, end) : 0;
    const float solidTo = shown.trailingFade ? std::max(end - fade, solidFrom) : end;
    if (shown.leadingFade) fadeRun(0, true);
    draw(solidFrom, solidTo, 1);
    if (shown.trailingFade) fadeRun(solidTo, false);
}

std::optional<double> FadingTitle::fadeStart() const {
    return fadingTitleFadeStart(get_width(), textWidth());
}

// ---- MarqueeTitle ----

MarqueeTitle::MarqueeTitle() : TitleViewport("mirl-media-title") {
    signal_unmap().connect([this] { follow(); });
    signal_map().connect([this] { follow(); });
}

MarqueeTitle::~MarqueeTitle() {
    if (tick_) remove_tick_callback(tick_);
}

double MarqueeTitle::now() const { return motionTime(*this); }

double MarqueeTitle::overflow() const { return std::max(textWidth() - get_width(), 0.0); }

bool MarqueeTitle::paused() const {
    return !active_ || overflow() <= 0 || ChromeSettings::shared().reduceMotion() || !get_mapped();
}

void MarqueeTitle::update(const std::string& text, bool active, double trailingInset) {
    const bool restarts = text != this->text() || active != active_;
    setText(text);
    active_ = active;
    setTrailingInset(trailingInset);
    if (restarts) restart();
    follow();
}

void MarqueeTitle::restart() {
    started_ = now();
    lastFrame_ = -1;
    setOffset(0);
}

void MarqueeTitle::size_allocate_vfunc(int width, int height, int baseline) {
    TitleViewport::size_allocate_vfunc(width, height, baseline);
    // A change of width keeps the cycle; it may start or end the scrolling.
    if (paused() != (tick_ == 0)) followLater_.schedule();
}

void MarqueeTitle::follow() {
    if (paused()) {
        if (tick_) remove_tick_callback(tick_);
        tick_ = 0;
        setOffset(0);
        return;
    }
    if (tick_) return;
    tick_ = add_tick_callback([this](const Glib::RefPtr<Gdk::FrameClock>&) {
        const double time = now();
        if (lastFrame_ >= 0 && time - lastFrame_ < marqueeFrameInterval) return true;
        lastFrame_ = time;
        setOffset(marqueeOffset(time - started_, overflow()));
        return true;
    });
}

}  // namespace mirl
