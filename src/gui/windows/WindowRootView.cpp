#include "gui/windows/WindowRootView.h"

#include "core/profiles/ProfileTint.h"
#include "core/windows/WindowDownloads.h"
#include "gui/downloads/DownloadFlightOverlay.h"

#include <glibmm/main.h>
#include <gtkmm/eventcontrollermotion.h>
#include <gtkmm/snapshot.h>
#include <gtkmm/window.h>

#include <chrono>

#include "core/app/Appearance.h"
#include "core/base/Desktop.h"
#include "core/base/UserDefaults.h"
#include "core/windows/TabSwitcher.h"
#include "core/tabs/BrowserTab.h"
#include "core/ui/WindowSurface.h"
#include "core/web/PageGeometry.h"
#include "core/passwords/PasswordVault.h"
#include "core/updates/SoftwareUpdateManager.h"
#include "core/windows/ApplicationState.h"
#include "core/windows/BrowserWindowState.h"
#include "core/windows/WindowProfileTint.h"
#include "gui/page/PageArea.h"
#include "gui/page/PageViewport.h"
#include "gui/sidebar/HoverCard.h"
#include "gui/sites/TarnveldIcon.h"
#include "gui/ui/KeyWindow.h"
#include "gui/ui/PopoverFocus.h"
#include "gui/ui/ViewUpdate.h"
#include "gui/updates/SoftwareUpdateCard.h"
#include "core/windows/SideChatColumn.h"
#include "gui/ai/SideChatPanel.h"
#include "gui/windows/BrowserToolbar.h"
#include "gui/windows/BrowserNotificationToast.h"
#include "gui/windows/ContentStyles.h"
#include "gui/windows/PasswordPromptLayer.h"
#include "gui/windows/SelectedTabChanges.h"
#include "gui/windows/TabSwitcherOverlay.h"
#include "gui/windows/WindowChrome.h"
#include "gui/windows/WindowColorScheme.h"

namespace mirl {

WindowRootView::WindowRootView(BrowserWindowState& state, UserDefaults* defaults)
    : state_(state),
      surface_(std::make_unique<ProfileWindowSurface>()),
      pageArea_(std::make_unique<PageArea>(state, defaults)),
      viewport_(std::make_unique<PageViewport>(state.application.environment().mainQueue,
                                               state.application.environment().background)),
      toast_(std::make_unique<BrowserNotificationToast>(state.feedback)),
      controls_(std::make_unique<WindowControls>(state, false)),
      fullscreenControls_(std::make_unique<WindowControls>(state, true)) {
    installContentStyles();
    set_name("mirl-window-root");
    set_hexpand(true);
    set_vexpand(true);
    set_size_request(800, 540);
    viewport_->setContent(*pageArea_);
    // The surface is the layer right under the page and paints it all in one colour.
    viewport_->setBackdrop([this]() -> std::optional<Gdk::RGBA> {
        auto paint = surface_->shown();
        return toRGBA(paint.color, paint.opacity);
    });
    surface_->set_parent(*this);
    surface_->opaqueChanged().connect([this] { markSurfaceOpacity(); });
    viewport_->set_parent(*this);
    toast_->set_parent(*this);
    // The save prompt stores through the application's vault, after the owner's check.
    if (auto* vault = state.application.passwordVault()) {
        passwordPrompt_ = std::make_unique<PasswordPromptLayer>(state.passwordFill, *vault,
                                                                state.application.environment().owner);
        passwordPrompt_->set_parent(*this);
    }
    if (auto* updates = SoftwareUpdateManager::shared()) {
        cornerReminder_ = std::make_unique<SoftwareUpdateReminder>(*updates);
        cornerReminder_->set_parent(*this);
    }
    hoverStrip_.set_size_request(8, -1);
    hideFromAccessibility(hoverStrip_);
    auto motion = Gtk::EventControllerMotion::create();
    motion->signal_enter().connect([this](double x, double y) {
        auto* window = dynamic_cast<Gtk::Window*>(get_root());
        if (!window || !isKeyWindow(*window)) return;
        double rx = 0, ry = 0;
        hoverStrip_.translate_coordinates(*this, x, y, rx, ry);
        double uptime = std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
        state_.revealSidebarOnHover(SidebarPresentation::Point{rx, ry}, uptime);
    });
    hoverStrip_.add_controller(motion);
    hoverStrip_.set_parent(*this);
    controls_->set_parent(*this);
    fullscreenControls_->set_parent(*this);
    fullscreenControls_->set_visible(false);
    switcher_ = std::make_unique<TabSwitcherOverlay>(state, state.tabSwitcher(),
                                                     [&state] { return state.currentGroups(); });
    switcher_->set_parent(*this);
    hoverCards_ = std::make_unique<HoverCardPresenter>(state);
    const auto& environment = state.application.environment();
    ghosts_ = std::make_unique<TabClosingGhosts>(environment.mainQueue, environment.clock);
    ghosts_->set_parent(*this);
    // Download flights cross the sidebar and the page, over everything else.
    flights_ = std::make_unique<DownloadFlightOverlay>(state);
    flights_->set_parent(*this);
    auto pointer = Gtk::EventControllerMotion::create();
    pointer->set_propagation_phase(Gtk::PropagationPhase::CAPTURE);
    pointer->signal_motion().connect([this](double x, double) { pointerX_ = x; });
    pointer->signal_enter().connect([this](double x, double) { pointerX_ = x; });
    pointer->signal_leave().connect([this] { pointerX_.reset(); });
    add_controller(pointer);
    state_.downloads->pointerOverSidebar = [this] {
        return pointerX_ && *pointerX_ >= 0 && *pointerX_ <= state_.preferences().sidebarWidth;
    };
    observers_.push_back(state_.tabClosing.connect([this](BrowserTab& tab) {
        TabClosingAnimation::play(tab, state_.application.environment().desktop.reduceMotion);
    }));

    // What the content shows of the window besides the page area's own: the selected tab and its
    // side chat, the profile's surface, the sidebar's presence, full screen and the controls,
    // whose colour follows the toolbar's.
    selection_ = std::make_unique<SelectedTabChanges>(
        SelectedTabChanges::of(state_),
        [](BrowserTab& tab) { return SelectedTabChanges::Signals{&tab.sideChatVisible.changed()}; }, nullptr,
        [this] { scheduleUpdate(); });
    for (auto* published :
         {&state_.selectedProfileID.changed(), &state_.application.profiles.changed(),
          &state_.application.preferencesChanged(), &state_.sidebar.sidebarPresented.changed(),
          &state_.sidebar.hoveredSidebar.changed(), &state_.chrome.isFullscreen.changed(),
          &state_.chrome.fullscreenControlsVisible.changed(), &state_.sideChat.width.changed(),
          &state_.profileSwitch.swipeDistance.changed(), &state_.profileSwitch.direction.changed(),
          &pageArea_->toolbar().darknessChanged()})
        observers_.push_back(published->connect([this] { scheduleUpdate(); }));
    observers_.push_back(state_.feedback.notice.changed().connect([this] { scheduleUpdate(); }));
    observers_.push_back(desktopContrastChanged().connect([this] { scheduleUpdate(); }));
    // The user's light or dark choice, and the desktop's scheme that "system" follows.
    observers_.push_back(
        MirlAppearance::shared().systemScheme.changed().connect([this] { scheduleUpdate(); }));
    // The accent colour is the preset colour 6.
    observers_.push_back(
        MirlAppearance::shared().accentRevision.changed().connect([this] { scheduleUpdate(); }));
    observers_.push_back(
        state_.application.environment().defaults.changed().connect([this](const std::string& key) {
            if (key == appearanceChoiceKey) scheduleUpdate();
        }));
    update();
}

WindowRootView::~WindowRootView() {
    state_.downloads->pointerOverSidebar = nullptr;
    update_.cancel();
    for (auto& c : observers_) c.disconnect();
    selection_.reset();
    for (auto* layer : layers()) layer->unparent();
}

std::vector<Gtk::Widget*> WindowRootView::layers() const {
    std::vector<Gtk::Widget*> result{surface_.get(), viewport_.get()};
    if (sideChatHandle_) result.push_back(sideChatHandle_.get());
    if (sideChat_) result.push_back(sideChat_.get());
    if (sidebar_) result.push_back(sidebar_);
    result.push_back(toast_.get());
    if (passwordPrompt_) result.push_back(passwordPrompt_.get());
    if (cornerReminder_) result.push_back(cornerReminder_.get());
    result.push_back(const_cast<Gtk::Box*>(&hoverStrip_));
    result.push_back(controls_.get());
    result.push_back(fullscreenControls_.get());
    if (switcher_) result.push_back(switcher_.get());
    if (omnibar_) result.push_back(omnibar_);
    if (ghosts_) result.push_back(ghosts_.get());
    if (flights_) result.push_back(flights_.get());
    if (onboarding_) result.push_back(onboarding_);
    return result;
}

void WindowRootView::setSidebar(Gtk::Widget& sidebar) {
    if (sidebar_) sidebar_->unparent();
    sidebar_ = &sidebar;
    sidebar_->insert_after(*this, *viewport_);
    scheduleUpdate();
}

void WindowRootView::setOmnibarOverlay(Gtk::Widget& overlay) {
    if (omnibar_) omnibar_->unparent();
    omnibar_ = &overlay;
    omnibar_->set_parent(*this);
    scheduleUpdate();
}

void WindowRootView::setOnboarding(Gtk::Widget* onboarding) {
    if (onboarding_) onboarding_->unparent();
    onboarding_ = onboarding;
    // The last child: drawn over every other layer and the first to take the pointer.
    if (onboarding_) onboarding_->set_parent(*this);
    queue_allocate();
}

void WindowRootView::installInto(Gtk::Window& window) {
    // Our own (empty) title bar: the page and the sidebar reach the top edge, and the window's
    // buttons are ours.
    // The window owns it, so it stays as long as the window.
    auto* titlebar = Gtk::make_managed<Gtk::Box>();
    titlebar->set_visible(false);
    window.set_titlebar(*titlebar);
    window.add_css_class("mirl-browser-window");
    // Already for the first frame, which may be styled before the first update.
    if (!WindowSurface::translucent(profileWindowTransparency(state_.selectedProfileRecord()),
                                    reduceTransparency()))
        window.add_css_class("opaque-surface");
    window.set_child(*this);
    keepPopoverFocusInWindows();
    // The window takes the content's colour scheme.
    scheduleUpdate();
}

void WindowRootView::markSurfaceOpacity() {
    // Under an opaque surface the window's own background is never seen: the style leaves it
    // out, where GL would shade it over the whole window on every frame.
    auto* window = dynamic_cast<Gtk::Window*>(get_root());
    if (!window) return;
    if (surface_->paintsOpaque()) window->add_css_class("opaque-surface");
    else window->remove_css_class("opaque-surface");
}

void WindowRootView::scheduleUpdate() {
    update_.schedule();
}

bool WindowRootView::reduceTransparency() const {
    return desktopPrefersHighContrast();
}

void WindowRootView::updateSideChat() {
    auto tab = state_.selectedTab();
    const bool shown = tab && tab->sideChatVisible.get() && state_.sideChat.available();
    if (shown && width_ > 0 && state_.sideChat.reservedWidth(width_) == 0) {
        // No room beside the page: the chat closes, as its close button would.
        state_.sideChat.close();
        return;
    }
    if (sideChat_ && (!shown || &sideChat_->tab() != tab.get())) {
        sideChat_->unparent();
        sideChat_.reset();
    }
    if (!shown) {
        if (sideChatHandle_) {
            sideChatHandle_->unparent();
            sideChatHandle_.reset();
        }
        return;
    }
    if (!sideChatHandle_) {
        sideChatHandle_ = std::make_unique<SideChatResizeHandle>(state_);
        sideChatHandle_->insert_after(*this, *viewport_);
    }
    if (!sideChat_) {
        sideChat_ = std::make_unique<SideChatAccessPanel>(state_, *tab);
        sideChat_->insert_after(*this, *sideChatHandle_);
        if (auto* panel = sideChat_->panel()) panel->focusComposer();
    }
}

void WindowRootView::update() {
    update_.cancel();
    selection_->follow();
    auto tab = state_.selectedTab();
    const Profile& profile = state_.selectedProfileRecord();
    // Switching profile closes the tab switcher without selecting its highlighted tab.
    const bool profileSwitched = shownProfile_ && *shownProfile_ != profile.id;
    if (profileSwitched) state_.tabSwitcher().finish(false);
    shownProfile_ = profile.id;
    // A private window is always dark.
    bool dark = windowDrawsDark(state_);
    bool reduce = reduceTransparency();
    bool reduceMotion = false;
    double transparency = profileWindowTransparency(profile);
    double inset = state_.sidebar.pageInset(state_.preferences());

    surface_->update(blendedProfileTint(state_, state_.profileSwitch, dark), transparency, reduce,
                     profileSwitched);
    if (auto* window = dynamic_cast<Gtk::Window*>(get_root())) {
        applyColorScheme(*window, dark ? ColorScheme::dark : ColorScheme::light);
        if (WindowSurface::translucent(transparency, reduce)) window->add_css_class("translucent");
        else window->remove_css_class("translucent");
    }
    markSurfaceOpacity();

    auto prefs = state_.preferences();
    viewport_->setContentID(PageGeometry::contentID(state_.selectedProfileID.get(),
                                                    tab ? std::optional<Uuid>(tab->id) : std::nullopt));
    viewport_->configure(state_.sidebar.pageLeadingInset(state_.preferences()), inset,
                         PageGeometry::cornerRadius(inset, state_.chrome.isFullscreen.get()), 0,
                         state_.sidebar.sidebarPresented.get(), reduceMotion,
                         prefs.effectiveResizeTransition(), reduce);

    PageArea::Environment environment{static_cast<double>(width_), static_cast<double>(height_), 0, dark, reduce};
    pageArea_->update(environment);
    updateSideChat();

    bool sidebarOut = state_.sidebar.sidebarPresented.get() || state_.sidebar.hoveredSidebar.get();
    BrowserNotificationToast::Inputs toast;
    toast.sidebarVisible = sidebarOut;
    toast.topBarVisible = state_.sidebar.topBarHeight(state_.preferences()) > 0;
    toast.transparency = transparency;
    toast.tint = tintColor(profile);
    toast.topInset = inset + 12;
    toast.trailingInset = inset + 12;
    toast.dark = dark;
    toast.reduceTransparency = reduce;
    toast_->update(toast);

    hoverStrip_.set_visible(!sidebarOut);
    // The sidebar shows the update's card itself while it is out.
    if (cornerReminder_) cornerReminder_->set_child_visible(!sidebarOut);
    // With the sidebar away the controls stand on the toolbar, which a page's colour can darken
    // or lighten against the window's own scheme.
    const bool overToolbar = !sidebarOut && pageArea_->showsToolbar();
    const bool controlsDark = overToolbar ? pageArea_->toolbar().palette().dark : dark;
    // Sidebar-only chrome keeps the controls in the sidebar's header: they come and go with it,
    // never over the page. The window's own chrome keeps them here, over the toolbar's leading
    // space or the sidebar's corner, and in full screen shows the full-screen controls while the
    // window asks for them.
    const bool sidebarChrome = prefs.effectiveSidebarOnlyChrome();
    const bool fullscreen = state_.chrome.isFullscreen.get();
    const bool fullscreenControls =
        fullscreen && state_.chrome.fullscreenControlsVisible.get() && !sidebarChrome;
    controls_->set_visible(!sidebarChrome && !fullscreen);
    controls_->update(controlsDark);
    fullscreenControls_->set_visible(fullscreenControls);
    fullscreenControls_->update(controlsDark);
    queue_allocate();
}

Gtk::SizeRequestMode WindowRootView::get_request_mode_vfunc() const { return Gtk::SizeRequestMode::CONSTANT_SIZE; }

void WindowRootView::measure_vfunc(Gtk::Orientation orientation, int, int& minimum, int& natural,
                                   int& minimumBaseline, int& naturalBaseline) const {
    minimum = natural = orientation == Gtk::Orientation::HORIZONTAL ? 800 : 540;
    minimumBaseline = naturalBaseline = -1;
}

void WindowRootView::size_allocate_vfunc(int width, int height, int baseline) {
    if (width != width_ || height != height_) {
        width_ = width;
        height_ = height;
        scheduleUpdate();
    }
    auto fill = [&](Gtk::Widget& widget, int x, int y, int w, int h) {
        if (!widget.get_visible()) return;
        int m = 0, n = 0;
        widget.measure(Gtk::Orientation::HORIZONTAL, -1, m, n, m, n);
        widget.measure(Gtk::Orientation::VERTICAL, -1, m, n, m, n);
        widget.size_allocate(Gtk::Allocation(x, y, w, h), baseline);
    };
    fill(*surface_, 0, 0, width, height);
    // The side chat's column, handle first, stands beside the page inside the page's inset.
    const int reserved = sideChat_ ? static_cast<int>(state_.sideChat.reservedWidth(width)) : 0;
    fill(*viewport_, 0, 0, width - reserved, height);
    if (sideChat_ && reserved > 0) {
        const int inset = static_cast<int>(state_.sidebar.pageInset(state_.preferences()));
        const int handle = static_cast<int>(SideChatColumn::handleWidth);
        const int top = inset + static_cast<int>(state_.sidebar.topBarHeight(state_.preferences()));
        fill(*sideChatHandle_, width - reserved, top, handle, std::max(0, height - top - inset));
        fill(*sideChat_, width - reserved + handle, top, std::max(0, reserved - handle - inset),
             std::max(0, height - top - inset));
    }
    if (sidebar_) {
        int sidebarWidth = static_cast<int>(state_.preferences().sidebarWidth);
        fill(*sidebar_, 0, 0, sidebarWidth, height);
    }
    fill(*toast_, 0, 0, width, height);
    if (passwordPrompt_) {
        // The password prompt sits in the top trailing corner at its own size.
        int m = 0, promptWidth = 0, promptHeight = 0, b = 0;
        passwordPrompt_->measure(Gtk::Orientation::HORIZONTAL, -1, m, promptWidth, b, b);
        promptWidth = std::min(promptWidth, width);
        passwordPrompt_->measure(Gtk::Orientation::VERTICAL, promptWidth, m, promptHeight, b, b);
        passwordPrompt_->size_allocate(
            Gtk::Allocation(width - promptWidth,
                            static_cast<int>(state_.sidebar.topBarHeight(state_.preferences())), promptWidth,
                            std::min(promptHeight, height)),
            baseline);
    }
    if (cornerReminder_ && cornerReminder_->get_visible() && cornerReminder_->get_child_visible()) {
        // At most 280 points wide, the page's inset and 12 points in from each edge.
        const int padding = static_cast<int>(state_.sidebar.pageInset(state_.preferences())) + 12;
        int m = 0, b = 0, cardHeight = 0;
        const int cardWidth = std::max(0, std::min(280, width - 2 * padding));
        cornerReminder_->measure(Gtk::Orientation::VERTICAL, cardWidth, m, cardHeight, b, b);
        cardHeight = std::min(cardHeight, std::max(0, height - 2 * padding));
        cornerReminder_->size_allocate(
            Gtk::Allocation(width - padding - cardWidth, height - padding - cardHeight, cardWidth, cardHeight), baseline);
    }
    fill(hoverStrip_, 0, 0, 8, height);
    // In the top bar's leading 76 × 32 points, 9 points in from its leading edge.
    for (auto* controls : {controls_.get(), fullscreenControls_.get()}) {
        int minimum = 0, natural = 0, ignored = -1;
        controls->measure(Gtk::Orientation::HORIZONTAL, -1, minimum, natural, ignored, ignored);
        fill(*controls, 9, 0, std::max(76 - 9, natural), 32);
    }
    if (switcher_) fill(*switcher_, 0, 0, width, height);
    if (omnibar_) fill(*omnibar_, 0, 0, width, height);
    if (ghosts_) fill(*ghosts_, 0, 0, width, height);
    if (flights_) fill(*flights_, 0, 0, width, height);
    if (onboarding_) fill(*onboarding_, 0, 0, width, height);
    // Popovers held here (the site settings panel) are placed by their parent's allocation.
    for (auto* child = get_first_child(); child; child = child->get_next_sibling())
        if (GTK_IS_POPOVER(child->gobj())) gtk_popover_present(GTK_POPOVER(child->gobj()));
}

void WindowRootView::snapshot_vfunc(const Glib::RefPtr<Gtk::Snapshot>& snapshot) {
    for (auto* layer : layers()) snapshot_child(*layer, snapshot);
}

}  // namespace mirl
