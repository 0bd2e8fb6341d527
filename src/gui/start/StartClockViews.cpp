/*
 * Draws the start page's clock, world clock and week cards, the month grid, week strip and dial
 * used inside them, and a task row that slides aside. The cards ask for no size, learn theirs in
 * size_allocate_vfunc() and schedule update() when it changes; a timer calls the same update()
 * while a card is mapped. update() puts what it would show into a key, brings back earlier content
 * if that key is known, and builds new content otherwise. Grid, strip and dial paint by hand. The
 * task row stands apart: swipes move its content over two buttons.
 */
#include "gui/start/StartClockViews.h"

#include <glibmm/main.h>
#include <glibmm/markup.h>
#include <gtkmm/button.h>
#include <gtkmm/eventcontrollerscroll.h>
#include <gtkmm/snapshot.h>
#include <gtkmm/stylecontext.h>
#include <unicode/timezone.h>

#include <chrono>
#include <clocale>
#include <cmath>
#include <cstdio>
#include <numbers>

#include "core/base/Edition.h"
#include "gui/sites/TarnveldIcon.h"
#include "gui/start/StartText.h"
#include "gui/ui/FocusRelease.h"

namespace mirl {

namespace {

std::string zoneName() {
    // ICU hands over ownership of the zone it creates, so it goes straight into a unique_ptr. The
    // result is an ID such as Europe/Berlin, not a display name.
    std::unique_ptr<icu::TimeZone> zone(icu::TimeZone::createDefault());
    icu::UnicodeString id;
    zone->getID(id);
    std::string out;
    id.toUTF8String(out);
    return out;
}

StartCalendar currentCalendar() { return {startLocaleName(), zoneName()}; }

Gdk::RGBA inkOf(const Gtk::Widget& widget, double opacity) {
    auto color = const_cast<Gtk::Widget&>(widget).get_style_context()->get_color();
    // The opacity multiplies the alpha that the text colour already has: 0.35 of a colour at 0.8
    // gives 0.28.
    color.set_alpha(color.get_alpha() * opacity);
    return color;
}

Gdk::RGBA accentOf(const Gtk::Widget& widget, double opacity) {
    Gdk::RGBA accent;
    // A theme need not define this named colour, so a fixed blue stands in for it.
    if (!const_cast<Gtk::Widget&>(widget).get_style_context()->lookup_color("theme_selected_bg_color",
                                                                            accent))
        accent.set_rgba(0.21, 0.52, 0.89);
    // Unlike in inkOf(), the opacity replaces the colour's own alpha.
    accent.set_alpha(opacity);
    return accent;
}

void circle(const Glib::RefPtr<Gtk::Snapshot>& snapshot, double cx, double cy, double radius,
            const Gdk::RGBA& color) {
    graphene_rect_t bounds =
        GRAPHENE_RECT_INIT(static_cast<float>(cx - radius), static_cast<float>(cy - radius),
                           static_cast<float>(2 * radius), static_cast<float>(2 * radius));
    GskRoundedRect rounded;
    // A square whose corner radius is half its side is a circle, so clipping a plain colour to it
    // draws the disc.
    gsk_rounded_rect_init_from_rect(&rounded, &bounds, static_cast<float>(radius));
    gtk_snapshot_push_rounded_clip(snapshot->gobj(), &rounded);
    gtk_snapshot_append_color(snapshot->gobj(), color.gobj(), &bounds);
    gtk_snapshot_pop(snapshot->gobj());
}

// Text centred at (cx, cy).
void centredText(Gtk::Widget& widget, const Glib::RefPtr<Gtk::Snapshot>& snapshot, const std::string& markup,
                 double cx, double cy, const Gdk::RGBA& color) {
    auto layout = widget.create_pango_layout("");
    // The text is parsed as Pango markup, so characters such as & and < have to be escaped by the
    // time it gets here.
    layout->set_markup(markup);
    int w = 0, h = 0;
    layout->get_pixel_size(w, h);
    graphene_point_t at =
        GRAPHENE_POINT_INIT(static_cast<float>(cx - w / 2.0), static_cast<float>(cy - h / 2.0));
    // Save and restore keep the shift to this one text; without them the next text would start
    // from the moved origin.
    gtk_snapshot_save(snapshot->gobj());
    gtk_snapshot_translate(snapshot->gobj(), &at);
    gtk_snapshot_append_layout(snapshot->gobj(), layout->gobj(), color.gobj());
    gtk_snapshot_restore(snapshot->gobj());
}

void noSize(int& minimum, int& natural, int& minimumBaseline, int& naturalBaseline) {
    minimum = natural = 0;
    minimumBaseline = naturalBaseline = -1;
}

}  // namespace

// ---- StartMonthGrid ----

StartMonthGrid::StartMonthGrid(Date date, StartCalendar calendar)
    : days_(startMonthGridDays(date, calendar)), initials_(startWeekdayInitials(calendar)) {
    // The days and initials are worked out once, at construction. Nothing changes them later, so
    // another date or calendar needs a new grid.
    setAccessibleLabel(*this, "month calendar");
}

Gtk::SizeRequestMode StartMonthGrid::get_request_mode_vfunc() const {
    return Gtk::SizeRequestMode::CONSTANT_SIZE;
}

void StartMonthGrid::measure_vfunc(Gtk::Orientation orientation, int, int& minimum, int& natural,
                                   int& minimumBaseline, int& naturalBaseline) const {
    noSize(minimum, natural, minimumBaseline, naturalBaseline);
    auto rows = startMonthGridRows(days_.size());
    // The least height is 22 for the initials and their gap, 14 for each row and 3 between rows:
    // six rows need 22 + 84 + 15 = 121. The least width is seven columns of 10 with six gaps of 2,
    // so 82.
    if (orientation == Gtk::Orientation::VERTICAL)
        minimum = natural = static_cast<int>(22 + rows * 14 + 3 * (rows - 1));
    else
        minimum = natural = 7 * 10 + 6 * 2;
}

void StartMonthGrid::snapshot_vfunc(const Glib::RefPtr<Gtk::Snapshot>& snapshot) {
    double width = get_width(), height = get_height();
    auto rows = startMonthGridRows(days_.size());
    double font = startMonthDayFontSize(width);
    double cell = startMonthCellHeight(height, rows);
    // Seven equal columns with six gaps of 2: a width of 152 gives columns of 20, each starting 22
    // after the one before.
    double column = (width - 6 * 2) / 7;
    // Aligned to the bottom of the space.
    double top = height - (16 + 6 + rows * cell + 3 * (rows - 1.0));
    for (std::size_t i = 0; i < initials_.size(); ++i)
        centredText(*this, snapshot, startMarkup(initials_[i], 10), i * (column + 2) + column / 2, top + 8,
                    inkOf(*this, 0.35));
    // The initials take 16 and the gap below them 6. With five rows of 20 in a height of 160, the
    // block is 22 + 100 + 12 = 134 high, so the initials start at 26 and the days at 48.
    double y = top + 16 + 6;
    for (std::size_t i = 0; i < days_.size(); ++i) {
        const auto& day = days_[i];
        // The index runs along the weeks: day 9 falls in column 2 of row 1, counted from zero. The
        // row below relies on whole-number division before the cast.
        double cx = (i % 7) * (column + 2) + column / 2;
        double cy = y + static_cast<double>(i / 7) * (cell + 3) + cell / 2;
        // Drawn before the number, so that the number lies on top of the disc.
        if (day.marked) circle(snapshot, cx, cy, cell / 2, accentOf(*this, 0.14));
        centredText(*this, snapshot,
                    startMarkup(std::to_string(day.dayOfMonth), font, day.marked ? "medium" : "normal"), cx,
                    cy, day.inMonth ? inkOf(*this, 1) : inkOf(*this, 0.6 * 0.4));
    }
}

// ---- StartWeekStrip ----

StartWeekStrip::StartWeekStrip(Date date, StartCalendar calendar)
    : days_(startWeekStripDays(date, calendar)), initials_(startWeekStripInitials(calendar)) {
    setAccessibleLabel(*this, "this week");
}

void StartWeekStrip::measure_vfunc(Gtk::Orientation orientation, int, int& minimum, int& natural,
                                   int& minimumBaseline, int& naturalBaseline) const {
    noSize(minimum, natural, minimumBaseline, naturalBaseline);
    // The height is 14 for the initials, a gap of 4 and 20 for the days, so 38. The width is seven
    // columns of 20 and six gaps of 2, so 152.
    minimum = natural = orientation == Gtk::Orientation::VERTICAL ? 14 + 4 + 20 : 7 * 20 + 6 * 2;
}

void StartWeekStrip::snapshot_vfunc(const Glib::RefPtr<Gtk::Snapshot>& snapshot) {
    double column = (get_width() - 6 * 2) / 7.0;
    for (std::size_t i = 0; i < days_.size(); ++i) {
        double cx = i * (column + 2) + column / 2;
        // The initials come from a separate call, so the index is checked against their own count.
        if (i < initials_.size())
            centredText(*this, snapshot, startMarkup(initials_[i], 10), cx, 7, inkOf(*this, 0.35));
        const auto& day = days_[i];
        // With its centre at 28 and a radius of 10, the disc spans 18 to 38, the whole line of
        // days.
        if (day.marked) circle(snapshot, cx, 14 + 4 + 10, 10, accentOf(*this, 0.14));
        centredText(*this, snapshot, startMarkup(std::to_string(day.dayOfMonth), 10), cx, 14 + 4 + 10,
                    inkOf(*this, day.marked ? 1 : 0.6));
    }
}

// ---- StartClockDial ----

StartClockDial::StartClockDial(Date date, std::string zoneID) : date_(date), zoneID_(std::move(zoneID)) {
    // The dial has no label of its own; the world clock row that holds it carries the time in
    // words.
    hideFromAccessibility(*this);
}

// Lets a dial in content that is brought back show the current time. Its size doesn't depend on
// the date, so drawing again is enough.
void StartClockDial::setDate(Date date) {
    date_ = date;
    queue_draw();
}

void StartClockDial::measure_vfunc(Gtk::Orientation, int, int& minimum, int& natural, int& minimumBaseline,
                                   int& naturalBaseline) const {
    noSize(minimum, natural, minimumBaseline, naturalBaseline);
    // StartWorldClockWidget::update() takes the same 38 off the room for the time, so the two
    // numbers have to change together.
    minimum = natural = 38;
}

void StartClockDial::snapshot_vfunc(const Glib::RefPtr<Gtk::Snapshot>& snapshot) {
    double w = get_width(), h = get_height();
    // One less than half the shorter side, so the outline, which reaches half its width beyond the
    // radius, stays inside the widget.
    double r = std::min(w, h) / 2 - 1;
    // At 2 points or less there is no radius left to draw with.
    if (r <= 0) return;
    graphene_rect_t bounds = GRAPHENE_RECT_INIT(0, 0, static_cast<float>(w), static_cast<float>(h));
    cairo_t* cr = gtk_snapshot_append_cairo(snapshot->gobj(), &bounds);
    auto ink = get_style_context()->get_color();
    // Draws the path set up just before it. Stroking also clears that path, so every line needs
    // its own call to keep its own opacity and width.
    auto stroke = [&](double opacity, double width) {
        cairo_set_source_rgba(cr, ink.get_red(), ink.get_green(), ink.get_blue(), opacity);
        cairo_set_line_width(cr, width);
        cairo_stroke(cr);
    };
    double cx = w / 2, cy = h / 2;
    cairo_arc(cr, cx, cy, r, 0, 2 * std::numbers::pi);
    stroke(0.12, 1);
    for (int i = 0; i < 12; ++i) {
        // Taking a quarter turn off puts mark 0 at the top. As y grows downwards, the angles run
        // clockwise, and mark 3 lands on the right.
        double a = i * std::numbers::pi / 6 - std::numbers::pi / 2;
        cairo_move_to(cr, cx + (r - 3) * std::cos(a), cy + (r - 3) * std::sin(a));
        cairo_line_to(cr, cx + (r - 1) * std::cos(a), cy + (r - 1) * std::sin(a));
        stroke(0.25, 1);
    }
    // The hour and minute in the dial's zone.
    UErrorCode status = U_ZERO_ERROR;
    // ICU answers an ID it doesn't know with a zone at GMT instead of null, so the pointer can be
    // used without a check.
    std::unique_ptr<icu::TimeZone> zone(icu::TimeZone::createTimeZone(icu::UnicodeString::fromUTF8(zoneID_)));
    int32_t raw = 0, dst = 0;
    double millis = date_.unixSeconds() * 1000.0;
    // The false says that the moment is in UTC, not local time. The offset comes in two parts, the
    // zone's own and the one for summer time, both in milliseconds.
    zone->getOffset(millis, false, raw, dst, status);
    double local = date_.unixSeconds() + (raw + dst) / 1000.0;
    // fmod keeps the sign, so a moment before 1970 would give a negative time of day. Adding a day
    // and reducing again mends that: -3600 becomes 82800, which is 23:00.
    double inDay = std::fmod(std::fmod(local, 86400) + 86400, 86400);
    // The hour runs from 0 to 23 and the minute from 0 to 59: 52200 seconds into the day give 14
    // and 30.
    auto hands =
        startDialHands(static_cast<int>(inDay / 3600), static_cast<int>(std::fmod(inDay, 3600) / 60));
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
    cairo_set_line_join(cr, CAIRO_LINE_JOIN_MITER);
    cairo_move_to(cr, cx, cy);
    cairo_line_to(cr, cx + 0.48 * r * std::cos(hands.hour), cy + 0.48 * r * std::sin(hands.hour));
    stroke(0.65, 1.8);
    cairo_move_to(cr, cx, cy);
    cairo_line_to(cr, cx + 0.73 * r * std::cos(hands.minute), cy + 0.73 * r * std::sin(hands.minute));
    stroke(0.65, 1.2);
    // The snapshot hands out a context that the caller owns, so it is released once the hands are
    // drawn.
    cairo_destroy(cr);
}

// ---- StartClockWidget ----

StartClockWidget::StartClockWidget(StartWidgetOptions options, std::optional<Date> previewDate,
                                   const Clock* clock)
    : options_(std::move(options)), previewDate_(previewDate), clock_(clock) {
    installStyleSheet("css/start-widgets.css");
    add_css_class("mirl-start-clock-card");
    // A preview stands still at its given date, so it needs no timer.
    if (!previewDate_) {
        signal_map().connect([this] {
            // The timer runs while the widget is mapped, so a hidden clock does no work. The
            // interval is read at each mapping and depends on whether seconds are shown.
            ticker_ = Glib::signal_timeout().connect_seconds(
                [this] {
                    update();
                    // True keeps the timeout going for the next tick.
                    return true;
                },
                startClockInterval(options_.clockSeconds.value_or(false)));
        });
        signal_unmap().connect([this] { ticker_.disconnect(); });
    }
    update();
}

StartClockWidget::~StartClockWidget() {
    ticker_.disconnect();
    // The box is a child set by hand, so it has to be detached before the widget goes.
    if (root_) root_->unparent();
}

Gtk::SizeRequestMode StartClockWidget::get_request_mode_vfunc() const {
    return Gtk::SizeRequestMode::CONSTANT_SIZE;
}

void StartClockWidget::measure_vfunc(Gtk::Orientation, int, int& minimum, int& natural, int& minimumBaseline,
                                     int& naturalBaseline) const {
    noSize(minimum, natural, minimumBaseline, naturalBaseline);
}

void StartClockWidget::size_allocate_vfunc(int width, int height, int baseline) {
    if (width != width_ || height != height_) {
        width_ = width;
        height_ = height;
        // The content depends on the size, but replacing children during an allocation would
        // disturb it. The old content is therefore allocated below and update() follows later.
        viewUpdate_.schedule();
    }
    if (root_) root_->size_allocate(Gtk::Allocation(0, 0, width, height), baseline);
}

void StartClockWidget::snapshot_vfunc(const Glib::RefPtr<Gtk::Snapshot>& snapshot) {
    graphene_rect_t bounds =
        GRAPHENE_RECT_INIT(0, 0, static_cast<float>(get_width()), static_cast<float>(get_height()));
    gtk_snapshot_push_clip(snapshot->gobj(), &bounds);
    if (root_) snapshot_child(*root_, snapshot);
    gtk_snapshot_pop(snapshot->gobj());
}

void StartClockWidget::update() {
    // This run already uses the current size, so a waiting update has nothing left to do.
    viewUpdate_.cancel();
    // A preview date wins over the given clock, and that over the system time. A preview is shown
    // as it is, without going through shownMoment().
    Date shown = previewDate_.value_or(
        shownMoment(clock_ ? clock_->now() : Date::fromSystemTime(std::chrono::system_clock::now())));
    auto calendar = currentCalendar();
    time_ = startClockTime(shown, options_.clock24Hour.value_or(false), options_.clockSeconds.value_or(false),
                           calendar.localeName, calendar.zoneID);
    // Before the first allocation the size is unknown, so the constructor's build assumes 300 by
    // 200. The real size then gives another key and other content.
    double width = width_ > 0 ? width_ : 300, height = height_ > 0 ? height_ : 200;
    layout_ = startClockLayout(width, height);
    double size = startClockTimeSize(width, height, time_, layout_.monthShown);
    const std::string dateLine =
        startClockDateLine(shown, layout_.smallContent, calendar.localeName, calendar.zoneID);
    // The digits stay out of the key made below. A tick that changes just them sets new text on
    // the widgets in place instead of building the card again.
    const std::string digitsMarkup = startMarkup(time_.time, size, "light");
    const std::string markerMarkup = time_.marker ? startMarkup(*time_.marker, 0.4 * size) : std::string();
    // The date line names the day, which the month and the week mark in the calendar's locale.
    const std::string shape = std::to_string(width) + "x" + std::to_string(height) +
                              (time_.marker ? "m" : "") + (time_.markerLeads ? "l" : "") + dateLine + '\n' +
                              calendar.localeName + '\n' + calendar.zoneID;
    // Used for content that exists already. The key records whether there is a marker and on which
    // side, so matching content has a marker label exactly when the time has one.
    auto showTime = [&] {
        built_.digits->setMarkup(digitsMarkup);
        if (built_.marker) setMarkup(*built_.marker, markerMarkup);
        setAccessibleLabel(*built_.timeRow, time_.full);
    };
    if (root_ && shape == built_.shown) {
        showTime();
        return;
    }
    if (root_) {
        // Focus is let go while the box is still in the widget tree.
        releaseFocusWithin(*root_);
        root_->unparent();
    }
    // On success root_ and built_ are the earlier content made for this key. They change together,
    // as built_ holds pointers into root_. The time may have moved on since, so it is set before
    // the box is attached.
    if (earlier_.exchange(root_, built_, shape)) {
        showTime();
        root_->set_parent(*this);
        queue_allocate();
        return;
    }
    // Keeps the key and clears the pointers into the previous content before new ones are filled
    // in.
    built_ = {shape};
    root_ = std::make_unique<Gtk::Box>(Gtk::Orientation::VERTICAL, layout_.monthShown ? 14 : 8);
    // With a month the box fills the card, so the grid can take the height left over; without one
    // the short content is centred.
    root_->set_valign(layout_.monthShown ? Gtk::Align::FILL : Gtk::Align::CENTER);
    auto* inner = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, layout_.smallContent ? 4 : 8);
    built_.timeRow = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 5);
    built_.timeRow->set_baseline_position(Gtk::BaselinePosition::TOP);
    built_.marker = nullptr;
    if (time_.marker) {
        built_.marker = Gtk::make_managed<Gtk::Label>();
        built_.marker->set_markup(markerMarkup);
        built_.marker->add_css_class("secondary");
        built_.marker->set_valign(Gtk::Align::BASELINE);
    }
    // Some locales write the day-period marker before the time and some after it, so it is added
    // on one side of the digits or the other.
    if (built_.marker && time_.markerLeads) built_.timeRow->append(*built_.marker);
    built_.digits = Gtk::make_managed<SteadyText>();
    built_.digits->setMarkup(digitsMarkup);
    built_.digits->set_valign(Gtk::Align::BASELINE);
    built_.timeRow->append(*built_.digits);
    if (built_.marker && !time_.markerLeads) built_.timeRow->append(*built_.marker);
    setAccessibleLabel(*built_.timeRow, time_.full);
    inner->append(*built_.timeRow);
    if (layout_.dateShown) {
        auto* date = Gtk::make_managed<Gtk::Label>();
        date->set_markup(startMarkup(dateLine, layout_.dateSize));
        date->add_css_class("secondary");
        date->set_xalign(0);
        date->set_wrap(true);
        date->set_lines(2);
        inner->append(*date);
    }
    root_->append(*inner);
    // The month comes first: the week strip is used when the layout has no month, even if it would
    // allow both.
    if (layout_.monthShown) {
        auto* grid = Gtk::make_managed<StartMonthGrid>(shown, calendar);
        grid->set_vexpand(true);
        root_->append(*grid);
    } else if (layout_.weekShown) {
        auto* strip = Gtk::make_managed<StartWeekStrip>(shown, calendar);
        strip->set_margin_top(6);
        root_->append(*strip);
    }
    root_->set_parent(*this);
    queue_allocate();
}

// ---- StartWorldClockWidget ----

namespace {

double textWidth(Gtk::Widget& widget, const std::string& markup) {
    auto layout = widget.create_pango_layout("");
    layout->set_markup(markup);
    int w = 0, h = 0;
    layout->get_pixel_size(w, h);
    return w;
}

// A tooltip given to a shown widget asks the display where the pointer is, a round trip to the
// server for every row the card makes again; a label given it before it is shown asks nothing.
void setNewLabelTooltip(Gtk::Label& label, const std::string& text) {
    // Hidden for the moment of the call, since a new label counts as visible from the start.
    label.set_visible(false);
    label.set_tooltip_text(text);
    label.set_visible(true);
}

Gtk::Label* markupLabel(const std::string& markup, bool secondary) {
    auto* label = Gtk::make_managed<Gtk::Label>();
    label->set_markup(markup);
    label->set_xalign(0);
    // The ellipsis lets a label in a tight row give up width, so callers that need the whole text
    // must request its size themselves.
    label->set_single_line_mode(true);
    label->set_ellipsize(Pango::EllipsizeMode::END);
    if (secondary) label->add_css_class("secondary");
    return label;
}

}  // namespace

CardSizedView::CardSizedView(const char* cssClass, unsigned interval, bool scrolls) {
    installStyleSheet("css/start-widgets.css");
    add_css_class(cssClass);
    if (scrolls) {
        scroller_ = std::make_unique<StartWidgetScrollContent>(true);
        scroller_->set_parent(*this);
    }
    // Updates at every mapping, because time has moved on while the timer was stopped. It is also
    // late enough for the virtual update(): the subclass, still unfinished in this constructor, is
    // complete by then.
    signal_map().connect([this, interval] {
        update();
        ticker_ = Glib::signal_timeout().connect_seconds(
            [this] {
                update();
                return true;
            },
            interval);
    });
    signal_unmap().connect([this] { ticker_.disconnect(); });
}

CardSizedView::~CardSizedView() {
    ticker_.disconnect();
    // The content leaves the scroller before the scroller leaves this widget, so neither is
    // destroyed while it still has a parent.
    detachRoot();
    if (scroller_) scroller_->unparent();
}

// Takes the content out of the card but keeps root_ as its owner, so it can then be handed to
// earlier_ and come back later. Does nothing before the first build.
void CardSizedView::detachRoot() {
    if (!root_) return;
    if (scroller_)
        scroller_->setChild(nullptr);
    else
        root_->unparent();
}

// root_ must hold a box without a parent here, so detachRoot() comes before any change of root_.
void CardSizedView::attachRoot() {
    if (scroller_)
        scroller_->setChild(root_.get());
    else
        root_->set_parent(*this);
}

Gtk::SizeRequestMode CardSizedView::get_request_mode_vfunc() const {
    return Gtk::SizeRequestMode::CONSTANT_SIZE;
}

void CardSizedView::measure_vfunc(Gtk::Orientation, int, int& minimum, int& natural, int& minimumBaseline,
                                  int& naturalBaseline) const {
    noSize(minimum, natural, minimumBaseline, naturalBaseline);
}

void CardSizedView::size_allocate_vfunc(int width, int height, int baseline) {
    if (width != width_ || height != height_) {
        width_ = width;
        height_ = height;
        viewUpdate_.schedule();
    }
    if (scroller_)
        scroller_->size_allocate(Gtk::Allocation(0, 0, width, height), baseline);
    else if (root_)
        root_->size_allocate(Gtk::Allocation(0, 0, width, height), baseline);
}

void CardSizedView::snapshot_vfunc(const Glib::RefPtr<Gtk::Snapshot>& snapshot) {
    graphene_rect_t bounds =
        GRAPHENE_RECT_INIT(0, 0, static_cast<float>(get_width()), static_cast<float>(get_height()));
    gtk_snapshot_push_clip(snapshot->gobj(), &bounds);
    if (scroller_)
        snapshot_child(*scroller_, snapshot);
    else if (root_)
        snapshot_child(*root_, snapshot);
    gtk_snapshot_pop(snapshot->gobj());
}

StartWorldClockWidget::StartWorldClockWidget(StartWidgetOptions options, bool showsHeader)
    : CardSizedView("mirl-start-world-clock", 30), options_(std::move(options)), showsHeader_(showsHeader) {
    // The base constructor cannot reach this class's update(), so the first content is built here,
    // for the size assumed before layout.
    update();
}

void StartWorldClockWidget::setShowsHeader(bool shows) {
    if (shows == showsHeader_) return;
    showsHeader_ = shows;
    // Before the next frame, with the room that edit mode leaves it: one building for both.
    viewUpdate_.schedule();
}

void StartWorldClockWidget::update() {
    viewUpdate_.cancel();
    const Date now = shownMoment(Date::fromSystemTime(std::chrono::system_clock::now()));
    const auto zones = resolvedWorldClockZones(options_.timeZones);
    // A square card's content until the card is laid out.
    const double width = width_ > 0 ? width_ : 146, height = height_ > 0 ? height_ : 146;
    const bool use24Hour = options_.clock24Hour.value_or(false);
    // The layout depends on the number of places as well as on the size, so it is worked out after
    // the zones.
    const auto layout = worldClockLayout(width, height, zones.size(), showsHeader_);
    // Each place's texts, worked out once: they tell builds apart and are what the rows show.
    struct PlaceTexts {
        std::string time, weekday;
    };
    std::vector<PlaceTexts> texts;
    texts.reserve(zones.size());
    // The key holds the size, the header and every text shown, so a new minute or an edited list
    // of places leads to other content.
    Shown shown{width, height, showsHeader_, {}};
    for (const auto& zone : zones) {
        // The second text also names the zone if the rows are stacked or the layout asks for it,
        // so the layout has to be known first.
        texts.push_back({worldClockTimeText(now, zone, use24Hour),
                         worldClockWeekdayLine(now, zone, layout.stacked || layout.weekdayShowsZone)});
        // The line breaks keep neighbouring texts apart in the key; without them "ab" and "c"
        // would look the same as "a" and "bc".
        shown.texts += zone + '\n' + texts.back().time + '\n' + texts.back().weekday + '\n';
    }
    if (root_) releaseFocusWithin(*root_);
    detachRoot();
    if (earlier_.exchange(root_, built_, shown)) {
        // The key holds the texts and not the moment itself, so dials that come back are set to
        // the present.
        for (auto* dial : built_.dials) dial->setDate(now);
        attachRoot();
        queue_allocate();
        return;
    }
    // The lists of labels and dials start empty here and are filled as the rows are made; they
    // point into the new box.
    built_ = {shown, layout, {}, {}};
    root_ = std::make_unique<Gtk::Box>(Gtk::Orientation::VERTICAL, 10);
    if (layout.showsHeader) {
        auto* header = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 6);
        header->add_css_class("secondary");
        header->append(*Gtk::make_managed<TarnveldIcon>(MirlIcon::globe, 13));
        header->append(*markupLabel(startMarkup("world clock", 12, "medium"), false));
        root_->append(*header);
    }
    // Without places the card shows a hint instead of an empty list.
    if (zones.empty()) {
        root_->append(*markupLabel(startMarkup("choose places in widget settings", 12), true));
    } else {
        auto* rows =
            Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, static_cast<int>(layout.rowSpacing));
        // Every place gets the same height, so the rows share the card evenly whatever each one
        // holds.
        rows->set_homogeneous(true);
        rows->set_vexpand(true);
        for (std::size_t i = 0; i < zones.size(); ++i) {
            const auto& zone = zones[i];
            const auto city = worldClockCityName(zone);
            const auto& [time, weekday] = texts[i];
            // The time keeps its room: it shrinks first, then the name gives way.
            auto timeLabel = [&](double size, const char* weight, double minimumScale, double available) {
                // The time is measured at its full size first, and the size is then reduced for
                // the room it has, down to the layout's smallest scale.
                const double natural = textWidth(*this, startMarkup(time, size, weight));
                const double fitted = shrunkTextSize(size, natural, available, minimumScale);
                auto* label = markupLabel(startMarkup(time, fitted, weight), false);
                const double shown = textWidth(*this, startMarkup(time, fitted, weight));
                // A label that can be cut has a small minimum width, so the measured width is
                // requested outright to keep a long name from squeezing the time. It is capped at
                // the room there is, a negative room counts as zero, and the result is rounded up:
                // 50 in a room of 46.5 asks for 47.
                label->set_size_request(
                    static_cast<int>(std::ceil(std::min(shown, std::max(available, 0.0)))), -1);
                built_.timeLabels.push_back(label);
                return label;
            };
            Gtk::Box* row = nullptr;
            if (layout.stacked) {
                row = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, 4);
                row->set_valign(Gtk::Align::CENTER);
                auto* name = markupLabel(startMarkup(city, 12), true);
                // The label can be cut off, so the tooltip carries the full city name.
                setNewLabelTooltip(*name, city);
                row->append(*name);
                // The time has a line to itself here, so the whole width of the card is its room.
                row->append(*timeLabel(layout.stackedTimeSize, "light", layout.timeMinimumScale, width));
                row->append(*markupLabel(startMarkup(weekday, 10), true));
            } else {
                row = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL,
                                                  static_cast<int>(layout.partSpacing));
                auto* names = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, 4);
                names->set_hexpand(true);
                names->set_valign(Gtk::Align::CENTER);
                auto* name = markupLabel(
                    startMarkup(layout.shortNames ? worldClockShortName(zone) : city, layout.nameSize),
                    false);
                // The tooltip gives the full city name even when the row shows the short one.
                setNewLabelTooltip(*name, city);
                names->append(*name);
                if (layout.showsWeekday)
                    names->append(*markupLabel(startMarkup(weekday, layout.weekdaySize), true));
                row->append(*names);
                // The name isn't taken off, since it is the part that gives way. With a width of
                // 200 and a spacing of 8 the time has 192, and 146 once a dial and its own gap are
                // counted.
                double available = width - layout.partSpacing;
                if (layout.showsDial) {
                    auto* dial = Gtk::make_managed<StartClockDial>(now, zone);
                    dial->set_valign(Gtk::Align::CENTER);
                    built_.dials.push_back(dial);
                    row->append(*dial);
                    available -= 38 + layout.partSpacing;
                }
                auto* shown = timeLabel(layout.timeSize, "normal", layout.timeMinimumScale, available);
                shown->set_valign(Gtk::Align::CENTER);
                // Times of different lengths line up along the right edge.
                shown->set_xalign(1);
                row->append(*shown);
            }
            // The row is described as a whole, with the full name, whatever the labels have been
            // shortened to.
            setAccessibleLabel(*row, city + ", " + time + ", " + weekday);
            rows->append(*row);
        }
        root_->append(*rows);
    }
    attachRoot();
    queue_allocate();
}

// ---- StartWeekView ----

StartWeekView::StartWeekView() : CardSizedView("mirl-start-week", 60, true) {}

void StartWeekView::update() {
    viewUpdate_.cancel();
    const Date today = shownMoment(Date::fromSystemTime(std::chrono::system_clock::now()));
    const auto titleText = startWeekTitle(today);
    const auto calendar = currentCalendar();
    // The title names the day of the month; the days since the reference date tell the years apart.
    const auto days = static_cast<long long>(std::floor(today.secondsSinceReferenceDate / 86400));
    // Locale and zone belong to the key because the names of the days and the order of the week
    // can change while the date stays the same.
    Shown shown{width_, height_,
                titleText + '\n' + std::to_string(days) + '\n' + calendar.localeName + '\n' + calendar.zoneID};
    // Both steps come before the exchange, which may replace root_: the outgoing box must be
    // without focus and without a parent by then.
    if (root_) releaseFocusWithin(*root_);
    detachRoot();
    if (earlier_.exchange(root_, built_, shown)) {
        attachRoot();
        queue_allocate();
        return;
    }
    // The layout is kept with the content, so the two come back together. The reference below
    // points into built_, which isn't assigned again in this call.
    built_ = {shown, startWeekLayout(width_, height_)};
    const StartWeekLayout& layout = built_.layout;
    root_ = std::make_unique<Gtk::Box>(Gtk::Orientation::VERTICAL, 12);
    root_->set_halign(Gtk::Align::FILL);
    root_->set_valign(layout.topAligned ? Gtk::Align::START : Gtk::Align::CENTER);
    auto* title = Gtk::make_managed<Gtk::Label>();
    title->set_markup(startMarkup(titleText, layout.titleSize, "light"));
    title->set_xalign(0);
    title->set_ellipsize(Pango::EllipsizeMode::END);
    root_->append(*title);
    switch (layout.detail) {
        case StartWeekLayout::Detail::monthGrid: {
            auto* grid = Gtk::make_managed<StartMonthGrid>(today, currentCalendar());
            // The width is left open by the -1. A negative height would count as no request, so it
            // is raised to zero.
            grid->set_size_request(-1, static_cast<int>(std::max(0.0, layout.monthGridHeight)));
            root_->append(*grid);
            break;
        }
        case StartWeekLayout::Detail::weekday: {
            auto* day = Gtk::make_managed<Gtk::Label>();
            day->set_markup(startMarkup(startWeekdayName(today), 11));
            day->add_css_class("secondary");
            day->set_xalign(0);
            root_->append(*day);
            break;
        }
        case StartWeekLayout::Detail::weekStrip:
            root_->append(*Gtk::make_managed<StartWeekStrip>(today, currentCalendar()));
            break;
    }
    // Attached before the title is measured, so the widths below are those of the text with the
    // card's style applied.
    attachRoot();
    // The title shrinks to fit its line, down to 0.65 of its size, before it is cut.
    const double least = layout.titleSize * 0.65;
    double size = layout.titleSize;
    // At most four passes, as text doesn't shrink exactly in step with its size. Without a width
    // yet there is nothing to fit to, and the title keeps its full size.
    for (int pass = 0; pass < 4 && width_ > 0; ++pass) {
        int minimum = 0, natural = 0, ignored = -1;
        title->measure(Gtk::Orientation::HORIZONTAL, -1, minimum, natural, ignored, ignored);
        const double fitted = std::max(shrunkTextSize(size, natural, width_, 0), least);
        // The title fits or has come down to its least size.
        if (!(fitted < size)) break;
        // From the second pass on the size drops by at least 0.5: at 20, a fitted 19.8 becomes
        // 19.5, so the loop makes real progress.
        size = pass == 0 ? fitted : std::min(fitted, size - 0.5);
        // The new size has to be on the label before the next pass measures it.
        title->set_markup(startMarkup(titleText, size, "light"));
    }
    queue_allocate();
}

// ---- WidgetTaskRow ----

WidgetTaskRow::WidgetTaskRow(bool complete, std::function<void()> toggle, std::function<void()> remove,
                             Gtk::Widget& content)
    : toggle_(std::move(toggle)),
      remove_(std::move(remove)),
      content_(content),
      actions_(Gtk::Orientation::HORIZONTAL, 0) {
    installStyleSheet("css/start-widgets.css");
    add_css_class("mirl-task-row");
    // The content slides sideways out of the row's bounds, and this cuts off what hangs over.
    set_overflow(Gtk::Overflow::HIDDEN);
    auto* done = Gtk::make_managed<Gtk::Button>();
    // A finished task offers the way back in the same place where an open one offers the check
    // mark.
    done->set_child(*Gtk::make_managed<TarnveldIcon>(complete ? MirlIcon::back : MirlIcon::check, 14));
    done->set_size_request(36, 26);
    done->add_css_class("mirl-task-done");
    setAccessibleLabel(*done, complete ? "mark incomplete" : "complete");
    done->signal_clicked().connect([this] {
        if (toggle_) toggle_();
        setTranslation(0);
    });
    auto* spacer = Gtk::make_managed<Gtk::Box>();
    // The spacer takes the free width, which pushes the two buttons to opposite ends of the row.
    spacer->set_hexpand(true);
    auto* trash = Gtk::make_managed<Gtk::Button>();
    trash->set_child(*Gtk::make_managed<TarnveldIcon>(MirlIcon::trash, 14));
    trash->set_size_request(36, 26);
    trash->add_css_class("mirl-task-remove");
    setAccessibleLabel(*trash, "delete task");
    trash->signal_clicked().connect([this] {
        if (remove_) remove_();
        setTranslation(0);
    });
    actions_.append(*done);
    actions_.append(*spacer);
    actions_.append(*trash);
    actions_.set_parent(*this);
    content_.set_parent(*this);
    content_.add_css_class("mirl-task-content");
    // Starts closed; this also hides the buttons and keeps them from taking clicks.
    setTranslation(0);

    // Touchpad swipes only, seen before the page's scrolled window takes them.
    auto scroll = Gtk::EventControllerScroll::create();
    scroll->set_flags(Gtk::EventControllerScroll::Flags::BOTH_AXES);
    scroll->set_propagation_phase(Gtk::PropagationPhase::CAPTURE);
    auto* controller = scroll.get();
    auto touchpad = [controller] {
        // Touchpads report scrolling in surface units and mouse wheels in clicks, so a wheel is
        // left to scroll the page as usual.
        return gtk_event_controller_scroll_get_unit(controller->gobj()) == GDK_SCROLL_UNIT_SURFACE;
    };
    scroll->signal_scroll_begin().connect([this, touchpad] {
        if (touchpad()) scrollBegan(true);
    });
    // The false connects this ahead of the default handler, so its answer decides whether the
    // scroll goes on to the page.
    scroll->signal_scroll().connect(
        [this, touchpad](double dx, double dy) { return touchpad() && scrolled(dx, dy); }, false);
    scroll->signal_scroll_end().connect([this] { scrollEnded(false); });
    scroll->signal_decelerate().connect([](double, double) {});
    add_controller(scroll);
}

WidgetTaskRow::~WidgetTaskRow() {
    // Both children were parented by hand. The button box is a member and the content is a
    // reference to a widget owned elsewhere, so both are detached and neither is deleted here.
    actions_.unparent();
    content_.unparent();
}

bool WidgetTaskRow::scrollBegan(bool inside) {
    // The swipe starts from where the row rests now, so a row left open moves on from there
    // instead of jumping back to zero.
    swipe_.restingOffset = translation_;
    return swipe_.begin(inside).consumed;
}

bool WidgetTaskRow::scrolled(double dx, double dy) {
    auto result = swipe_.scroll(dx, dy);
    // A step without a new offset leaves the row where it is. The answer says whether the row has
    // taken the scroll or the page may have it.
    if (result.changed) setTranslation(*result.changed);
    return result.consumed;
}

bool WidgetTaskRow::scrollEnded(bool cancelled) {
    auto result = swipe_.end(cancelled);
    // Without a settled offset there is nothing to run, and the row stays as it is.
    if (result.settled) settle(*result.settled);
    return result.consumed;
}

void WidgetTaskRow::settle(double offset) {
    // The offset decides two things at once: whether the task is removed or toggled, and where the
    // row comes to rest. An empty callback skips the action, but the row still moves.
    auto settlement = settleWidgetTask(offset);
    if (settlement.action == WidgetTaskAction::remove && remove_) remove_();
    if (settlement.action == WidgetTaskAction::toggle && toggle_) toggle_();
    setTranslation(settlement.translation);
}

// The one place where translation_ changes, so the buttons, the style class and the position stay
// in step.
void WidgetTaskRow::setTranslation(double translation) {
    translation_ = translation;
    bool shown = widgetTaskActionsShown(translation);
    // Faded out instead of hidden, because a hidden widget would measure as nothing and the row's
    // height could change during a swipe.
    actions_.set_opacity(shown ? 1 : 0);
    // Buttons that can't be seen must not catch clicks meant for the row.
    actions_.set_can_target(shown);
    if (shown)
        content_.add_css_class("open");
    else
        content_.remove_css_class("open");
    // The offset takes effect in size_allocate_vfunc(), so a new allocation is needed and drawing
    // again would not be enough.
    queue_allocate();
}

// The content's text wraps: its height follows the width it is given.
Gtk::SizeRequestMode WidgetTaskRow::get_request_mode_vfunc() const {
    return Gtk::SizeRequestMode::HEIGHT_FOR_WIDTH;
}

void WidgetTaskRow::measure_vfunc(Gtk::Orientation orientation, int forSize, int& minimum, int& natural,
                                  int& minimumBaseline, int& naturalBaseline) const {
    // The content has 3 points above and below it; the buttons behind it fill the row.
    int m = 0, n = 0, b = 0;
    content_.measure(orientation, forSize, minimum, natural, b, b);
    actions_.measure(orientation, forSize, m, n, b, b);
    const int padding = orientation == Gtk::Orientation::VERTICAL ? 6 : 0;
    // The row is as high as the taller of the two. With buttons of 26, content of 30 gives 36,
    // while content of 18 comes to 24 and the buttons decide.
    minimum = std::max(minimum + padding, m);
    natural = std::max(natural + padding, n);
    minimumBaseline = naturalBaseline = -1;
}

void WidgetTaskRow::size_allocate_vfunc(int width, int height, int baseline) {
    // The buttons get the whole row and stay put; just the content moves over them.
    actions_.size_allocate(Gtk::Allocation(0, 0, width, height), baseline);
    // Rounded to whole pixels so the text stays sharp while it slides: -20.4 becomes -20. The 3 is
    // the space above the content.
    graphene_point_t at = GRAPHENE_POINT_INIT(static_cast<float>(std::round(translation_)), 3.0f);
    auto* transform = gsk_transform_translate(nullptr, &at);
    // The call takes over the transform, so it isn't released here. The height loses the 3 above
    // and the 3 below, and a row lower than 6 gives zero instead of a negative height.
    gtk_widget_allocate(content_.gobj(), width, std::max(0, height - 6), baseline, transform);
}

void WidgetTaskRow::snapshot_vfunc(const Glib::RefPtr<Gtk::Snapshot>& snapshot) {
    // The buttons are drawn first, so the content covers them until it has slid away.
    snapshot_child(actions_, snapshot);
    snapshot_child(content_, snapshot);
}

}  // namespace mirl
