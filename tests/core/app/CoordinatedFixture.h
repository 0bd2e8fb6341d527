/*
 * Gives tests a running application with a window coordinator. An optional session is written
 * before the launch, because start reads it, and the start's own work is settled before the
 * coordinator is made.
 */
#pragma once

#include <memory>
#include <string>

#include "SessionFixtures.h"
#include "core/app/BrowserWindowCoordinator.h"
#include "core/windows/BrowserWindowState.h"
#include "support/FakeWindowHost.h"

namespace mirl::test::fixtures {

// A started application past its start-up, with a coordinator over windows without a screen.
struct CoordinatedApplication {
    Launch launch;
    std::unique_ptr<BrowserApplication> app;
    test::FakeWindowHost host;
    std::unique_ptr<BrowserWindowCoordinator> coordinator;

    explicit CoordinatedApplication(const std::string& session = "") {
        if (!session.empty()) launch.writeSession(session);
        app = launch.start();
        app->onboardingVisible = false;
        launch.env.settle();
        coordinator = std::make_unique<BrowserWindowCoordinator>(*app, host);
    }
    ~CoordinatedApplication() {
        // The coordinator is built over app and host, so it goes first; the windows then drop
        // their native windows while host still exists.
        coordinator.reset();
        for (const auto& window : app->windows.get()) window->setNativeWindow(nullptr);
    }
};

}  // namespace mirl::test::fixtures
