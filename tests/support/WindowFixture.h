#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "core/base/Desktop.h"
#include "core/extensions/ExtensionManager.h"
#include "core/app/BrowserApplication.h"
#include "core/windows/BrowserWindowState.h"
#include "core/profiles/ProfileRuntime.h"
#include "core/tabs/BrowserTab.h"
#include "support/FakeNativeWindow.h"
#include "support/FakeWebPage.h"
#include "support/FakeWindowCoordinator.h"
#include "support/TestEnvironment.h"

namespace mirl {

inline void PrintTo(const Uuid& id, std::ostream* out) { *out << id.toString(); }

}  // namespace mirl

namespace mirl::test {

inline SavedTab savedPage(const std::string& address, const std::string& title = "page") {
    SavedTab tab;
    tab.title = title;
    tab.address = address;
    return tab;
}

// An application with its two default profiles, a window coordinator and one window showing
// the first profile with a native window attached.
class WindowTest : public ::testing::Test {
protected:
    WindowTest() : app(env.environment()), coordinator(app) {
        // A first run shows the onboarding; these windows are past it.
        app.onboardingVisible = false;
        first = app.profiles.get()[0].id;
        second = app.profiles.get()[1].id;
        window = app.openWindow(std::nullopt, std::nullopt, false);
        window->setNativeWindow(&native);
    }
    ~WindowTest() override {
        for (auto& connection : connections) connection.disconnect();
        for (const auto& w : app.windows.get()) w->setNativeWindow(nullptr);
    }

    // Gives the window's first profile these saved tabs (the first selected) and makes them live.
    std::vector<std::shared_ptr<BrowserTab>> showTabs(const std::vector<SavedTab>& saved) {
        window->tabStrip.workspaces[first].tabs = saved;
        if (!saved.empty()) window->tabStrip.workspaces[first].selectedTab = saved.front().id;
        window->restoreProfileTabs(first);
        return window->tabs();
    }
    std::vector<std::shared_ptr<BrowserTab>> showPages(int count) {
        std::vector<SavedTab> saved;
        for (int i = 0; i < count; ++i)
            saved.push_back(
                savedPage("https://example.com/" + std::to_string(i), "page " + std::to_string(i)));
        return showTabs(saved);
    }

    ProfileRuntime& runtime(const Uuid& profileID) { return *app.runtime(profileID); }
    std::vector<Uuid> workspaceIDs(const Uuid& profileID) {
        std::vector<Uuid> ids;
        for (const auto& tab : window->tabStrip.workspaces[profileID].tabs) ids.push_back(tab.id);
        return ids;
    }
    std::vector<Uuid> ids(const std::vector<std::shared_ptr<BrowserTab>>& tabs) {
        std::vector<Uuid> out;
        for (const auto& tab : tabs) out.push_back(tab->id);
        return out;
    }
    FakeWebPage& pageOf(BrowserTab& tab) { return static_cast<FakeWebPage&>(*tab.existingWebView()); }
    // Plays the page's whole load of the tab's address.
    void finishLoading(BrowserTab& tab, const std::string& title = "loaded") {
        auto address = tab.url.get()->absoluteString();
        pageOf(tab).finishLoad(tab.currentNavigation.handle, address, title);
    }
    void setPreferences(const std::function<void(BrowserPreferences&)>& change) {
        auto preferences = app.preferences();
        change(preferences);
        app.setPreferences(preferences);
    }
    // Records the extension events of a profile.
    std::vector<WebExtensionController::Event>& extensionEvents(const Uuid& profileID) {
        auto& events = recordedEvents[profileID];
        connections.push_back(runtime(profileID).extensions().controller().events.connect(
            [&events](const WebExtensionController::Event& event) { events.push_back(event); }));
        return events;
    }

    // What quitting and starting again gives: the session written as at quit and read back by
    // a new application, whose windows are made with their selected profiles' tabs live.
    struct Relaunched {
        std::unique_ptr<BrowserApplication> app;
        std::shared_ptr<BrowserWindowState> window;
    };
    Relaunched relaunch() {
        app.saveAllNow();
        env.settle();
        Relaunched out{std::make_unique<BrowserApplication>(env.environment()), nullptr};
        out.app->onboardingVisible = false;
        const auto windows = out.app->makeInitialWindows();
        EXPECT_FALSE(windows.empty());
        if (windows.empty()) return out;
        out.window = windows.front();
        out.window->restoreProfileTabs(out.window->selectedProfileID.get());
        return out;
    }

    TestEnvironment env;
    BrowserApplication app;
    FakeWindowCoordinator coordinator;
    FakeNativeWindow native;
    std::shared_ptr<BrowserWindowState> window;
    Uuid first, second;
    std::map<Uuid, std::vector<WebExtensionController::Event>> recordedEvents;
    std::vector<sigc::connection> connections;
};

}  // namespace mirl::test
