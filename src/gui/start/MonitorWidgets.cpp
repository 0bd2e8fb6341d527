/*
 * Builds the battery and browsing-time cards and keeps them in step with the monitor.
 * MonitorWidgetView reads once at the start and again after a followed signal, and hands its card
 * a plain reading. A card given a different reading marks itself stale and schedules an update; a
 * new size or header schedules one without the mark. The update builds the content again if the
 * card is stale or fitAgain() refuses, and otherwise just allocates again. A build runs as
 * build(), attach, fitBuilt(), because the last step measures content in its place.
 */
#include "gui/start/MonitorWidgets.h"

#include <gtkmm/button.h>
#include <gtkmm/label.h>
#include <gtkmm/snapshot.h>
#include <pangomm/attrlist.h>

#include <algorithm>
#include <cmath>

#include "core/monitor/ResourceMonitor.h"
#include "core/start/StartWorldClock.h"
#include "core/windows/ApplicationState.h"
#include "core/windows/WindowContext.h"
#include "gui/sites/TarnveldIcon.h"
#include "gui/start/StartWidgetView.h"
#include "gui/windows/AuxiliaryWindows.h"

namespace mirl {

namespace {

// The size of a line, light with even-width digits for a reading.
void setLineSize(Gtk::Label& label, double size, bool reading) {
    Pango::AttrList attributes;
    // An absolute size is in device units times PANGO_SCALE, not in points: 12.5 becomes 12800.
    auto sizeAttribute =
        Pango::Attribute::create_attr_size_absolute(static_cast<int>(std::lround(size * PANGO_SCALE)));
    attributes.insert(sizeAttribute);
    if (reading) {
        auto weight = Pango::Attribute::create_attr_weight(Pango::Weight::LIGHT);
        attributes.insert(weight);
        // Digits of one width keep the text from shifting sideways as a reading counts on.
        auto digits = Pango::Attribute::create_attr_font_features("tnum");
        attributes.insert(digits);
    }
    // This replaces the whole list, so a label can be given a smaller size later without the old
    // size staying in force.
    label.set_attributes(attributes);
}

// A line of text at a size of its own, optionally light with even-width digits, in the secondary
// colour when asked.
Gtk::Label* textLine(const std::string& text, double size, bool reading, bool secondary, int lines = 1) {
    auto* label = Gtk::make_managed<Gtk::Label>(text);
    label->set_xalign(0);
    setLineSize(*label, size, reading);
    // The line limit works together with wrapping and the ellipsis below: text that needs more
    // lines is cut at the end of the last one.
    if (lines > 1) {
        label->set_wrap(true);
        label->set_lines(lines);
    }
    label->set_ellipsize(Pango::EllipsizeMode::END);
    if (secondary) label->add_css_class("secondary");
    return label;
}

}  // namespace

// ---- BatteryLevelBar ----

BatteryLevelBar::BatteryLevelBar(double width, double fill) : width_(width), fill_(fill) {
    // The bar keeps its own width inside a wider box. The snapshot draws from width_, not from the
    // allocated width, so stretching it would change nothing.
    set_halign(Gtk::Align::START);
}

void BatteryLevelBar::measure_vfunc(Gtk::Orientation orientation, int, int& minimum, int& natural,
                                    int& minimumBaseline, int& naturalBaseline) const {
    minimum = natural =
        orientation == Gtk::Orientation::HORIZONTAL ? static_cast<int>(std::lround(width_)) : 5;
    minimumBaseline = naturalBaseline = -1;
}

void BatteryLevelBar::snapshot_vfunc(const Glib::RefPtr<Gtk::Snapshot>& snapshot) {
    // Taken from the style at each drawing, so the bar follows the text colour of the current
    // theme.
    auto color = get_style_context()->get_color();
    auto capsule = [&](double width, double alpha) {
        // A fill of zero, or less, draws nothing and leaves the bare track.
        if (width <= 0) return;
        graphene_rect_t rect = GRAPHENE_RECT_INIT(0, 0, static_cast<float>(width), 5.f);
        GskRoundedRect rounded;
        gsk_rounded_rect_init_from_rect(&rounded, &rect, 2.5f);
        gtk_snapshot_push_rounded_clip(snapshot->gobj(), &rounded);
        GdkRGBA fill{color.get_red(), color.get_green(), color.get_blue(), static_cast<float>(alpha)};
        gtk_snapshot_append_color(snapshot->gobj(), &fill, &rect);
        gtk_snapshot_pop(snapshot->gobj());
    };
    // The track goes first and the charge over it. Both are translucent, so the charged part shows
    // at about 0.32 opacity: 1 - 0.94 * 0.72.
    capsule(width_, 0.06);
    capsule(fill_, 0.28);
}

// ---- MonitorCard ----

MonitorCard::MonitorCard(bool scrolls, bool showsHeader) : showsHeader_(showsHeader) {
    // No content is built here, as build() is still pure virtual while this constructor runs. The
    // subclasses call rebuild() from their own constructors.
    installStyleSheet("css/start-widgets.css");
    add_css_class("mirl-start-monitor");
    if (scrolls) {
        scroller_ = std::make_unique<StartWidgetScrollContent>(true);
        scroller_->set_parent(*this);
    }
}

// Children have to be unparented before their parent goes. The scroller lets go of the content
// first, since the box belongs to root_ and not to the scroller.
MonitorCard::~MonitorCard() {
    if (scroller_) {
        scroller_->setChild(nullptr);
        scroller_->unparent();
    } else if (root_) {
        root_->unparent();
    }
}

void MonitorCard::setShowsHeader(bool shows) {
    if (shows == showsHeader_) return;
    showsHeader_ = shows;
    viewUpdate_.schedule();
}

void MonitorCard::update() {
    // The order of the tests matters. fitAgain() may change what is shown, so it must run on
    // content made from the current reading, which a stale card doesn't have.
    if (stale_ || !root_ || !fitAgain()) {
        rebuild();
        return;
    }
    queue_allocate();
}

void MonitorCard::rebuild() {
    // A waiting update would repeat the work done here, so it is dropped.
    viewUpdate_.cancel();
    stale_ = false;
    // The old box has to leave its parent before root_ is assigned, because the assignment
    // destroys it.
    if (scroller_)
        scroller_->setChild(nullptr);
    else if (root_)
        root_->unparent();
    root_ = build();
    if (scroller_)
        scroller_->setChild(root_.get());
    else
        root_->set_parent(*this);
    fitBuilt();
    queue_allocate();
}

Gtk::SizeRequestMode MonitorCard::get_request_mode_vfunc() const {
    return Gtk::SizeRequestMode::CONSTANT_SIZE;
}

void MonitorCard::measure_vfunc(Gtk::Orientation, int, int& minimum, int& natural, int& minimumBaseline,
                                int& naturalBaseline) const {
    // The card gives the room; the content fits itself into it.
    minimum = natural = 0;
    minimumBaseline = naturalBaseline = -1;
}

void MonitorCard::size_allocate_vfunc(int width, int height, int baseline) {
    // The new size is noted and the fitting left for later, so children aren't replaced in the
    // middle of an allocation. Until then the old content is given the new room.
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

void MonitorCard::snapshot_vfunc(const Glib::RefPtr<Gtk::Snapshot>& snapshot) {
    graphene_rect_t bounds =
        GRAPHENE_RECT_INIT(0, 0, static_cast<float>(get_width()), static_cast<float>(get_height()));
    // The card measures as zero whatever it holds, so the content may need more room than it got;
    // the clip keeps it inside the card.
    gtk_snapshot_push_clip(snapshot->gobj(), &bounds);
    if (scroller_)
        snapshot_child(*scroller_, snapshot);
    else if (root_)
        snapshot_child(*root_, snapshot);
    gtk_snapshot_pop(snapshot->gobj());
}

// ---- BatteryWidget ----

BatteryWidget::BatteryWidget(bool showsHeader) : MonitorCard(false, showsHeader) {
    setAccessibleLabel(*this, "battery");
    // This first build works with a size of 0 by 0. The first allocation differs from that and
    // schedules the fit to the real size.
    rebuild();
}

void BatteryWidget::show(const BatteryReading& reading) {
    // A new size or header is fitted by the card itself, again where it can be: only a new
    // reading makes the content again. The page reads at every refresh, edit mode too.
    if (reading == reading_) return;
    reading_ = reading;
    scheduleRebuild();
}

// The content is fitted to its layout as it is built.
bool BatteryWidget::fitAgain() { return layout_ == batteryWidgetLayout(reading_, width(), height(), showsHeader_); }

std::unique_ptr<Gtk::Box> BatteryWidget::build() {
    // These are the same inputs that fitAgain() uses, so an equal layout there means that the
    // built content still holds.
    layout_ = batteryWidgetLayout(reading_, width(), height(), showsHeader_);
    auto root = std::make_unique<Gtk::Box>(Gtk::Orientation::VERTICAL, 12);
    if (layout_.header) {
        auto* header = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 6);
        header->add_css_class("secondary");
        header->append(*Gtk::make_managed<TarnveldIcon>(batteryIcon(reading_), 18));
        header->append(*textLine("battery", 12, false, false));
        root->append(*header);
    }
    auto* body =
        Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, static_cast<int>(layout_.bodySpacing));
    // The body takes the height left below the header and centres its rows in it.
    body->set_vexpand(true);
    body->set_valign(Gtk::Align::CENTER);
    auto* row = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 8);
    auto* reading = textLine(layout_.reading, layout_.readingSize, true, false);
    reading->set_name("battery-reading");
    // The label belongs to the box. The pointer holds until the next build, which sets it again
    // before fitBuilt() reads it.
    readingLabel_ = reading;
    row->append(*reading);
    if (layout_.compactIcon) {
        auto* icon = Gtk::make_managed<TarnveldIcon>(batteryIcon(reading_), 16);
        icon->add_css_class("secondary");
        icon->set_valign(Gtk::Align::CENTER);
        row->append(*icon);
    }
    body->append(*row);
    if (layout_.levelBar) {
        auto* bar = Gtk::make_managed<BatteryLevelBar>(layout_.barWidth, layout_.fillWidth);
        setAccessibleLabel(*bar, layout_.barLabel);
        body->append(*bar);
    }
    if (layout_.status) body->append(*textLine(*layout_.status, layout_.statusSize, false, true, 2));
    root->append(*body);
    return root;
}

void BatteryWidget::fitBuilt() {
    // There is nothing to fit until a build has made the label.
    if (!readingLabel_) return;
    // Text widths don't scale exactly with the size: shrink again until it fits or reaches its least.
    const double least = layout_.readingSize * layout_.readingMinimumScale;
    double shown = layout_.readingSize;
    for (int pass = 0; pass < 4; ++pass) {
        int minimum = 0, natural = 0, ignored = -1;
        // The label may be cut with an ellipsis, so its minimum says little; the natural width is
        // that of the whole text.
        readingLabel_->measure(Gtk::Orientation::HORIZONTAL, -1, minimum, natural, ignored, ignored);
        const double fitted = std::max(shrunkTextSize(shown, natural, layout_.readingRoom, 0), least);
        // No smaller size is called for, either because the text fits or because the least size is
        // reached. The negated test also leaves the loop if a size is not a number.
        if (!(fitted < shown)) break;
        // After the first pass each step gives up at least half a unit, so tiny corrections don't
        // use up the four passes: from 30, a fitted 29.8 becomes 29.5.
        shown = pass == 0 ? fitted : std::min(fitted, shown - 0.5);
        setLineSize(*readingLabel_, shown, true);
    }
}

// ---- BrowsingTimeWidget ----

BrowsingTimeWidget::BrowsingTimeWidget(std::function<void()> enableTracking, bool showsHeader)
    : MonitorCard(true, showsHeader), enableTracking_(std::move(enableTracking)) {
    setAccessibleLabel(*this, "browsing time");
    rebuild();
}

void BrowsingTimeWidget::show(const BrowsingTimeReading& reading) {
    // A new size or header is fitted by the card itself, again where it can be: only a new
    // reading makes the content again. The page reads at every refresh, edit mode too.
    if (reading == reading_) return;
    reading_ = reading;
    scheduleRebuild();
}

std::unique_ptr<Gtk::Box> BrowsingTimeWidget::build() {
    layout_ = browsingTimeWidgetLayout(reading_, width(), height(), showsHeader_);
    auto root = std::make_unique<Gtk::Box>(Gtk::Orientation::VERTICAL, 12);
    // Content shorter than the card sits in its middle.
    root->set_valign(Gtk::Align::CENTER);
    // MonitorCard has a private member of the same name that owns the box. This one is a plain
    // pointer for fitBuilt(), which runs after the box has been handed over.
    root_ = root.get();
    // Made with or without room for it: it is shown where the layout has one and it fits.
    auto* header = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 6);
    header->add_css_class("secondary");
    header->append(*Gtk::make_managed<TarnveldIcon>(MirlIcon::eye, 18));
    header->append(*textLine("browsing time", 12, false, false));
    root->append(*header);
    header_ = header;
    // While tracking is off the content ends after the explanation and the button, and no total or
    // host rows are made.
    if (!layout_.tracking) {
        // The card scrolls what is taller than it, so the texts wrap to the card's width in full.
        auto* explanation = textLine(browsingTimeExplanation, 11, false, true);
        // textLine() asked for an ellipsis, which would cut the explanation short instead of
        // letting it wrap.
        explanation->set_ellipsize(Pango::EllipsizeMode::NONE);
        explanation->set_wrap(true);
        explanation->set_wrap_mode(Pango::WrapMode::WORD_CHAR);
        root->append(*explanation);
        auto* button = Gtk::make_managed<Gtk::Button>("enable local time tracking");
        // The button makes its own label, reached here as its child so that a long title wraps in
        // a narrow card.
        if (auto* title = dynamic_cast<Gtk::Label*>(button->get_child())) {
            title->set_wrap(true);
            title->set_wrap_mode(Pango::WrapMode::WORD_CHAR);
            title->set_justify(Gtk::Justification::CENTER);
        }
        button->add_css_class("mirl-start-small-button");
        setHelpText(*button, "enable local time tracking");
        button->set_halign(Gtk::Align::START);
        button->signal_clicked().connect([this] {
            if (enableTracking_) enableTracking_();
        });
        root->append(*button);
        return root;
    }
    auto* total = textLine(layout_.total, layout_.totalSize, true, false);
    total->set_name("browsing-time-total");
    root->append(*total);
    root->append(*textLine("today in this profile", 11, false, true));
    if (!layout_.hostRows.empty()) {
        auto* hosts = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, 12);
        hosts->set_margin_top(10);
        for (const auto& [host, time] : layout_.hostRows) {
            auto* line = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 8);
            line->add_css_class("secondary");
            auto* name = textLine(host, 11, false, false);
            // Cutting in the middle keeps both the start and the ending of a long host name
            // readable.
            name->set_ellipsize(Pango::EllipsizeMode::MIDDLE);
            // The name takes the spare width and so pushes the time to the far edge.
            name->set_hexpand(true);
            line->append(*name);
            line->append(*textLine(time, 11, true, false));
            setAccessibleLabel(*line, host + " " + time);
            hosts->append(*line);
        }
        root->append(*hosts);
    }
    return root;
}

void BrowsingTimeWidget::fitBuilt() {
    if (!header_ || !root_) return;
    // Shown again before measuring, so a header hidden at a smaller size is counted in the height
    // and can come back when the card has grown.
    header_->set_visible(layout_.header);
    if (!layout_.header) return;
    // The title gives way where it would push the card's own content out of the card.
    int minimum = 0, natural = 0, ignored = -1;
    // The height is measured for the card's width, because wrapped text grows taller in a narrower
    // card. If the content comes to 130 in a card of 120, the header goes.
    root_->measure(Gtk::Orientation::VERTICAL, static_cast<int>(width()), minimum, natural, ignored, ignored);
    if (natural > height()) header_->set_visible(false);
}

bool BrowsingTimeWidget::fitAgain() {
    // Only the header may come or go: the rest stays as built.
    auto next = browsingTimeWidgetLayout(reading_, width(), height(), showsHeader_);
    auto withHeader = next;
    // With the header flag made equal, the comparison covers everything else. A changed row or
    // text size makes it fail and asks for a new build; a changed header alone does not.
    withHeader.header = layout_.header;
    if (!(withHeader == layout_)) return false;
    // Stored before fitBuilt(), which reads the header flag from it.
    layout_ = next;
    fitBuilt();
    return true;
}

// ---- the start page's cards ----

MonitorWidgetView::MonitorWidgetView(std::unique_ptr<MonitorCard> card, std::function<void()> read,
                                     std::vector<sigc::signal<void()>*> sources)
    : card_(std::move(card)), read_(std::move(read)) {
    // The card asks for no size of its own, so it has to expand to get the view's room.
    card_->set_hexpand(true);
    card_->set_vexpand(true);
    append(*card_);
    // A signal schedules the read instead of reading in the middle of the sender's change.
    for (auto* source : sources) observers_.push_back(source->connect([this] { update_.schedule(); }));
    // The first read is made directly, so the card has its reading without waiting for a signal.
    read_();
}

MonitorWidgetView::~MonitorWidgetView() {
    // The signals belong to objects that may outlive this view, and their slots capture it; a
    // connection does not end by itself when its handle is destroyed.
    for (auto& c : observers_) c.disconnect();
}

bool MonitorWidgetView::followEditing(bool editing) {
    card_->setShowsHeader(!editing);
    return true;
}

std::unique_ptr<StartWidgetView> makeMonitorWidgetView(StartWidgetContent kind, WindowContext& window,
                                                       ResourceMonitor& monitor, bool showsHeader) {
    if (kind == StartWidgetContent::battery) {
        auto card = std::make_unique<BatteryWidget>(showsHeader);
        // The plain pointer stays good after the move: the view owns both the card and the
        // callback that uses it. The monitor is held by reference and has to outlive the view.
        auto* shown = card.get();
        return std::make_unique<MonitorWidgetView>(
            std::move(card), [shown, &monitor] { shown->show(batteryReading(monitor)); },
            std::vector<sigc::signal<void()>*>{&monitor.powerChanged});
    }
    if (kind == StartWidgetContent::browsingTime) {
        auto card =
            std::make_unique<BrowsingTimeWidget>([&window] { enableTimeTracking(window); }, showsHeader);
        auto* shown = card.get();
        return std::make_unique<MonitorWidgetView>(
            std::move(card),
            [shown, &monitor, &window] { shown->show(browsingTimeReading(monitor, window)); },
            // The records of the window's profile, while the preferences track the time.
            std::vector<sigc::signal<void()>*>{&monitor.records.changed(), &window.application.preferencesChanged(),
                                               &window.selectedProfileID.changed()});
    }
    return nullptr;
}

}  // namespace mirl
