/*
 * Builds the sidebar's column of header, pins, tab list and bottom panel, and the dock that slides
 * it in and out of the window. Changes in the window's state schedule `update()`, which compares
 * remembered IDs with the current ones and passes the new state on to the child views. Scrolls go
 * first to the profile and section gestures and then to the tray's pull; both the pull and a
 * settling tray end in `setTrayProgress`, which keeps the copies of the tray's opening equal. The
 * dock works out from the presented and hovered flags whether the sidebar is out and whether it
 * floats, then animates one horizontal offset that layout and drawing share. Frame callbacks,
 * observers and controllers capture `this`, so the destructors stop them before the children are
 * let go.
 */
#include "gui/sidebar/SidebarView.h"

#include <glibmm/main.h>
#include <gtkmm/eventcontrollerkey.h>
#include <gtkmm/eventcontrollermotion.h>
#include <gtkmm/eventcontrollerscroll.h>
#include <gtkmm/gestureclick.h>
#include <gtkmm/native.h>
#include <gtkmm/settings.h>
#include <gtkmm/snapshot.h>

#include <algorithm>
#include <cmath>

#include "core/app/BrowserApplication.h"
#include "core/base/Desktop.h"
#include "core/base/GLibHandle.h"
#include "core/base/UserDefaults.h"
#include "core/profiles/ProfileTint.h"
#include "core/sidebar/ProfileSwitchMotion.h"
#include "core/sidebar/window/SidebarGestures.h"
#include "core/tabs/BrowserTab.h"
#include "core/ui/WindowSurface.h"
#include "core/updates/SoftwareUpdateManager.h"
#include "core/windows/BrowserWindowState.h"
#include "core/windows/NativeWindow.h"
#include "core/windows/WindowProfileTint.h"
#include "gui/media/SidebarMediaPlayers.h"
#include "gui/sidebar/ExtensionStripView.h"
#include "gui/sidebar/PinnedTabGrid.h"
#include "gui/sidebar/ProfileSidebarPreviewView.h"
#include "gui/sidebar/SidebarControls.h"
#include "gui/sidebar/SidebarDivider.h"
#include "gui/sidebar/SidebarHeader.h"
#include "gui/sidebar/SidebarStyles.h"
#include "gui/sidebar/TabDragSupport.h"
#include "gui/sidebar/TabGroupRow.h"
#include "gui/sidebar/TabListView.h"
#include "gui/sidebar/TrayScrollDriverView.h"
#include "gui/sidebar/TrayView.h"
#include "gui/sidebar/WeatherChip.h"
#include "gui/sites/IconButton.h"
#include "gui/sites/TarnveldIcon.h"
#include "gui/ui/SingleChildWidget.h"
#include "gui/ui/ViewUpdate.h"
#include "gui/updates/SoftwareUpdateCard.h"
#include "gui/windows/ContentStyles.h"
#include "gui/windows/SelectedTabChanges.h"
#include "gui/windows/WindowColorScheme.h"

namespace mirl {

namespace {

// The slide's timing curve, a cubic Bézier through (0.22, 0.78) and (0.25, 1).
double slideEasing(double x) {
    // The curve gives both time and distance as functions of a parameter t, so t is first solved
    // for the time x and then put into the distance. For x = 0.5, t comes to about 0.70 and the
    // result to about 0.93: half way through the time, most of the way is done.
    const double x1 = 0.22, y1 = 0.78, x2 = 0.25, y2 = 1.0;
    auto bezier = [](double t, double a, double b) {
        double u = 1 - t;
        return 3 * u * u * t * a + 3 * u * t * t * b + t * t * t;
    };
    double t = x;
    // Newton's method, starting from t = x. The clamp keeps each step on the curve between its
    // ends, and the check on the derivative avoids dividing by almost nothing.
    for (int i = 0; i < 12; ++i) {
        double u = 1 - t;
        double derivative = 3 * u * u * x1 + 6 * u * t * (x2 - x1) + 3 * t * t * (1 - x2);
        if (std::abs(derivative) < 1e-6) break;
        t = std::clamp(t - (bezier(t, x1, x2) - x) / derivative, 0.0, 1.0);
    }
    return bezier(t, y1, y2);
}

// The pins over the tab list, shifted sideways while a profile swipe drags them or a profile
// switch slides the new list in. A swipe let go short of a switch eases back instead of
// jumping.
class ShiftedArea : public SingleChildWidget {
public:
    ShiftedArea(Gtk::Widget& child, std::function<double()> target, std::function<bool()> sliding)
        : SingleChildWidget(child), target_(std::move(target)), sliding_(std::move(sliding)) {
        // The list and the previews are placed partly or wholly outside these bounds, so what
        // sticks out has to be cut off.
        set_overflow(Gtk::Overflow::HIDDEN);
        set_vexpand(true);
    }
    ~ShiftedArea() override {
        if (tick_) remove_tick_callback(tick_);
        // The previews are children of this widget but owned by `previews_`. GTK expects a widget
        // to have let go of its children before it is finalized, so they are unparented while
        // their views still exist.
        for (auto& preview : previews_) preview.view->unparent();
    }

    double shown() const { return shown_; }
    // Shows these pictures of other profiles' sidebars beside the list, each a width to the side
    // its placement says; builds or rebuilds them from the records of this moment.
    void showPreviews(const std::vector<ProfileSwitchMotion::PreviewPlacement>& placed, double list,
                      BrowserWindowState& window) {
        // Views are matched by profile and moved over, so a profile that stays beside the list
        // keeps its widget from one call to the next. What is not moved out of `previews_` is no
        // longer wanted.
        std::vector<Beside> kept;
        for (const auto& placement : placed) {
            // The test for a null view is needed because entries already moved to `kept` stay in
            // `previews_` with an empty pointer until the swap at the end.
            auto found = std::find_if(previews_.begin(), previews_.end(),
                                      [&](const Beside& b) { return b.view && b.view->profileID() == placement.profile; });
            Beside beside;
            if (found != previews_.end()) beside = std::move(*found);
            else {
                beside.view = std::make_unique<ProfileSidebarPreviewView>(
                    window, window.tabStrip, window.pinPreviews, window.groupPreviews, placement.profile);
                beside.view->set_parent(*this);
            }
            // Just the side is kept, not the offset itself: layout works the place out again from
            // `shown_`, so the preview travels with the list. With the list at -60, a placement at
            // 180 lies to the right and one at -300 to the left.
            beside.side = placement.offset < list ? -1 : 1;
            beside.view->refresh(get_height());
            kept.push_back(std::move(beside));
        }
        for (auto& gone : previews_)
            if (gone.view) gone.view->unparent();
        previews_ = std::move(kept);
        queue_allocate();
    }
    std::vector<ProfileSidebarPreviewView*> previews() const {
        std::vector<ProfileSidebarPreviewView*> views;
        for (const auto& preview : previews_) views.push_back(preview.view.get());
        return views;
    }
    // Brings `shown_` to the target in one of three ways: at once when the widget is not mapped or
    // a drag holds a target other than 0, frame by frame while a slide runs, and by easing when
    // the target has gone back to 0. Calling it again while a tick runs does not start a second
    // one.
    void follow() {
        double target = target_();
        if (target == shown_ && !sliding_()) return;
        // The fingers and the slide lead; only the way back to rest is eased.
        if (!get_mapped() || (target != 0 && !sliding_())) {
            shown_ = target;
            queue_allocate();
            return;
        }
        if (sliding_()) {
            shown_ = target;
            queue_allocate();
        }
        if (tick_) return;
        // Zero marks that no frame has been seen yet; the first frame then counts as 16 ms, as
        // there is no earlier time to measure from.
        last_ = 0;
        tick_ = add_tick_callback([this](const Glib::RefPtr<Gdk::FrameClock>& clock) {
            auto now = clock->get_frame_time();
            double elapsed = last_ ? static_cast<double>(now - last_) / 1e6 : 0.016;
            last_ = now;
            double target = target_();
            bool sliding = sliding_();
            // During a slide the target itself moves and is copied. Otherwise the gap shrinks by a
            // factor that depends on the time passed, so the speed does not depend on the frame
            // rate: a 16 ms frame leaves about 77% of the gap, 100 px becoming about 77.
            shown_ = sliding ? target : target + (shown_ - target) * std::exp(-elapsed / 0.06);
            // The exponential never quite arrives, so the last half pixel is jumped. A slide keeps
            // the tick alive even when the gap is zero, because its target may still change.
            bool done = !sliding && std::abs(shown_ - target) < 0.5;
            if (done) shown_ = target;
            queue_allocate();
            if (!done) return true;
            // Returning false removes the callback, so the ID is cleared first; otherwise
            // `follow()` would think a tick was still running and the destructor would remove it a
            // second time.
            tick_ = 0;
            return false;
        });
    }

protected:
    void size_allocate_vfunc(int width, int height, int baseline) override {
        // The shift is rounded to whole pixels so that text does not land between them.
        // `gtk_widget_allocate` takes ownership of the transform, so it is not released here.
        graphene_point_t shift = GRAPHENE_POINT_INIT(static_cast<float>(std::round(shown_)), 0);
        gtk_widget_allocate(child_.gobj(), width, height, baseline, gsk_transform_translate(nullptr, &shift));
        for (const auto& preview : previews_) {
            int minimum = 0, natural = 0, b = 0;
            preview.view->measure(Gtk::Orientation::VERTICAL, width, minimum, natural, b, b);
            // A preview stands exactly one width from the list. With a width of 240 and the list
            // at -60, the right one starts at 180 and the left one at -300.
            graphene_point_t at = GRAPHENE_POINT_INIT(static_cast<float>(std::round(shown_ + preview.side * width)), 0);
            // The height is raised to the preview's minimum, since GTK does not accept an
            // allocation below it; what goes past the bottom is cut by the area's overflow
            // setting.
            gtk_widget_allocate(GTK_WIDGET(preview.view->gobj()), width, std::max(height, minimum), -1,
                                gsk_transform_translate(nullptr, &at));
        }
    }
    void snapshot_vfunc(const Glib::RefPtr<Gtk::Snapshot>& snapshot) override {
        // The previews are drawn first, so the list lies on top wherever they touch.
        for (const auto& preview : previews_) snapshot_child(*preview.view, snapshot);
        snapshot_child(child_, snapshot);
    }

private:
    // A preview with the side it stands on: -1 for left of the list, 1 for right.
    struct Beside {
        std::unique_ptr<ProfileSidebarPreviewView> view;
        double side = 1;
    };

    std::function<double()> target_;
    std::function<bool()> sliding_;
    // The offset the last layout request was made for. It can differ from the target while the
    // list eases back to rest.
    double shown_ = 0;
    guint tick_ = 0;
    gint64 last_ = 0;
    std::vector<Beside> previews_;
};

// The tray's room at the bottom of the sidebar: as high as the open part of the tray, which
// lies in it from its top, faded in as it opens and taking clicks only once open.
class TraySlot : public Gtk::Widget {
public:
    TraySlot(Gtk::Widget& tray, std::function<double()> progress) : tray_(tray), progress_(std::move(progress)) {
        set_overflow(Gtk::Overflow::HIDDEN);
        // The slot parents the tray but does not own it, so the tray must outlive the slot. The
        // view's destructor resets the slot before its own members go.
        tray_.set_parent(*this);
    }
    ~TraySlot() override { tray_.unparent(); }

    void follow() {
        // Progress is 0 for closed and 1 for open, but it may pass either end, so the opacity is
        // clamped. The resize request is what makes the slot's height follow.
        double progress = progress_();
        tray_.set_opacity(std::clamp(progress, 0.0, 1.0));
        set_can_target(progress > 0.95);
        tray_.set_visible(progress > 0);
        queue_resize();
    }

protected:
    Gtk::SizeRequestMode get_request_mode_vfunc() const override { return Gtk::SizeRequestMode::CONSTANT_SIZE; }
    void measure_vfunc(Gtk::Orientation orientation, int, int& minimum, int& natural, int& minimumBaseline,
                       int& naturalBaseline) const override {
        minimumBaseline = naturalBaseline = -1;
        minimum = natural = 0;
        // At a progress of 0.5 the slot asks for half of `TraySettle::height`. A progress below 0
        // is held at 0, as a negative size is not a valid request.
        if (orientation == Gtk::Orientation::VERTICAL)
            minimum = natural = static_cast<int>(std::round(std::max(0.0, progress_() * TraySettle::height)));
    }
    void size_allocate_vfunc(int width, int, int baseline) override {
        // `follow()` hides the tray at progress 0, and a hidden child is not laid out.
        if (!tray_.get_visible()) return;
        int m = 0, n = 0, b = 0;
        tray_.measure(Gtk::Orientation::VERTICAL, width, m, n, b, b);
        // The tray gets its full height however small the slot is. It is therefore uncovered from
        // the top as the slot grows, not squeezed and laid out anew for each height.
        tray_.size_allocate(Gtk::Allocation(0, 0, width, std::max(m, static_cast<int>(TraySettle::height))), baseline);
    }
    void snapshot_vfunc(const Glib::RefPtr<Gtk::Snapshot>& snapshot) override { snapshot_child(tray_, snapshot); }

private:
    Gtk::Widget& tray_;
    std::function<double()> progress_;
};

// Whether a press on `picked` falls through to the sidebar itself: nothing between it and the
// sidebar takes focus or a pointer gesture of its own.
bool reachesSidebarBackground(Gtk::Widget* picked, Gtk::Widget& sidebar) {
    // The walk stops before the sidebar, whose own click gesture would otherwise count as taking
    // the press. When nothing was picked the loop does not run and the answer is true.
    for (auto* widget = picked; widget && widget != &sidebar; widget = widget->get_parent()) {
        if (widget->get_focusable()) return false;
        // Both the list of controllers and each item got from it come with a reference that the
        // caller owns, so they are adopted and released on leaving the scope.
        auto controllers = GObjectRef<GListModel>::adopt(gtk_widget_observe_controllers(widget->gobj()));
        bool takes = false;
        for (guint i = 0, n = g_list_model_get_n_items(controllers.get()); i < n && !takes; ++i) {
            auto controller = GObjectRef<GtkEventController>::adopt(
                static_cast<GtkEventController*>(g_list_model_get_item(controllers.get(), i)));
            // Gestures in phase NONE receive no events and so do not count. Scroll, key and motion
            // controllers are not single-pointer gestures and let the press through.
            takes = GTK_IS_GESTURE_SINGLE(controller.get()) &&
                    gtk_event_controller_get_propagation_phase(controller.get()) != GTK_PHASE_NONE;
        }
        if (takes) return false;
    }
    return true;
}

}  // namespace

// ---- SidebarView ----

SidebarView::SidebarView(BrowserWindowState& window, UserDefaults* defaults)
    : window_(window), column_(Gtk::Orientation::VERTICAL, 0), panel_(Gtk::Orientation::VERTICAL, 0) {
    installSidebarStyles();
    installContentStyles();
    set_name("mirl-sidebar");
    add_css_class("mirl-sidebar");
    header_ = std::make_unique<SidebarHeader>(window, defaults);
    pins_ = std::make_unique<PinnedTabGrid>(window);
    list_ = std::make_unique<TabListView>(window);
    controls_ = std::make_unique<SidebarControls>(
        window, window.sidebar,
        SidebarControls::Actions{
            .toggleExtensions = [&window] { window.sidebar.toggleExtensions(); },
            .manageExtensions = [&window] { window.openPage(BrowserPage::extensions); },
            .selectProfile = [&window](const Uuid& profileID) { window.selectProfile(profileID, false); },
            .editProfile = [&window] { window.editingProfileID = window.selectedProfileID.get(); },
        },
        defaults);
    divider_ = std::make_unique<SidebarDivider>(window);
    auto* lists = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, 0);
    lists->append(*pins_);
    lists->append(*list_);
    auto& environment = window_.application.environment();
    // `now()` reads `clock_`, and the closures given to the list area read `motion_`, so the clock
    // comes first, then the motion, then the area.
    clock_ = &environment.clock;
    motion_ = std::make_unique<ProfileSwitchMotion>(
        ProfileSwitchMotion::Window{window_.profileSwitch, window_.selectedProfileID, window_.application.profiles},
        environment.mainQueue, environment.clock);
    motion_->reduceMotion = environment.desktop.reduceMotion;
    listArea_ = std::make_unique<ShiftedArea>(*lists, [this] { return listOffset(); },
                                              [this] { return motion_->moving(now()); });
    motion_->started.connect([this] { static_cast<ShiftedArea&>(*listArea_).follow(); });
    // Null when the window's application is not the full `BrowserApplication`. The tray is then
    // given no downloads and the weather chip is not made, which is why later code tests
    // `weatherChip_`.
    auto* application = dynamic_cast<BrowserApplication*>(&window.application);
    tray_ = std::make_unique<TrayView>(window, window.traySwipeDistance, windowActions(window),
                                       application ? &application->downloads() : nullptr,
                                       [this] { settleTray(std::nullopt, 0); });
    tray_->set_margin_start(8);
    tray_->set_margin_end(8);
    tray_->sectionPicked().connect([this](TraySection section) { traySection_ = section; });
    // The slot keeps no progress of its own and reads `trayProgress_` through this closure, so the
    // member has to be set before `follow()` is called.
    traySlot_ = std::make_unique<TraySlot>(*tray_, [this] { return trayProgress_; });
    controls_->setTrayAction([this] { toggleTray(); });
    column_.append(*header_);
    column_.append(*listArea_);
    // The bottom panel: the tray over the controls, pulled open by scrolls near its bottom. Media
    // playing in the window's tabs shows its players at its top, below the tab list.
    mediaPlayers_ = std::make_unique<SidebarMediaPlayers>(window, window.sidebarMedia, window.tabStrip,
                                                          windowActions(window));
    mediaPlayers_->set_margin_start(8);
    mediaPlayers_->set_margin_end(8);
    mediaPlayers_->set_margin_bottom(8);
    panel_.append(*mediaPlayers_);
    if (application) {
        weatherChip_ = std::make_unique<WeatherChip>(window, *application, defaults);
        panel_.append(*weatherChip_);
    }
    // An offered update shows its card at the bottom of the sidebar, above the tray.
    if (auto* updates = SoftwareUpdateManager::shared()) {
        updateReminder_ = std::make_unique<SoftwareUpdateReminder>(*updates);
        updateReminder_->set_margin_start(8);
        updateReminder_->set_margin_end(8);
        panel_.append(*updateReminder_);
    }
    panel_.append(*traySlot_);
    // The extension strip stands just above the controls row.
    strip_ = std::make_unique<ExtensionStripView>(window, window.sidebar, window.tabStrip,
                                                  windowActions(window), defaults);
    strip_->fallbackAnchor = [this]() -> Gtk::Widget* { return &controls_->extensionsButton(); };
    panel_.append(*strip_);
    panel_.append(*controls_);
    // The panel keeps to its content at the bottom, whatever its children ask: the list takes
    // the spare height.
    controls_->set_vexpand(false);
    panel_.set_vexpand(false);
    column_.append(panel_);
    column_.set_parent(*this);
    divider_->set_parent(*this);

    gestures_ = std::make_unique<SidebarGestures>(
        SidebarGestures::Window{
            .context = window_,
            .omnibar = window_.omnibar,
            .tabList = window_.tabList,
            .profileSwitch = window_.profileSwitch,
            .traySwipeDistance = window_.traySwipeDistance,
            .switchProfile = [this](int offset, bool animated) { window_.switchProfile(offset, animated); },
        },
        environment.mainQueue);
    gestures_->reduceMotion = environment.desktop.reduceMotion;
    // The tracker reports the end of a touchpad scroll through `scrollEnded()`, for toolkits that
    // send no end of their own.
    phases_ = std::make_unique<ScrollPhaseTracker>(environment.mainQueue, [this] { scrollEnded(); });
    trayPull_ = std::make_unique<TrayScrollDriverView>(panel_, environment.mainQueue, environment.clock, false);
    trayPull_->sheetShown = [this] {
        auto* native = window_.nativeWindow();
        return native && native->hasAttachedSheet();
    };
    auto& pull = trayPull_->driver();
    pull.changed = [this](double progress) { followTrayPull(progress, false); };
    pull.discreteChanged = [this](double progress) { followTrayPull(progress, true); };
    // A pull let go towards open shows the section used last, or the downloads when none has been
    // shown yet. The speed of the pull is carried into the settling motion.
    pull.settled = [this](bool open, double velocity) {
        settleTray(open ? std::optional(traySection_.value_or(TraySection::downloads)) : std::nullopt, velocity);
    };
    // Runs after the slot, the controls, the gestures and the pull driver exist, since it writes
    // to all four. It also gives the panel its first accessible label.
    setTrayProgress(0);
    gestures_->tray.section = [this] { return traySection_; };
    gestures_->tray.setSection = [this](TraySection section, bool) { showTraySection(section); };
    // The current IDs are remembered before the first `update()`. Otherwise it would take them for
    // changes and could, for one, toggle the tray of a window that has just opened.
    shownTrayToggle_ = window_.sidebar.trayToggleID.get();
    shownProfile_ = window_.selectedProfileID.get();
    shownTransition_ = window_.profileSwitch.transitionID.get();
    motion_->restart();
    // Scrolls happen where the pointer is.
    auto motion = Gtk::EventControllerMotion::create();
    // Capturing notes the pointer's place before the rows see the motion. Scroll events carry no
    // position here, so `pointer_` supplies it.
    motion->set_propagation_phase(Gtk::PropagationPhase::CAPTURE);
    motion->signal_enter().connect([this](double x, double y) { pointer_ = {x, y}; });
    motion->signal_motion().connect([this](double x, double y) { pointer_ = {x, y}; });
    add_controller(motion);
    // The key controller sits on the window's root, which is there only while the widget is in a
    // window, so it is attached and removed with realization.
    signal_realize().connect([this] { watchWindow(); });
    signal_unrealize().connect([this] { unwatchWindow(); });

    // What the sidebar itself reads of the window: the selected tab's address, load, security and
    // history in the header; the profiles and the one shown, in the controls and the look; the
    // profile switch's slide and swipe; whether pins stand above the list; the window buttons'
    // height; the end of a drag; the tray's toggle and the extensions button. Its lists, tray,
    // strip, chip and cards follow what they show themselves.
    auto schedule = [this] { scheduleUpdate(); };
    selection_ = std::make_unique<SelectedTabChanges>(
        SelectedTabChanges::of(window_),
        [](BrowserTab& tab) {
            return SelectedTabChanges::Signals{&tab.page.changed(),      &tab.url.changed(),
                                               &tab.loading.changed(),   &tab.secure.changed(),
                                               &tab.canGoBack.changed(), &tab.canGoForward.changed(),
                                               &tab.isDisposed.changed()};
        },
        nullptr, schedule);
    auto& shift = window_.profileSwitch;
    for (auto* published :
         {&window_.selectedProfileID.changed(), &window_.application.profiles.changed(),
          &window_.application.preferencesChanged(), &window_.chrome.controlsCenterY.changed(),
          &window_.sidebar.trayToggleID.changed(), &window_.sidebar.extensionsVisible.changed(),
          &window_.tabList.draggedTabID.changed(), &window_.tabList.draggedFolderID.changed(),
          &shift.transitionID.changed(), &shift.transitionOrigin.changed(), &shift.transitionStart.changed(),
          &shift.swipeDistance.changed(), &shift.resistance.changed()})
        observers_.push_back(published->connect(schedule));
    observers_.push_back(window_.tabStrip.changes.connect([this](const TabListChange&) { scheduleUpdate(); }));
    observers_.push_back(window_.tabStrip.arrangementChanged.connect([this](const Uuid&) { scheduleUpdate(); }));
    // The window's light or dark look: the user's choice and the desktop's scheme it follows.
    observers_.push_back(MirlAppearance::shared().systemScheme.changed().connect([this] { scheduleUpdate(); }));
    observers_.push_back(window_.application.environment().defaults.changed().connect([this](const std::string& key) {
        if (key == appearanceChoiceKey) scheduleUpdate();
    }));
    // The first update is made directly, so the children have their state before the first frame.
    update();
}

SidebarView::~SidebarView() {
    // This uses `gestures_` and `phases_` and takes controllers off widgets, so it goes first,
    // while all of them still exist.
    unwatchWindow();
    // The wrappers hold the members' widgets: they go first.
    trayPull_.reset();
    panel_.remove(*strip_);
    strip_.reset();
    panel_.remove(*traySlot_);
    panel_.remove(*mediaPlayers_);
    if (weatherChip_) panel_.remove(*weatherChip_);
    if (updateReminder_) panel_.remove(*updateReminder_);
    column_.remove(*listArea_);
    traySlot_.reset();
    listArea_.reset();
    // The tick and the observers capture `this`. They are stopped here so that none can run on a
    // view that is partly torn down.
    if (settleTick_) remove_tick_callback(settleTick_);
    update_.cancel();
    selection_.reset();
    for (auto& c : observers_) c.disconnect();
    column_.unparent();
    divider_->unparent();
}

void SidebarView::setFloating(bool floating) {
    if (floating_ == floating) return;
    floating_ = floating;
    // The dock insets a floating sidebar.
    if (auto* dock = get_parent()) dock->queue_allocate();
    scheduleUpdate();
}

void SidebarView::scheduleUpdate() {
    update_.schedule();
}

void SidebarView::update() {
    // A pending update would only repeat this one, so it is dropped.
    update_.cancel();
    selection_->follow();
    // Another profile closes the tray at once and forgets its section.
    if (shownProfile_ != window_.selectedProfileID.get()) {
        shownProfile_ = window_.selectedProfileID.get();
        trayPull_->driver().reset();
        cancelTraySettle();
        traySection_.reset();
        setTrayProgress(0);
    }
    // A new transition ID restarts the motion before `follow()` below asks it for the offset, so
    // the list starts from the new slide's first position.
    if (shownTransition_ != window_.profileSwitch.transitionID.get()) {
        shownTransition_ = window_.profileSwitch.transitionID.get();
        motion_->restart();
    }
    if (shownTrayToggle_ != window_.sidebar.trayToggleID.get()) {
        shownTrayToggle_ = window_.sidebar.trayToggleID.get();
        toggleTray();
    }
    const bool dark = windowDrawsDark(window_);
    if (dark != has_css_class("dark")) {
        if (dark) add_css_class("dark");
        else remove_css_class("dark");
        // The dock draws the floating card in the same look.
        if (auto* dock = get_parent()) dock->queue_draw();
    }
    header_->update(dark, floating_);
    pins_->update();
    // Pins shown as a row above the new-tab row, with no grid above them, keep off the header.
    list_->set_margin_top(!pins_->present() && !window_.rowPinnedTabs().empty() ? 10 : 0);
    controls_->update();
    strip_->update();
    if (weatherChip_) weatherChip_->update();
    // A drag of a tab or a group that ended leaves no insertion indicator behind.
    if (!window_.tabList.draggedTabID.get() && !window_.tabList.draggedFolderID.get() &&
        list_->dropPosition())
        list_->dragLeave();
    static_cast<ShiftedArea&>(*listArea_).follow();
    showPreviews();
    queue_draw();
}

void SidebarView::showPreviews() {
    auto& area = static_cast<ShiftedArea&>(*listArea_);
    // Before the first layout the area has no width, and the preferred sidebar width stands in for
    // it; a width of 0 would leave no distance between the list and its neighbours.
    const double width = area.get_width() > 0 ? area.get_width() : window_.preferences().sidebarWidth;
    area.showPreviews(motion_->previews(now(), width), listOffset(), window_);
}

std::vector<ProfileSidebarPreviewView*> SidebarView::profilePreviews() const {
    return static_cast<const ShiftedArea&>(*listArea_).previews();
}

// The one place that changes the tray's opening. The pull driver, the gestures, the slot and the
// controls each hold or show the value, and setting one of them alone would let the next scroll
// start from an old opening.
void SidebarView::setTrayProgress(double progress) {
    // The panel reads as the tray once it opens at all.
    if ((progress == 0) != (trayProgress_ == 0) || !panelLabelled_) {
        panelLabelled_ = true;
        setAccessibleLabel(panel_, progress == 0 ? "sidebar controls" : "tray");
    }
    trayProgress_ = progress;
    trayPull_->driver().progress = progress;
    gestures_->tray.progress = progress;
    static_cast<TraySlot&>(*traySlot_).follow();
    controls_->setTrayExpansion(progress);
}

void SidebarView::showTraySection(TraySection section) {
    traySection_ = section;
    tray_->setSection(section);
}

void SidebarView::toggleTray() {
    settleTray(trayToggleTarget(trayProgress_, traySection_), 0);
}

// No section means close. Closing leaves `traySection_` as it is, so the next pull can bring back
// the same section. The motion starts from the opening shown now, so a tray caught half way turns
// round without a jump.
void SidebarView::settleTray(std::optional<TraySection> section, double velocity) {
    cancelTraySettle();
    if (section) showTraySection(*section);
    settle_ = TraySettle::towards(section.has_value(), trayProgress_, velocity);
    // With reduced motion, or when there are no frames to animate on, the tray goes straight to
    // its end.
    if (gestures_->reduceMotion || !get_mapped()) {
        setTrayProgress(settle_.to);
        return;
    }
    settleStart_ = 0;
    settleTick_ = add_tick_callback([this](const Glib::RefPtr<Gdk::FrameClock>& clock) {
        auto now = clock->get_frame_time();
        // The time is counted from the first frame delivered, not from the call, so a late first
        // frame does not skip the start of the motion.
        if (!settleStart_) settleStart_ = now;
        double t = static_cast<double>(now - settleStart_) / 1e6;
        setTrayProgress(settle_.at(t));
        if (!settle_.done(t)) return true;
        settleTick_ = 0;
        return false;
    });
}

// Stops the motion and leaves the tray where it is. The settling motion and the easing of a
// wheel's notch share `settleTick_`, so this ends either, and at most one runs at a time.
void SidebarView::cancelTraySettle() {
    if (settleTick_) remove_tick_callback(settleTick_);
    settleTick_ = 0;
}

void SidebarView::finishTraySettle() {
    if (!settleTick_) return;
    remove_tick_callback(settleTick_);
    settleTick_ = 0;
    setTrayProgress(settle_.to);
}

// Seconds on the clock that `motion_` was also given, so times from here can be compared with the
// ones it keeps.
double SidebarView::now() const { return std::chrono::duration<double>(clock_->monotonic()).count(); }

double SidebarView::listOffset() const { return motion_->listOffset(now()); }

// Where the list is drawn, as against `listOffset()`, where the motion wants it; the two differ
// while the list eases back.
double SidebarView::shownListOffset() const { return static_cast<const ShiftedArea&>(*listArea_).shown(); }

void SidebarView::watchWindow() {
    auto* root = dynamic_cast<Gtk::Widget*>(get_root());
    // Nothing is done when the same root is already watched, so the controllers are not added
    // twice. `watched_` remembers the root, because they must later be removed from the widget
    // they were added to.
    if (!root || root == watched_) return;
    unwatchWindow();
    watched_ = root;
    gestures_->moved();

    auto scroll = Gtk::EventControllerScroll::create();
    scroll->set_flags(Gtk::EventControllerScroll::Flags::BOTH_AXES);
    scroll->set_propagation_phase(Gtk::PropagationPhase::CAPTURE);
    // The handler captures a plain pointer. A counted one held by the controller's own signal
    // would be a reference to itself and would keep it alive for good.
    auto* scrolls = scroll.get();
    scroll->signal_scroll_begin().connect([this] {
        // A new gesture: the one before it is over.
        if (!phases_->running()) return;
        phases_->finish();
        scrollEnded();
    });
    scroll->signal_scroll().connect([this, scrolls](double dx, double dy) {
        SidebarScroll event;
        // The toolkit gives how far to scroll; the gestures take how far the content under the
        // fingers moves, the other way.
        event.dx = -dx;
        event.dy = -dy;
        // A touchpad's scrolls come in points, or, on X11, in wheel units from a touchpad
        // device. Where neither tells, the scroll is taken for a wheel's.
        auto* device = gtk_event_controller_get_current_event_device(GTK_EVENT_CONTROLLER(scrolls->gobj()));
        event.precise = gtk_event_controller_scroll_get_unit(scrolls->gobj()) == GDK_SCROLL_UNIT_SURFACE ||
                        (device && gdk_device_get_source(device) == GDK_SOURCE_TOUCHPAD);
        // A wheel's scrolls belong to no gesture and keep the event's default phase; a touchpad's
        // are numbered off by the tracker as begun or changed.
        if (event.precise) event.phase = phases_->next();
        event.shift = (scrolls->get_current_event_state() & Gdk::ModifierType::SHIFT_MASK) == Gdk::ModifierType::SHIFT_MASK;
        // One clock for the scrolls and the ends that the quiet timer makes.
        event.time = static_cast<double>(g_get_monotonic_time()) / 1e6;
        event.x = pointer_.first;
        event.y = pointer_.second;
        // Set for each scroll, as the sidebar may have been resized since the last one.
        gestures_->setBounds(get_width(), get_height());
        // The tray's area runs from its top to the sidebar's bottom, inside the panel's margins.
        double tx = 0, ty = 0;
        // Cleared first, so that a closed tray, whose slot has no height, leaves no area from an
        // earlier scroll.
        gestures_->tray.anchor.reset();
        if (traySlot_->get_height() > 0 && traySlot_->translate_coordinates(*this, 0, 0, tx, ty))
            gestures_->tray.anchor = SidebarGestures::Area{8, ty, get_width() - 16.0, get_height() - ty - 8};
        // Returning true ends the event here, so the list under the pointer does not scroll as
        // well and the tray is not pulled by the same movement.
        if (gestures_->scroll(event, true)) return true;
        // What the profile and section swipes leave may pull the tray.
        unsigned phase = 0;
        // A wheel leaves the phase at 0. The pull takes the toolkit's own `dx` and `dy`, not the
        // reversed ones put in the event.
        if (event.phase == ScrollPhase::began) phase = TrayScrollReading::began;
        if (event.phase == ScrollPhase::changed) phase = TrayScrollReading::changed;
        double px = -1, py = -1;
        translate_coordinates(panel_, event.x, event.y, px, py);
        return trayPull_->scrolledAt(px, py, dx, dy, event.precise, phase);
    }, false);
    // The fingers lifted (a toolkit that tells).
    scroll->signal_scroll_end().connect([this] {
        // Without a running phase there is nothing to end, for instance when the quiet timer was
        // quicker than the toolkit.
        if (!phases_->running()) return;
        phases_->finish();
        scrollEnded();
    });

    auto click = Gtk::GestureClick::create();
    click->set_button(GDK_BUTTON_PRIMARY);
    click->set_propagation_phase(Gtk::PropagationPhase::CAPTURE);
    auto* clicks = click.get();
    click->signal_pressed().connect([this, clicks](int, double x, double y) {
        gestures_->pressed(true);
        // A press on bare sidebar ends the multi-selection; rows, tiles and controls take their own.
        if (reachesSidebarBackground(pick(x, y), *this)) window_.tabList.clearSelection();
        // The press still reaches its target.
        clicks->set_state(Gtk::EventSequenceState::DENIED);
    });

    auto keys = Gtk::EventControllerKey::create();
    keys->set_propagation_phase(Gtk::PropagationPhase::CAPTURE);
    keys->signal_key_pressed().connect([this](guint key, guint, Gdk::ModifierType) {
        // Escape ends a gesture but is not consumed: false lets the key go on to the address bar,
        // a page or whatever else has the focus.
        if (key == GDK_KEY_Escape) gestures_->escape();
        return false;
    }, false);

    // Scrolls and presses over the sidebar reach it before its rows; keys anywhere in the window.
    controllers_ = {keys};
    root->add_controller(keys);
    own_ = {scroll, click};
    for (auto& controller : own_) add_controller(controller);
}

// Can be called with nothing watched, as the destructor does after an unrealize. The two lists are
// kept apart because one set of controllers belongs to the root and the other to the sidebar
// itself.
void SidebarView::unwatchWindow() {
    if (watched_)
        for (auto& controller : controllers_) watched_->remove_controller(controller);
    controllers_.clear();
    for (auto& controller : own_) remove_controller(controller);
    own_.clear();
    if (watched_) gestures_->moved();
    watched_ = nullptr;
    phases_->finish();
}

// Makes the ending event that closes a touchpad gesture, with no movement in it. It is reached
// from the quiet timer, from a new scroll that begins before the old one ended, and from the
// toolkit's own end. Both the gestures and the tray's pull are told, as either may have taken the
// scrolls before.
void SidebarView::scrollEnded() {
    SidebarScroll event;
    event.precise = true;
    event.phase = ScrollPhase::ended;
    event.time = static_cast<double>(g_get_monotonic_time()) / 1e6;
    gestures_->scroll(event, false);
    double px = -1, py = -1;
    translate_coordinates(panel_, pointer_.first, pointer_.second, px, py);
    trayPull_->scrolledAt(px, py, 0, 0, true, TrayScrollReading::ended);
}

void SidebarView::followTrayPull(double progress, bool eased) {
    // The pull now leads, and a settling motion left running would overwrite its progress on the
    // next frame.
    cancelTraySettle();
    if (!traySection_) showTraySection(TraySection::downloads);
    if (!eased || gestures_->reduceMotion || !get_mapped()) {
        setTrayProgress(progress);
        return;
    }
    // A wheel's notch eases the tray to its new opening.
    trayEase_.set(trayProgress_);
    trayEase_.animate(progress, AnimationCurve::spring(0.18, 1), now());
    // Stored in `settleTick_` so that a further notch, a toggle or a change of profile stops the
    // easing through `cancelTraySettle()`. A further notch then eases on from the opening reached
    // so far.
    settleTick_ = add_tick_callback([this](const Glib::RefPtr<Gdk::FrameClock>&) {
        const double time = now();
        setTrayProgress(trayEase_.value(time));
        if (trayEase_.animating(time)) return true;
        settleTick_ = 0;
        return false;
    });
}

Gtk::SizeRequestMode SidebarView::get_request_mode_vfunc() const { return Gtk::SizeRequestMode::CONSTANT_SIZE; }

void SidebarView::measure_vfunc(Gtk::Orientation orientation, int, int& minimum, int& natural,
                                int& minimumBaseline, int& naturalBaseline) const {
    minimumBaseline = naturalBaseline = -1;
    minimum = natural = 0;
    if (orientation == Gtk::Orientation::VERTICAL) {
        int m = 0, n = 0, b = 0;
        column_.measure(orientation, -1, m, n, b, b);
        // The smallest height is also the natural one, so the sidebar never asks for the full
        // length of its list. In width it asks for nothing and takes what the dock gives.
        minimum = natural = m;
    }
}

void SidebarView::size_allocate_vfunc(int width, int height, int baseline) {
    int m = 0, n = 0, b = 0;
    // The measured values are not used; GTK warns when a widget is allocated without having been
    // measured first.
    column_.measure(Gtk::Orientation::HORIZONTAL, -1, m, n, b, b);
    column_.size_allocate(Gtk::Allocation(0, 0, width, height), baseline);
    divider_->measure(Gtk::Orientation::HORIZONTAL, -1, m, n, b, b);
    // The divider lies over the column's last 8 pixels and takes no room from it: at a width of
    // 260 it starts at 252. It is drawn after the column for the same reason.
    divider_->size_allocate(Gtk::Allocation(width - 8, 0, 8, height), baseline);
}

void SidebarView::snapshot_vfunc(const Glib::RefPtr<Gtk::Snapshot>& snapshot) {
    snapshot_child(column_, snapshot);
    snapshot_child(*divider_, snapshot);
}

// ---- SidebarDock ----

SidebarDock::SidebarDock(BrowserWindowState& window, UserDefaults* defaults)
    : window_(window), view_(std::make_unique<SidebarView>(window, defaults)) {
    set_name("mirl-sidebar-dock");
    set_overflow(Gtk::Overflow::HIDDEN);
    view_->set_parent(*this);
    // The pointer is followed over the whole window: the toolkit tells a widget of the pointer
    // leaving only if it saw it come, which a sidebar sliding under a resting pointer never does.
    signal_realize().connect([this] { watchPointer(); });
    signal_unrealize().connect([this] { unwatchPointer(); });

    // `gdk_content_formats_builder_free_to_formats` below frees the builder and returns formats
    // the caller owns, which the wrapper takes over, so neither is released by hand.
    GdkContentFormatsBuilder* builder = gdk_content_formats_builder_new();
    for (const char* type : {"text/uri-list", "text/x-moz-url", "text/plain;charset=utf-8"})
        gdk_content_formats_builder_add_mime_type(builder, type);
    dropTarget_ = Gtk::DropTargetAsync::create(Glib::wrap(gdk_content_formats_builder_free_to_formats(builder)),
                                           Gdk::DragAction::COPY);
    dropTarget_->signal_accept().connect([this](const Glib::RefPtr<Gdk::Drop>& drop) {
        // Tabs and groups never land here, and a drag must offer an address format: answering
        // here stands in for the toolkit's own format check.
        auto formats = drop->get_formats();
        if (!shown_ || formats->contain_mime_type(std::string(tabDragFormat)) ||
            formats->contain_mime_type(std::string(folderDragFormat)))
            return false;
        return formats->contain_mime_type("text/uri-list") || formats->contain_mime_type("text/x-moz-url") ||
               formats->contain_mime_type("text/plain;charset=utf-8");
    }, false);
    dropTarget_->signal_drop().connect([this](const Glib::RefPtr<Gdk::Drop>& drop, double, double) {
        // The drop is captured so that it lives until the addresses are read and `finish` is
        // called. True is returned straight away to claim the drop; with no address found,
        // finishing with no action tells the source that nothing was copied.
        readDroppedAddresses(drop, [this, drop](std::vector<Url> addresses) {
            for (const auto& address : addresses) window_.openTab(address, window_.selectedProfileID.get());
            drop->finish(addresses.empty() ? static_cast<Gdk::DragAction>(0) : Gdk::DragAction::COPY);
        });
        return true;
    }, false);
    add_controller(dropTarget_);

    // The dock shows the sidebar presented or revealed by the pointer, at its width.
    for (auto* published : {&window_.sidebar.sidebarPresented.changed(), &window_.sidebar.hoveredSidebar.changed(),
                            &window_.application.preferencesChanged()})
        observers_.push_back(published->connect([this] { update_.schedule(); }));
    observers_.push_back(window_.application.environment().desktop.reduceMotionChanged.connect([this] { update(); }));
    // Starts from the look the view has, so the first `updateFloating` sees a real change or none.
    targetFloating_ = view_->floating();
    update();
}

SidebarDock::~SidebarDock() {
    update_.cancel();
    unwatchPointer();
    cancelDocking();
    if (tick_) remove_tick_callback(tick_);
    for (auto& c : observers_) c.disconnect();
    view_->unparent();
}

// A presented sidebar counts as docked even when the hover flag is set too. `updateFloating` must
// run before `slide`: it reads `shown_` as the state up to now, and `slide` overwrites it.
void SidebarDock::update() {
    update_.cancel();
    bool presented = window_.sidebar.sidebarPresented.get();
    bool hovered = window_.sidebar.hoveredSidebar.get();
    bool shown = presented || hovered;
    const bool reduceMotion = window_.application.environment().desktop.reduceMotion;
    updateFloating(!presented && hovered, shown, reduceMotion);
    slide(shown, hovered ? 0.22 : 0.3, !reduceMotion);
}

void SidebarDock::cancelDocking() {
    if (!dockTask_) return;
    window_.application.environment().mainQueue.cancel(*dockTask_);
    dockTask_.reset();
}

void SidebarDock::updateFloating(bool floating, bool shown, bool reduceMotion) {
    // While it hides, the sidebar keeps its look and slides out in it.
    if (!shown) {
        // A docking still waiting would change the look in the middle of the slide out. The target
        // is set back to the present look, so the next showing is compared with what is really
        // there.
        cancelDocking();
        targetFloating_ = view_->floating();
        return;
    }
    // Nothing to do when the look is already on its way, except when reduced motion finds a
    // docking still waiting; that one is then carried out at once.
    if (floating == targetFloating_ && !(reduceMotion && dockTask_)) return;
    cancelDocking();
    targetFloating_ = floating;
    // A card already out that becomes docked keeps its floating look for `dockingDelay` seconds
    // and then changes in one step. In the other cases, such as a hidden sidebar coming in, the
    // look changes at once.
    if (view_->floating() && shown_ && !floating && !reduceMotion && view_->get_visible() && get_mapped()) {
        dockTask_ = window_.application.environment().mainQueue.postAfter(
            std::chrono::milliseconds(static_cast<int>(dockingDelay * 1000)), [this] {
                // The task has run, so its handle is dropped before anything could try to cancel
                // it.
                dockTask_.reset();
                if (targetFloating_) return;
                view_->setFloating(false);
                queue_allocate();
                queue_draw();
            });
        return;
    }
    view_->setFloating(floating);
    queue_allocate();
}

void SidebarDock::slide(bool shown, double duration, bool animated) {
    double width = window_.preferences().sidebarWidth;
    // Hidden, a sidebar 260 wide stands at -292, 32 pixels further than its own width.
    double target = shown ? 0 : -(width + 32);
    bool change = !initialized_ || shown != shown_ || target != target_;
    shown_ = shown;
    // Set before the early return, so a dock that is sliding out already lets clicks through to
    // what lies under it.
    set_can_target(shown);
    // Without animation a running slide is cut short at its target.
    if (!change && !(!animated && tick_)) return;
    target_ = target;
    // The first call places the sidebar without a slide, and an unmapped dock or a distance of
    // almost nothing is not worth one either.
    bool animate = animated && initialized_ && get_mapped() && std::abs(offset_ - target) > 0.01;
    initialized_ = true;
    if (tick_) {
        remove_tick_callback(tick_);
        tick_ = 0;
    }
    if (!animate) {
        offset_ = target;
        view_->set_visible(shown);
        queue_allocate();
        return;
    }
    // The view has to be visible for the whole slide, in or out; `finishMotion` hides it once it
    // is out of sight.
    view_->set_visible(true);
    // Starting from the present offset lets a slide that is turned round half way go back from
    // where it is.
    from_ = offset_;
    duration_ = duration;
    startTime_ = 0;
    tick_ = add_tick_callback([this](const Glib::RefPtr<Gdk::FrameClock>& clock) {
        if (startTime_ == 0) startTime_ = clock->get_frame_time();
        double elapsed = static_cast<double>(clock->get_frame_time() - startTime_) / 1e6;
        double progress = std::min(elapsed / duration_, 1.0);
        // Sliding in from -292, half of the duration brings the offset to about -20, as the curve
        // has covered about 93% of the way.
        offset_ = from_ + (target_ - from_) * slideEasing(progress);
        queue_allocate();
        if (progress < 1) return true;
        // Cleared before `finishMotion`, which would otherwise remove the very callback that is
        // running and about to end itself by returning false.
        tick_ = 0;
        finishMotion();
        return false;
    });
}

void SidebarDock::finishMotion() {
    if (tick_) {
        remove_tick_callback(tick_);
        tick_ = 0;
    }
    offset_ = target_;
    view_->set_visible(shown_);
    queue_allocate();
    // A pointer resting while the sidebar slid under it or away sent no motion: ask where it is.
    if (auto place = pointerPlace()) {
        const bool inside = place->first >= 0 && place->first <= get_width() && place->second >= 0 &&
                            place->second <= get_height();
        checkHover(place->first, place->second, inside);
    }
}

void SidebarDock::watchPointer() {
    auto* root = dynamic_cast<Gtk::Widget*>(get_root());
    if (!root || root == pointerWatched_) return;
    unwatchPointer();
    pointerWatched_ = root;
    pointerMotion_ = Gtk::EventControllerMotion::create();
    pointerMotion_->set_propagation_phase(Gtk::PropagationPhase::CAPTURE);
    auto follow = [this](double x, double y) {
        double dockX = 0, dockY = 0;
        if (!pointerWatched_ || !pointerWatched_->translate_coordinates(*this, x, y, dockX, dockY)) return;
        checkHover(dockX, dockY, dockX >= 0 && dockX <= get_width() && dockY >= 0 && dockY <= get_height());
    };
    pointerMotion_->signal_enter().connect(follow);
    pointerMotion_->signal_motion().connect(follow);
    // The place does not matter here: `inside` is false, which is enough to count as having left.
    pointerMotion_->signal_leave().connect([this] { checkHover(-1, -1, false); });
    root->add_controller(pointerMotion_);
}

void SidebarDock::unwatchPointer() {
    if (pointerWatched_ && pointerMotion_) pointerWatched_->remove_controller(pointerMotion_);
    pointerMotion_.reset();
    pointerWatched_ = nullptr;
}

// Gives the pointer's place in the dock's coordinates. No value means it could not be found out,
// and the caller then leaves the hover as it is, while (-1, -1) means that the pointer is known to
// be off the window.
std::optional<std::pair<double, double>> SidebarDock::pointerPlace() {
    auto* native = get_native();
    if (!native) return std::nullopt;
    GdkSurface* surface = gtk_native_get_surface(native->gobj());
    GdkSeat* seat = gdk_display_get_default_seat(gtk_widget_get_display(GTK_WIDGET(gobj())));
    GdkDevice* pointer = seat ? gdk_seat_get_pointer(seat) : nullptr;
    if (!surface || !pointer) return std::nullopt;
    double x = 0, y = 0;
    // Off the window the pointer is outside the sidebar, wherever it is.
    if (!gdk_surface_get_device_position(surface, pointer, &x, &y, nullptr)) return std::pair{-1.0, -1.0};
    double originX = 0, originY = 0;
    // A surface can be larger than the window's widget, for example by the shadow around it.
    // Taking off this origin turns surface coordinates into the widget's before they are
    // translated to the dock.
    gtk_native_get_surface_transform(native->gobj(), &originX, &originY);
    double dockX = 0, dockY = 0;
    if (!gtk_widget_translate_coordinates(GTK_WIDGET(native->gobj()), GTK_WIDGET(gobj()), x - originX, y - originY,
                                          &dockX, &dockY))
        return std::nullopt;
    return std::pair{dockX, dockY};
}

void SidebarDock::checkHover(double x, double, bool inside) {
    // Matters only for a card brought out by the pointer; a presented sidebar is not closed by the
    // pointer leaving.
    if (!shown_ || !view_->floating() || window_.sidebar.sidebarPresented.get() ||
        !window_.sidebar.hoveredSidebar.get())
        return;
    double width = window_.preferences().sidebarWidth;
    // Measured against the preferred width, edges included: with a width of 260, x = 260 is still
    // on the sidebar and x = 261 has left it. The height is already covered by `inside`.
    if (inside && x >= 0 && x <= width) {
        hoverHasPointer_ = true;
        return;
    }
    // Until the pointer has once been on the card, its being elsewhere does not close it; a card
    // still on its way to the pointer would otherwise hide at once.
    if (!hoverHasPointer_) return;
    // The site settings opened from the sidebar keep it out.
    const auto& panel = window_.sitePanelController;
    // `hoverHasPointer_` stays set on this path, so after the panel closes the next movement
    // outside hides the card.
    if (panel.visible.get() && panel.trigger == SiteSettingsSource::sidebar) return;
    hoverHasPointer_ = false;
    // The change notifies the dock's observer, which schedules the update that slides the card
    // out.
    window_.sidebar.hoveredSidebar = false;
}

Gtk::SizeRequestMode SidebarDock::get_request_mode_vfunc() const { return Gtk::SizeRequestMode::CONSTANT_SIZE; }

void SidebarDock::measure_vfunc(Gtk::Orientation, int, int& minimum, int& natural, int& minimumBaseline,
                                int& naturalBaseline) const {
    // The dock asks for no room of its own and fills whatever its parent allots.
    minimum = natural = 0;
    minimumBaseline = naturalBaseline = -1;
}

void SidebarDock::size_allocate_vfunc(int width, int height, int baseline) {
    int m = 0, n = 0, b = 0;
    view_->measure(Gtk::Orientation::HORIZONTAL, -1, m, n, b, b);
    // Floating, the sidebar is a card inset on every edge over the page.
    const int inset = view_->floating() ? floatingInset : 0;
    // With an inset of 8, a dock of 260 by 800 would give the card 244 by 784. The lower limit of
    // 0 keeps a very small dock from asking for a negative size.
    view_->size_allocate(Gtk::Allocation(static_cast<int>(std::lround(offset_)) + inset, inset,
                                         std::max(width - 2 * inset, 0), std::max(height - 2 * inset, 0)),
                         baseline);
}

void SidebarDock::snapshot_vfunc(const Glib::RefPtr<Gtk::Snapshot>& snapshot) {
    if (!view_->get_visible()) return;
    if (!view_->floating()) {
        snapshot_child(*view_, snapshot);
        return;
    }
    // The floating card: the profile's own surface with rounded corners and a soft shadow,
    // its content clipped to the corners.
    const bool dark = windowDrawsDark(window_);
    auto colour = toRGBA(blendedProfileTint(window_, window_.profileSwitch, dark), 0.97);
    const float inset = floatingInset;
    graphene_rect_t card = GRAPHENE_RECT_INIT(static_cast<float>(offset_) + inset, inset,
                                              std::max(static_cast<float>(get_width()) - 2 * inset, 0.f),
                                              std::max(static_cast<float>(get_height()) - 2 * inset, 0.f));
    // This outer clip moves with the offset and bounds the shadow as well as the card.
    graphene_rect_t area = GRAPHENE_RECT_INIT(static_cast<float>(offset_), 0, static_cast<float>(get_width()),
                                              static_cast<float>(get_height()));
    GskRoundedRect areaClip;
    gsk_rounded_rect_init_from_rect(&areaClip, &area, floatingAreaCornerRadius);
    gtk_snapshot_push_rounded_clip(snapshot->gobj(), &areaClip);
    GskRoundedRect rounded;
    gsk_rounded_rect_init_from_rect(&rounded, &card, floatingCornerRadius);
    GdkRGBA shadow{0, 0, 0, 0.18f};
    // Drawn before the card's own clip is pushed, since an outset shadow lies outside the card and
    // that clip would cut it away.
    gtk_snapshot_append_outset_shadow(snapshot->gobj(), &rounded, &shadow, 3, 3, 0, 12);
    gtk_snapshot_push_rounded_clip(snapshot->gobj(), &rounded);
    gtk_snapshot_append_color(snapshot->gobj(), colour.gobj(), &card);
    snapshot_child(*view_, snapshot);
    // One pop for each of the two clips, the card's first and then the area's.
    gtk_snapshot_pop(snapshot->gobj());
    gtk_snapshot_pop(snapshot->gobj());
}

}  // namespace mirl
