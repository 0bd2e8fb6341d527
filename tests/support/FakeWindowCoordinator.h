/*
 * Stands in for the window owner of a BrowserApplication by registering itself as its coordinator
 * for as long as it lives. New windows are opened through the application and filled with tabs
 * here, while the other requests just leave an entry for the test to read. The recorded window
 * pointers are not owned.
 */
#pragma once

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "core/app/BrowserApplication.h"
#include "core/windows/BrowserWindowState.h"
#include "core/tabs/BrowserTab.h"
#include "core/windows/WindowCoordinator.h"

namespace mirl::test {

// A window owner without windows: new windows are window states of the application with their
// profile's tabs, and every request is recorded.
class FakeWindowCoordinator final : public WindowCoordinator {
public:
    explicit FakeWindowCoordinator(BrowserApplication& application) : application_(application) {
        application_.coordinator = this;
    }
    // Uses the application once more, so the application must outlive this object.
    ~FakeWindowCoordinator() override { application_.coordinator = nullptr; }

    BrowserWindowState* focused() const override { return focusedWindow; }
    void showWindow(BrowserWindowState& window) override { shown.push_back(&window); }
    BrowserWindowState* newWindow(std::optional<Uuid> profileID, std::optional<Url> url, bool popup) override {
        // The order matters: the profile's tabs are restored before selectedTab() is asked for, as
        // the address loads in that tab. Without a selected tab the address is dropped, yet the
        // window still counts as shown.
        auto window = application_.openWindow(profileID, std::nullopt, false);
        window->isPopupWindow = popup;
        window->restoreProfileTabs(window->selectedProfileID.get());
        if (url)
            if (auto tab = window->selectedTab()) tab->load(*url, false);
        shown.push_back(window.get());
        return window.get();
    }
    void showSettings(BrowserWindowState& window, const std::string& pane) override {
        settings.emplace_back(&window, pane);
    }
    void forgetClosedWindows(const Uuid& profileID) override { forgottenProfiles.push_back(profileID); }
    bool isOnScreen(const BrowserWindowState& window) const override { return window.nativeWindow() != nullptr; }

    // Set by the test; neither newWindow nor showWindow changes it.
    BrowserWindowState* focusedWindow = nullptr;
    std::vector<BrowserWindowState*> shown;
    std::vector<std::pair<BrowserWindowState*, std::string>> settings;
    std::vector<Uuid> forgottenProfiles;

private:
    BrowserApplication& application_;
};

}  // namespace mirl::test
