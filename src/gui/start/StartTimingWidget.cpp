/*
 * Shows one profile's stopwatch or countdown as a card: a header, the clock, detail rows and the
 * controls. The buttons never change the labels themselves: they edit the profile's record through
 * the service, whose change signal schedules viewUpdate_ when the shown half differs. update()
 * draws everything from the record and the service's time, and also runs every second while the
 * card is mapped. It first decides which rows show and then sizes the clock into the height they
 * leave. The widget has no layout manager, so it measures, allocates and draws its single child
 * column_ itself.
 */
#include "gui/start/StartTimingWidget.h"

#include <glibmm/main.h>
#include <glibmm/markup.h>
#include <gtkmm/separator.h>
#include <gtkmm/snapshot.h>

#include <algorithm>
#include <cstdio>
#include <ctime>

#include "core/start/StartTimerService.h"
#include "core/start/StartWorldClock.h"
#include "gui/sites/TarnveldIcon.h"
#include "gui/start/StartText.h"

namespace mirl {

namespace {

// The time of day without a date, in the locale's short form.
std::string timeOfDay(Date date) {
    std::time_t seconds = static_cast<std::time_t>(date.unixSeconds());
    std::tm parts{};
    localtime_r(&seconds, &parts);
    char text[64];
    std::strftime(text, sizeof text, "%X", &parts);
    std::string out = text;
    // "%X" carries seconds; the short style has none.
    auto last = out.rfind(':');
    // "14:05:09" has its last colon at 5, so three characters go and "14:05" stays; "02:05:09 PM"
    // becomes "02:05 PM". A text with a single colon has no seconds to lose and is kept whole, as
    // is one with fewer than two characters after its last colon.
    if (last != std::string::npos && last + 3 <= out.size() && out.find(':') != last) out.erase(last, 3);
    return out;
}

}  // namespace

// The stopwatch flag is fixed for the widget's life: it picks the half of the record that is read
// and edited, and whether the duration menu exists at all.
StartTimingWidget::StartTimingWidget(StartTimerService& service, const Uuid& profileID, bool privateMode,
                                     bool stopwatch, bool compact, bool showsHeader)
    : service_(service),
      profileID_(profileID),
      privateMode_(privateMode),
      stopwatch_(stopwatch),
      compact_(compact),
      header_(Gtk::Orientation::HORIZONTAL, 6),
      showsHeader_(showsHeader),
      controls_(Gtk::Orientation::HORIZONTAL, 8) {
    installStyleSheet("css/start-widgets.css");
    add_css_class("mirl-start-timing");
    set_overflow(Gtk::Overflow::HIDDEN);
    // Parented by hand, so the destructor has to unparent it again.
    column_.set_parent(*this);
    setAccessibleLabel(*this, stopwatch_ ? "stopwatch" : "timer");
    const char* kind = stopwatch_ ? "stopwatch" : "timer";
    // Made in and out of edit mode: the page shows or hides them as it enters or leaves it.
    headerIcon_ = Gtk::make_managed<TarnveldIcon>(stopwatch_ ? MirlIcon::history : MirlIcon::sleep, 13);
    headerIcon_->set_visible(showsHeader_);
    header_.append(*headerIcon_);
    title_.set_markup(startMarkup(kind, 12, "medium"));
    title_.set_visible(showsHeader_);
    header_.append(title_);
    header_.add_css_class("secondary");
    if (!stopwatch_) buildDurationMenu();
    column_.append(header_);
    // above_ and below_ both expand, so they share the spare height and keep the rows between them
    // in the middle of the room under the header.
    above_.set_vexpand(true);
    column_.append(above_);

    clock_.setXAlign(0);
    clock_.set_halign(Gtk::Align::FILL);
    clock_.add_css_class("mirl-start-clock");
    column_.append(clock_);
    ends_.set_xalign(0);
    ends_.add_css_class("secondary");
    column_.append(ends_);
    progress_.add_css_class("mirl-start-progress");
    column_.append(progress_);

    // The icon and the word are separate labels, so update() can drop the word in a narrow card
    // and keep the icon.
    auto* face = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 5);
    face->append(primaryIcon_);
    face->append(primaryTitle_);
    primary_.set_child(*face);
    primary_.add_css_class("mirl-start-primary");
    primary_.signal_clicked().connect([this] { toggle(); });
    reset_.set_child(*Gtk::make_managed<TarnveldIcon>(MirlIcon::reload, 13));
    reset_.add_css_class("mirl-start-reset");
    reset_.set_tooltip_text("reset");
    setAccessibleLabel(reset_, std::string("reset ") + kind);
    reset_.signal_clicked().connect([this] { reset(); });
    status_.add_css_class("secondary");
    status_.set_hexpand(true);
    status_.set_xalign(1);
    controls_.append(primary_);
    controls_.append(reset_);
    controls_.append(status_);
    column_.append(controls_);
    timesUp_.set_markup(startMarkup("time’s up", 11));
    timesUp_.add_css_class("mirl-start-accent");
    timesUp_.set_xalign(0);
    column_.append(timesUp_);
    saveError_.add_css_class("secondary");
    saveError_.set_xalign(0);
    column_.append(saveError_);
    below_.set_vexpand(true);
    column_.append(below_);

    // The card shows its own half of its profile's record and the service's save error; the other
    // half and other profiles' timers leave it alone.
    observers_.push_back(service_.records.changed().connect([this] {
        // Compares with the record that update() last drew, so a change elsewhere costs a lookup
        // and no new layout.
        if (shownPartChanged()) viewUpdate_.schedule();
    }));
    observers_.push_back(service_.saveError.changed().connect([this] { viewUpdate_.schedule(); }));
    // The time moves on every second while the card is on screen.
    signal_map().connect([this] {
        ticker_ = Glib::signal_timeout().connect_seconds(
            [this] {
                // Returning true keeps the timeout running until it is disconnected.
                update();
                return true;
            },
            1);
    });
    // Without this, the next map would overwrite ticker_ and leave the earlier timeout running
    // with no handle to stop it.
    signal_unmap().connect([this] { ticker_.disconnect(); });
    // Fills the labels at once, before the card has a size or a tick.
    update();
}

StartTimingWidget::~StartTimingWidget() {
    // The timeout and the observers call into this object, so they are cut before its members go.
    ticker_.disconnect();
    // Only buildDurationMenu() gives this popover a parent, and it runs for timers alone.
    if (!stopwatch_) customPopover_.unparent();
    for (auto& observer : observers_) observer.disconnect();
    column_.unparent();
}

// Builds the header's menu of presets and the separate popover for a typed duration. Both end in
// setDuration() on the countdown, the first through choosePreset() and the second through
// applyCustomDuration().
void StartTimingWidget::buildDurationMenu() {
    auto* items = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, 2);
    for (int minutes : startTimerPresetMinutes) {
        auto* item = Gtk::make_managed<Gtk::Button>(std::to_string(minutes) + " minutes");
        item->add_css_class("flat");
        item->signal_clicked().connect([this, minutes] {
            durationPopover_.popdown();
            choosePreset(minutes);
        });
        items->append(*item);
    }
    items->append(*Gtk::make_managed<Gtk::Separator>());
    auto* custom = Gtk::make_managed<Gtk::Button>("custom duration…");
    custom->add_css_class("flat");
    custom->signal_clicked().connect([this] {
        durationPopover_.popdown();
        editCustomDuration();
    });
    items->append(*custom);
    durationPopover_.set_child(*items);
    duration_.set_popover(durationPopover_);
    duration_.set_has_frame(false);
    duration_.set_always_show_arrow(false);
    duration_.set_tooltip_text("timer duration");
    setAccessibleLabel(duration_, "timer duration");
    header_.append(duration_);

    auto* panel = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, 12);
    panel->set_margin(16);
    // The size request leaves out the margins: 208 plus 16 on each side makes a panel 240 wide.
    panel->set_size_request(240 - 32, -1);
    auto* heading = Gtk::make_managed<Gtk::Label>();
    heading->set_markup(startMarkup("timer duration", 13, "medium"));
    heading->set_xalign(0);
    panel->append(*heading);
    auto* field = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 8);
    minutes_.set_placeholder_text("minutes");
    minutes_.set_width_chars(5);
    setAccessibleLabel(minutes_, "duration in minutes");
    minutes_.signal_activate().connect([this] { applyCustomDuration(); });
    // The button follows the same parser that applyCustomDuration() uses, so it can be pressed
    // only while the text gives a duration.
    minutes_.signal_changed().connect(
        [this] { set_.set_sensitive(parsedStartMinutes(std::string(minutes_.get_text())).has_value()); });
    field->append(minutes_);
    auto* unit = Gtk::make_managed<Gtk::Label>("minutes");
    unit->add_css_class("secondary");
    field->append(*unit);
    panel->append(*field);
    auto* footer = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 8);
    auto* range = Gtk::make_managed<Gtk::Label>();
    range->set_markup(startMarkup("1–1,440 minutes", 10));
    range->add_css_class("secondary");
    range->set_hexpand(true);
    range->set_xalign(0);
    footer->append(*range);
    set_.set_label("set");
    set_.signal_clicked().connect([this] { applyCustomDuration(); });
    footer->append(set_);
    panel->append(*footer);
    customPopover_.set_child(*panel);
    // Anchored to the menu button and not set as its popover, since that place belongs to the
    // preset menu; it is therefore opened and unparented by hand.
    customPopover_.set_parent(duration_);
}

void StartTimingWidget::toggle() {
    // The edit runs on the service's record with the service's time. A countdown without a
    // deadline is started; one that has a deadline is paused.
    service_.update(profileID_, privateMode_, [stopwatch = stopwatch_](StartTimerRecord& record, Date t) {
        if (stopwatch)
            record.stopwatch.toggle(t);
        else if (!record.countdown.deadline)
            record.countdown.start(t);
        else
            record.countdown.pause(t);
    });
}

void StartTimingWidget::reset() {
    service_.update(profileID_, privateMode_, [stopwatch = stopwatch_](StartTimerRecord& record, Date) {
        if (stopwatch)
            record.stopwatch.reset();
        else
            record.countdown.reset();
    });
}

void StartTimingWidget::choosePreset(int minutes) {
    service_.update(profileID_, privateMode_,
                    [minutes](StartTimerRecord& record, Date) { record.countdown.setDuration(minutes); });
}

void StartTimingWidget::editCustomDuration() {
    // The field is filled from the current record on each opening, so text left from an earlier,
    // dismissed edit doesn't come back.
    minutes_.set_text(startCustomMinutesText(service_.record(profileID_).countdown));
    customPopover_.popup();
}

void StartTimingWidget::applyCustomDuration() {
    auto minutes = parsedStartMinutes(std::string(minutes_.get_text()));
    // Return in the field gets here even while the button is insensitive, so the text is checked
    // again. Text that doesn't parse changes nothing and leaves the popover open.
    if (!minutes) return;
    service_.update(profileID_, privateMode_, [value = *minutes](StartTimerRecord& record, Date) {
        record.countdown.setDuration(value);
    });
    customPopover_.popdown();
}

Gtk::SizeRequestMode StartTimingWidget::get_request_mode_vfunc() const {
    return Gtk::SizeRequestMode::CONSTANT_SIZE;
}

// The card gives the room; the rows fit themselves into it.
void StartTimingWidget::measure_vfunc(Gtk::Orientation, int, int& minimum, int& natural, int& minimumBaseline,
                                      int& naturalBaseline) const {
    // A minimum of 0 means that long text or extra rows can't push the card larger. What doesn't
    // fit is cut by the clip in snapshot_vfunc().
    minimum = natural = 0;
    minimumBaseline = naturalBaseline = -1;
}

void StartTimingWidget::size_allocate_vfunc(int width, int height, int baseline) {
    // Only a new size asks for another fitting. update() changes markup and visibility, which
    // starts a layout of its own; scheduling at an unchanged size as well would let the two keep
    // triggering each other.
    if (width != width_ || height != height_) {
        width_ = width;
        height_ = height;
        viewUpdate_.schedule();
    }
    column_.size_allocate(Gtk::Allocation(0, 0, width, height), baseline);
}

void StartTimingWidget::snapshot_vfunc(const Glib::RefPtr<Gtk::Snapshot>& snapshot) {
    graphene_rect_t bounds =
        GRAPHENE_RECT_INIT(0, 0, static_cast<float>(get_width()), static_cast<float>(get_height()));
    gtk_snapshot_push_clip(snapshot->gobj(), &bounds);
    snapshot_child(column_, snapshot);
    gtk_snapshot_pop(snapshot->gobj());
}

// Sets the clock at its full size, adds up the natural heights of the visible rows and the gaps
// between them, and shrinks the clock alone if the sum is too tall. Hidden rows are skipped, so
// visibility must be settled before the call.
void StartTimingWidget::fitClock(double size, double width, double height, double minimumScale) {
    clock_.setMarkup(startMarkup(look_.clock, size, "light"));
    int needed = 0, shown = 0, clockHeight = 0;
    for (auto* row = column_.get_first_child(); row; row = row->get_next_sibling()) {
        if (!row->get_visible()) continue;
        int minimum = 0, natural = 0, ignored = 0;
        row->measure(Gtk::Orientation::VERTICAL, static_cast<int>(width), minimum, natural, ignored, ignored);
        if (row == &clock_) clockHeight = natural;
        needed += natural;
        ++shown;
    }
    needed += column_.get_spacing() * std::max(shown - 1, 0);
    if (needed <= height || clockHeight <= 0) return;
    // The clock gives up the whole excess: with 200 available, 230 needed and a clock 80 high, it
    // is left 50. If the other rows alone are too tall, the room stops at 0.
    const double room = std::max(clockHeight - (needed - height), 0.0);
    clock_.setMarkup(
        startMarkup(look_.clock, shrunkTextSize(size, clockHeight, room, minimumScale), "light"));
}

void StartTimingWidget::setShowsHeader(bool shows) {
    if (shows == showsHeader_) return;
    showsHeader_ = shows;
    // Only the icon follows at once; the title also depends on the card's size, which update()
    // weighs.
    headerIcon_->set_visible(shows);
    // Before the next frame, with the room that edit mode leaves it: one fitting for both.
    viewUpdate_.schedule();
}

bool StartTimingWidget::shownPartChanged() const {
    const auto record = service_.record(profileID_);
    return stopwatch_ ? record.stopwatch != shown_.stopwatch : record.countdown != shown_.countdown;
}

void StartTimingWidget::update() {
    // This run reads the newest state, so an update still waiting would only repeat it.
    viewUpdate_.cancel();
    auto record = service_.record(profileID_);
    // Kept for shownPartChanged(), which must compare with what is on screen.
    shown_ = record;
    Date now = service_.now();
    look_ = startTimingLook(record, stopwatch_, now);
    // A card's usual room until the card is laid out.
    const double width = width_ > 0 ? width_ : 300, height = height_ > 0 ? height_ : 200;
    shownWidth_ = width_;
    shownHeight_ = height_;
    const bool small = startTimingSmallLayout(width, height);
    // A small card 80 high keeps its header and controls; one 60 high loses both and gives its
    // room to the clock. A card that isn't small is roomy at any height.
    const bool roomy = !small || height >= 70;
    if (look_.finished)
        clock_.add_css_class("mirl-start-accent");
    else
        clock_.remove_css_class("mirl-start-accent");
    header_.set_visible(roomy);
    title_.set_visible(showsHeader_ && !small);
    above_.set_visible(!small);
    below_.set_visible(!small);
    if (!stopwatch_) {
        // A menu button makes its face again on every label; a tooltip asks where the pointer is.
        if (look_.durationLabel != shownDuration_) duration_.set_label(shownDuration_ = look_.durationLabel);
        duration_.set_sensitive(look_.durationMenuEnabled);
    }
    // An empty value hides the row below: a stopwatch without a start time or a countdown without
    // a deadline has nothing to tell.
    std::optional<Date> since = stopwatch_ ? record.stopwatch.started : record.countdown.deadline;
    ends_.set_visible(!small && height >= 250 && since.has_value());
    if (since)
        setMarkup(ends_, startMarkup((stopwatch_ ? "running since " : "ends at ") + timeOfDay(*since), 11));
    progress_.set_visible(!small && !stopwatch_ && !compact_);
    progress_.setFraction(look_.progress);
    if (const char* icon = look_.running ? "⏸" : "▶"; primaryIcon_.get_text().raw() != icon)
        primaryIcon_.set_text(icon);
    setMarkup(primaryTitle_, startMarkup(look_.primaryTitle, 11, "medium"));
    if (look_.primaryHelp != shownHelp_) {
        shownHelp_ = look_.primaryHelp;
        primary_.set_tooltip_text(shownHelp_);
        setAccessibleLabel(primary_, shownHelp_);
    }
    reset_.set_sensitive(look_.resetEnabled);
    controls_.set_visible(roomy);
    setMarkup(status_, startMarkup(look_.status, 10));
    // The full row (the button's word, the status) where it fits the width, else the short one.
    primaryTitle_.set_visible(!small);
    status_.set_visible(!small && !compact_);
    // Both parts were just made visible again, so the full row is measured afresh and comes back
    // once the card is wide enough. Hidden children wouldn't count in the measure.
    if (!small) {
        int minimum = 0, natural = 0, ignored = 0;
        controls_.measure(Gtk::Orientation::HORIZONTAL, -1, minimum, natural, ignored, ignored);
        if (natural > width) {
            primaryTitle_.set_visible(false);
            status_.set_visible(false);
        }
    }
    // A compact card shows neither the progress line nor the status, so the end of its countdown
    // gets a row of its own.
    timesUp_.set_visible(!small && !stopwatch_ && look_.finished && compact_);
    saveError_.set_visible(!small && service_.saveError->has_value());
    // When the error clears, the old text stays in the label, but the row is hidden.
    if (service_.saveError.get()) setMarkup(saveError_, startMarkup(*service_.saveError.get(), 10));
    // Comes last because it measures the rows as the lines above left them. A small card starts
    // from a fixed 24 and has the tighter limit on shrinking, 0.6 against 0.1.
    fitClock(small ? 24 : startClockTextSize(width, height, look_.clock), width, height, small ? 0.6 : 0.1);
}

}  // namespace mirl
