/*
 * Shows the progress of a running answer: pulsing dots, a status text, the web query and a row of
 * source buttons. LiveAnswerProgress::update() pushes one turn and a tint into its children, which
 * compare tints and sources with what they hold and skip the work when nothing changed. The dots
 * run on a frame-clock callback that follow() adds or removes as the widget is mapped and as the
 * desktop's animation setting changes. The chips are laid out by hand: allocation decides how many
 * fit, and drawing relies on that count.
 */
#include "gui/ai/LiveAnswerProgress.h"

#include <gtkmm/settings.h>
#include <gtkmm/snapshot.h>

#include <algorithm>

#include "core/ai/LiveAnswerProgress.h"
#include "core/ai/SideChatState.h"
#include "gui/sites/TarnveldIcon.h"

namespace mirl {

namespace {

GdkRGBA rgba(const RgbaColor& color, double alpha) {
    return {static_cast<float>(color.red), static_cast<float>(color.green), static_cast<float>(color.blue),
            static_cast<float>(alpha)};
}

}  // namespace

LiveAnswerDots::LiveAnswerDots() {
    set_size_request(24, 16);
    set_valign(Gtk::Align::CENTER);
    hideFromAccessibility(*this);
    // Pointer events pass through the dots to whatever lies behind them.
    set_can_target(false);
    if (auto settings = Gtk::Settings::get_default())
        animations_ = settings->property_gtk_enable_animations().signal_changed().connect([this] {
            // The redraw is needed as well: once follow() has removed the tick, nothing else would
            // repaint the dots in their resting state.
            follow();
            queue_draw();
        });
}

LiveAnswerDots::~LiveAnswerDots() {
    // The settings object is shared and outlives this widget, and its handler holds a bare this.
    animations_.disconnect();
    if (tick_) remove_tick_callback(tick_);
}

// Without default settings the answer is false, so the dots move.
bool LiveAnswerDots::reduceMotion() const {
    auto settings = Gtk::Settings::get_default();
    return settings && !settings->property_gtk_enable_animations().get_value();
}

void LiveAnswerDots::setTint(const RgbaColor& tint) {
    // update() passes the tint along on each call, so an equal one must not cost a redraw.
    if (tint == tint_) return;
    tint_ = tint;
    queue_draw();
}

void LiveAnswerDots::on_map() {
    // The base class comes first because it sets the mapped flag that follow() reads; in the other
    // order the tick would not start. The same order in on_unmap() lets follow() see the flag
    // cleared.
    Gtk::Widget::on_map();
    follow();
}

void LiveAnswerDots::on_unmap() {
    Gtk::Widget::on_unmap();
    follow();
}

// Brings the tick callback in line with what is wanted now. It may be called repeatedly: when the
// state already matches it returns early, so a second callback is never added over the first.
void LiveAnswerDots::follow() {
    const bool wanted = get_mapped() && !reduceMotion();
    if (wanted == (tick_ != 0)) return;
    if (!wanted) {
        remove_tick_callback(tick_);
        // Zero stands for no callback; moving(), the destructor and the check above rely on it.
        tick_ = 0;
        return;
    }
    tick_ = add_tick_callback([this](const Glib::RefPtr<Gdk::FrameClock>& clock) {
        // The frame clock counts in microseconds, so 2500000 becomes 2.5 seconds. The 0.001 taken
        // off the interval below accepts a frame that lands a hair early; without it a tiny
        // shortfall would hold the redraw back for one more whole frame.
        seconds_ = static_cast<double>(clock->get_frame_time()) / 1e6;
        // Only this widget redraws, and no more often than 30 times a second.
        if (drawnAt_ < 0 || seconds_ - drawnAt_ >= liveAnswerFrameInterval - 0.001) queue_draw();
        // Returning true keeps the callback installed until follow() or the destructor removes it.
        return true;
    });
}

void LiveAnswerDots::snapshot_vfunc(const Glib::RefPtr<Gtk::Snapshot>& snapshot) {
    const bool still = reduceMotion();
    // Records the tick's time whatever caused the drawing, so a redraw for a new tint also starts
    // a new frame interval.
    drawnAt_ = seconds_;
    const double size = liveAnswerDotSize, spacing = liveAnswerDotSpacing;
    // A row of n dots has n - 1 gaps: three dots take three sizes and two spacings.
    const double row = liveAnswerDotCount * size + (liveAnswerDotCount - 1) * spacing;
    const double left = (get_width() - row) / 2, top = (get_height() - size) / 2;
    for (int i = 0; i < liveAnswerDotCount; ++i) {
        LiveAnswerDot dot = liveAnswerDot(i, seconds_, still);
        // The horizontal place is fixed by the index; the pulse moves a dot vertically through
        // offsetY.
        const graphene_rect_t bounds = GRAPHENE_RECT_INIT(static_cast<float>(left + i * (size + spacing)),
                                                          static_cast<float>(top + dot.offsetY),
                                                          static_cast<float>(size), static_cast<float>(size));
        GskRoundedRect circle;
        // A corner radius of half the side turns the square into a circle.
        gsk_rounded_rect_init_from_rect(&circle, &bounds, static_cast<float>(size / 2));
        const GdkRGBA fill = rgba(tint_, dot.opacity);
        gtk_snapshot_push_rounded_clip(snapshot->gobj(), &circle);
        gtk_snapshot_append_color(snapshot->gobj(), &fill, &bounds);
        // Balances the push above. An unmatched clip would stay in force for whatever is drawn
        // next.
        gtk_snapshot_pop(snapshot->gobj());
    }
}

LiveAnswerChips::LiveAnswerChips(std::function<void(const std::string&)> openLink)
    : openLink_(std::move(openLink)) {
    set_hexpand(true);
}

LiveAnswerChips::~LiveAnswerChips() {
    // The chips were attached with set_parent(), not through a container, so this widget has to
    // detach them before it goes.
    for (auto& chip : chips_) chip->unparent();
}

void LiveAnswerChips::setSources(const std::vector<LiveSearchSource>& sources, const RgbaColor& tint) {
    // The tint is handled before the source comparison, so a new tint repaints the chips without
    // rebuilding them.
    if (tint != tint_) {
        tint_ = tint;
        queue_draw();
    }
    // Only the first four can ever show.
    std::vector<LiveSearchSource> kept(sources.begin(),
                                       sources.begin() + std::min<std::size_t>(4, sources.size()));
    // The same sources keep their buttons, so a pointer or keyboard focus resting on a chip
    // survives the frequent updates of a streaming answer.
    if (kept == sources_) return;
    sources_ = std::move(kept);
    // Detaching comes before clear(), which destroys the buttons. shown_ keeps its old value until
    // the next allocation, which is why drawing also checks the number of chips.
    for (auto& chip : chips_) chip->unparent();
    chips_.clear();
    for (const auto& source : sources_) {
        auto chip = std::make_unique<Gtk::Button>();
        chip->set_has_frame(false);
        chip->add_css_class("mirl-live-answer-chip");
        auto* label = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 5);
        label->append(*Gtk::make_managed<TarnveldIcon>(MirlIcon::globe, 10));
        auto* host = Gtk::make_managed<Gtk::Label>(liveAnswerChipLabel(source));
        host->set_single_line_mode(true);
        label->append(*host);
        chip->set_child(*label);
        chip->set_tooltip_text(source.title.empty() ? source.url : source.title);
        setAccessibleLabel(*chip, liveAnswerChipLabel(source));
        // The address is captured by value, since sources_ may be replaced while the button lives.
        chip->signal_clicked().connect([this, url = source.url] {
            if (openLink_) openLink_(url);
        });
        chip->set_parent(*this);
        chips_.push_back(std::move(chip));
    }
    // The new chips have no size yet; this leads to a fresh measure and allocation, which also
    // recomputes shown_.
    queue_resize();
}

// Natural widths in chip order, hidden chips included, so an index here matches the one in chips_.
std::vector<double> LiveAnswerChips::widths() const {
    std::vector<double> widths;
    for (const auto& chip : chips_) {
        int minimum = 0, natural = 0, a = 0, b = 0;
        chip->measure(Gtk::Orientation::HORIZONTAL, -1, minimum, natural, a, b);
        widths.push_back(natural);
    }
    return widths;
}

Gtk::SizeRequestMode LiveAnswerChips::get_request_mode_vfunc() const {
    return Gtk::SizeRequestMode::CONSTANT_SIZE;
}

// The row is as tall as its tallest chip. Its width asks for the natural widths plus gaps but
// keeps a minimum of 0, so a narrow column is not forced wider.
void LiveAnswerChips::measure_vfunc(Gtk::Orientation orientation, int, int& minimum, int& natural,
                                    int& minimumBaseline, int& naturalBaseline) const {
    minimumBaseline = naturalBaseline = -1;
    minimum = natural = 0;
    if (chips_.empty()) return;
    if (orientation == Gtk::Orientation::VERTICAL) {
        for (const auto& chip : chips_) {
            int min = 0, nat = 0, a = 0, b = 0;
            chip->measure(orientation, -1, min, nat, a, b);
            minimum = std::max(minimum, min);
            natural = std::max(natural, nat);
        }
        return;
    }
    // One chip shows even where it doesn't fit: the row asks for no width of its own.
    auto all = widths();
    for (double width : all) natural += static_cast<int>(width);
    // Three chips of 80, 60 and 70 give 210 plus two gaps. The early return for an empty row keeps
    // size() - 1 from wrapping around.
    natural += static_cast<int>(liveAnswerChipSpacing) * static_cast<int>(all.size() - 1);
}

void LiveAnswerChips::size_allocate_vfunc(int width, int height, int) {
    auto all = widths();
    shown_ = liveAnswerChipCount(all, width);
    double x = 0;
    for (std::size_t i = 0; i < chips_.size(); ++i) {
        const bool shown = i < shown_;
        // Hides the chip for layout and drawing without touching its own visible property, which
        // would ask for another resize.
        chips_[i]->set_child_visible(shown);
        if (!shown) continue;
        // A chip gets at most the room that is left: a single chip 140 wide in a row of 100 is
        // given 100. The lower bound of 1 in the allocation below avoids an empty size.
        const int chipWidth = std::min(static_cast<int>(all[i]), std::max(0, width - static_cast<int>(x)));
        chips_[i]->size_allocate(Gtk::Allocation(static_cast<int>(x), 0, std::max(chipWidth, 1), height), -1);
        x += all[i] + liveAnswerChipSpacing;
    }
}

void LiveAnswerChips::snapshot_vfunc(const Glib::RefPtr<Gtk::Snapshot>& snapshot) {
    // Each chip lies on a capsule of the tint.
    const GdkRGBA fill = rgba(tint_, 0.08);
    // Both limits matter, because the chips may have been replaced since shown_ was computed.
    for (std::size_t i = 0; i < shown_ && i < chips_.size(); ++i) {
        Gtk::Widget& chip = *chips_[i];
        graphene_rect_t bounds;
        // The bounds are in this widget's coordinates, the ones the snapshot draws in. A chip
        // whose bounds can't be computed is skipped.
        if (!gtk_widget_compute_bounds(chip.gobj(), gobj(), &bounds)) continue;
        GskRoundedRect capsule;
        gsk_rounded_rect_init_from_rect(&capsule, &bounds, bounds.size.height / 2);
        gtk_snapshot_push_rounded_clip(snapshot->gobj(), &capsule);
        gtk_snapshot_append_color(snapshot->gobj(), &fill, &bounds);
        gtk_snapshot_pop(snapshot->gobj());
        // A widget with its own snapshot function has to draw its children itself. Coming after
        // the capsule puts the icon and text on top of it.
        snapshot_child(chip, snapshot);
    }
}

LiveAnswerProgress::LiveAnswerProgress(std::function<void(const std::string&)> openLink)
    : Gtk::Box(Gtk::Orientation::VERTICAL, 12), chips_(std::move(openLink)) {
    add_css_class("mirl-live-answer-progress");
    set_margin_top(8);
    set_margin_bottom(8);
    status_.add_css_class("mirl-live-answer-status");
    status_.set_xalign(0);
    query_.add_css_class("mirl-live-answer-query");
    query_.set_single_line_mode(true);
    query_.set_ellipsize(Pango::EllipsizeMode::END);
    query_.set_xalign(0);
    query_.set_hexpand(true);
    statusRow_.append(dots_);
    statusRow_.append(status_);
    statusRow_.append(query_);
    append(statusRow_);
    append(chips_);
}

// Can be called for each change of the turn. A missing query or an empty source list hides its
// widget, so no blank gap stays in the row or below it.
void LiveAnswerProgress::update(const ChatTurn& turn, const RgbaColor& tint) {
    const char* text = answerPhaseText(turn.phase);
    if (status_.get_text().raw() != text) status_.set_text(text);
    setAccessibleLabel(*this, text);
    dots_.setTint(tint);
    query_.set_text(turn.searchQuery.value_or(""));
    query_.set_visible(turn.searchQuery.has_value());
    chips_.setSources(turn.sources, tint);
    chips_.set_visible(!turn.sources.empty());
}

}  // namespace mirl
