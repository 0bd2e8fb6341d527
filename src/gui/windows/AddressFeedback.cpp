/*
 * Draws two changing layers by hand: a label whose old text gives way to the new, and an address
 * field whose content gives way to a notice row. Both keep their layers as children over the same
 * rectangle, hold progress values from 0 to 1, and turn these into poses when drawn. A tick
 * callback asks for redraws while a value moves, then removes itself and hides the layer that has
 * left. The feedback's notice drives it all: a change runs update(), which fills the row and, for
 * a new or vanished notice, starts the motion.
 */
#include "gui/windows/AddressFeedback.h"

#include <gtk/gtk.h>
#include <gtkmm/snapshot.h>

#include <algorithm>

#include "core/icons/MirlIcon.h"
#include "core/windows/AddressNoticeMotion.h"
#include "core/windows/BrowserFeedback.h"
#include "gui/sites/TarnveldIcon.h"
#include "gui/windows/ContentStyles.h"

namespace mirl {

// The two labels are members given to this widget with set_parent(), so the class measures, places
// and draws them itself and has to unparent them in the destructor. The hidden overflow cuts off
// text that rolls past the top or bottom edge.
ChangingLabel::ChangingLabel() {
    leaving_.set_xalign(0);
    coming_.set_xalign(0);
    leaving_.set_ellipsize(Pango::EllipsizeMode::END);
    coming_.set_ellipsize(Pango::EllipsizeMode::END);
    leaving_.set_visible(false);
    set_overflow(Gtk::Overflow::HIDDEN);
    leaving_.set_parent(*this);
    coming_.set_parent(*this);
}

ChangingLabel::~ChangingLabel() {
    // The callback captures this, so it is removed before the widget goes.
    if (ticking_) remove_tick_callback(ticking_);
    leaving_.unparent();
    coming_.unparent();
}

// Time in seconds: a frame time of 2,500,000 microseconds gives 2.5. Without a frame clock, as
// before the widget is realized, the monotonic clock stands in; it runs on the same time scale.
double ChangingLabel::now() const {
    auto clock = get_frame_clock();
    return static_cast<double>(clock ? clock->get_frame_time() : g_get_monotonic_time()) / 1e6;
}

// Until its last frame has let the old text go.
bool ChangingLabel::animating() const { return ticking_ != 0 || progress_.animating(now()); }

// Starts a change from the text now shown. A call during a motion makes the text that was coming
// the leaving one and starts again from 0; the older leaving text is dropped at once. The running
// tick callback is then kept, so there is one at a time.
void ChangingLabel::setText(const std::string& text, Change change, AnimationCurve curve) {
    // Setting the same text again must not restart or cut short a motion under way.
    if (std::string(coming_.get_text()) == text) return;
    // A first text, an unmapped label or a curve of kind none changes at once, since there is
    // nothing to move from or nobody to see it.
    const bool moves = curve.kind != AnimationCurve::Kind::none && get_mapped() && !coming_.get_text().empty();
    leaving_.set_text(coming_.get_text());
    coming_.set_text(text);
    change_ = change;
    places_.clear();
    if (!moves) {
        progress_.set(1);
        leaving_.set_visible(false);
        queue_draw();
        return;
    }
    // Needs the old text in leaving_, so it comes after the texts are exchanged. The places belong
    // to this pair of texts and are thrown away when either changes.
    if (rolls()) places_ = numberPlaces(leaving_.get_text(), text);
    leaving_.set_visible(true);
    progress_.set(0);
    progress_.animate(1, curve, now());
    if (!ticking_)
        ticking_ = add_tick_callback([this](const Glib::RefPtr<Gdk::FrameClock>&) {
            queue_draw();
            if (progress_.animating(now())) return true;
            // The id is cleared before false removes the callback, or the destructor would remove
            // it a second time. Hiding the leaving text also gives back the room it kept in a
            // roll.
            ticking_ = 0;
            leaving_.set_visible(false);
            places_.clear();
            return false;
        });
    queue_draw();
}

// Each text is one ellipsized line, so its width and height do not depend on each other.
Gtk::SizeRequestMode ChangingLabel::get_request_mode_vfunc() const { return Gtk::SizeRequestMode::CONSTANT_SIZE; }

void ChangingLabel::measure_vfunc(Gtk::Orientation orientation, int forSize, int& minimum, int& natural,
                                  int& minimumBaseline, int& naturalBaseline) const {
    // The coming text decides; the leaving one is drawn in the same place, clipped. A rolling
    // number keeps room for the longer of the two until the roll ends.
    coming_.measure(orientation, forSize, minimum, natural, minimumBaseline, naturalBaseline);
    // From "100%" to "90%" the label stays as wide as "100%" during the roll and shrinks when the
    // leaving text is hidden.
    if (!rolls() || !leaving_.get_visible()) return;
    int leavingMinimum = 0, leavingNatural = 0, ignored = 0, ignoredToo = 0;
    leaving_.measure(orientation, forSize, leavingMinimum, leavingNatural, ignored, ignoredToo);
    minimum = std::max(minimum, leavingMinimum);
    natural = std::max(natural, leavingNatural);
}

// The width of the laid-out text itself, not of the label's allocation, which may be wider.
double ChangingLabel::textWidth(const Gtk::Label& label) {
    int width = 0, height = 0;
    label.get_layout()->get_pixel_size(width, height);
    return width;
}

// Draws a rolling number one place at a time. For a place, the whole label is drawn through a clip
// one character wide, so neighbouring characters can stand still or move on their own. A place
// that does not roll is drawn once, from the coming text.
void ChangingLabel::snapshotPlaces(const Glib::RefPtr<Gtk::Snapshot>& snapshot, double progress) {
    const auto pose = zoomNumberChangePose(progress, change_ == Change::rollUp, get_height());
    // Both texts end at the same right edge, which slides from the old width to the new.
    const double edge = numberRightEdge(progress, textWidth(leaving_), textWidth(coming_));
    GtkSnapshot* out = snapshot->gobj();
    auto place = [&](Gtk::Label& label, std::size_t offset, const std::string& character,
                     const AddressNoticePose& p) {
        if (character.empty() || p.opacity <= 0.001) return;
        int layoutX = 0, layoutY = 0;
        label.get_layout_offsets(layoutX, layoutY);
        // The offset is a byte index into the label's text, and the answer is in Pango units,
        // hence the division by PANGO_SCALE.
        const auto box = label.get_layout()->index_to_pos(static_cast<int>(offset));
        const double left = layoutX + static_cast<double>(box.get_x()) / PANGO_SCALE;
        const double width = static_cast<double>(box.get_width()) / PANGO_SCALE;
        gtk_snapshot_save(out);
        // Both texts start at the left, so this shift brings a text's right end to the common
        // edge: with the edge at 34 and a text 30 wide, it moves 4 to the right. The clip is
        // pushed after the shift and so moves with its character; the widget's own overflow does
        // the cutting at the top and bottom.
        const graphene_point_t shift{static_cast<float>(edge - textWidth(label)), static_cast<float>(p.offsetY)};
        gtk_snapshot_translate(out, &shift);
        // A place's own column, a point wider on each side for the ink beyond the advance.
        const graphene_rect_t column = GRAPHENE_RECT_INIT(static_cast<float>(left - 1), 0,
                                                          static_cast<float>(std::max(width, 0.0) + 2),
                                                          static_cast<float>(get_height()));
        gtk_snapshot_push_clip(out, &column);
        gtk_snapshot_push_opacity(out, p.opacity);
        snapshot_child(label, snapshot);
        gtk_snapshot_pop(out);
        gtk_snapshot_pop(out);
        gtk_snapshot_restore(out);
    };
    const AddressNoticePose still{1, 0, 0};
    for (const auto& each : places_) {
        if (!each.rolls()) {
            place(coming_, each.comingOffset, each.coming, still);
            continue;
        }
        place(leaving_, each.leavingOffset, each.leaving, pose.leaving);
        place(coming_, each.comingOffset, each.coming, pose.coming);
    }
}

// Both texts get the same rectangle and baseline, so they lie exactly over each other before a
// pose moves them.
void ChangingLabel::size_allocate_vfunc(int width, int height, int baseline) {
    Gtk::Allocation all(0, 0, width, height);
    coming_.size_allocate(all, baseline);
    if (leaving_.get_visible()) leaving_.size_allocate(all, baseline);
}

void ChangingLabel::snapshot_vfunc(const Glib::RefPtr<Gtk::Snapshot>& snapshot) {
    const double progress = progress_.value(now());
    // Without places to draw singly, a number change moves both texts whole, through the layers
    // below.
    if (rolls() && leaving_.get_visible() && !places_.empty()) {
        snapshotPlaces(snapshot, progress);
        return;
    }
    const auto pose = change_ == Change::crossFade
                          ? addressTextChangePose(progress)
                          : zoomNumberChangePose(progress, change_ == Change::rollUp, get_height());
    GtkSnapshot* out = snapshot->gobj();
    auto layer = [&](Gtk::Label& label, const AddressNoticePose& p) {
        // A layer this faint cannot be seen, so its drawing is saved.
        if (!label.get_visible() || p.opacity <= 0.001) return;
        gtk_snapshot_save(out);
        const graphene_point_t offset{0, static_cast<float>(p.offsetY)};
        gtk_snapshot_translate(out, &offset);
        gtk_snapshot_push_opacity(out, p.opacity);
        snapshot_child(label, snapshot);
        gtk_snapshot_pop(out);
        gtk_snapshot_restore(out);
    };
    layer(leaving_, pose.leaving);
    layer(coming_, pose.coming);
}

// The content belongs to the caller and is only parented here, while the row is built from
// members. The row starts hidden and takes no room until a notice comes.
AddressFeedback::AddressFeedback(BrowserFeedback& feedback, Gtk::Widget& content,
                                 std::function<void()> activate, double horizontalInset,
                                 bool includesFloatingNotices)
    : feedback_(feedback),
      content_(content),
      activate_(std::move(activate)),
      includesFloating_(includesFloatingNotices),
      row_(Gtk::Orientation::HORIZONTAL, 6),
      mainFace_(Gtk::Orientation::HORIZONTAL, 8),
      zoomText_(Gtk::Orientation::HORIZONTAL, 4) {
    installContentStyles();
    set_overflow(Gtk::Overflow::HIDDEN);
    content_.set_parent(*this);
    row_.add_css_class("mirl-notice-row");
    int inset = static_cast<int>(horizontalInset);
    mainFace_.set_margin_start(inset);
    text_.set_hexpand(true);
    zoomWord_.set_text("zoom ·");
    zoomNumber_.add_css_class("mirl-tabular-digits");
    zoomText_.append(zoomWord_);
    zoomText_.append(zoomNumber_);
    zoomText_.set_hexpand(true);
    zoomText_.set_visible(false);
    actionTitle_.add_css_class("mirl-notice-action");
    mainFace_.append(text_);
    mainFace_.append(zoomText_);
    mainFace_.append(actionTitle_);
    main_.set_child(mainFace_);
    main_.add_css_class("mirl-plain-button");
    main_.set_hexpand(true);
    // The press follows what the row was last filled with: a notice with an action performs it,
    // and one without hands the press on to activate.
    main_.signal_clicked().connect([this] {
        if (!shownHasAction_) {
            if (activate_) activate_();
            return;
        }
        feedback_.performAction();
    });
    dismiss_.set_child(*makeSmallCross());
    dismiss_.add_css_class("mirl-plain-button");
    dismiss_.set_margin_end(inset);
    setAccessibleLabel(dismiss_, "dismiss notification");
    dismiss_.signal_clicked().connect([this] { feedback_.dismiss(); });
    row_.append(main_);
    row_.append(dismiss_);
    row_.set_parent(*this);
    row_.set_visible(false);
    // A plain lambda is not tied to this widget's lifetime, so the connection is kept and ended in
    // the destructor.
    observer_ = feedback_.notice.changed().connect([this] { update(false); });
    // Takes in a notice already present. The widget is not mapped yet, so it appears without
    // motion.
    update(false);
}

AddressFeedback::~AddressFeedback() {
    observer_.disconnect();
    if (ticking_) remove_tick_callback(ticking_);
    // The caller may have moved the content to another parent by now; then it is no longer ours to
    // unparent.
    if (content_.get_parent() == this) content_.unparent();
    row_.unparent();
}

// The notice's id tells a change in place from a new row: an update that keeps the id refills the
// row where it stands, and another id also starts the entrance. The row is filled before the
// motion starts, so its first frame already has the new texts.
void AddressFeedback::update(bool reduceMotion) {
    reduceMotion_ = reduceMotion;
    const auto& notice = feedback_.notice.get();
    bool visible = notice && (includesFloating_ || isAddressFieldNotice(*notice));
    if (!visible) {
        // The row keeps its last texts while it leaves. Clearing the id afterwards keeps a second
        // empty update from starting the exit again.
        if (shownID_) animateTo(false, false, reduceMotion);
        shownID_.reset();
        return;
    }
    bool newRow = shownID_ != notice->id;
    shownID_ = notice->id;
    fillRow(reduceMotion, newRow);
    if (newRow) animateTo(true, true, reduceMotion);
}

void AddressFeedback::fillRow(bool reduceMotion, bool newRow) {
    const auto& notice = *feedback_.notice.get();
    auto icon = mirlIconFromRawValue(notice.icon).value_or(MirlIcon::info);
    // The icon is made anew only when it differs. The old one leaves the box before the pointer
    // lets it go, and prepending keeps the icon ahead of the texts.
    if (!icon_ || icon_->icon() != icon) {
        if (icon_) mainFace_.remove(*icon_);
        icon_ = std::make_unique<TarnveldIcon>(icon, 12);
        mainFace_.prepend(*icon_);
    }
    // A zoom level reads "zoom · 110%" with digits of one width, so stepping through levels
    // does not shake the text.
    // A change in place moves only what changed: the number alone, or the text.
    auto percent = notice.kind == BrowserNotice::Kind::zoom ? zoomNoticePercent(notice.text) : std::nullopt;
    const bool inPlace = !newRow && row_.get_visible() && desktopAnimates();
    zoomText_.set_visible(percent.has_value());
    text_.set_visible(!percent);
    if (percent) {
        // A roll needs a percentage to roll from, so a zoom notice after a plain text is set at
        // once. From 110 to 100 the number rolls down, from 100 to 110 up.
        const bool moves = inPlace && zoomText_.get_mapped() && shownPercent_;
        auto change = moves && *percent < *shownPercent_ ? ChangingLabel::Change::rollDown
                                                         : ChangingLabel::Change::rollUp;
        zoomNumber_.setText(std::to_string(*percent) + "%", change,
                            moves ? zoomNumberCurve(reduceMotion) : AnimationCurve::immediate());
    } else {
        const bool moves = inPlace && text_.get_mapped();
        text_.setText(notice.text, ChangingLabel::Change::crossFade,
                      moves ? addressTextCurve(reduceMotion) : AnimationCurve::immediate());
    }
    shownPercent_ = percent;
    shownHasAction_ = static_cast<bool>(notice.action);
    // An action without a title still runs on a press, but no title is shown for it.
    bool titled = notice.actionTitle && notice.action;
    actionTitle_.set_visible(titled);
    if (titled) actionTitle_.set_text(*notice.actionTitle);
    dismiss_.set_visible(!isAddressFieldNotice(notice));
    // With the title "undo" the text "closed" is read as "closed, undo"; without an action it is
    // read as "closed, address bar".
    setAccessibleLabel(main_, notice.text + (titled ? ", " + *notice.actionTitle : ", address bar"));
}

double AddressFeedback::now() const {
    auto clock = get_frame_clock();
    return clock ? static_cast<double>(clock->get_frame_time()) / 1e6
                 : static_cast<double>(g_get_monotonic_time()) / 1e6;
}

// Moves two values: field_ takes the content from shown at 0 to replaced at 1, and rowIn_ brings
// the row in. They run together except when one notice follows another, where the content is
// already gone and the row alone enters again.
void AddressFeedback::animateTo(bool noticeShown, bool newRow, bool reduceMotion) {
    const bool moves = desktopAnimates() && get_mapped();
    const auto curve = moves ? addressNoticeCurve(reduceMotion) : AnimationCurve::immediate();
    const double at = now();
    const double target = noticeShown ? 1 : 0;
    // With field_ at 0.8 the row starts over from 0; at 0.3, as when a new notice catches the old
    // one leaving, the row is not set back and so does not jump.
    if (newRow && noticeShown && field_.value(at) > 0.5) {
        // A notice with a new identity over one already shown: only the row comes in anew.
        rowIn_.set(0);
        rowIn_.animate(1, curve, at);
    } else {
        rowIn_.animate(target, curve, at);
    }
    field_.animate(target, curve, at);
    if (!moves) {
        field_.set(target);
        rowIn_.set(target);
    }
    // A leaving row stays visible until its motion ends, or there would be nothing to draw;
    // followFrames() hides it then.
    row_.set_visible(noticeShown || moving());
    // Presses go to the layer that is coming from the first frame on, so a leaving row cannot be
    // pressed.
    row_.set_can_target(noticeShown);
    content_.set_can_target(!noticeShown);
    followFrames();
    queue_draw();
}

bool AddressFeedback::animating() const { return ticking_ != 0 || moving(); }

// Asks the values alone. The tick callback needs this to end itself, because animating() also
// counts the callback and would stay true inside it.
bool AddressFeedback::moving() const {
    const double at = now();
    return field_.animating(at) || rowIn_.animating(at);
}

// A motion started while the callback runs is carried by the same callback. Without motion none is
// added, as animateTo() has already set the row's visibility.
void AddressFeedback::followFrames() {
    if (ticking_ || !moving()) return;
    ticking_ = add_tick_callback([this](const Glib::RefPtr<Gdk::FrameClock>&) {
        queue_draw();
        if (moving()) return true;
        ticking_ = 0;
        // Asked at the end and not at the start, since a notice may have come or gone during the
        // motion.
        row_.set_visible(showsNotice());
        return false;
    });
}

Gtk::SizeRequestMode AddressFeedback::get_request_mode_vfunc() const {
    return Gtk::SizeRequestMode::CONSTANT_SIZE;
}

void AddressFeedback::measure_vfunc(Gtk::Orientation orientation, int forSize, int& minimum, int& natural,
                                    int& minimumBaseline, int& naturalBaseline) const {
    // Both layers share the rectangle: the larger of the two decides.
    minimum = natural = 0;
    // In GTK, -1 means that the widget reports no baseline.
    minimumBaseline = naturalBaseline = -1;
    for (const Gtk::Widget* child :
         {static_cast<const Gtk::Widget*>(&content_), static_cast<const Gtk::Widget*>(&row_)}) {
        // A hidden row claims no room, so the field has its content's size until a notice shows.
        if (!child->get_visible() && child == &row_) continue;
        int childMinimum = 0, childNatural = 0, ignored = 0, ignoredToo = 0;
        child->measure(orientation, forSize, childMinimum, childNatural, ignored, ignoredToo);
        minimum = std::max(minimum, childMinimum);
        natural = std::max(natural, childNatural);
    }
}

void AddressFeedback::size_allocate_vfunc(int width, int height, int baseline) {
    Gtk::Allocation all(0, 0, width, height);
    content_.size_allocate(all, baseline);
    if (row_.get_visible()) row_.size_allocate(all, baseline);
}

// Both values are read at one time, so the two layers agree within a frame. The content is drawn
// first and the row over it. Poses change the drawing and not the layout, which is why the motion
// asks for redraws and not for a new size.
void AddressFeedback::snapshot_vfunc(const Glib::RefPtr<Gtk::Snapshot>& snapshot) {
    const double at = now();
    GtkSnapshot* out = snapshot->gobj();
    auto layer = [&](Gtk::Widget& child, const AddressNoticePose& pose) {
        if (!child.get_visible() || pose.opacity <= 0.001) return;
        // The blur is pushed only when it would show, and the matching pop depends on the same
        // flag; the snapshot's pushes and pops have to balance.
        const bool blurred = pose.blur > 0.01;
        gtk_snapshot_save(out);
        const graphene_point_t offset{0, static_cast<float>(pose.offsetY)};
        gtk_snapshot_translate(out, &offset);
        gtk_snapshot_push_opacity(out, pose.opacity);
        if (blurred) gtk_snapshot_push_blur(out, pose.blur);
        snapshot_child(child, snapshot);
        if (blurred) gtk_snapshot_pop(out);
        gtk_snapshot_pop(out);
        gtk_snapshot_restore(out);
    };
    layer(content_, addressFieldPose(field_.value(at), reduceMotion_));
    layer(row_, addressNoticeRowPose(rowIn_.value(at), reduceMotion_));
}

}  // namespace mirl
