/*
 * Shows a notice on a card that this widget lays out and moves itself. Both a change of the
 * feedback's notice and a call to update() end in refresh(), which fills the card and marks an
 * entry or a text change as pending. The next layout turns that mark into a queued animate(), and
 * tick() then moves the pose frame by frame until the motion reports its end. Leaving skips the
 * layout step, and the card is emptied only after it has moved out.
 */
#include "gui/windows/BrowserNotificationToast.h"

#include <gdkmm/frameclock.h>
#include <glibmm/main.h>
#include <gtkmm/settings.h>
#include <gtkmm/snapshot.h>

#include <cmath>

#include "core/icons/MirlIcon.h"
#include "core/ui/ChromePalette.h"
#include "core/windows/BrowserFeedback.h"
#include "gui/sites/TarnveldIcon.h"
#include "gui/ui/ViewUpdate.h"
#include "gui/windows/ContentStyles.h"

namespace mirl {

BrowserNotificationToast::BrowserNotificationToast(BrowserFeedback& feedback)
    : feedback_(feedback),
      fill_(std::make_unique<ColorFill>()),
      content_(Gtk::Orientation::HORIZONTAL, 0),
      textColumn_(Gtk::Orientation::VERTICAL, 5) {
    installContentStyles();
    set_name("mirl-notice-toast");
    set_hexpand(true);
    set_vexpand(true);
    card_.add_css_class("mirl-toast-card");
    card_.set_overflow(Gtk::Overflow::HIDDEN);
    card_.set_child(*fill_);
    label_.set_wrap(true);
    label_.set_wrap_mode(Pango::WrapMode::WORD);
    label_.set_xalign(0);
    label_.set_yalign(0);
    label_.set_selectable(false);
    action_.add_css_class("mirl-plain-button");
    action_.add_css_class("mirl-notice-action");
    action_.set_halign(Gtk::Align::START);
    action_.set_tooltip_text("Ctrl+Shift+K");
    action_.signal_clicked().connect([this] { feedback_.performAction(); });
    // Its 18-point frame takes the 16-point box's place and leaves the text its width.
    dismiss_.set_child(*makeSmallCross());
    dismiss_.add_css_class("mirl-plain-button");
    dismiss_.set_valign(Gtk::Align::START);
    dismiss_.set_size_request(16, 16);
    dismiss_.set_margin_top(7);
    dismiss_.set_margin_end(10);
    setAccessibleLabel(dismiss_, "dismiss notification");
    dismiss_.signal_clicked().connect([this] { feedback_.dismiss(); });
    textColumn_.append(label_);
    textColumn_.append(action_);
    textColumn_.set_margin_top(8);
    textColumn_.set_hexpand(true);
    content_.append(textColumn_);
    content_.append(dismiss_);
    card_.add_overlay(content_);
    // The card is attached by hand rather than through a container, so the destructor has to
    // unparent it.
    card_.set_parent(*this);
    card_.set_visible(false);
    observer_ = feedback_.notice.changed().connect([this] { refresh(); });
}

// The observer and the tick callback both hold this object, so they go first. The card must be
// unparented before its member is destroyed.
BrowserNotificationToast::~BrowserNotificationToast() {
    observer_.disconnect();
    if (tickID_) remove_tick_callback(tickID_);
    card_.unparent();
}

// Gives seconds from a clock that counts microseconds: 2,500,000 becomes 2.5. A widget that is not
// yet realized has no frame clock, so the monotonic time stands in for it.
double BrowserNotificationToast::now() const {
    auto clock = get_frame_clock();
    return (clock ? clock->get_frame_time() : g_get_monotonic_time()) / 1e6;
}

void BrowserNotificationToast::update(const Inputs& inputs) {
    auto settings = Gtk::Settings::get_default();
    inputs_ = inputs;
    // The desktop's setting can only add reduced motion: with animations on, the caller's own
    // choice stands. It has to follow the copy above, which would overwrite it.
    if (settings && !settings->property_gtk_enable_animations().get_value()) inputs_.reduceMotion = true;
    refresh();
}

void BrowserNotificationToast::refresh() {
    auto notice = NoticeToast::shownNotice(feedback_.notice.get(), inputs_.enabled, inputs_.topBarVisible,
                                           inputs_.sidebarVisible);
    if (!notice) {
        // With no notice and nothing shown there is nothing to move out, so a repeated clear does
        // not start the exit again.
        if (!shown_) return;
        shown_ = pendingEntry_ = pendingUpdate_ = false;
        animate(false, false);
        return;
    }
    // The marks are or-ed with their old values so that a second refresh before layout doesn't
    // lose them: the first sets shown_, and the second alone would no longer see an entry. Both
    // lines need the old shown_ and text_, so they come before those are set. A notice with the
    // same text asks for no update.
    pendingEntry_ = pendingEntry_ || !shown_;
    pendingUpdate_ = pendingUpdate_ || (shown_ && (!text_ || *text_ != notice->text));
    shown_ = true;
    text_ = notice->text;
    updateCard(*notice);
    cardVisible_ = true;
    card_.set_visible(true);
    queue_allocate();
}

void BrowserNotificationToast::updateCard(const BrowserNotice& notice) {
    auto icon = mirlIconFromRawValue(notice.icon).value_or(MirlIcon::info);
    // The icon is rebuilt only when it differs. The old one leaves the box before its owner lets
    // it go, and the new one is prepended to stand before the text.
    if (!icon_ || icon_->icon() != icon) {
        if (icon_) content_.remove(*icon_);
        icon_ = std::make_unique<TarnveldIcon>(icon, 13);
        icon_->set_valign(Gtk::Align::START);
        icon_->set_margin_start(12);
        icon_->set_margin_top(9);
        icon_->set_margin_end(8);
        content_.prepend(*icon_);
    }
    bool hasAction = static_cast<bool>(notice.action);
    std::string title = notice.actionTitle.value_or("open");
    action_.set_visible(hasAction);
    action_.set_label(title + "  Ctrl+Shift+K");
    setAccessibleLabel(action_, title);
    label_.set_text(notice.text);
    setAccessibleLabel(label_, notice.text);

    // The text's natural one-line width, and its height wrapped at a width.
    auto layout = label_.create_pango_layout(notice.text);
    int naturalWidth = 0, naturalHeight = 0;
    layout->get_pixel_size(naturalWidth, naturalHeight);
    // The callback gives the height of the text wrapped at a width that measure() tries. Pango
    // counts in units of 1/1024, so a width of 200 is passed as 204800.
    size_ = NoticeToast::measure(naturalWidth, [&](double width) {
        auto wrapped = label_.create_pango_layout(notice.text);
        wrapped->set_wrap(Pango::WrapMode::WORD);
        wrapped->set_width(static_cast<int>(width * PANGO_SCALE));
        int w = 0, h = 0;
        wrapped->get_pixel_size(w, h);
        return static_cast<double>(h);
    }, hasAction);
    label_.set_size_request(static_cast<int>(size_.textWidth), static_cast<int>(size_.textHeight));

    fillAlpha_ = NoticeToast::fillAlpha(inputs_.transparency, inputs_.reduceTransparency);
    RgbaColor base = greyColor(inputs_.dark ? 0.16 : 0.97);
    fill_->setColor(blendColor(base, 0.06, inputs_.tint).value_or(base), fillAlpha_);
    card_.remove_css_class(inputs_.dark ? "light" : "dark");
    card_.add_css_class(inputs_.dark ? "dark" : "light");
}

void BrowserNotificationToast::resetCard() {
    card_.set_visible(false);
    cardVisible_ = false;
    label_.set_text("");
    action_.set_visible(false);
    text_.reset();
    size_ = {};
}

void BrowserNotificationToast::animate(bool visible, bool update) {
    animationQueued_ = false;
    bool hidden = !cardVisible_;
    motion_ = NoticeToast::begin(visible, update, pose_, hidden, inputs_.reduceMotion);
    started_ = now();
    pose_ = motion_.start;
    card_.set_opacity(pose_.opacity);
    // One callback serves all motions. If it is already running, it picks up the new motion_ and
    // started_ on its next frame, and a second one would overwrite the id needed to remove it.
    if (!tickID_) tickID_ = add_tick_callback(sigc::mem_fun(*this, &BrowserNotificationToast::tick));
    queue_allocate();
}

bool BrowserNotificationToast::tick(const Glib::RefPtr<Gdk::FrameClock>&) {
    bool finished = false;
    pose_ = motion_.at(now() - started_, &finished);
    card_.set_opacity(pose_.opacity);
    // The pose's offset goes into the card's position in size_allocate_vfunc, so a redraw alone
    // would not move it.
    queue_allocate();
    queue_draw();
    if (!finished) return true;
    // Returning false removes the callback, so the id is cleared here to keep the destructor from
    // removing it again. The card is emptied only if no notice came in while it was leaving.
    tickID_ = 0;
    if (!shown_) resetCard();
    return false;
}

// Asks for no room of its own, so the card never forces its parent to grow; the expand flags set
// in the constructor claim the area instead.
void BrowserNotificationToast::measure_vfunc(Gtk::Orientation, int, int& minimum, int& natural,
                                             int& minimumBaseline, int& naturalBaseline) const {
    minimum = natural = 0;
    minimumBaseline = naturalBaseline = -1;
}

void BrowserNotificationToast::size_allocate_vfunc(int width, int, int baseline) {
    if (!cardVisible_) return;
    int m = 0, n = 0;
    card_.measure(Gtk::Orientation::HORIZONTAL, -1, m, n, m, n);
    int cardWidth = std::max(static_cast<int>(size_.width), m);
    card_.measure(Gtk::Orientation::VERTICAL, cardWidth, m, n, m, n);
    int cardHeight = std::max(static_cast<int>(size_.height), m);
    auto origin = NoticeToast::origin(width, inputs_.trailingInset, cardWidth, inputs_.topInset, pose_.offset);
    card_.size_allocate(Gtk::Allocation(static_cast<int>(origin.x), static_cast<int>(std::round(origin.y)), cardWidth,
                                        cardHeight),
                        baseline);
    if (shown_ && (pendingEntry_ || pendingUpdate_)) {
        bool entry = pendingEntry_;
        // Cleared before the animation is queued, so another layout in the same frame does not
        // queue it twice. If both marks are set, the entry wins.
        pendingEntry_ = pendingUpdate_ = false;
        // Starting an animation from layout: the card has its size now.
        animationQueued_ = true;
        // track_obj drops the call if the widget is destroyed before the frame comes.
        beforeNextFrame(sigc::track_obj([this, entry] { animate(true, !entry); }, *this));
    }
}

void BrowserNotificationToast::snapshot_vfunc(const Glib::RefPtr<Gtk::Snapshot>& snapshot) {
    if (!cardVisible_) return;
    // The push and the pop test the same value, which doesn't change in between, so they stay
    // paired.
    if (pose_.blur > 0) gtk_snapshot_push_blur(snapshot->gobj(), pose_.blur);
    snapshot_child(card_, snapshot);
    if (pose_.blur > 0) gtk_snapshot_pop(snapshot->gobj());
}

bool BrowserNotificationToast::contains_vfunc(double x, double y) const {
    // While the card moves out shown_ is already false, so this reports no hit although the card
    // is still drawn.
    if (!shown_ || !cardVisible_) return false;
    double cx = 0, cy = 0;
    auto& card = const_cast<Gtk::Overlay&>(card_);
    if (!card.translate_coordinates(*const_cast<BrowserNotificationToast*>(this), 0, 0, cx, cy)) return false;
    return x >= cx && y >= cy && x <= cx + card_.get_width() && y <= cy + card_.get_height();
}

}  // namespace mirl
