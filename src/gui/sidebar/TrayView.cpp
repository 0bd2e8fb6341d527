/*
 * Shows the tray: a picker of sections, a header, a body of downloads, links or fixed entries, and
 * a footer that opens the section's page. Signals from the profile, the swipe and the download
 * list go through scheduleUpdate() to update(), which computes the body for the current section
 * and changes only what differs. Picker clicks and keys go through setSection(), which updates at
 * once. Download rows are kept by ID and owned by a map, while link rows are a pool that gets
 * reused. A tick callback runs only while the indicator or the page fade is moving.
 */
#include "gui/sidebar/TrayView.h"

#include <gdk/gdkkeysyms.h>
#include <glibmm/main.h>
#include <gtkmm/eventcontrollerkey.h>
#include <gtkmm/settings.h>
#include <gtkmm/snapshot.h>

#include <algorithm>

#include "core/downloads/DownloadManager.h"
#include "core/windows/ApplicationState.h"
#include "core/windows/WindowContext.h"
#include "core/windows/WindowCoordinator.h"
#include "gui/sidebar/GroupStyles.h"
#include "gui/sidebar/TrayDownloadRow.h"
#include "gui/sites/ChromeSettings.h"
#include "gui/sites/SiteIconView.h"
#include "gui/sites/TarnveldIcon.h"
#include "gui/ui/ViewUpdate.h"

namespace mirl {

namespace {

// The label is managed, so the box owns it and the returned reference is good only while the label
// stays in the box.
Gtk::Label& text(Gtk::Box& box, const std::string& value, const char* style) {
    auto* label = Gtk::make_managed<Gtk::Label>(value);
    label->add_css_class(style);
    label->set_xalign(0);
    label->set_ellipsize(Pango::EllipsizeMode::END);
    box.append(*label);
    return *label;
}

Gtk::Button& rowButton(Gtk::Box& into, int height) {
    auto* button = Gtk::make_managed<HoverButton>();
    button->add_css_class("mirl-tray-row");
    button->set_size_request(-1, height);
    into.append(*button);
    return *button;
}

// The picker's sliding indicator: a faint rounded rectangle behind the selected segment, at the
// place its owner computes for the picker's width.
class TrayIndicator : public Gtk::Widget {
public:
    explicit TrayIndicator(std::function<double(double)> x) : x_(std::move(x)) {
        add_css_class("mirl-tray-indicator");
        set_can_target(false);
        hideFromAccessibility(*this);
    }

protected:
    void snapshot_vfunc(const Glib::RefPtr<Gtk::Snapshot>& snapshot) override {
        const double width = get_width();
        // The segment's width is derived from the full width on each draw; without room for one
        // nothing is drawn.
        const double segment = traySegmentWidth(width);
        if (segment <= 0) return;
        Gdk::RGBA color = get_style_context()->get_color();
        // The text colour at 8 % of its alpha, so the indicator follows the theme.
        color.set_alpha(color.get_alpha() * 0.08);
        // A top of 3 and a height of 22 match the picker, which has a margin of 3 inside a frame
        // 28 high: 28 - 2 * 3 = 22.
        graphene_rect_t bounds = GRAPHENE_RECT_INIT(static_cast<float>(x_(width)), 3.f, static_cast<float>(segment), 22.f);
        GskRoundedRect rounded;
        gsk_rounded_rect_init_from_rect(&rounded, &bounds, 4.f);
        // The clip rounds the plain colour fill and must be popped again before the snapshot ends.
        gtk_snapshot_push_rounded_clip(snapshot->gobj(), &rounded);
        gtk_snapshot_append_color(snapshot->gobj(), color.gobj(), &bounds);
        gtk_snapshot_pop(snapshot->gobj());
    }

private:
    std::function<double(double)> x_;
};

}  // namespace

TrayView::TrayView(WindowContext& window, Published<double>& swipeDistance, WindowActions actions,
                   DownloadManager* downloads, std::function<void()> collapse)
    : Gtk::Box(Gtk::Orientation::VERTICAL, 6),
      window_(window),
      swipeDistance_(swipeDistance),
      actions_(std::move(actions)),
      downloads_(downloads),
      collapse_(std::move(collapse)),
      picker_(Gtk::Orientation::HORIZONTAL, 2),
      page_(Gtk::Orientation::VERTICAL, 6),
      header_(Gtk::Orientation::HORIZONTAL, 6),
      body_(Gtk::Orientation::VERTICAL, 4),
      downloadsBox_(Gtk::Orientation::VERTICAL, 4),
      linksBox_(Gtk::Orientation::VERTICAL, 4),
      moreBox_(Gtk::Orientation::VERTICAL, 0),
      emptyBox_(Gtk::Orientation::VERTICAL, 4) {
    installGroupStyles();
    add_css_class("mirl-tray");
    setAccessibleLabel(*this, "tray contents");
    set_size_request(-1, 226);
    build();
    // The sections show the profile's favourites and history and the swipe moves the picker's
    // indicator; the body read is compared with the one shown, so a record's other changes
    // rebuild nothing.
    for (auto* published : {&window_.selectedProfileID.changed(), &window_.application.profiles.changed(),
                            &swipeDistance_.changed()})
        observers_.push_back(published->connect([this] { scheduleUpdate(); }));
    // Rows follow their own downloads; the tray follows the list.
    if (downloads_)
        observers_.push_back(downloads_->itemsChanged.connect([this](const DownloadListChange&) { scheduleUpdate(); }));
    // The tray reads nothing while it is hidden, and catches up as it shows.
    observers_.push_back(property_visible().signal_changed().connect([this] {
        if (get_visible() && stale_) update();
    }));
    // The first fill is done directly, so the tray has its content when the constructor returns.
    update();
}

// A hidden tray only notes that something changed, however often that happens; the visibility
// handler then does one update for all of it. This looks at the tray's own visible flag, not at
// that of its ancestors.
void TrayView::scheduleUpdate() {
    if (!get_visible()) {
        stale_ = true;
        return;
    }
    update_.schedule();
}

// Everything that could still call back is stopped first: the tick, the icon requests, which hold
// raw pointers to icon boxes, and the observers, which hold `this`. The download rows belong to
// downloadRows_ and not to the box, so they are taken out of it before the map destroys them.
TrayView::~TrayView() {
    if (tick_) remove_tick_callback(tick_);
    for (auto& row : linkRows_) row.request.cancel();
    for (auto& observer : observers_) observer.disconnect();
    update_.cancel();
    while (auto* child = downloadsBox_.get_first_child()) downloadsBox_.remove(*child);
}

void TrayView::build() {
    pickerFrame_.add_css_class("mirl-tray-picker");
    pickerFrame_.set_size_request(-1, 28);
    pickerFrame_.set_overflow(Gtk::Overflow::HIDDEN);
    // Index and swipe distance are read anew on each draw, so queue_draw() is enough to move the
    // indicator.
    indicator_ = Gtk::make_managed<TrayIndicator>([this](double width) {
        return trayIndicatorX(width, indicatorIndex_.value(now()), swipeDistance_.get());
    });
    // The indicator is the frame's main child and the picker an overlay, which puts the indicator
    // behind the segments.
    pickerFrame_.set_child(*indicator_);
    pickerFrame_.add_overlay(picker_);
    picker_.set_margin(3);
    picker_.set_focusable(true);
    setAccessibleLabel(picker_, "tray sections");
    for (auto section : allTraySections) {
        auto* segment = Gtk::make_managed<Gtk::Button>();
        segment->set_child(*Gtk::make_managed<TarnveldIcon>(traySectionIcon(section), 16, 220));
        segment->add_css_class("mirl-tray-segment");
        segment->set_hexpand(true);
        // The picker takes the focus as a whole and handles the arrow keys, so Tab does not stop
        // at each segment.
        segment->set_focusable(false);
        segment->set_tooltip_text(toString(section));
        setAccessibleLabel(*segment, toString(section));
        segment->signal_clicked().connect([this, section] {
            setSection(section);
            // Emitted for a user's choice only, not by setSection() itself, and also when the
            // section clicked is already the current one.
            picked_.emit(section);
            picker_.grab_focus();
        });
        picker_.append(*segment);
        segments_.push_back(segment);
    }
    auto keys = Gtk::EventControllerKey::create();
    keys->signal_key_pressed().connect(
        [this](guint key, guint, Gdk::ModifierType state) {
            const auto held = Gdk::ModifierType::CONTROL_MASK | Gdk::ModifierType::ALT_MASK |
                              Gdk::ModifierType::SHIFT_MASK | Gdk::ModifierType::SUPER_MASK;
            // A key with one of these modifiers is left for shortcuts. Caps Lock and Num Lock also
            // appear in the state but are not in the mask, so they don't block the keys.
            if ((state & held) != Gdk::ModifierType{}) return false;
            std::optional<TrayKey> trayKey;
            if (key == GDK_KEY_Left) trayKey = TrayKey::left;
            if (key == GDK_KEY_Right) trayKey = TrayKey::right;
            if (key == GDK_KEY_Home) trayKey = TrayKey::home;
            if (key == GDK_KEY_End) trayKey = TrayKey::end;
            if (!trayKey) return false;
            // The target depends on the current section, so it is worked out before setSection()
            // changes that. Returning true then keeps the key from moving the focus.
            auto next = traySectionForKey(section_, *trayKey);
            setSection(next);
            picked_.emit(next);
            return true;
        },
        false);
    picker_.add_controller(keys);
    append(pickerFrame_);

    header_.set_size_request(-1, 22);
    header_.set_margin_start(4);
    header_.set_margin_end(4);
    header_.append(headerIcon_);
    headerTitle_.add_css_class("mirl-tray-title");
    header_.append(headerTitle_);
    page_.append(header_);
    body_.set_size_request(-1, 122);
    body_.set_vexpand(false);
    body_.append(downloadsBox_);
    body_.append(linksBox_);
    buildMore();
    body_.append(moreBox_);
    emptyBox_.set_valign(Gtk::Align::CENTER);
    emptyBox_.set_halign(Gtk::Align::CENTER);
    emptyBox_.set_vexpand(true);
    for (auto [label, style] : {std::pair{&emptyTitle_, "mirl-tray-empty-title"}, {&emptyText_, "mirl-tray-empty-text"}}) {
        label->add_css_class(style);
        label->set_xalign(0);
        label->set_ellipsize(Pango::EllipsizeMode::END);
        emptyBox_.append(*label);
    }
    body_.append(emptyBox_);
    page_.append(body_);
    footer_.add_css_class("mirl-tray-row");
    footer_.set_size_request(-1, 24);
    auto* line = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 6);
    footerText_.add_css_class("mirl-tray-footer");
    footerText_.set_xalign(0);
    footerText_.set_ellipsize(Pango::EllipsizeMode::END);
    footerText_.set_hexpand(true);
    line->append(footerText_);
    line->append(*Gtk::make_managed<TarnveldIcon>(MirlIcon::external, 12, 220));
    footer_.set_child(*line);
    footer_.signal_clicked().connect([this] {
        // The section is read at the click, so this one handler serves every section.
        actions_.openPage(traySectionPage(section_));
        if (collapse_) collapse_();
    });
    page_.append(footer_);
    append(page_);
    set_margin_start(8);
    set_margin_end(8);
    set_margin_top(8);
    set_margin_bottom(4);
}

// Built once; showSection() only shows or hides the finished box. The entries live in a local
// array, so each click handler takes its own copy of `run`.
void TrayView::buildMore() {
    struct Item {
        MirlIcon icon;
        const char* title;
        std::function<void()> run;
    };
    const Item items[] = {
        {MirlIcon::cookie, "cookies and site data", [this] { actions_.openPage(BrowserPage::cookies); }},
        {MirlIcon::extensionPuzzle, "extensions", [this] { actions_.openPage(BrowserPage::extensions); }},
        {MirlIcon::settings, "settings…",
         [this] {
             // Without a coordinator the click only collapses the tray.
             if (auto* coordinator = window_.application.coordinator)
                 coordinator->showSettings(window_.state(), "");
         }},
    };
    for (const auto& item : items) {
        auto& row = rowButton(moreBox_, 30);
        auto* line = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 8);
        line->append(*Gtk::make_managed<TarnveldIcon>(item.icon, 16));
        auto& title = text(*line, item.title, "mirl-tray-row-title");
        title.set_hexpand(true);
        line->append(*Gtk::make_managed<TarnveldIcon>(MirlIcon::external, 11));
        row.set_child(*line);
        setAccessibleLabel(row, item.title);
        row.signal_clicked().connect([this, run = item.run] {
            run();
            if (collapse_) collapse_();
        });
    }
}

// Calls update() directly instead of scheduling it, so the new section is in place when this
// returns. The same section again does nothing, which keeps a running animation going.
void TrayView::setSection(TraySection section) {
    if (section_ == section) return;
    section_ = section;
    update();
}

// Monotonic microseconds as seconds, 2500000 becoming 2.5. Both animations must be started and
// read with this one time base.
double TrayView::now() const { return static_cast<double>(g_get_monotonic_time()) / 1e6; }

bool TrayView::reduceMotion() const {
    auto settings = Gtk::Settings::get_default();
    return ChromeSettings::shared().reduceMotion() ||
           (settings && !settings->property_gtk_enable_animations().get_value());
}

// Computes the position as the indicator's draw does, but from the width of the frame.
double TrayView::indicatorX() const {
    return trayIndicatorX(pickerFrame_.get_width(), indicatorIndex_.value(now()), swipeDistance_.get());
}

// Runs once per frame while either animation lasts. Returning false makes GTK drop the callback,
// so tick_ is cleared first; otherwise the destructor would remove a dead ID and showSection()
// would never start a new one.
bool TrayView::animate(const Glib::RefPtr<Gdk::FrameClock>&) {
    const double time = now();
    indicator_->queue_draw();
    page_.set_opacity(pageFade_.value(time));
    if (indicatorIndex_.animating(time) || pageFade_.animating(time)) return true;
    tick_ = 0;
    return false;
}

void TrayView::showSection() {
    // shownSection_ is empty before the first call, so that call always goes through and fills in
    // header and footer.
    if (shownSection_ == section_) return;
    // The section's position in allTraySections, so the third one gives 2.0. segments_ was filled
    // in the same order, and the loop below relies on that.
    const auto index = static_cast<double>(std::find(std::begin(allTraySections), std::end(allTraySections), section_) -
                                           std::begin(allTraySections));
    // A new section slides the indicator over and fades its page in; the first one just stands.
    if (!shownSection_ || reduceMotion()) {
        indicatorIndex_.set(index);
        pageFade_.set(1);
        page_.set_opacity(1);
    } else {
        indicatorIndex_.animate(index, AnimationCurve::spring(0.22, 1), now());
        // The fade starts from 0 even if an earlier one was still running. The page is made
        // transparent right here, so the new section doesn't flash at full opacity before the
        // first tick.
        pageFade_.set(0);
        pageFade_.animate(1, AnimationCurve::easeOut(0.16), now());
        page_.set_opacity(0);
        // A change during a running animation goes on with the callback already there; a second
        // one would overwrite its ID, and the first could no longer be removed.
        if (!tick_) tick_ = add_tick_callback(sigc::mem_fun(*this, &TrayView::animate));
    }
    shownSection_ = section_;
    for (std::size_t i = 0; i < segments_.size(); ++i) {
        const bool selected = allTraySections[i] == section_;
        if (selected)
            segments_[i]->add_css_class("selected");
        else
            segments_[i]->remove_css_class("selected");
        // The closing -1 ends GTK's variable argument list.
        gtk_accessible_update_state(GTK_ACCESSIBLE(segments_[i]->gobj()), GTK_ACCESSIBLE_STATE_SELECTED, selected, -1);
    }
    gtk_accessible_update_property(GTK_ACCESSIBLE(picker_.gobj()), GTK_ACCESSIBLE_PROPERTY_VALUE_TEXT,
                                   toString(section_).c_str(), -1);
    indicator_->queue_draw();
    while (auto* child = headerIcon_.get_first_child()) headerIcon_.remove(*child);
    headerIcon_.append(*Gtk::make_managed<TarnveldIcon>(traySectionIcon(section_), 16, 220));
    headerTitle_.set_text(toString(section_));
    const auto footer = trayFooter(section_);
    footerText_.set_text(footer.text);
    footer_.set_tooltip_text(footer.help.value_or(""));
    setAccessibleLabel(footer_, footer.text);
    // The fixed entries depend on the section alone, so they are switched here and not with the
    // body's links.
    moreBox_.set_visible(section_ == TraySection::more);
}

// A direct call also covers a scheduled one, which is why that is cancelled. The section goes
// first, then the rows, then the links and the empty text if the body has changed.
void TrayView::update() {
    update_.cancel();
    stale_ = false;
    showSection();
    // A running swipe moves the indicator.
    indicator_->queue_draw();
    static const std::vector<std::shared_ptr<DownloadItem>> none;
    const auto body = trayBody(section_, window_.selectedProfileRecord(), downloads_ ? downloads_->items() : none);
    // Runs before the comparison below, so the rows are matched with the manager's present items
    // even when the body is equal to the one shown.
    showDownloads(body);
    if (shownBody_ == body) return;
    shownBody_ = body;
    showLinks(body.links);
    emptyBox_.set_visible(body.empty.has_value());
    if (body.empty) {
        emptyTitle_.set_text(body.empty->first);
        emptyText_.set_text(body.empty->second);
    }
}

// Moves the rows still wanted from the old map to a new one and removes what is left. With A and B
// shown and a body of B and C, B is reused and put first, C is made and placed after it, and A is
// removed. downloads_ is used unchecked, so without a manager the body must list no downloads.
void TrayView::showDownloads(const TrayBody& body) {
    // Download rows keep their identity while their download stays in the tray.
    std::map<Uuid, std::unique_ptr<TrayDownloadRow>> shown;
    Gtk::Widget* previous = nullptr;
    for (const auto& id : body.downloads) {
        auto item = downloads_->item(id);
        // An ID the manager no longer knows gets no row; if it had one, that row stays in the old
        // map and is removed below.
        if (!item) continue;
        // This leaves a null entry behind, both for a new ID and for a row moved out, hence the
        // null check in the loop after this one.
        auto row = std::move(downloadRows_[id]);
        if (!row) row = std::make_unique<TrayDownloadRow>(*downloads_, window_, item);
        if (!row->get_parent()) downloadsBox_.append(*row);
        // Each row goes right behind the one before it, so the box ends up in the body's order
        // whatever it was.
        if (previous)
            downloadsBox_.reorder_child_after(*row, *previous);
        else
            downloadsBox_.reorder_child_at_start(*row);
        previous = row.get();
        shown[id] = std::move(row);
    }
    for (auto& [id, row] : downloadRows_)
        if (row) downloadsBox_.remove(*row);
    // Destroys the rows left over, so they must have left the box by now.
    downloadRows_ = std::move(shown);
    downloadsBox_.set_visible(!downloadRows_.empty());
}

// Rows are added when there are too few and never removed, only hidden: after five links, three
// links fill rows 0 to 2 and hide rows 3 and 4.
void TrayView::showLinks(const std::vector<TrayLinkRow>& links) {
    while (linkRows_.size() < links.size()) {
        LinkRow row;
        row.button = &rowButton(linksBox_, 38);
        auto* line = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 8);
        row.icon = Gtk::make_managed<Gtk::Box>();
        row.icon->set_size_request(16, 16);
        row.icon->set_valign(Gtk::Align::CENTER);
        line->append(*row.icon);
        auto* lines = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, 2);
        lines->set_hexpand(true);
        lines->set_valign(Gtk::Align::CENTER);
        row.title = &text(*lines, "", "mirl-tray-row-title");
        row.subtitle = &text(*lines, "", "mirl-tray-row-subtitle");
        line->append(*lines);
        row.button->set_child(*line);
        // The handler keeps the index, not a pointer to the row, because linkRows_ still grows and
        // a row is reused for other links. The address is looked up at the click.
        const std::size_t index = linkRows_.size();
        row.button->signal_clicked().connect(
            [this, index] { actions_.openAddress(linkRows_[index].address, true); });
        linkRows_.push_back(row);
    }
    for (std::size_t i = 0; i < linkRows_.size(); ++i) {
        auto& row = linkRows_[i];
        row.button->set_visible(i < links.size());
        if (i >= links.size()) continue;
        const auto& link = links[i];
        row.title->set_text(link.title);
        row.subtitle->set_text(link.subtitle);
        row.button->set_tooltip_text(link.help);
        setAccessibleLabel(*row.button, link.title);
        // Must be set before showSiteIcon(), which compares it with the address the icon was made
        // for.
        row.address = link.address;
        showSiteIcon(row);
    }
    linksBox_.set_visible(!links.empty());
}

void TrayView::showSiteIcon(LinkRow& row) {
    // The same address keeps its icon and any request still running, so an update that changes
    // only a title causes no flicker.
    if (row.iconAddress == row.address) return;
    row.iconAddress = row.address;
    // The row may have shown another site until now, and a late answer for that one must not
    // replace the new icon.
    row.request.cancel();
    while (auto* child = row.icon->get_first_child()) row.icon->remove(*child);
    // Holds the icon's box and not the row, since it can run after this method has returned.
    // Without a usable image it returns false and leaves the box as it is.
    auto show = [icon = row.icon](const IconImageRef& image) {
        auto* picture = image ? makeSiteIconView(*image, 16) : nullptr;
        if (!picture) return false;
        while (auto* child = icon->get_first_child()) icon->remove(*child);
        icon->append(*picture);
        return true;
    };
    // The globe stands in until the site's own icon is known.
    row.icon->append(*Gtk::make_managed<TarnveldIcon>(MirlIcon::globe, 16));
    auto url = Url::parse(row.address);
    auto* icons = window_.application.siteIcons();
    // An address that doesn't parse, or a missing icon store, leaves the globe for good.
    if (!url || !icons) return;
    const Profile& profile = window_.selectedProfileRecord();
    // Only a private profile passes its ID to the lookups; any other passes none.
    const auto profileID = profile.privateMode ? std::optional<Uuid>(profile.id) : std::nullopt;
    // An icon at hand replaces the globe at once, and no request is started.
    if (show(icons->cachedIcon(*url, profileID))) return;
    // From memory or disk, never the network: the tray only shows what is known.
    row.request = icons->storedIcon(*url, profileID, [show](IconImageRef image) { show(image); });
}

// Gives what each visible row shows at the moment, the site's picture or the globe. Spare rows of
// the pool are hidden and left out.
std::vector<Gtk::Widget*> TrayView::linkIcons() const {
    std::vector<Gtk::Widget*> icons;
    for (const auto& row : linkRows_)
        if (row.button->get_visible()) icons.push_back(row.icon->get_first_child());
    return icons;
}

}  // namespace mirl
