#include "gui/windows/GtkWindowCoordinator.h"

#include <glibmm/main.h>

#include <algorithm>
#include <cctype>

#include "core/app/BrowserApplication.h"
#include "core/tabs/BrowserTab.h"
#include "core/windows/BrowserWindowState.h"
#include "gui/windows/MirlBrowserWindow.h"

namespace mirl {

GtkWindowCoordinator::GtkWindowCoordinator(Glib::RefPtr<Gtk::Application> gtkApplication,
                                           BrowserApplication& application)
    : gtkApplication_(std::move(gtkApplication)), application_(application) {
    application_.coordinator = this;
}

GtkWindowCoordinator::~GtkWindowCoordinator() {
    application_.coordinator = nullptr;
    windows_.clear();
}

void GtkWindowCoordinator::presentInitialWindows() {
    for (const auto& state : application_.makeInitialWindows()) showWindow(*state);
}

void GtkWindowCoordinator::open(const std::vector<Url>& addresses) {
    std::vector<Url> kept;
    for (const auto& url : addresses) {
        auto scheme = url.scheme().value_or("");
        std::transform(scheme.begin(), scheme.end(), scheme.begin(), [](unsigned char c) { return std::tolower(c); });
        if (scheme == "http" || scheme == "https") kept.push_back(url);
    }
    if (kept.empty()) return;
    BrowserWindowState* target = focused();
    if (target && std::none_of(application_.windows->begin(), application_.windows->end(),
                               [&](const auto& w) { return w.get() == target; }))
        target = nullptr;
    if (!target && !application_.windows->empty()) target = application_.windows->back().get();
    std::size_t next = 0;
    if (!target) {
        target = newWindow(std::nullopt, kept.front(), false);
        next = 1;
    }
    for (; next < kept.size(); ++next) {
        target->dismissOmnibar();
        target->openTab(kept[next], std::nullopt, false, nullptr, true);
    }
    target->dismissOmnibar();
    showWindow(*target);
    target->focusPage();
}

MirlBrowserWindow* GtkWindowCoordinator::windowFor(const BrowserWindowState& state) const {
    auto found = windows_.find(&state);
    return found == windows_.end() ? nullptr : found->second.get();
}

MirlBrowserWindow& GtkWindowCoordinator::makeWindow(BrowserWindowState& state) {
    auto& window = windows_[&state];
    if (window) return *window;
    window = std::make_unique<MirlBrowserWindow>(state);
    gtkApplication_->add_window(*window);
    auto* made = window.get();
    made->signal_close_request().connect([this, made] { return windowWillClose(*made); }, false);
    made->property_is_active().signal_changed().connect([this, made] {
        if (made->is_active()) lastActive_ = &made->state();
    });
    return *made;
}

bool GtkWindowCoordinator::windowWillClose(MirlBrowserWindow& window) {
    auto& state = window.state();
    if (windows_.size() == 1) {
        // The last window: quitting keeps it in the session, restored at the next launch.
        gtkApplication_->quit();
        return true;
    }
    state.windowWillClose();
    auto keep = std::find_if(application_.windows->begin(), application_.windows->end(),
                             [&](const auto& w) { return w.get() == &state; });
    std::shared_ptr<BrowserWindowState> held = keep != application_.windows->end() ? *keep : nullptr;
    application_.windows.modify(
        [&](auto& all) { std::erase_if(all, [&](const auto& w) { return w.get() == &state; }); });
    if (lastActive_ == &state) lastActive_ = nullptr;
    application_.scheduleSave();
    // The window goes after the close handler has returned; its state goes with it.
    auto owned = std::move(windows_[&state]);
    windows_.erase(&state);
    Glib::signal_idle().connect_once([owned = std::shared_ptr<MirlBrowserWindow>(std::move(owned)), held] {});
    return false;
}

BrowserWindowState* GtkWindowCoordinator::focused() const {
    for (const auto& [state, window] : windows_)
        if (window->is_active()) return const_cast<BrowserWindowState*>(state);
    if (lastActive_ && windows_.count(lastActive_)) return const_cast<BrowserWindowState*>(lastActive_);
    return windows_.empty() ? nullptr : const_cast<BrowserWindowState*>(windows_.begin()->first);
}

void GtkWindowCoordinator::showWindow(BrowserWindowState& state) { makeWindow(state).present(); }

BrowserWindowState* GtkWindowCoordinator::newWindow(std::optional<Uuid> profileID, std::optional<Url> url,
                                                    bool popup) {
    if (application_.onboardingVisible.get() && !application_.windows->empty())
        return application_.windows->front().get();
    if (!profileID)
        if (auto* active = focused()) profileID = active->selectedProfileID.get();
    auto state = application_.openWindow(profileID, std::nullopt, false);
    state->isPopupWindow = popup;
    state->restoreProfileTabs(state->selectedProfileID.get());
    if (url)
        if (auto tab = state->selectedTab()) tab->load(*url, false);
    showWindow(*state);
    application_.scheduleSave();
    return state.get();
}

void GtkWindowCoordinator::showSettings(BrowserWindowState&, const std::string&) {
    // The settings window comes with the settings panes.
}

void GtkWindowCoordinator::forgetClosedWindows(const Uuid&) {
    // Closed windows are not kept for reopening yet, so there is nothing to forget.
}

}  // namespace mirl
