/*
 * Draws the sidebar's download button: a tray icon with a small progress bar, a flash and a bounce
 * when downloads arrive, and a light background as the tray opens. Signals from the downloads, the
 * selected profile and the window's feedback lead to update, which sets the bar and the spoken
 * text. Feedback also records when a bounce or flash began; one frame callback keeps redrawing
 * until both are over, and drawing works out their present state from those start times. The bar
 * has its own callback for the indeterminate sweep.
 */
#include "gui/sidebar/DownloadTrayButton.h"

#include <gtkmm/snapshot.h>

#include <cmath>
#include <utility>

#include "core/base/Clock.h"
#include "core/base/Desktop.h"
#include "core/downloads/DownloadFeedback.h"
#include "core/downloads/DownloadManager.h"
#include "core/profiles/ProfileTint.h"
#include "core/ui/WindowSurface.h"
#include "core/windows/ApplicationState.h"
#include "core/windows/WindowContext.h"
#include "core/windows/WindowDownloads.h"
#include "gui/sites/IconButton.h"
#include "gui/windows/ContentStyles.h"

namespace mirl {

namespace {

// The clip gives the colour its round corners, and each push needs its pop. A radius of half the
// height makes a capsule.
void fillRounded(const Glib::RefPtr<Gtk::Snapshot>& snapshot, const graphene_rect_t& bounds, float radius,
                 const Gdk::RGBA& colour) {
    GskRoundedRect rounded;
    gsk_rounded_rect_init_from_rect(&rounded, &bounds, radius);
    gtk_snapshot_push_rounded_clip(snapshot->gobj(), &rounded);
    gtk_snapshot_append_color(snapshot->gobj(), colour.gobj(), &bounds);
    gtk_snapshot_pop(snapshot->gobj());
}

// The class may sit on the widget itself or on an ancestor, so the walk goes up to the top of the
// window.
bool inDarkSidebar(const Gtk::Widget& widget) {
    for (auto* w = &widget; w; w = w->get_parent())
        if (w->has_css_class("dark")) return true;
    return false;
}

}  // namespace

// The 22 × 3 bar: a faint capsule with the indicator in the profile's tint over it. An
// indeterminate one sweeps at no more than 30 frames a second.
class DownloadTrayButton::Bar : public Gtk::Widget {
public:
    Bar(const Clock& clock, bool reduceMotion) : clock_(clock), reduceMotion_(reduceMotion) {
        set_size_request(22, 3);
        set_halign(Gtk::Align::CENTER);
        set_valign(Gtk::Align::END);
        set_margin_bottom(1);
        // Clicks pass through the bar to the button beneath it.
        set_can_target(false);
        set_visible(false);
    }
    // Gone with its widget, the sweep's callback goes too; a bar that outlives its widget stops it.
    ~Bar() override {
        if (gobj()) stopSweep();
    }

    void show(const DownloadProgressSummary& summary, const RgbaColor& tint) {
        // A download's progress comes every frame, while the bar grows by a pixel only every
        // few hundredths: the window is drawn again only for what the bar shows differently.
        const bool moved = tint != tint_ || summary.count != summary_.count ||
                           summary.indeterminate != summary_.indeterminate ||
                           shownPixels(summary) != shownPixels(summary_);
        // Stored after the comparison above, which needs the values drawn last.
        summary_ = summary;
        tint_ = tint;
        set_visible(summary.count > 0);
        // The sweep needs a frame callback just while there is a moving bar to see; a known
        // progress, no downloads or reduced motion stops it.
        if (summary.count > 0 && summary.indeterminate && !reduceMotion_) {
            if (!tick_)
                tick_ = add_tick_callback([this](const Glib::RefPtr<Gdk::FrameClock>& clock) {
                    const auto time = clock->get_frame_time();
                    // Frame times are in microseconds, so the gap is 33,333. On a 60 Hz display
                    // frames come about 16,667 apart, and roughly every second one draws.
                    if (time - lastFrame_ >= 1000000 / 30) {
                        lastFrame_ = time;
                        queue_draw();
                    }
                    return true;
                });
        } else {
            stopSweep();
        }
        if (moved) queue_draw();
    }
    TrayProgressIndicator indicator() const {
        // The sweep's place comes from the clock and not from a count of frames, so skipped frames
        // do not slow it.
        return trayProgressIndicator(summary_, reduceMotion_, clock_.now().secondsSinceReferenceDate);
    }

protected:
    void snapshot_vfunc(const Glib::RefPtr<Gtk::Snapshot>& snapshot) override {
        const float width = static_cast<float>(get_width()), height = static_cast<float>(get_height());
        if (width <= 0 || height <= 0) return;
        const Gdk::RGBA track = inDarkSidebar(*this) ? Gdk::RGBA(1, 1, 1, 0.15) : Gdk::RGBA(0, 0, 0, 0.15);
        fillRounded(snapshot, GRAPHENE_RECT_INIT(0, 0, width, height), height / 2, track);
        const auto shown = indicator();
        // At least two units long, so a download that has just begun can be seen: 5% of 22 would
        // be 1.1.
        const float length = std::max(static_cast<float>(width * shown.width), 2.0f);
        fillRounded(snapshot, GRAPHENE_RECT_INIT(static_cast<float>(width * shown.offset), 0, length, height),
                    height / 2, toRGBA(tint_, 1));
    }

private:
    // Where a still bar's fill starts and ends, in device pixels.
    std::pair<long, long> shownPixels(const DownloadProgressSummary& summary) const {
        // The time is fixed at 0 so that two summaries differ by their progress alone. With 44
        // device pixels and an offset of 0, widths of 0.50 and 0.51 both end at pixel 22, and 0.52
        // ends at 23 and is drawn.
        const auto shown = trayProgressIndicator(summary, reduceMotion_, 0);
        const double pixels = get_width() * get_scale_factor();
        return {std::lround(pixels * shown.offset), std::lround(pixels * (shown.offset + shown.width))};
    }

    void stopSweep() {
        if (tick_) remove_tick_callback(tick_);
        // Zero means no callback, which lets show start a new one and makes a second stop
        // harmless.
        tick_ = 0;
    }

    const Clock& clock_;
    bool reduceMotion_;
    DownloadProgressSummary summary_;
    RgbaColor tint_;
    guint tick_ = 0;
    gint64 lastFrame_ = 0;
};

DownloadTrayButton::DownloadTrayButton(WindowContext& window, DownloadManager* downloads,
                                       std::function<void()> action, UserDefaults* defaults)
    : window_(window),
      downloads_(downloads),
      action_(std::move(action)),
      icon_(MirlIcon::tray, 16, 100, false, defaults) {
    add_css_class("mirl-tray-button");
    set_has_frame(false);
    set_size_request(32, 32);
    set_valign(Gtk::Align::CENTER);
    const auto& environment = window_.application.environment();
    applyMirlButtonStyle(*this);
    icon_.set_halign(Gtk::Align::CENTER);
    icon_.set_valign(Gtk::Align::CENTER);
    face_.set_child(icon_);
    // The overlay owns the bar; bar_ only points to it.
    bar_ = Gtk::make_managed<Bar>(environment.clock, environment.desktop.reduceMotion);
    face_.add_overlay(*bar_);
    set_child(face_);
    signal_clicked().connect([this] {
        if (action_) action_();
    });
    if (downloads_) observers_.push_back(downloads_->progress.changed.connect([this] { update(); }));
    observers_.push_back(window_.selectedProfileID.changed().connect([this] { update(); }));
    auto& feedback = window_.downloads->feedback();
    // Taking the counts as they stand keeps earlier arrivals from bouncing a new button. on_map
    // still flashes when their total is at least one.
    arrivals_ = feedback.arrivals();
    flashes_ = feedback.arrivals() + feedback.completions();
    observers_.push_back(feedback.changed.connect([this] { feedbackChanged(); }));
    setExpansion(0);
    update();
}

DownloadTrayButton::~DownloadTrayButton() {
    // The observers capture this button, so they must be gone before it is.
    for (auto& observer : observers_) observer.disconnect();
    if (tick_) remove_tick_callback(tick_);
}

Gtk::Widget& DownloadTrayButton::progressBar() { return *bar_; }

double DownloadTrayButton::seconds() const {
    // Monotonic time, so a change of the system's clock cannot stretch or cut an animation.
    return std::chrono::duration<double>(window_.application.environment().clock.monotonic()).count();
}

void DownloadTrayButton::setExpansion(double expansion) {
    if (expansion == expansion_) return;
    // Compared with the old value, hence before the assignment. The words change only on leaving
    // or reaching 0: going from 0 to 0.3 sets them, from 0.3 to 1 just redraws.
    const bool opened = (expansion == 0) != (expansion_ == 0);
    expansion_ = expansion;
    if (opened) {
        set_tooltip_text(trayButtonHelp(expansion));
        setAccessibleLabel(*this, trayButtonLabel(expansion));
    }
    queue_draw();
}

void DownloadTrayButton::update() {
    const auto& profileID = window_.selectedProfileID.get();
    auto summary = downloads_ ? downloads_->progress.summary(profileID) : DownloadProgressSummary{};
    const auto tint = tintColor(window_.profileRecord(profileID));
    // The bar waits while this profile's flight is in the air.
    const bool flying = window_.downloads->feedback().hasFlightFor(profileID);
    // Done before the early return below, because a flight's landing or a new tint can change the
    // bar while the summary stays the same.
    bar_->show(flying ? DownloadProgressSummary{} : summary, tint);
    if (summary == summary_) return;
    summary_ = summary;
    // Told to assistive technologies only when the words change (a whole percent), not at
    // every frame of a download.
    auto spoken = summary_.accessibilityText();
    if (spoken == spoken_) return;
    spoken_ = std::move(spoken);
    gtk_accessible_update_property(GTK_ACCESSIBLE(gobj()), GTK_ACCESSIBLE_PROPERTY_VALUE_TEXT, spoken_.c_str(), -1);
}

// An arrival starts both a bounce and a flash, a completion just a flash. Going from 2 arrivals
// and 1 completion to 3 and 1 moves both counts; a further completion moves only the total, from 4
// to 5.
void DownloadTrayButton::feedbackChanged() {
    auto& feedback = window_.downloads->feedback();
    const double now = seconds();
    if (feedback.arrivals() != arrivals_) {
        arrivals_ = feedback.arrivals();
        // With reduced motion the count is still taken over, but the icon stays still and the
        // flash alone marks the arrival.
        if (!window_.application.environment().desktop.reduceMotion) bounceStart_ = now;
    }
    const int flashes = feedback.arrivals() + feedback.completions();
    if (flashes != flashes_) {
        flashes_ = flashes;
        if (flashes >= 1) flashStart_ = now;
    }
    update();
    animate();
}

void DownloadTrayButton::on_map() {
    Gtk::Button::on_map();
    // Shown again with counters that moved: one flash.
    if (flashes_ >= 1) {
        flashStart_ = seconds();
        animate();
    }
}

TrayBounce DownloadTrayButton::bounce() const {
    return bounceStart_ ? trayBounce(seconds() - *bounceStart_) : TrayBounce{};
}

double DownloadTrayButton::flashOpacity() const {
    return flashStart_ ? trayFlashOpacity(seconds() - *flashStart_) : 0;
}

void DownloadTrayButton::animate() {
    // A running callback reads the start times at each frame and so picks up a restarted
    // animation; adding another would leave one that tick_ no longer knows.
    if (tick_ || (!bounceStart_ && !flashStart_)) {
        queue_draw();
        return;
    }
    tick_ = add_tick_callback([this](const Glib::RefPtr<Gdk::FrameClock>&) {
        const double now = seconds();
        if (bounceStart_ && now - *bounceStart_ >= trayBounceDuration) bounceStart_.reset();
        if (flashStart_ && now - *flashStart_ >= trayFlashDuration) flashStart_.reset();
        // Drawn once more after the last animation is dropped, so the button ends at rest and not
        // in its last moving frame.
        queue_draw();
        if (bounceStart_ || flashStart_) return true;
        // Returning false removes the callback, so its number must be forgotten or the destructor
        // would remove it again.
        tick_ = 0;
        return false;
    });
}

void DownloadTrayButton::snapshot_vfunc(const Glib::RefPtr<Gtk::Snapshot>& snapshot) {
    const auto bounds = GRAPHENE_RECT_INIT(0, 0, static_cast<float>(get_width()), static_cast<float>(get_height()));
    if (double flash = flashOpacity(); flash > 0) {
        const auto tint = tintColor(window_.profileRecord(window_.selectedProfileID.get()));
        fillRounded(snapshot, bounds, 6, toRGBA(tint, flash));
    }
    // The square lights up as the tray opens.
    if (expansion_ > 0) {
        // Half open gives an opacity of 0.06; from 1 upwards it stays at 0.12.
        const double alpha = std::min(expansion_, 1.0) * 0.12;
        const Gdk::RGBA light = inDarkSidebar(*this) ? Gdk::RGBA(1, 1, 1, alpha) : Gdk::RGBA(0, 0, 0, alpha);
        fillRounded(snapshot, bounds, 6, light);
    }
    const auto b = bounce();
    if (b != TrayBounce{}) {
        // The icon moves down by the offset and swells about the button's centre.
        graphene_point_t centre =
            GRAPHENE_POINT_INIT(bounds.size.width / 2, bounds.size.height / 2 + static_cast<float>(b.offset));
        // The steps apply to the content in reverse: centre to the origin, scale, then back with
        // the offset. In a 32 by 32 button with scale 1.1 and offset 3, the corner at 0, 0 goes to
        // -16, -16, then -17.6, -17.6, and lands at -1.6, 1.4. Saving and restoring keeps this
        // from whatever is drawn next.
        gtk_snapshot_save(snapshot->gobj());
        gtk_snapshot_translate(snapshot->gobj(), &centre);
        gtk_snapshot_scale(snapshot->gobj(), static_cast<float>(b.scale), static_cast<float>(b.scale));
        graphene_point_t back = GRAPHENE_POINT_INIT(-bounds.size.width / 2, -bounds.size.height / 2);
        gtk_snapshot_translate(snapshot->gobj(), &back);
        Gtk::Button::snapshot_vfunc(snapshot);
        gtk_snapshot_restore(snapshot->gobj());
        return;
    }
    Gtk::Button::snapshot_vfunc(snapshot);
}

}  // namespace mirl
