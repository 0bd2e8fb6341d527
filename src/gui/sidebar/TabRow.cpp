/*
 * Builds the sidebar's tab rows and turns pointer input on them into calls on the window. A change
 * signal of the tab schedules TabRow::update(), which reads the tab afresh and passes the hover
 * flag down to TabRowContent::update(), which in turn refreshes EditableTabIcon; drawing then
 * relies on the state these stored. Clicks, menus and buttons go the other way, to
 * BrowserWindowState. Rows, icons and handlers hold the tab weakly, so each entry point locks it
 * first and does nothing to a tab that has gone. The window is held by plain reference and has to
 * outlive the widgets.
 */
#include "gui/sidebar/TabRow.h"

#include <gdkmm/memorytexture.h>
#include <glibmm/main.h>
#include <gtkmm/flowbox.h>
#include <gtkmm/gestureclick.h>
#include <gtkmm/scrolledwindow.h>

#include "core/icons/MirlIcon.h"
#include "core/model/BrowserPage.h"
#include "core/sidebar/TabRowLook.h"
#include "core/sites/tab/TabFavicons.h"
#include "core/tabs/BrowserTab.h"
#include "core/windows/BrowserWindowState.h"
#include "gui/sidebar/HoverCard.h"
#include "gui/sidebar/SidebarStyles.h"
#include "gui/sidebar/TabClosingAnimation.h"
#include "gui/sidebar/TabRowInput.h"
#include "gui/sites/ChromeSettings.h"
#include "gui/sites/IconButton.h"
#include "gui/sites/SiteIconView.h"
#include "gui/sites/TarnveldIcon.h"
#include "gui/tabs/TabMenu.h"
#include "gui/ui/HoverTracking.h"
#include "gui/ui/MotionClock.h"
#include "gui/ui/ViewUpdate.h"
#include "gui/windows/ContentStyles.h"

namespace mirl {

// Both modifiers are tested separately, so Shift and Control held together pass extend and toggle
// as true at once; with neither held, both are false. The window decides what each combination
// means.
void selectClickedTab(BrowserWindowState& window, BrowserTab& tab, Gdk::ModifierType modifiers) {
    bool extend = (modifiers & Gdk::ModifierType::SHIFT_MASK) == Gdk::ModifierType::SHIFT_MASK;
    bool toggle = (modifiers & Gdk::ModifierType::CONTROL_MASK) == Gdk::ModifierType::CONTROL_MASK;
    window.selectSidebarTab(tab, extend, toggle);
}

// The handler keeps references to the widget and the window but only a weak pointer to the tab, so
// an open row does not keep a closed tab alive.
void addTabContextMenu(Gtk::Widget& widget, BrowserWindowState& window, std::weak_ptr<BrowserTab> tab) {
    auto secondary = Gtk::GestureClick::create();
    secondary->set_button(GDK_BUTTON_SECONDARY);
    // The gesture is captured as a raw pointer because it owns this handler: a RefPtr captured
    // here would make it hold itself and never be freed. The widget owns the gesture in turn, so
    // both pointers are valid whenever the handler runs.
    secondary->signal_pressed().connect([&widget, &window, tab, gesture = secondary.get()](int, double x, double y) {
        // Claimed before the tab is checked, so the press is used up even when the tab has gone
        // and no menu opens.
        gesture->set_state(Gtk::EventSequenceState::CLAIMED);
        auto shown = tab.lock();
        if (!shown || shown->isDisposed.get()) return;
        // The menu's anchor is a 1 by 1 rectangle at the pointer, in the widget's own coordinates.
        showTabMenu(window, *shown, widget, Gdk::Rectangle(static_cast<int>(x), static_cast<int>(y), 1, 1),
                    MenuTrigger::secondaryClick);
    });
    widget.add_controller(secondary);
}

void addMiddleClickClose(Gtk::Widget& widget, BrowserWindowState& window, std::weak_ptr<BrowserTab> tab) {
    auto middle = Gtk::GestureClick::create();
    middle->set_button(GDK_BUTTON_MIDDLE);
    // Closes on the release over the row, as a click does; a press that leaves the row does not.
    middle->signal_released().connect([&widget, &window, tab, gesture = middle.get()](int, double x, double y) {
        gesture->set_state(Gtk::EventSequenceState::CLAIMED);
        // The release position is relative to the widget, so a pointer dragged off to the left or
        // above gives negative values.
        if (x < 0 || y < 0 || x > widget.get_width() || y > widget.get_height()) return;
        // Pinned tabs ignore the middle click, in line with the row, which offers them no close
        // button either.
        auto shown = tab.lock();
        if (shown && !shown->pinned.get()) closeTabFromRow(window, tab);
    });
    widget.add_controller(middle);
}

// Shared by the middle click and the close button. The tab must still exist, belong to the profile
// the window shows now and be in the window; otherwise the request is dropped silently, as a click
// can arrive after any of these has changed.
void closeTabFromRow(BrowserWindowState& window, const std::weak_ptr<BrowserTab>& tab) {
    auto shown = tab.lock();
    if (shown && shown->profileID == window.selectedProfileID.get() && window.contains(*shown))
        window.requestCloseTab(*shown);
}

namespace {

// What the picker takes as the current icon when the tab is gone or has no glyph of its own.
constexpr const char* globeGlyph = "\U0001F310";

// Whether the tab is an ordinary tab of a group that its profile pins.
bool inPinnedGroup(BrowserWindowState& window, const BrowserTab& tab) {
    // A tab that is pinned itself counts as not in a pinned group, even if it has a group ID, so
    // the two flags in TabRowState are never both true.
    if (tab.pinned.get() || !tab.groupID) return false;
    const Profile& profile = window.profileRecord(tab.profileID);
    if (!profile.pinnedGroups) return false;
    for (const auto& group : *profile.pinnedGroups)
        if (group.id == *tab.groupID) return true;
    return false;
}

}  // namespace

void setUpTabTitle(FadingTitle& title) {
    title.set_hexpand(true);
    title.set_valign(Gtk::Align::CENTER);
}

// ---- RowPressMotion ----

RowPressMotion::~RowPressMotion() {
    // The owner may already be going with its widget.
    if (tick_ && GTK_IS_WIDGET(owner_.gobj())) owner_.remove_tick_callback(tick_);
}

double RowPressMotion::now() const { return motionTime(owner_); }

// Repeated calls with the same value are ignored, so an animation under way is not restarted. An
// unmapped owner counts as not animating.
void RowPressMotion::setPressed(bool pressed) {
    if (pressed == pressed_) return;
    pressed_ = pressed;
    const bool animations = owner_.get_mapped() && desktopAnimates();
    progress_.moveTo(pressed ? 1 : 0, tabRowPressMotionDuration(ChromeSettings::shared().reduceMotion(), animations),
                     now());
    // Needed even when the change is a jump: no tick callback is added then, and nothing else here
    // would ask for the new pose to be drawn.
    owner_.queue_draw();
    // One callback serves any number of presses. If a release comes while the press is still
    // easing, moveTo() has already changed the target and the running callback carries on towards
    // it.
    if (tick_ || !progress_.moving(now())) return;
    tick_ = owner_.add_tick_callback([this](const Glib::RefPtr<Gdk::FrameClock>&) {
        // The redraw comes before the check, so the frame in which the easing ends is drawn too,
        // at the final pose.
        owner_.queue_draw();
        if (progress_.moving(now())) return true;
        // Returning false removes the callback, so its ID is cleared first; otherwise the
        // destructor would remove it a second time and the next press would believe a callback was
        // still running.
        tick_ = 0;
        return false;
    });
}

TabRowPressPose RowPressMotion::pose() const {
    return tabRowPressPose(progress_.value(now()), ChromeSettings::shared().reduceMotion());
}

// The tick ID stays set until the callback has queued the last redraw, so this can be true for a
// moment after the value itself has arrived.
bool RowPressMotion::moving() const { return tick_ != 0 || progress_.moving(now()); }

void RowPressMotion::snapshotChild(Gtk::Widget& child, const Glib::RefPtr<Gtk::Snapshot>& snapshotRef) {
    const auto shown = pose();
    // A default pose means rest: the child is drawn plainly, without a transform or an opacity
    // layer.
    if (shown == TabRowPressPose{}) {
        owner_.snapshot_child(child, snapshotRef);
        return;
    }
    GtkSnapshot* snapshot = snapshotRef->gobj();
    const auto frame = child.get_allocation();
    const graphene_point_t centre = GRAPHENE_POINT_INIT(frame.get_x() + frame.get_width() / 2.0f,
                                                        frame.get_y() + frame.get_height() / 2.0f);
    const graphene_point_t back = GRAPHENE_POINT_INIT(-centre.x, -centre.y);
    gtk_snapshot_save(snapshot);
    // Read from the last step to the first, these move the centre to the origin, scale, and move
    // it back. With a child 100 wide at x 0 and a scale of 0.9, the left edge lands at 50 + 0.9 *
    // (0 - 50) = 5 and the right edge at 95, so the child shrinks evenly from both sides.
    gtk_snapshot_translate(snapshot, &centre);
    gtk_snapshot_scale(snapshot, static_cast<float>(shown.scale), static_cast<float>(shown.scale));
    gtk_snapshot_translate(snapshot, &back);
    gtk_snapshot_push_opacity(snapshot, shown.opacity);
    owner_.snapshot_child(child, snapshotRef);
    // The pop ends the opacity layer and the restore ends the transform; they must undo the push
    // and the save in reverse order.
    gtk_snapshot_pop(snapshot);
    gtk_snapshot_restore(snapshot);
}

// ---- EditableTabIcon ----

EditableTabIcon::EditableTabIcon(BrowserWindowState& window, std::shared_ptr<BrowserTab> tab, double size)
    : window_(window), tab_(tab), size_(size) {
    set_size_request(static_cast<int>(size), static_cast<int>(size));
    set_halign(Gtk::Align::CENTER);
    set_valign(Gtk::Align::CENTER);
    hideFromAccessibility(*this);
    // Set, not computed: the picker's content expands, and a computed expand would take it from
    // there and widen the icon's place in the row while the picker is open.
    set_hexpand(false);
    set_vexpand(false);
    // The popover is parented by hand rather than appended, which is why update() has to step over
    // it when clearing children and the destructor has to unparent it.
    picker_.set_parent(*this);
    picker_.set_position(Gtk::PositionType::RIGHT);
    // Runs however the popover closes, including a click outside it. The window's ID is cleared
    // only if it still names this tab: if editing has moved to another tab, clearing it would
    // close that tab's picker.
    picker_.signal_closed().connect([this] {
        pickerShown_ = false;
        auto tab = tab_.lock();
        if (tab && window_.tabList.editingTabIconID.get() == tab->id)
            window_.tabList.editingTabIconID = std::nullopt;
    });
    update();
}

// An icon destroyed during editing ends the edit, so the window is not left naming a tab whose
// picker has gone.
EditableTabIcon::~EditableTabIcon() {
    auto tab = tab_.lock();
    if (tab && window_.tabList.editingTabIconID.get() == tab->id)
        window_.tabList.editingTabIconID = std::nullopt;
    picker_.unparent();
}

// Does two independent jobs: it rebuilds the icon view if what it shows has changed, then brings
// the picker in line with the window's editing ID. It is cheap to call often, since an unchanged
// icon keeps its widget.
void EditableTabIcon::update() {
    auto tab = tab_.lock();
    if (!tab) return;
    std::optional<std::string> glyph =
        tab->pinned.get() ? tab->pinnedIcon.get() : tab->customIcon.get();
    IconImageRef image = TabFavicons::iconOf(*tab);
    std::string key;
    // The prefixes keep the three sources apart, so a glyph never compares equal to a page icon
    // with the same raw value. All site images share one key, which is why the image reference is
    // compared as well.
    if (glyph) key = "glyph:" + *glyph;
    else if (image) key = "image";
    else key = "page:" + rawValue(pageIcon(tab->page.get()));
    if (key != shownKey_ || (!glyph && image != shownImage_)) {
        shownKey_ = key;
        shownImage_ = image;
        // The picker stays a child; every other child is the icon shown before.
        for (auto* child = get_first_child(); child;) {
            // Taken before the removal, since a removed managed child may be destroyed and has no
            // sibling to give.
            auto* next = child->get_next_sibling();
            if (child != &picker_) remove(*child);
            child = next;
        }
        Gtk::Widget* view = nullptr;
        if (glyph) view = Gtk::make_managed<EmojiIcon>(*glyph, size_);
        else if (image && image->width > 0 && image->height > 0) view = makeSiteIconView(*image, static_cast<int>(size_));
        else {
            // A web page without a site icon shows the globe; other pages show their own icon.
            // Both are drawn 2 points smaller than the space, so 14 in a row's 16.
            auto icon = tab->page.get() == BrowserPage::web ? MirlIcon::globe : pageIcon(tab->page.get());
            view = Gtk::make_managed<TarnveldIcon>(icon, size_ - 2);
        }
        append(*view);
    }
    // pickerShown_ records what this widget last did, so repeated updates neither reopen an open
    // picker nor close a closed one. It is set to false before popdown(), whose closed signal sets
    // it again harmlessly.
    bool editing = window_.tabList.editingTabIconID.get() == tab->id;
    if (editing && !pickerShown_) {
        buildPicker();
        pickerShown_ = true;
        picker_.popup();
    } else if (!editing && pickerShown_) {
        pickerShown_ = false;
        picker_.popdown();
    }
}

// Only glyphs count here: a tab showing its site icon still answers with the globe.
std::string EditableTabIcon::currentGlyph() const {
    auto tab = tab_.lock();
    if (!tab) return globeGlyph;
    auto glyph = tab->pinned.get() ? tab->pinnedIcon.get() : tab->customIcon.get();
    return glyph.value_or(globeGlyph);
}

// A pin and an ordinary tab store their glyphs separately, and the pinned flag picks the one
// written, just as update() picks the one read. No glyph clears that field, which lets the site
// icon or page icon through.
void EditableTabIcon::setIcon(const std::optional<std::string>& glyph) {
    auto tab = tab_.lock();
    // The tab may have been closed or the window switched to another profile while the picker was
    // open; then nothing is stored, but the edit still ends below.
    if (tab && !tab->isDisposed.get() && window_.contains(*tab) && window_.selectedProfileID.get() == tab->profileID) {
        if (tab->pinned.get()) tab->pinnedIcon = glyph;
        else tab->customIcon = glyph;
        window_.updateSavedTab(*tab);
    }
    window_.tabList.editingTabIconID = std::nullopt;
}

// Runs at each opening, so the framed button matches the glyph of that moment. Setting the new
// child replaces the content of the previous opening.
void EditableTabIcon::buildPicker() {
    auto* stack = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, 12);
    stack->set_margin(16);
    // The two 16-point margins come off the width: 328 for the content makes 360 in all.
    stack->set_size_request(360 - 32, -1);
    auto* header = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 0);
    auto* heading = Gtk::make_managed<Gtk::Label>("tab icon");
    heading->set_xalign(0);
    heading->set_hexpand(true);
    header->append(*heading);
    header->append(*Gtk::make_managed<IconButton>(MirlIcon::close, "close icon picker", 16, [this] {
        window_.tabList.editingTabIconID = std::nullopt;
    }));
    stack->append(*header);
    auto* website = Gtk::make_managed<Gtk::Button>("use website icon");
    website->set_halign(Gtk::Align::START);
    website->signal_clicked().connect([this] { setIcon(std::nullopt); });
    stack->append(*website);
    auto* grid = Gtk::make_managed<Gtk::FlowBox>();
    grid->set_selection_mode(Gtk::SelectionMode::NONE);
    grid->set_max_children_per_line(9);
    std::string current = currentGlyph();
    for (auto icon : allMirlIcons()) {
        const std::string& glyph = rawValue(icon);
        auto* button = Gtk::make_managed<Gtk::Button>();
        button->set_child(*Gtk::make_managed<TarnveldIcon>(icon, 16));
        button->set_has_frame(glyph == current);
        setAccessibleLabel(*button, std::string(systemSymbolName(icon)));
        // The glyph is copied into the handler, which runs long after the loop's reference has
        // ended.
        button->signal_clicked().connect([this, glyph] { setIcon(glyph); });
        grid->append(*button);
    }
    auto* scroller = Gtk::make_managed<Gtk::ScrolledWindow>();
    scroller->set_policy(Gtk::PolicyType::NEVER, Gtk::PolicyType::AUTOMATIC);
    scroller->set_size_request(-1, 220);
    scroller->set_child(*grid);
    stack->append(*scroller);
    picker_.set_child(*stack);
}

// ---- TabRowContent ----

namespace {

// A row's trailing items, laid from the trailing end towards the title. Items that find no room
// before the row's leading end (a split's narrow half under the pointer) are left out, the
// leading ones first, so the buttons at the end stay. Presses between the items go through to
// the title beneath, which selects or drags the tab; only the buttons take their own.
class TrailingItems : public Gtk::Widget {
public:
    explicit TrailingItems(int spacing) : spacing_(spacing) {}
    ~TrailingItems() override {
        while (auto* child = get_first_child()) child->unparent();
    }
    void append(Gtk::Widget& child) { child.set_parent(*this); }

protected:
    Gtk::SizeRequestMode get_request_mode_vfunc() const override { return Gtk::SizeRequestMode::CONSTANT_SIZE; }
    // Reports the room that all visible items would like, but a minimum width of 0, so the items
    // never force a row to be wider. With the 12-point loading mark and the 20-point media button
    // showing, the natural width is 12 + 8 + 20 = 40. Height is simply that of the tallest item.
    void measure_vfunc(Gtk::Orientation orientation, int, int& minimum, int& natural, int& minimumBaseline,
                       int& naturalBaseline) const override {
        minimum = natural = 0;
        minimumBaseline = naturalBaseline = -1;
        bool first = true;
        for (auto* child = get_first_child(); child; child = child->get_next_sibling()) {
            if (!child->get_visible()) continue;
            int childMinimum = 0, childNatural = 0, ignored = 0;
            child->measure(orientation, -1, childMinimum, childNatural, ignored, ignored);
            if (orientation == Gtk::Orientation::HORIZONTAL) {
                // Never more than it gets: items that do not fit are left out.
                natural += std::max(childMinimum, childNatural) + (first ? 0 : spacing_);
            } else {
                minimum = std::max(minimum, childMinimum);
                natural = std::max(natural, childNatural);
            }
            first = false;
        }
    }
    // Places items from the last child backwards. With 30 points for a 12-point mark followed by a
    // 20-point button, the button takes 10 to 30, which leaves 30 - 20 - 8 = 2, and the mark is
    // left out.
    void size_allocate_vfunc(int width, int height, int) override {
        int end = width;
        bool room = true;
        for (auto* child = get_last_child(); child; child = child->get_prev_sibling()) {
            if (!child->get_visible()) continue;
            int minimum = 0, natural = 0, ignored = 0;
            child->measure(Gtk::Orientation::HORIZONTAL, -1, minimum, natural, ignored, ignored);
            const int childWidth = std::max(minimum, natural);
            // Once one item fails to fit, the flag stays false, so a narrower item further forward
            // cannot slip into the remaining gap.
            room = room && end - childWidth >= 0;
            // Child visibility is separate from the visible flag, which TabRowContent::update()
            // controls and measuring reads. Items left out therefore return by themselves when the
            // row grows.
            child->set_child_visible(room);
            if (!room) continue;
            child->measure(Gtk::Orientation::VERTICAL, childWidth, minimum, natural, ignored, ignored);
            // The natural height is cut to the row's height but never below the item's minimum. An
            // item 20 high in a row of 32 starts at y 6.
            const int childHeight = std::min(std::max(minimum, natural), std::max(height, minimum));
            child->size_allocate(Gtk::Allocation(end - childWidth, (height - childHeight) / 2, childWidth, childHeight), -1);
            end -= childWidth + spacing_;
        }
    }
    // Only the widget itself refuses the pointer; its children are still picked on their own.
    bool contains_vfunc(double, double) const override { return false; }

private:
    int spacing_;
};

}  // namespace

TabRowContent::TabRowContent(BrowserWindowState& window, std::shared_ptr<BrowserTab> tab)
    : window_(window), tab_(tab), main_(Gtk::Orientation::HORIZONTAL, 4) {
    set_size_request(-1, 32);
    set_hexpand(true);
    icon_ = std::make_unique<EditableTabIcon>(window, tab, 16);
    main_.set_margin_start(8);
    // The row keeps 4 points clear at its trailing end.
    main_.set_margin_end(4);
    main_.append(*icon_);
    setUpTabTitle(title_);
    main_.append(title_);
    set_child(main_);

    // The member is a plain Gtk::Widget because TrailingItems is known only in this source file;
    // the local reference gives access to append(). The order of the appends is the order on
    // screen and also decides which items give way first: loading, then media, then sleep, then
    // the buttons.
    auto trailing = std::make_unique<TrailingItems>(8);
    auto& items = *trailing;
    trailing_ = std::move(trailing);
    loading_ = std::make_unique<ChromeLoadingIndicator>();
    loading_->set_size_request(12, 20);
    // Marks let presses through to the title beneath, so clicking on them still selects the tab.
    loading_->set_can_target(false);
    items.append(*loading_);
    mediaButton_ = std::make_unique<Gtk::Button>();
    mediaButton_->set_has_frame(false);
    mediaButton_->add_css_class("mirl-tab-media");
    mediaButton_->add_css_class("mirl-row-button");
    mediaButton_->set_size_request(20, 20);
    mediaButton_->set_valign(Gtk::Align::CENTER);
    mediaButton_->signal_clicked().connect([this] {
        auto tab = tab_.lock();
        if (tab && window_.contains(*tab)) window_.toggleMute(*tab);
    });
    items.append(*mediaButton_);
    sleep_ = std::make_unique<TarnveldIcon>(MirlIcon::sleep, 12);
    sleep_->add_css_class("dim-label");
    sleep_->set_can_target(false);
    setAccessibleLabel(*sleep_, "sleeping tab");
    items.append(*sleep_);
    auto* cluster = cluster_ = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 6);
    cluster->set_valign(Gtk::Align::CENTER);
    std::weak_ptr<BrowserTab> weak = tab;
    unpin_ = std::make_unique<IconButton>(MirlIcon::trash, "unpin", 14, [this, weak] {
        if (auto tab = weak.lock()) window_.unpinTab(*tab);
    });
    unpin_->set_tooltip_text("remove shortcut");
    cluster->append(*unpin_);
    close_ = std::make_unique<IconButton>(MirlIcon::close, "close", 16,
                                          [this, weak] { closeTabFromRow(window_, weak); });
    cluster->append(*close_);
    // The row's buttons stand in 20-point frames, smaller than the chrome's other icon buttons.
    for (auto* button : {unpin_.get(), close_.get()}) {
        button->add_css_class("mirl-row-button");
        button->set_size_request(20, 20);
    }
    items.append(*cluster);
    // The items have the row from the title's start (past the icon) to 8 points short of its end.
    trailing_->set_margin_start(8 + 16 + 4);
    trailing_->set_margin_end(8);
    add_overlay(*trailing_);

    // The hooks read state_ at the time of the call, so hovering, which changes the trailing
    // reserve, also changes how far the drag reaches without setting up the hooks again.
    TabDragArea::Hooks hooks;
    hooks.clicked = [this](Gdk::ModifierType modifiers) {
        if (auto tab = tab_.lock()) selectClickedTab(window_, *tab, modifiers);
    };
    hooks.pressed = [this](bool pressed) { press_.setPressed(pressed); };
    // The drag stops short of the trailing buttons.
    hooks.reach = [this] { return main_.get_width() - tabRowDragInset(state_); };
    drag_ = std::make_unique<TabDragArea>(main_, window, tab, std::move(hooks));
}

TabRowContent::~TabRowContent() = default;

Gtk::Widget& TabRowContent::loadingMark() { return *loading_; }
Gtk::Widget& TabRowContent::sleepMark() { return *sleep_; }

std::optional<double> TabRowContent::titleFadeStart() const { return title_.fadeStart(); }
const Gtk::Widget& TabRowContent::titleFrame() const { return title_; }

// The order matters: the state comes first, as the buttons and the title's margin depend on it,
// and each item's visibility is settled before the items are measured at the end.
void TabRowContent::update(bool hovered) {
    auto tab = tab_.lock();
    if (!tab) return;
    const auto& media = tab->mediaSources.media.get();
    const bool loading = tab->loading.get();
    state_ = {tab->pinned.get(), inPinnedGroup(window_, *tab), hovered, tabRowBusy(loading, media)};
    title_.setText(tabRowShownTitle(tab->displayTitle()));
    setAccessibleLabel(main_, tab->displayTitle());
    loading_->set_visible(loading);
    const auto shown = tabRowMediaButton(loading, media);
    mediaButton_->set_visible(shown.has_value());
    // The icon is rebuilt only when the button's look changes. Hiding the button stores an empty
    // value below, so it is built anew when media returns.
    if (shown && shown != shownMedia_) {
        mediaButton_->set_child(*Gtk::make_managed<TarnveldIcon>(shown->icon, 12));
        mediaButton_->set_tooltip_text(shown->label);
        setAccessibleLabel(*mediaButton_, shown->label);
    }
    shownMedia_ = shown;
    sleep_->set_visible(tab->sleeping.get());
    cluster_->set_visible(hovered);
    // A pinned tab gets only the unpin button, an ordinary tab in a pinned group gets both, and
    // any other tab only the close button; none shows without the pointer.
    unpin_->set_visible(hovered && (state_.pinned || state_.inPinnedGroup));
    setAccessibleLabel(*unpin_, "unpin " + tab->displayTitle());
    close_->set_visible(hovered && !state_.pinned);
    // Matches a check in closeTabFromRow(), so the button is greyed out when a click could not
    // close the tab.
    close_->set_sensitive(window_.contains(*tab));
    setAccessibleLabel(*close_, "close " + tab->title.get());
    // The title ends where the trailing items' room begins, 12 points short of it.
    int titleEnd = static_cast<int>(tabRowTrailingReserve(state_)) + 12;
    if (clearOfItems_) {
        // The items stand 8 points in from the row's end, the title 4: keep 4 more between them.
        int minimum = 0, items = 0, ignored = 0;
        // The measured width includes the widget's own margins of 28 and 8, which are taken off
        // again. A measured 76 thus means 40 points of items and a title margin of at least 48:
        // the title then ends 4 + 48 = 52 points from the row's end, the items begin at 8 + 40 =
        // 48, and 4 stay between them.
        trailing_->measure(Gtk::Orientation::HORIZONTAL, -1, minimum, items, ignored, ignored);
        items -= trailing_->get_margin_start() + trailing_->get_margin_end();
        if (items > 0) titleEnd = std::max(titleEnd, items + 8);
    }
    title_.set_margin_end(titleEnd);
    icon_->update();
}

void TabRowContent::snapshot_vfunc(const Glib::RefPtr<Gtk::Snapshot>& snapshot) {
    // A press dims and shrinks the icon and title, never the buttons over them.
    for (auto* child = get_first_child(); child; child = child->get_next_sibling()) {
        if (child == &main_) press_.snapshotChild(main_, snapshot);
        else snapshot_child(*child, snapshot);
    }
}

// The caller has to disconnect what it gets back: destroying a sigc::connection leaves the slot
// connected, and `changed` usually refers to the caller.
std::vector<sigc::connection> connectTabLabelChanges(BrowserTab& tab, const std::function<void()>& changed) {
    std::vector<sigc::connection> connections;
    for (auto* signal : {&tab.title.changed(), &tab.customTitle.changed(), &tab.pinnedTitle.changed(),
                         &tab.pinned.changed(), &tab.pinnedIcon.changed(), &tab.customIcon.changed(),
                         &tab.page.changed()})
        connections.push_back(signal->connect(changed));
    // The site icon is followed only if the tab has a TabFavicons at the time of connecting.
    if (auto* icons = TabFavicons::of(tab)) connections.push_back(icons->icon.changed().connect(changed));
    return connections;
}

std::vector<sigc::connection> connectTabRowChanges(BrowserTab& tab, const std::function<void()>& changed) {
    auto connections = connectTabLabelChanges(tab, changed);
    for (auto* signal : {&tab.loading.changed(), &tab.sleeping.changed(), &tab.mediaSources.media.changed()})
        connections.push_back(signal->connect(changed));
    return connections;
}

// ---- TabRow ----

TabRow::TabRow(BrowserWindowState& window, std::shared_ptr<BrowserTab> tab)
    : Gtk::Box(Gtk::Orientation::HORIZONTAL, 0), window_(window), tab_(tab), content_(window, tab) {
    installSidebarStyles();
    add_css_class("mirl-tab-row");
    set_size_request(-1, 32);
    set_focusable(false);
    append(content_);

    hover_ = std::make_unique<HoverTracking>(*this, [this](bool inside) { setHovered(inside); });
    addTabContextMenu(*this, window_, tab_);
    addMiddleClickClose(*this, window_, tab_);
    hoverAnchor_ = std::make_unique<RowHoverAnchor>(*this, window_, TabHoverController::Target{tab->id, std::nullopt});

    // Changes are scheduled rather than handled at once, and a direct update() cancels the one
    // waiting, as it reads everything anyway. None of these signals tells of the window's
    // selection, so a selection change shows at the next update().
    observers_ = connectTabRowChanges(*tab, [this] { update_.schedule(); });
    update();
}

// The hover helpers go first, while the row is still whole, because their callback leads into
// update(). The tab can outlive the row, so its signals must be cut before they can reach a
// destroyed object.
TabRow::~TabRow() {
    hover_.reset();
    hoverAnchor_.reset();
    for (auto& observer : observers_) observer.disconnect();
}

void TabRow::setHovered(bool hovered) {
    if (hovered_ == hovered) return;
    hovered_ = hovered;
    // Updates at once, without waiting for the schedule, so the buttons and the fill follow the
    // pointer together.
    update();
}

void TabRow::update() {
    update_.cancel();
    auto tab = tab_.lock();
    // If the tab has gone, the row keeps its last look until it is removed.
    if (!tab) return;
    TabClosingAnimation::registerAnchor(tab->id, *this);
    // A row is drawn as selected if it is the current tab of the profile shown or belongs to the
    // multiple selection, so several rows can be selected at once.
    selected_ = window_.savedSelection(window_.selectedProfileID.get()) == tab->id ||
                window_.tabList.selectedTabIDs.get().contains(tab->id);
    pinned_ = tab->pinned.get();
    content_.update(hovered_);
    queue_draw();
}

// The background must be drawn before the base class draws the children, or it would cover the
// icon and title. Selection wins over hover and pin, which only affect the fill of an unselected
// row.
void TabRow::snapshot_vfunc(const Glib::RefPtr<Gtk::Snapshot>& snapshot) {
    bool dark = sidebarIsDark(*this);
    if (selected_) fillSelectedRow(*this, snapshot, dark);
    else fillRoundedRow(*this, snapshot, dark, sidebarRowFillOpacity(hovered_, pinned_));
    Gtk::Box::snapshot_vfunc(snapshot);
}

}  // namespace mirl
