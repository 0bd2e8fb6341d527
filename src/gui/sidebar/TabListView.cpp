/*
 * Shows the window's tabs and groups as a scrolling list that keeps widgets just for the rows near
 * the visible part, and takes drops on it. Signals lead through scheduleRefresh() to apply(),
 * which rebuilds the layout if the model changed, discards rows that no longer fit and calls
 * mountVisible(). The canvas places rows by the layout's offsets plus the running motion. During a
 * drag dragMotion() keeps the landing place in drop_, and dragDrop() acts on it once the payload
 * is read. rows_ owns the widgets; mounted_ borrows those that are on the canvas.
 */
#include "gui/sidebar/TabListView.h"

#include <glibmm/main.h>
#include <gtkmm/adjustment.h>
#include <gtkmm/gestureclick.h>
#include <gtkmm/snapshot.h>

#include <algorithm>
#include <chrono>
#include <set>

#include "core/base/GLibHandle.h"
#include "core/base/MainQueue.h"
#include "core/icons/MirlIcon.h"
#include "core/profiles/ProfileTint.h"
#include "core/sidebar/FolderDrag.h"
#include "core/sidebar/PinnedTabLayout.h"
#include "core/sidebar/window/TabListDrops.h"
#include "core/tabs/BrowserTab.h"
#include "core/ui/WindowSurface.h"
#include "core/windows/ApplicationState.h"
#include "core/windows/BrowserWindowState.h"
#include "gui/sidebar/SidebarStyles.h"
#include "gui/sidebar/SplitTabRow.h"
#include "gui/sidebar/TabDragSupport.h"
#include "gui/sidebar/TabGroupRow.h"
#include "gui/sidebar/TabRow.h"
#include "gui/sites/ChromeSettings.h"
#include "gui/sites/TarnveldIcon.h"
#include "gui/ui/ChromeScrollbarsHidden.h"
#include "gui/ui/MotionClock.h"
#include "gui/ui/TextureDrawing.h"
#include "gui/ui/ViewUpdate.h"
#include "gui/windows/ContentStyles.h"

namespace mirl {

namespace {

// Seconds on the steady clock, which changes to the system time do not move. They serve to pace
// autoscroll steps and say nothing about the time of day.
double uptime() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

}  // namespace

// ---- NewTabRow ----

NewTabRow::NewTabRow(BrowserWindowState& window)
    : Gtk::Box(Gtk::Orientation::VERTICAL, 0), window_(window), label_(Gtk::Orientation::HORIZONTAL, 4) {
    // The 44 points are the label's 32 plus its margins of 8 and 4.
    set_size_request(-1, 44);
    label_.add_css_class("mirl-new-tab-label");
    label_.set_margin_top(8);
    label_.set_margin_bottom(4);
    label_.set_size_request(-1, 32);
    icon_.set_size_request(16, 16);
    icon_.set_valign(Gtk::Align::CENTER);
    label_.append(icon_);
    text_.set_xalign(0);
    text_.set_hexpand(true);
    label_.append(text_);
    hint_.set_text("Ctrl+T");
    hint_.add_css_class("mirl-shortcut-hint");
    label_.append(hint_);
    append(label_);
    auto click = Gtk::GestureClick::create();
    click->signal_released().connect([this](int, double, double) {
        // While a tab is dragged the row stands for pinning, so a release then must not open a new
        // tab as well.
        if (!window_.tabList.draggedTabID.get())
            window_.openTab(std::nullopt, window_.selectedProfileID.get(), true);
    });
    add_controller(click);
    setAccessibleLabel(*this, "new tab");
    pinTarget_ = true;

    target_ = Gtk::DropTargetAsync::create(sidebarDropFormats(true), Gdk::DragAction::MOVE);
    target_->signal_accept().connect([this](const Glib::RefPtr<Gdk::Drop>& drop) {
        return acceptedTabDrag(tabDragFacts(window_, drop)).has_value();
    }, false);
    auto motion = [this](const Glib::RefPtr<Gdk::Drop>& drop, double, double) {
        // One handler serves both enter and motion; an action of 0 tells GTK that the drop is
        // refused here.
        return dragMotion(drop) ? Gdk::DragAction::MOVE : static_cast<Gdk::DragAction>(0);
    };
    target_->signal_drag_enter().connect(motion, false);
    target_->signal_drag_motion().connect(motion, false);
    target_->signal_drag_leave().connect([this](const Glib::RefPtr<Gdk::Drop>&) { dragLeave(); }, false);
    target_->signal_drop().connect([this](const Glib::RefPtr<Gdk::Drop>& drop, double, double) {
        // Judged again at the drop, as the window may have changed since the last motion. A
        // refused drop still has to be finished, or its source is left waiting.
        if (!dragMotion(drop)) {
            drop->finish(static_cast<Gdk::DragAction>(0));
            return false;
        }
        setHighlighted(false);
        dropTabOnPinZone(window_, drop, true);
        return true;
    }, false);
    add_controller(target_);
    update();
}

// Checks the drag anew at each motion and publishes where the pin would land. On false the display
// has already been undone, so callers have nothing to clean up.
bool NewTabRow::dragMotion(const Glib::RefPtr<Gdk::Drop>& drop) {
    auto accepted = acceptedTabDrag(tabDragFacts(window_, drop));
    if (!accepted) {
        dragLeave();
        return false;
    }
    // The list sets this to its own dragLeave(), which takes away the insertion mark while the
    // pointer is over the pin zone.
    if (onDragOver) onDragOver();
    setHighlighted(true);
    setTabDragPreviewGrid(false);
    std::vector<Uuid> pins;
    for (const auto& pin : window_.rowPinnedTabs()) pins.push_back(pin->id);
    PinDropPreview preview{true, pinDropPosition(pins, true, false, get_width(), 0, 0, accepted->tab)};
    // Motion events come in quick succession, so the same preview is not announced again.
    if (window_.tabList.pinDropPreview.get() != preview) window_.tabList.pinDropPreview = preview;
    return true;
}

void NewTabRow::dragLeave() {
    setHighlighted(false);
    // A preview of the pin grid is the grid's to clear.
    if (auto preview = window_.tabList.pinDropPreview.get(); preview && preview->row)
        window_.tabList.pinDropPreview = std::nullopt;
}

void NewTabRow::setHighlighted(bool highlighted) {
    if (highlighted == highlighted_) return;
    highlighted_ = highlighted;
    queue_draw();
}

void NewTabRow::snapshot_vfunc(const Glib::RefPtr<Gtk::Snapshot>& snapshot) {
    Gtk::Box::snapshot_vfunc(snapshot);
    // Keeps the outline's width and height, reduced by 2 and 10 below, above zero.
    if (!highlighted_ || get_width() <= 2 || get_height() <= 10) return;
    auto tint = toRGBA(tintColor(window_.selectedProfileRecord()), 0.35);
    // One point in from the sides and 5 from top and bottom: a row 44 high gets an outline from 5
    // to 39.
    graphene_rect_t bounds = GRAPHENE_RECT_INIT(1, 5, static_cast<float>(get_width() - 2),
                                                static_cast<float>(get_height() - 10));
    GskRoundedRect outline;
    gsk_rounded_rect_init_from_rect(&outline, &bounds, 8);
    const float widths[4] = {1, 1, 1, 1};
    const GdkRGBA colours[4] = {*tint.gobj(), *tint.gobj(), *tint.gobj(), *tint.gobj()};
    gtk_snapshot_append_border(snapshot->gobj(), &outline, widths, colours);
}

// Switches the row between opening a tab and taking a pin. It returns early when nothing changed,
// except while the icon is still missing, so the constructor's call fills the row whatever
// pinTarget_ holds.
void NewTabRow::update() {
    bool pinTarget = window_.tabList.draggedTabID.get().has_value();
    if (pinTarget == pinTarget_ && icon_.get_first_child()) return;
    pinTarget_ = pinTarget;
    if (auto* old = icon_.get_first_child()) icon_.remove(*old);
    icon_.append(*Gtk::make_managed<TarnveldIcon>(pinTarget ? MirlIcon::favorite : MirlIcon::plus, 12, 220));
    text_.set_text(pinTarget ? "pin as tab" : "new tab");
    hint_.set_visible(!pinTarget);
}

// ---- the list's canvas: the built rows at their places, and the insertion indicator ----

class TabListView::Canvas : public Gtk::Widget {
public:
    static constexpr int groupMemberIndent = 12;

    explicit Canvas(TabListView& list) : list_(list) {
        // Rows in motion can reach past the canvas, and clipping keeps them from being drawn over
        // the rest of the sidebar.
        set_overflow(Gtk::Overflow::HIDDEN);
        // Behind the rows: keeps the list's scrollbars off.
        scrollbars_.insert_at_start(*this);
    }
    ~Canvas() override {
        // The callback holds this, so it must go before the canvas does. The rows were already
        // taken off by the list's destructor.
        if (ticking_) remove_tick_callback(ticking_);
        scrollbars_.unparent();
    }

    double visibleHeight() const {
        auto adjustment = list_.get_vadjustment();
        return adjustment ? adjustment->get_page_size() : 0;
    }

    double now() const { return motionTime(*this); }
    const TabListMotion& motion() const { return motion_; }
    // Until the frame that settles the last motion has run.
    bool animating() const { return ticking_ != 0 || motion_.moving(now()); }

    TabListMotion::Style::Kind motionKind() const {
        using Kind = TabListMotion::Style::Kind;
        // Rows jump when the canvas is not on screen or the desktop has animations off. This test
        // comes first, so reduced motion chooses between fading and sliding just when something
        // may move at all.
        if (!get_mapped() || !desktopAnimates()) return Kind::jump;
        return ChromeSettings::shared().reduceMotion() ? Kind::fade : Kind::move;
    }

    // A built row whose entry left the list: with reduced motion a picture of it fades out where
    // it stood (the row itself goes at once).
    void letGo(const Uuid& id, Gtk::Widget& row) {
        // An older picture under this id goes first, so that an early return below cannot leave it
        // to be drawn.
        pictures_.erase(id);
        if (motionKind() != TabListMotion::Style::Kind::fade || row.get_width() <= 0 || row.get_height() <= 0) return;
        // Has to happen while the row is still on the canvas, as apply() unparents it right after
        // this call. The still image does not depend on the widget.
        GdkPaintable* still = gdk_paintable_get_current_image(
            GObjectRef<GdkPaintable>::adopt(gtk_widget_paintable_new(row.gobj())).get());
        if (!still) return;
        auto frame = row.get_allocation();
        // The wrapper takes over the reference to the image. The row's top is not stored, because
        // the motion supplies it while the row leaves.
        pictures_[id] = {Glib::wrap(still), frame.get_x(), frame.get_width(), frame.get_height()};
    }

    // Takes the list's rows and indicator as they stand now, moving there over frames.
    void follow() {
        auto& window = list_.window_;
        TabListMotion::Style style{motionKind()};
        style.fromTop = window.application.preferences().effectiveNewTabsAtTop();
        // Another profile's list replaces this one as a whole: its rows are not new.
        const Uuid profile = window.selectedProfileID.get();
        // On the first call shownProfile_ is empty and matches no profile, so the rows present
        // from the start do not enter as new ones.
        style.entrances = shownProfile_ == profile && !window.profileSwitch.transitionOrigin.get();
        shownProfile_ = profile;
        // The rows of a group that opens fade in on their own.
        if (!ChromeSettings::shared().reduceMotion())
            for (const auto& entry : list_.layout_.entries)
                if (entry.groupID && std::find(list_.unfolded_.begin(), list_.unfolded_.end(), *entry.groupID) !=
                                         list_.unfolded_.end())
                    style.ownEntrance.push_back(entry.id);
        // layout_, indicator_ and unfolded_ must be up to date here. apply() therefore calls this
        // after rebuilding them and before it clears unfolded_.
        motion_.update(list_.layout_.layout, list_.indicatorPlacement(), style, now());
        const auto leaving = motion_.leavingRows(now());
        // Drops the pictures of rows that have finished leaving or came back, which frees their
        // images.
        std::erase_if(pictures_, [&](const auto& picture) {
            return std::none_of(leaving.begin(), leaving.end(), [&](const auto& row) { return row.id == picture.first; });
        });
        queue_allocate();
        queue_draw();
        // One callback runs at a time: a later call changes the goal and the running callback
        // carries on towards it.
        if (ticking_ || !motion_.moving(now())) return;
        ticking_ = add_tick_callback([this](const Glib::RefPtr<Gdk::FrameClock>&) {
            // The frame is queued before the test, so the last one is still drawn with the settled
            // values.
            queue_allocate();
            queue_draw();
            if (motion_.moving(now())) return true;
            // Returning false removes the callback, and the destructor must not remove it a second
            // time.
            ticking_ = 0;
            return false;
        });
    }

protected:
    // The height comes from the layout and does not depend on the width.
    Gtk::SizeRequestMode get_request_mode_vfunc() const override { return Gtk::SizeRequestMode::CONSTANT_SIZE; }
    // Reports the height of the whole list and not just of the built rows, so the scrolling range
    // is right although the others do not exist. No width is asked for; rows take what they are
    // given.
    void measure_vfunc(Gtk::Orientation orientation, int, int& minimum, int& natural, int& minimumBaseline,
                       int& naturalBaseline) const override {
        minimumBaseline = naturalBaseline = -1;
        if (orientation == Gtk::Orientation::HORIZONTAL) {
            minimum = natural = 0;
            return;
        }
        minimum = natural = static_cast<int>(tabListDocumentHeight(list_.layout_.layout, 0));
    }
    void size_allocate_vfunc(int width, int height, int baseline) override {
        scrollbars_.size_allocate(Gtk::Allocation(0, 0, width, height), baseline);
        const auto& layout = list_.layout_.layout;
        const double at = now();
        // Stays at zero on a very narrow canvas, so no row is given a negative width.
        const int inner = std::max(width - 2 * tabListSidePadding, 0);
        for (const auto& [id, row] : list_.mounted_) {
            auto index = layout.indexOf(id);
            if (!index) continue;
            int m = 0, n = 0;
            // GTK wants a widget measured before it is allocated. The results go unused, as the
            // layout decides the height.
            row->measure(Gtk::Orientation::VERTICAL, inner, m, n, m, n);
            // Rows stand lower from the insertion point on, and slide to new places.
            const double top = layout.offsets[*index] + motion_.rowOffset(id, at);
            // A group's tabs stand in from the leading edge under its header.
            const auto& entry = list_.layout_.entries[*index];
            int indent = entry.kind == SidebarEntry::Kind::tab && entry.groupID ? groupMemberIndent : 0;
            // The indent gives way when the canvas is narrower than it. In right-to-left text the
            // leading edge is on the right, so x stays at the padding and the smaller width alone
            // makes the indent.
            indent = std::min(indent, inner);
            int x = tabListSidePadding + (get_direction() == Gtk::TextDirection::RTL ? 0 : indent);
            row->size_allocate(Gtk::Allocation(x, static_cast<int>(std::lround(top)), inner - indent,
                                               static_cast<int>(layout.rows[*index].height)),
                               baseline);
        }
    }
    void snapshot_vfunc(const Glib::RefPtr<Gtk::Snapshot>& snapshot) override {
        const double at = now();
        // A child that is not in mounted_, such as the scrollbar helper, has no id and is drawn in
        // full.
        for (auto* child = get_first_child(); child; child = child->get_next_sibling()) {
            const Uuid* id = nullptr;
            for (const auto& [mountedID, row] : list_.mounted_)
                if (row == child) id = &mountedID;
            const double opacity = id ? motion_.rowOpacity(*id, at) : 1;
            if (!(opacity > 0)) continue;
            // Full opacity goes without an extra layer. The pop below makes the same test, so the
            // two stay paired.
            if (opacity < 1) gtk_snapshot_push_opacity(snapshot->gobj(), opacity);
            snapshot_child(*child, snapshot);
            if (opacity < 1) gtk_snapshot_pop(snapshot->gobj());
        }
        // Draws the rows that have gone from the pictures letGo() took. A row that left without
        // one, as when rows slide or jump, is skipped.
        for (const auto& leaving : motion_.leavingRows(at)) {
            auto picture = pictures_.find(leaving.id);
            if (picture == pictures_.end()) continue;
            const auto& [image, x, width, height] = picture->second;
            GtkSnapshot* raw = snapshot->gobj();
            // Saving and restoring keep this picture's shift from reaching the next one or the
            // indicator.
            gtk_snapshot_save(raw);
            const graphene_point_t place = GRAPHENE_POINT_INIT(static_cast<float>(x), static_cast<float>(leaving.top));
            gtk_snapshot_translate(raw, &place);
            gtk_snapshot_push_opacity(raw, leaving.opacity);
            snapshotPaintable(image->gobj(), raw, width, height);
            gtk_snapshot_pop(raw);
            gtk_snapshot_restore(raw);
        }
        // Drawn last, so it lies over the rows.
        auto indicator = motion_.indicator(now());
        if (!indicator || !(indicator->opacity > 0)) return;
        // Leading and trailing are insets: with 10 and 10 on a canvas 200 wide the capsule is 180
        // long.
        double width = get_width() - indicator->leading - indicator->trailing;
        if (width <= 0) return;
        // A capsule in the tint of the window's profile.
        auto& window = list_.window_;
        auto tint = toRGBA(tintColor(window.selectedProfileRecord()), 1);
        graphene_rect_t rect = GRAPHENE_RECT_INIT(static_cast<float>(indicator->leading), static_cast<float>(indicator->top),
                                                  static_cast<float>(width),
                                                  static_cast<float>(DropIndicatorPlacement::thickness));
        GskRoundedRect capsule;
        // A radius of half the thickness rounds the ends fully. The clip then cuts the plain
        // rectangle of colour to that shape.
        gsk_rounded_rect_init_from_rect(&capsule, &rect, DropIndicatorPlacement::thickness / 2);
        const bool faded = indicator->opacity < 1;
        if (faded) gtk_snapshot_push_opacity(snapshot->gobj(), indicator->opacity);
        gtk_snapshot_push_rounded_clip(snapshot->gobj(), &capsule);
        gtk_snapshot_append_color(snapshot->gobj(), tint.gobj(), &rect);
        gtk_snapshot_pop(snapshot->gobj());
        if (faded) gtk_snapshot_pop(snapshot->gobj());
    }

private:
    struct Picture {
        Glib::RefPtr<Gdk::Paintable> image;
        int x = 0;
        int width = 0;
        int height = 0;
    };

    TabListView& list_;
    ChromeScrollbarsHidden scrollbars_;
    TabListMotion motion_;
    std::map<Uuid, Picture> pictures_;
    std::optional<Uuid> shownProfile_;
    // The id of the running frame callback, or 0 when there is none.
    guint ticking_ = 0;
};

// ---- TabListView ----

TabListView::TabListView(BrowserWindowState& window) : window_(window), canvas_(std::make_unique<Canvas>(*this)) {
    installSidebarStyles();
    add_css_class("mirl-tab-list");
    set_policy(Gtk::PolicyType::NEVER, Gtk::PolicyType::AUTOMATIC);
    set_vexpand(true);
    set_child(*canvas_);
    get_vadjustment()->signal_value_changed().connect([this] {
        // A row whose card was about to show has moved from under the pointer.
        window_.tabHover.dismiss();
        scheduleRefresh(false);
    });
    // Comes with a new height or page size, when other rows may be in view and scrollToSelected()
    // can try again.
    get_vadjustment()->signal_changed().connect([this] { scheduleRefresh(false); });

    target_ = Gtk::DropTargetAsync::create(sidebarDropFormats(false),
                                           Gdk::DragAction::MOVE | Gdk::DragAction::COPY);
    target_->signal_accept().connect([this](const Glib::RefPtr<Gdk::Drop>& drop) {
        // Tabs and groups are judged by their own rules. Another drag is taken if it offers an
        // address or plain text.
        if (isTabDrag(drop)) return acceptedTabDrag(tabDragFacts(window_, drop)).has_value();
        if (isGroupDrag(drop)) return acceptedFolderDrag(folderDragFacts(window_, drop)).has_value();
        return drop->get_formats()->contain_mime_type("text/uri-list") ||
               drop->get_formats()->contain_mime_type("text/x-moz-url") ||
               drop->get_formats()->contain_mime_type("text/plain;charset=utf-8");
    }, false);
    auto motion = [this](const Glib::RefPtr<Gdk::Drop>& drop, double, double y) {
        // A refused drag neither shows a position nor scrolls the list.
        ++dragUpdates_;
        // The pointer's place is given within the visible part, and adding the scroll offset turns
        // it into a place in the list: 50 with the list scrolled by 300 is 350. autoscroll() gets
        // the plain y, as it works with the page size.
        lastDragY_ = y + get_vadjustment()->get_value();
        if (!dragMotion(drop, y + get_vadjustment()->get_value())) return static_cast<Gdk::DragAction>(0);
        autoscroll(y);
        keepScrolling(drop, y);
        return isTabDrag(drop) || isGroupDrag(drop) ? Gdk::DragAction::MOVE : Gdk::DragAction::COPY;
    };
    target_->signal_drag_enter().connect(motion, false);
    target_->signal_drag_motion().connect(motion, false);
    target_->signal_drag_leave().connect([this](const Glib::RefPtr<Gdk::Drop>&) { dragLeave(); }, false);
    target_->signal_drop().connect([this](const Glib::RefPtr<Gdk::Drop>& drop, double, double y) {
        return dragDrop(drop, y + get_vadjustment()->get_value());
    }, false);
    add_controller(target_);

    // A single click on the list's empty background ends the multi-selection; clicks on rows are
    // the rows' own.
    auto background = Gtk::GestureClick::create();
    background->set_button(GDK_BUTTON_PRIMARY);
    background->signal_released().connect([this](int presses, double x, double y) {
        if (presses != 1) return;
        auto* picked = pick(x, y);
        // The pointer hit no row if it found the list itself, the child it scrolls or the canvas.
        if (picked == this || picked == get_child() || picked == canvas_.get())
            window_.tabList.clearSelection();
    });
    add_controller(background);

    // The rows follow what arranges them: the list and its records, groups, order and pins, the
    // profile shown, the split and the drags; a page's progress or the address bar leave them be.
    auto model = [this] { scheduleRefresh(true); };
    // A refresh with true rebuilds the layout, while one with false, as for scrolling, just mounts
    // and updates rows.
    observers_.push_back(window_.tabStrip.changes.connect([model](const TabListChange&) { model(); }));
    observers_.push_back(window_.tabStrip.recordUpdated.connect([model](const Uuid&, const Uuid&) { model(); }));
    observers_.push_back(window_.tabStrip.arrangementChanged.connect([model](const Uuid&) { model(); }));
    for (auto* published : {&window_.selectedProfileID.changed(), &window_.split.browserSplit.changed(),
                            &window_.tabList.draggedTabID.changed(), &window_.tabList.draggedFolderID.changed()})
        observers_.push_back(published->connect(model));
    // The rows built show the multi-selection and the icon editor.
    for (auto* published : {&window_.tabList.selectedTabIDs.changed(), &window_.tabList.editingTabIconID.changed()})
        observers_.push_back(published->connect([this] { scheduleRefresh(false); }));
    // The profile's record changes with every visit; only its pins and pinned groups are rows.
    observers_.push_back(window_.application.profiles.changed().connect([this, model] {
        const Profile& shown = window_.selectedProfileRecord();
        // Compared with the copies apply() stored at its last rebuild.
        if (shown.pinShortcuts == shownPins_ && shown.pinnedGroups == shownPinnedGroups_) return;
        model();
    }));
    // Fills the list before the constructor returns instead of waiting for a scheduled update.
    refresh();
}

TabListView::~TabListView() {
    // The timer, the update and the connections lead back to this object, so they end before
    // anything is taken apart. The rows are then unparented while the canvas still stands, and
    // rows_ destroys them last.
    stopResting();
    update_.cancel();
    for (auto& c : observers_) c.disconnect();
    for (auto& [id, row] : mounted_) row->unparent();
    mounted_.clear();
    rows_.clear();
}

void TabListView::scheduleRefresh(bool model) {
    // The flag is raised here and not lowered, so a scroll that follows a model change cannot
    // cancel the rebuild. apply() lowers it.
    modelDirty_ = modelDirty_ || model;
    update_.schedule();
}

void TabListView::refresh() {
    modelDirty_ = true;
    apply();
}

// Works in a fixed order: layout and lookup tables, rows that no longer fit, the motion, then
// mounting. After a mere scroll just the mounting and the selection check run, as the layout still
// holds.
void TabListView::apply() {
    update_.cancel();
    if (modelDirty_) {
        modelDirty_ = false;
        // Groups folded in the old layout are noted before it is replaced. Those found open in the
        // new one have just been unfolded, and their tabs appear in their own way.
        std::vector<Uuid> folded;
        for (const auto& entry : layout_.entries)
            if (entry.kind == SidebarEntry::Kind::group && entry.collapsed) folded.push_back(entry.id);
        layout_ = window_.sidebarLayout();
        const Profile& shown = window_.selectedProfileRecord();
        shownPins_ = shown.pinShortcuts;
        shownPinnedGroups_ = shown.pinnedGroups;
        unfolded_.clear();
        for (const auto& entry : layout_.entries)
            if (entry.kind == SidebarEntry::Kind::group && !entry.collapsed &&
                std::find(folded.begin(), folded.end(), entry.id) != folded.end())
                unfolded_.push_back(entry.id);
        entryIDs_.clear();
        for (const auto& entry : layout_.entries) entryIDs_.push_back(entry.id);
        // Pinned and other tabs share one map, so makeRow() finds either kind by its id.
        tabs_.clear();
        for (const auto& tab : window_.tabs()) tabs_[tab->id] = tab;
        for (const auto& tab : window_.pinnedTabs()) tabs_[tab->id] = tab;
        splitPair_.reset();
        if (const auto& split = window_.split.browserSplit.get()) {
            // A pair is shown when splitRowPartner() finds the left tab a partner among the
            // window's tabs. The left tab is stored first, and the pair's row goes by its id.
            std::vector<Uuid> live;
            for (const auto& tab : window_.tabs()) live.push_back(tab->id);
            if (auto partner = splitRowPartner(split->left, split, live)) splitPair_ = {split->left, *partner};
        }
        // Rows whose entry went, or now stands for another kind of thing, are made again.
        for (auto it = rows_.begin(); it != rows_.end();) {
            // A row is kept while its entry exists and it shows the same tab objects. The widget's
            // type counts too, because a tab that joins or leaves a split needs another kind of
            // row under the same id.
            auto index = std::find(entryIDs_.begin(), entryIDs_.end(), it->first);
            bool gone = index == entryIDs_.end();
            if (!gone) {
                const auto& entry = layout_.entries[static_cast<std::size_t>(index - entryIDs_.begin())];
                auto* row = dynamic_cast<TabRow*>(it->second.get());
                auto* pair = dynamic_cast<SplitTabRow*>(it->second.get());
                const bool split = splitPair_ && splitPair_->first == entry.id;
                if (entry.kind == SidebarEntry::Kind::tab && split)
                    gone = !pair || !tabs_.contains(splitPair_->second) ||
                           pair->tab(SplitRowHalf::left) != tabs_[entry.id] ||
                           pair->tab(SplitRowHalf::right) != tabs_[splitPair_->second];
                else if (entry.kind == SidebarEntry::Kind::tab)
                    gone = !row || !tabs_.contains(entry.id) || row->tab() != tabs_[entry.id];
            }
            if (gone) {
                // letGo() needs the row still in its place, so it comes before the unparenting. A
                // row that was not on the canvas leaves no picture.
                if (mounted_.erase(it->first)) canvas_->letGo(it->first, *it->second);
                it->second->unparent();
                it = rows_.erase(it);
            } else {
                ++it;
            }
        }
        // With no tab or group being dragged, a stored position belongs to the old layout and is
        // dropped. indicator_ is reset directly, since follow() just below passes the change on.
        if (!window_.tabList.draggedTabID.get() && !window_.tabList.draggedFolderID.get()) {
            drop_ = {};
            rememberedDrop_.reset();
            indicator_.reset();
        }
        // The list's height may have changed, so the canvas has to be measured again and not just
        // allocated.
        canvas_->queue_resize();
        canvas_->follow();
    }
    mountVisible();
    // Rows built later, as the list scrolls, just appear.
    unfolded_.clear();
    auto selected = window_.selectedTab();
    std::optional<Uuid> selection = selected ? std::optional<Uuid>(selected->id) : std::nullopt;
    // Scrolls when the selection changes and not at each refresh, which would undo the user's own
    // scrolling.
    if (selection != shownSelection_) {
        shownSelection_ = selection;
        scrollToSelected();
    }
}

// The new widget goes to rows_, which owns it, and the caller gets a borrowed pointer. Null means
// that the tab is not in tabs_, and then nothing is stored.
Gtk::Widget* TabListView::makeRow(const SidebarEntry& entry) {
    std::unique_ptr<Gtk::Widget> row;
    switch (entry.kind) {
        case SidebarEntry::Kind::tab: {
            auto tab = tabs_.find(entry.id);
            if (tab == tabs_.end()) return nullptr;
            // This choice has to agree with the test in apply(), or the row would be thrown away
            // at the next rebuild.
            if (splitPair_ && splitPair_->first == entry.id && tabs_.contains(splitPair_->second))
                row = std::make_unique<SplitTabRow>(window_, window_.tabStrip, window_.tabList, tab->second,
                                                    tabs_[splitPair_->second]);
            else
                row = std::make_unique<TabRow>(window_, tab->second);
            break;
        }
        case SidebarEntry::Kind::newTab:
        {
            auto newTab = std::make_unique<NewTabRow>(window_);
            // The row's pin zone takes the drag from the list: no list position stays shown.
            newTab->onDragOver = [this] { dragLeave(); };
            row = std::move(newTab);
        }
            break;
        case SidebarEntry::Kind::group:
            for (const auto& group : window_.currentGroups())
                if (group.id == entry.id) row = std::make_unique<TabGroupRow>(window_, group);
            // A group the window no longer shows keeps an empty row until the list follows.
            if (!row) row = std::make_unique<Gtk::Box>();
            break;
    }
    auto* widget = row.get();
    rows_[entry.id] = std::move(row);
    return widget;
}

// Puts the rows in view on the canvas and destroys those that are neither in view nor kept on
// purpose. A row can thus vanish on scrolling, so nothing that has to last may live in it alone.
void TabListView::mountVisible() {
    auto adjustment = get_vadjustment();
    double top = adjustment->get_value(), height = adjustment->get_page_size();
    auto range = mountedRange(layout_.layout, top, height);
    std::vector<Uuid> kept;
    // The dragged row stays built: it is the drag's source until the drag ends.
    if (auto dragged = window_.tabList.draggedTabID.get()) {
        kept.push_back(*dragged);
        // A split's right tab is dragged from its pair's row, which stands under the left tab.
        if (splitPair_ && splitPair_->second == *dragged) kept.push_back(splitPair_->first);
    }
    if (auto dragged = window_.tabList.draggedFolderID.get()) kept.push_back(*dragged);
    auto rows = mirl::mountedRows(layout_.layout, entryIDs_, range, kept);
    std::set<Uuid> wanted;
    for (const auto& mounted : rows.rows) {
        const auto& entry = layout_.entries[mounted.index];
        wanted.insert(entry.id);
        // Already on the canvas; the second loop brings it up to date.
        if (mounted_.contains(entry.id)) continue;
        const bool made = !rows_.contains(entry.id);
        auto* row = made ? makeRow(entry) : rows_[entry.id].get();
        if (!row) continue;
        if (made && entry.groupID && !ChromeSettings::shared().reduceMotion() &&
            std::find(unfolded_.begin(), unfolded_.end(), *entry.groupID) != unfolded_.end())
            row->add_css_class("mirl-row-unfolding");
        // The class above is set before the row gets its parent, so it is there from the row's
        // first frame.
        row->set_parent(*canvas_);
        mounted_[entry.id] = row;
    }
    // Updates the rows that stay and removes the others. Group rows are missing from the chain of
    // types because they follow their group by themselves.
    for (auto it = mounted_.begin(); it != mounted_.end();) {
        if (wanted.contains(it->first)) {
            if (auto* tabRow = dynamic_cast<TabRow*>(it->second)) {
                tabRow->update();
                tabRow->set_opacity(window_.tabList.draggedTabID.get() == it->first ? 0.5 : 1);
            } else if (auto* pair = dynamic_cast<SplitTabRow*>(it->second)) {
                pair->update();
                pair->setDragged(window_.tabList.draggedTabID.get());
            }
            else if (auto* newTab = dynamic_cast<NewTabRow*>(it->second)) newTab->update();
            ++it;
            continue;
        }
        // The order matters: unparent the widget, let rows_ destroy it, and erase the mounted_
        // entry last, because its key is still needed for rows_.
        it->second->unparent();
        rows_.erase(it->first);
        it = mounted_.erase(it);
    }
    canvas_->queue_allocate();
    canvas_->queue_draw();
}

// Null means that the tab has no single row built at the moment, not that the tab is gone.
TabRow* TabListView::rowOf(const Uuid& tabID) const {
    auto it = mounted_.find(tabID);
    return it == mounted_.end() ? nullptr : dynamic_cast<TabRow*>(it->second);
}

// A pair is stored under its left tab, so the right tab's id finds nothing here.
SplitTabRow* TabListView::splitRowOf(const Uuid& tabID) const {
    auto it = mounted_.find(tabID);
    return it == mounted_.end() ? nullptr : dynamic_cast<SplitTabRow*>(it->second);
}

void TabListView::scrollToSelected() {
    if (!shownSelection_) return;
    auto index = layout_.layout.indexOf(*shownSelection_);
    // A selection without a row in the layout causes no scrolling. For a row that has one, the
    // offset at index + 1 marks its end.
    if (!index) return;
    auto adjustment = get_vadjustment();
    // The list may not have its height yet: the refresh that follows the adjustment's change
    // scrolls then. Retrying from an idle instead spins for as long as no layout comes.
    if (adjustment->get_upper() < layout_.layout.offsets[*index + 1]) {
        canvas_->queue_resize();
        // Forgetting the selection makes the next apply() see a change and call this again.
        shownSelection_.reset();
        return;
    }
    if (auto target = scrollTargetForRow(layout_.layout, *index, adjustment->get_value(), adjustment->get_page_size()))
        adjustment->set_value(*target);
}

bool TabListView::isTabDrag(const Glib::RefPtr<Gdk::Drop>& drop) const {
    return drop->get_formats()->contain_mime_type(std::string(tabDragFormat));
}

bool TabListView::isGroupDrag(const Glib::RefPtr<Gdk::Drop>& drop) const {
    return drop->get_formats()->contain_mime_type(std::string(folderDragFormat));
}

void TabListView::autoscroll(double y) {
    auto adjustment = get_vadjustment();
    // Every admitted update counts as a step, whether or not it scrolls.
    if (!pacer_.admit(uptime())) return;
    double step = dragAutoscrollStep(y, adjustment->get_page_size());
    if (step == 0) return;
    // Stops at the last full page: a list 1000 high with a page of 400 scrolls to 600 at most.
    // Setting the value also schedules the mounting of rows that come into view.
    adjustment->set_value(std::clamp(adjustment->get_value() + step, 0.0,
                                     adjustment->get_upper() - adjustment->get_page_size()));
}

// Motion events stop when the pointer rests, so a timer repeats the step for it. The previous
// timer is stopped first, so one at most is running; without a delay there is nothing to repeat.
void TabListView::keepScrolling(const Glib::RefPtr<Gdk::Drop>& drop, double y) {
    stopResting();
    auto delay = restingAutoscrollDelay(y, get_vadjustment()->get_page_size(), pacer_, uptime());
    if (!delay) return;
    restingDrop_ = drop;
    restingY_ = y;
    // A delay of 0.0163 seconds becomes 17 milliseconds.
    restTimer_ = window_.application.environment().mainQueue.postAfter(
        // Whole milliseconds, rounded up, so the step never comes before the pace allows it.
        std::chrono::ceil<std::chrono::milliseconds>(std::chrono::duration<double>(*delay)), [this] {
            // The timer has fired, so its id is forgotten before dragMotion() can reach
            // stopResting() and cancel it. The drop and y are copied because stopResting() lets go
            // of the drop.
            restTimer_.reset();
            auto drop = restingDrop_;
            const double y = restingY_;
            // The rows under the resting pointer change as the list scrolls.
            if (!drop || !dragMotion(drop, y + get_vadjustment()->get_value())) return;
            autoscroll(y);
            // Sets up the next step, so the chain goes on until the drag is refused, leaves or
            // needs no more scrolling.
            keepScrolling(drop, y);
        });
}

// Does no harm when no timer is running, so it can be called before a new one, on leaving and on
// destruction.
void TabListView::stopResting() {
    if (restTimer_) window_.application.environment().mainQueue.cancel(*restTimer_);
    restTimer_.reset();
    restingDrop_.reset();
}

// Works out where a drop at y, a place in the whole list, would land, then stores and shows it. On
// false dragLeave() has already cleared the display. A drag that is neither a tab nor a group goes
// on with dragged empty.
bool TabListView::dragMotion(const Glib::RefPtr<Gdk::Drop>& drop, double y) {
    if (isGroupDrag(drop)) {
        auto accepted = acceptedFolderDrag(folderDragFacts(window_, drop));
        if (!accepted) {
            dragLeave();
            return false;
        }
        // A pinned group lands only among the pinned groups; a window's own group among its
        // groups and ungrouped tabs.
        bool pinned = false;
        // A group that is not found counts as not pinned.
        for (const auto& group : window_.currentGroups())
            if (group.id == accepted->group) pinned = group.savedTabs.has_value();
        drop_ = {groupDropPosition(layout_.entries, y, accepted->group, pinned), std::nullopt, true, false};
        showIndicator(drop_.candidate);
        return true;
    }
    std::optional<Uuid> dragged;
    if (isTabDrag(drop)) {
        auto accepted = acceptedTabDrag(tabDragFacts(window_, drop));
        if (!accepted) {
            dragLeave();
            return false;
        }
        dragged = accepted->tab;
        // Over the list the dragged tab looks like a row.
        setTabDragPreviewGrid(false);
    }
    drop_ = dropCandidate(layout_.entries, layout_.layout, y, dragged, rememberedDrop_);
    // Group rows repaint on this value, so it is assigned just when it changes. It has to be set
    // before showIndicator(), which reads it through indicatorPlacement().
    if (window_.tabList.draggedGroupTargetID.get() != drop_.groupTarget)
        window_.tabList.draggedGroupTargetID = drop_.groupTarget;
    auto tab = dragged ? windowTabNamed(window_, *dragged) : nullptr;
    // When no tab of that id is found, and for dragged addresses, the plain candidate is shown.
    showIndicator(tab ? tabDragIndicator(drop_, layout_.layout, tab->id, tab->pinned.get(), tab->groupID)
                      : drop_.candidate);
    return true;
}

// Clears the list's own side of a drag. The ids of the dragged tab and group stay, because the
// drag may go on elsewhere and come back.
void TabListView::dragLeave() {
    stopResting();
    pacer_.reset();
    drop_ = {};
    rememberedDrop_.reset();
    if (window_.tabList.draggedGroupTargetID.get()) window_.tabList.draggedGroupTargetID = std::nullopt;
    showIndicator(std::nullopt);
}

void TabListView::showIndicator(const std::optional<TabDropPosition>& position) {
    // Motion within the same gap changes nothing, so the indicator's movement is not started
    // again.
    if (position == indicator_) return;
    indicator_ = position;
    canvas_->follow();
}

bool TabListView::animating() const { return canvas_->animating(); }

// These queries give the values drawn at this moment, in the middle of a motion too, and not the
// layout's final ones.
double TabListView::drawnRowOpacity(const Uuid& id) const { return canvas_->motion().rowOpacity(id, canvas_->now()); }

std::vector<TabListMotion::LeavingRow> TabListView::leavingRows() const {
    return canvas_->motion().leavingRows(canvas_->now());
}

std::optional<TabListMotion::IndicatorPose> TabListView::drawnIndicator() const {
    return canvas_->motion().indicator(canvas_->now());
}

std::optional<DropIndicatorPlacement> TabListView::indicatorPlacement() const {
    // A dragged group does not count as going into a group, even while a group target is set.
    bool intoGroup = window_.tabList.draggedGroupTargetID.get() && !window_.tabList.draggedFolderID.get();
    return dropIndicatorPlacement(layout_.layout, indicator_, intoGroup);
}

// Fixes the landing place now and reads the payload afterwards. Once true is returned, the
// callback has to finish the drop on each of its paths.
bool TabListView::dragDrop(const Glib::RefPtr<Gdk::Drop>& drop, double y) {
    if (!dragMotion(drop, y)) {
        drop->finish(static_cast<Gdk::DragAction>(0));
        return false;
    }
    // Copied because dragLeave() empties drop_, which may belong to another drag by the time the
    // payload arrives.
    auto candidate = drop_;
    dragLeave();
    if (isGroupDrag(drop)) {
        auto facts = folderDragFacts(window_, drop);
        readDroppedGroup(drop, [this, drop, facts, candidate](std::optional<std::string> bytes) mutable {
            // The drag was accepted without its payload so far; with the bytes filled in it is
            // checked a second time before anything moves.
            facts.payload = std::move(bytes);
            auto accepted = acceptedFolderDrag(facts);
            if (accepted && candidate.candidate) window_.dropFolder(accepted->group, *candidate.candidate);
            // Cleared here for an accepted and a refused drop alike. groupDragEnded() compares
            // before it clears, so it copes with finding the value gone.
            window_.tabList.draggedFolderID = std::nullopt;
            drop->finish(accepted ? Gdk::DragAction::MOVE : static_cast<Gdk::DragAction>(0));
        });
        return true;
    }
    if (isTabDrag(drop)) {
        auto facts = tabDragFacts(window_, drop);
        readDroppedTab(drop, [this, drop, facts, candidate](std::optional<std::string> bytes) mutable {
            facts.payload = std::move(bytes);
            auto accepted = acceptedTabDrag(facts);
            // The tab may have been closed while the bytes were read. The drop is then refused,
            // but still finished.
            auto tab = accepted ? windowTabNamed(window_, accepted->tab) : nullptr;
            if (!tab) {
                drop->finish(static_cast<Gdk::DragAction>(0));
                return;
            }
            // isNoOpMove() is given the position and the id and nothing about groups or pins. A
            // candidate with one of the other fields set therefore goes through even when the tab
            // keeps its place in the order.
            if (candidate.pinRow || candidate.groupTarget || candidate.outsideGroup ||
                !layout_.layout.isNoOpMove(candidate.candidate, tab->id))
                performTabListDrop(window_, *tab, candidate);
            else window_.tabList.setDraggedTab(std::nullopt);
            // A move that changes nothing is still reported as done, since the drop was accepted.
            drop->finish(Gdk::DragAction::MOVE);
        });
        return true;
    }
    readDroppedAddresses(drop, [this, drop, candidate](std::vector<Url> addresses) {
        if (!addresses.empty()) performAddressDrop(window_, addresses, candidate);
        // Data that yields no address finishes without an action, so the source learns that
        // nothing was taken. Otherwise the source keeps its own, hence a copy.
        drop->finish(addresses.empty() ? static_cast<Gdk::DragAction>(0) : Gdk::DragAction::COPY);
    });
    return true;
}

}  // namespace mirl
