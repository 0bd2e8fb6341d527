#include "gui/windows/MirlBrowserWindow.h"

#include <gdkmm/surface.h>

#include <algorithm>
#include <cmath>

#include "core/model/FrameText.h"
#include "core/tabs/BrowserTab.h"
#include "core/windows/ApplicationState.h"
#include "core/windows/BrowserWindowState.h"
#include "core/windows/WindowCoordinator.h"
#include "gui/library/BookmarkEditor.h"
#include "gui/library/LibraryPageViews.h"
#include "gui/omnibar/OmnibarOverlay.h"
#include "gui/onboarding/OnboardingView.h"
#include "gui/page/PageArea.h"
#include "gui/privacy/SiteSettingsPanel.h"
#include "gui/profiles/ProfileEditor.h"
#include "gui/sidebar/SidebarHeader.h"
#include "gui/sidebar/SidebarView.h"
#include "gui/ui/KeyWindow.h"
#include "gui/windows/BrowserToolbar.h"
#include "gui/windows/SelectedTabChanges.h"
#include "gui/windows/WindowErrorAlert.h"
#include "gui/windows/WindowRootView.h"
#include "web/WebKitAdapter.h"
#include "web/WebKitPage.h"

namespace mirl {

namespace {

constexpr int defaultWidth = 1132;
constexpr int defaultHeight = 811;
constexpr int minimumWidth = 800;
constexpr int minimumHeight = 540;
constexpr int onboardingWidth = 1060;
constexpr int onboardingHeight = 820;

}  // namespace

WindowContext& MirlBrowserWindow::context() { return state_; }

void MirlBrowserWindow::setTranslationText(std::string text) { state_.translationText = std::move(text); }

MirlBrowserWindow::MirlBrowserWindow(BrowserWindowState& state) : state_(state) {
    set_title("mirl");
    // The owner decides when the window object goes; closing only hides it.
    set_hide_on_close(true);
    prepareLibraryPagesAfterFirstFrame(*this);
    int width = defaultWidth, height = defaultHeight;
    if (state.savedFrame) {
        auto frame = frameRectFromText(*state.savedFrame);
        // A saved size too small to use is left for the default.
        if (frame.width >= 200 && frame.height >= 200) {
            width = std::max(static_cast<int>(frame.width), minimumWidth);
            height = std::max(static_cast<int>(frame.height), minimumHeight);
        }
    }
    // The toolkit cannot place a window: a saved frame gives back its size only.
    set_default_size(width, height);
    pageArea_.set_size_request(minimumWidth, minimumHeight);
    pageArea_.set_hexpand(true);
    pageArea_.set_vexpand(true);
    pageArea_.add_css_class("mirl-page-area");
    auto* defaults = &state_.application.environment().defaults;
    omnibar_ = std::make_unique<OmnibarOverlay>(state_, state_.omnibar, defaults);
    rootView_ = std::make_unique<WindowRootView>(state_, defaults);
    rootView_->setOmnibarOverlay(*omnibar_);
    rootView_->installInto(*this);
    sidebar_ = std::make_unique<SidebarDock>(state_);
    rootView_->setSidebar(*sidebar_);

    state_.setNativeWindow(this);
    bookmarkEditor_ =
        std::make_unique<BookmarkEditorPresenter>(state_, state_.library, state_.bookmarkDraft, *this);
    // The page follows the selection: in the list, by a closed tab, in another profile, and the
    // selected tab's page as it sleeps, wakes or loads another address.
    selection_ = std::make_unique<SelectedTabChanges>(
        SelectedTabChanges::of(state_),
        [](BrowserTab& tab) {
            return SelectedTabChanges::Signals{&tab.sleeping.changed(), &tab.isDisposed.changed(),
                                               &tab.url.changed(), &tab.loading.changed()};
        },
        nullptr, [this] { followPage_.schedule(); });
    observers_.push_back(state_.selectedProfileID.changed().connect([this] {
        showSelectedPage();
        watchSelection();
    }));
    observers_.push_back(state_.tabStrip.changes.connect([this](const TabListChange&) {
        showSelectedPage();
        watchSelection();
    }));
    // A closing address bar or find bar lets go of the focus; once it has, the page takes the
    // keys again (a bar that was closed already and is told so again changes nothing).
    for (auto* bar : {&state_.omnibar.visible, &state_.find.visible})
        observers_.push_back(bar->changed().connect([this, bar, shown = bar->get()]() mutable {
            const bool closed = shown && !bar->get();
            shown = bar->get();
            if (!closed) return;
            state_.application.environment().mainQueue.post([weak = state_.weakHandle()] {
                if (auto state = weak.lock(); state && *state) (*state)->focusPage();
            });
        }));
    auto selected = state_.selectedTab();
    selectionWatch_ = std::make_shared<SelectionWatch>(
        SelectionWatch{this, selected ? std::optional<Uuid>(selected->id) : std::nullopt});
    showSelectedPage();
    errorAlert_ = std::make_unique<WindowErrorAlert>(*this, state_);
    profileEditor_ = std::make_unique<ProfileEditorPresenter>(*this, state_, state_.editingProfileID);
    onboarding_ = std::make_unique<OnboardingPresenter>(
        state_, [this](Gtk::Widget* view) { rootView_->setOnboarding(view); });
    SiteSettingsSession::Hooks siteCommands{[this] { state_.toggleSiteBlockerAllowance(); },
                                            [this](double factor) { state_.setZoom(factor); },
                                            [this] { state_.resetZoom(); }};
    sitePanel_ = std::make_unique<SiteSettingsPanel>(
        state_, state_.sitePanelController, state_.sidebar, state_.tabStrip, std::move(siteCommands),
        *rootView_, [this](SiteSettingsSource source) {
            Gtk::Widget* button = source == SiteSettingsSource::toolbar
                                      ? rootView_->pageArea().toolbar().siteButton()
                                      : sidebar_->sidebar().header().siteButton();
            return button && button->get_mapped() ? button : nullptr;
        });
}

// Another selected tab (or none) gives its page the keys on a later turn: the model announces a
// change before it makes it, and the page must be in place first.
void MirlBrowserWindow::watchSelection() {
    if (!selectionWatch_ || selectionWatch_->checkPending) return;
    selectionWatch_->checkPending = true;
    state_.application.environment().mainQueue.post([watch = std::weak_ptr<SelectionWatch>(selectionWatch_)] {
        if (auto held = watch.lock()) held->window->checkSelection();
    });
}

void MirlBrowserWindow::checkSelection() {
    selectionWatch_->checkPending = false;
    auto selected = state_.selectedTab();
    std::optional<Uuid> id = selected ? std::optional<Uuid>(selected->id) : std::nullopt;
    if (id == selectionWatch_->shownTab) return;
    selectionWatch_->shownTab = id;
    // The content places the newly selected page before it can take the focus.
    rootView_->update();
    showSelectedPage();
    state_.focusPage();
}

MirlBrowserWindow::~MirlBrowserWindow() {
    leave_.run();
    // Already destroyed from the toolkit's side, the window holds nothing of ours any more.
    if (gobj()) unset_child();
    rootView_.reset();
    sidebar_.reset();
    omnibar_.reset();
}

void MirlBrowserWindow::leaveState() {
    onboarding_.reset();
    sitePanel_.reset();
    profileEditor_.reset();
    errorAlert_.reset();
    bookmarkEditor_.reset();
    // The window lets go of its focus widget while the views are whole: a list row it let go of
    // last, after its list, would take the toolkit down.
    if (gobj()) unset_focus();
    selectionWatch_.reset();
    followPage_.cancel();
    selection_.reset();
    for (auto& observer : observers_) observer.disconnect();
    if (state_.nativeWindow() == this) state_.setNativeWindow(nullptr);
}

void MirlBrowserWindow::showSelectedPage() {
    auto tab = state_.selectedTab();
    WebPage* page = tab ? tab->webView() : nullptr;
    auto* webkit = dynamic_cast<WebKitPage*>(page);
    GtkWidget* widget = webkit ? webkit->widget() : nullptr;
    // The root view's hosts place the web view; the window only remembers which page shows.
    shownWidget_ = widget;
    shownPage_ = widget ? page : nullptr;
}

std::string MirlBrowserWindow::title() const {
    auto text = get_title();
    return text;
}

void MirlBrowserWindow::setTitle(const std::string& title) { set_title(title); }

std::string MirlBrowserWindow::frameText() const {
    // The toolkit does not tell a window's position on every desktop; the size is what
    // restores. The default size follows the user's resizing and, unlike the allocation,
    // leaves out our own window decorations, so it gives back the same size at the next start.
    int width = 0, height = 0;
    get_default_size(width, height);
    if (width <= 0 || height <= 0) width = get_width(), height = get_height();
    return mirl::frameText(FrameRect{0, 0, static_cast<double>(width), static_cast<double>(height)});
}

void MirlBrowserWindow::performClose() { close(); }

bool MirlBrowserWindow::isKeyWindow() const { return mirl::isKeyWindow(*this); }

bool MirlBrowserWindow::isVisible() const { return get_visible() && get_mapped(); }

bool MirlBrowserWindow::isMiniaturized() const {
    GdkSurface* surface = gtk_native_get_surface(GTK_NATIVE(const_cast<GtkApplicationWindow*>(gobj())));
    return surface && GDK_IS_TOPLEVEL(surface) &&
           (gdk_toplevel_get_state(GDK_TOPLEVEL(surface)) & GDK_TOPLEVEL_STATE_MINIMIZED);
}

bool MirlBrowserWindow::hasAttachedSheet() const {
    // Sheets of the window's queue (page dialogs among them) and the few shown outside it.
    auto* coordinator = state_.application.coordinator;
    return sheets_ > 0 || (coordinator && coordinator->isPresentingSheet(state_));
}

void MirlBrowserWindow::setOnboardingLock(bool locked) {
    if (locked) {
        unfullscreen();
        unmaximize();
        set_default_size(onboardingWidth, onboardingHeight);
    }
    set_resizable(!locked);
}

bool MirlBrowserWindow::isMinimized() const {
    auto surface = const_cast<MirlBrowserWindow*>(this)->get_surface();
    if (!surface || !GDK_IS_TOPLEVEL(surface->gobj())) return false;
    return gdk_toplevel_get_state(GDK_TOPLEVEL(surface->gobj())) & GDK_TOPLEVEL_STATE_MINIMIZED;
}

std::optional<NativeWindow::Size> MirlBrowserWindow::contentSize() const {
    int width = rootView_->get_width(), height = rootView_->get_height();
    if (width <= 0 || height <= 0) return std::nullopt;
    return Size{static_cast<double>(width), static_cast<double>(height)};
}

// The window's least size is its content's: the toolkit adds the frame around it.
std::optional<NativeWindow::Size> MirlBrowserWindow::minimumSize() const {
    auto* content = const_cast<MirlBrowserWindow*>(this)->get_child();
    if (!content) return std::nullopt;
    int width = 0, height = 0, natural = 0, baseline = 0, naturalBaseline = 0;
    content->measure(Gtk::Orientation::HORIZONTAL, -1, width, natural, baseline, naturalBaseline);
    content->measure(Gtk::Orientation::VERTICAL, width, height, natural, baseline, naturalBaseline);
    return Size{static_cast<double>(width), static_cast<double>(height)};
}

void MirlBrowserWindow::setMinimumSize(Size size) {
    auto* content = get_child();
    if (!content || !std::isfinite(size.width) || !std::isfinite(size.height)) return;
    content->set_size_request(static_cast<int>(std::ceil(size.width)),
                              static_cast<int>(std::ceil(size.height)));
}

std::optional<double> MirlBrowserWindow::frameWidth() const {
    int width = get_width();
    if (width <= 0) {
        int ignored = 0;
        get_default_size(width, ignored);
    }
    if (width <= 0) return std::nullopt;
    return static_cast<double>(width);
}

void MirlBrowserWindow::setFrameWidth(double width) {
    if (!std::isfinite(width) || width <= 0) return;
    // The default size is the one the toolkit keeps the window at: its height stays.
    int ignored = 0, height = 0;
    get_default_size(ignored, height);
    if (height <= 0) height = get_height();
    set_default_size(static_cast<int>(std::ceil(width)), height);
}

std::optional<NativeWindow::Size> MirlBrowserWindow::frameSize() const {
    int width = 0, height = 0;
    // The toolkit follows the user's resizing in the default size, which counts the frame as
    // setFrameSize does; the allocation leaves the frame's border out and so reads smaller.
    // Maximized or full screen, the window's size is the screen's, not the default: its surface
    // has it, while the allocation still leaves a border out.
    if (!is_maximized() && !is_fullscreen()) {
        get_default_size(width, height);
    } else if (auto surface = get_surface()) {
        width = surface->get_width();
        height = surface->get_height();
    }
    if (width <= 0 || height <= 0) {
        width = get_width();
        height = get_height();
    }
    if (width <= 0 || height <= 0) return std::nullopt;
    return Size{static_cast<double>(width), static_cast<double>(height)};
}

void MirlBrowserWindow::setFrameSize(Size size) {
    if (!std::isfinite(size.width) || !std::isfinite(size.height) || size.width <= 0 || size.height <= 0)
        return;
    // GTK places windows itself; the default size is the one it keeps a shown window at.
    int width = static_cast<int>(std::ceil(size.width)), height = static_cast<int>(std::ceil(size.height));
    set_default_size(width, height);
    for (auto& follower : sizeFollowers_) follower.disconnect();
    sizeFollowers_.clear();
    auto surface = get_surface();
    // Not realized yet, the window opens at the default size.
    if (!surface) return;
    // The toolkit takes each size the window manager gives a shown window for its default, as
    // the user's resizing. A size given before the one asked for was taken (the size the window
    // was mapped at, or the one from before it was maximized) would undo it: the size is asked
    // for again then, a few times at most, so that a size the window can't take (below its
    // minimum) never fights the user's own resizing later.
    auto attempts = std::make_shared<int>(3);
    auto follow = [this, width, height, attempts] {
        auto shown = get_surface();
        bool taken = shown && shown->get_width() == width && shown->get_height() == height;
        // Still maximized, the window is on its way back to a size of its own.
        if (!taken && is_maximized()) return;
        if (taken || --*attempts < 0) {
            for (auto& follower : sizeFollowers_) follower.disconnect();
            return;
        }
        set_default_size(width, height);
    };
    sizeFollowers_.push_back(surface->signal_layout().connect([follow](int, int) { follow(); }));
    sizeFollowers_.push_back(property_maximized().signal_changed().connect(follow));
    // Maximized, a window keeps the screen's size whatever its default: a size asked for ends that.
    if (is_maximized()) unmaximize();
}

void MirlBrowserWindow::orderFront() {
    // The toolkit's C++ side took the window out of its application as it hid.
    if (!get_application())
        if (auto application = std::dynamic_pointer_cast<Gtk::Application>(Gio::Application::get_default()))
            application->add_window(*this);
    present();
}

NativeWindow::DisplayState MirlBrowserWindow::displayState() const {
    if (is_fullscreen()) return DisplayState::fullScreen;
    if (isMiniaturized()) return DisplayState::minimized;
    return is_maximized() ? DisplayState::maximized : DisplayState::normal;
}

void MirlBrowserWindow::setDisplayState(DisplayState state) {
    if (state != DisplayState::fullScreen && is_fullscreen()) unfullscreen();
    switch (state) {
        case DisplayState::fullScreen:
            fullscreen();
            break;
        case DisplayState::minimized:
            minimize();
            break;
        case DisplayState::maximized:
            present();
            maximize();
            break;
        case DisplayState::normal:
            present();
            unmaximize();
            break;
    }
}

void MirlBrowserWindow::orderOut() { set_visible(false); }

GtkWidget* MirlBrowserWindow::widgetShowing(const WebPage& page) const {
    if (shownPage_ == &page) return shownWidget_;
    // The reading view's page shows in the window without being the page it hosts.
    auto* web = dynamic_cast<const WebKitPage*>(&page);
    GtkWidget* root = GTK_WIDGET(const_cast<GtkApplicationWindow*>(gobj()));
    if (web && gtk_widget_get_mapped(web->widget()) && gtk_widget_is_ancestor(web->widget(), root))
        return web->widget();
    return nullptr;
}

bool MirlBrowserWindow::showsPage(const WebPage& page) const { return widgetShowing(page) != nullptr; }

bool MirlBrowserWindow::pageHasFocus(const WebPage& page) const {
    GtkWidget* shown = widgetShowing(page);
    if (!shown) return false;
    GtkWidget* focus = gtk_root_get_focus(GTK_ROOT(const_cast<GtkApplicationWindow*>(gobj())));
    if (!focus || (focus != shown && !gtk_widget_is_ancestor(focus, shown))) return false;
    if (shown != shownWidget_) return true;
    // The engine docks the inspector inside the page's view; its keys are not the page's.
    if (!WEBKIT_IS_WEB_VIEW(shownWidget_)) return true;
    GtkWidget* inspector = WebKitAdapter::inspectorWebView(WEBKIT_WEB_VIEW(shownWidget_));
    return !inspector || (focus != inspector && !gtk_widget_is_ancestor(focus, inspector));
}

void MirlBrowserWindow::focusPage(WebPage& page) {
    if (GtkWidget* shown = widgetShowing(page)) gtk_widget_grab_focus(shown);
}

}  // namespace mirl
