/*
 * Answers the download code's questions about one window by reading the window's context and its
 * sidebar state anew on each call, so no answer is kept here. Screen visibility and sheets go
 * through the application's coordinator when there is one, and each has its own fallback when
 * there is none.
 */
#include "core/windows/WindowDownloads.h"

#include "core/sidebar/SidebarPresentation.h"
#include "core/tabs/BrowserTab.h"
#include "core/windows/ApplicationState.h"
#include "core/windows/WindowContext.h"
#include "core/windows/WindowCoordinator.h"

namespace mirl {

// The feedback gets a reference to this object while it is still being constructed. It is declared
// last, so both references are already bound by then.
WindowDownloads::WindowDownloads(WindowContext& window, SidebarPresentation& sidebar)
    : window_(window), sidebar_(sidebar), feedback_(window.application.environment().mainQueue, *this) {}

Uuid WindowDownloads::windowID() const { return window_.id; }

Uuid WindowDownloads::selectedProfileID() const { return window_.selectedProfileID.get(); }

bool WindowDownloads::isOnScreen() const {
    if (auto* coordinator = window_.application.coordinator) return coordinator->isOnScreen(window_.state());
    return window_.nativeWindow() != nullptr;
}

std::shared_ptr<WebPage> WindowDownloads::selectedPage() {
    auto tab = window_.selectedTab();
    if (!tab || tab->isDisposed.get()) return nullptr;
    // The result is dropped on purpose: what is handed out is the page existingWebView() reports
    // after this call.
    tab->webView();
    return tab->existingWebView();
}

std::optional<std::string> WindowDownloads::userAgentFor(const std::string& address) const {
    auto tab = window_.selectedTab();
    auto url = Url::parse(address);
    if (!tab || !url) return std::nullopt;
    return tab->userAgentFor(*url);
}

void WindowDownloads::postStatusNotice(const std::string& icon, const std::string& text, bool copied) {
    window_.feedback.post(copied ? BrowserNotice::Kind::copied : BrowserNotice::Kind::status, icon, text);
}

void WindowDownloads::enqueueSheet(std::function<void(std::function<void()> done)> start,
                                   std::function<void()> cancel) {
    // Without a coordinator `start` never runs, and `cancel` tells the caller so. An empty
    // `cancel` is skipped because calling an empty std::function throws.
    if (auto* coordinator = window_.application.coordinator)
        coordinator->enqueueSheet(window_.state(), std::move(start), std::move(cancel));
    else if (cancel)
        cancel();
}

bool WindowDownloads::sidebarPresented() const { return sidebar_.sidebarPresented.get(); }

bool WindowDownloads::hoveredSidebar() const { return sidebar_.hoveredSidebar.get(); }

void WindowDownloads::setHoveredSidebar(bool hovered) { sidebar_.hoveredSidebar.setIfChanged(hovered); }

bool WindowDownloads::keepsSidebar() const {
    // The callback stays empty until the view sets it, so it is tested before the call.
    return sidebar_.sidebarVisible.get() || (pointerOverSidebar && pointerOverSidebar());
}

}  // namespace mirl
