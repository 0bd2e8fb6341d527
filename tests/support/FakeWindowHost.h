/*
 * Plays the window system for tests, with a map from window state id to a fake native window.
 * makeWindow and releaseWindow tie a state to its entry and untie it, and the calls between them
 * flip the visible and key flags there. A state holds a bare pointer into its entry, so the two
 * must be changed together.
 */
#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "core/windows/BrowserWindowState.h"
#include "core/windows/WindowHost.h"
#include "support/FakeNativeWindow.h"

namespace mirl::test {

// Native windows without a screen: each state gets a FakeNativeWindow; presenting makes it the
// one visible key window, and every request is recorded.
class FakeWindowHost final : public WindowHost {
public:
    struct Window {
        FakeNativeWindow native;
        bool visible = false;
        bool onboardingLocked = false;
    };

    void makeWindow(BrowserWindowState& state) override {
        auto& window = windows[state.id];
        // Making a window again for the same id destroys the earlier one, so the state is given
        // the new pointer right after.
        window = std::make_unique<Window>();
        // A new window is not key until it is presented.
        window->native.key = false;
        state.setNativeWindow(&window->native);
        made.push_back(state.id);
    }
    void releaseWindow(std::shared_ptr<BrowserWindowState> state) override {
        // The state lets go of the native window before the erase destroys it.
        state->setNativeWindow(nullptr);
        windows.erase(state->id);
        released.push_back(state->id);
    }
    void present(BrowserWindowState& state) override {
        auto found = windows.find(state.id);
        // A state without a window is ignored and leaves no entry in `presented`.
        if (found == windows.end()) return;
        // Key is taken from all windows first, so at most one has it afterwards. The others remain
        // visible.
        for (auto& [id, window] : windows) window->native.key = false;
        found->second->visible = true;
        found->second->native.key = true;
        presented.push_back(state.id);
    }
    // No other window becomes key in its place.
    void orderOut(BrowserWindowState& state) override {
        if (auto* window = find(state)) {
            window->visible = false;
            window->native.key = false;
        }
    }
    bool isVisible(const BrowserWindowState& state) const override {
        auto found = windows.find(state.id);
        return found != windows.end() && found->second->visible;
    }
    void setOnboardingLock(BrowserWindowState& state, bool locked) override {
        if (auto* window = find(state)) window->onboardingLocked = locked;
    }
    bool isActive() const override { return active; }
    bool auxiliaryWindowIsKey() const override { return auxiliaryKey; }
    void showAboutWindow() override { ++aboutShown; }
    void showSettingsWindow(BrowserWindowState& state, const std::string& section, bool rebuild) override {
        settings.push_back({&state, section, rebuild});
    }
    void closeSettingsWindow() override { ++settingsClosed; }
    void quit() override { ++quits; }

    // The pointer is borrowed and ends with releaseWindow, or with another makeWindow for that id.
    // Null means the state has no window.
    Window* find(const BrowserWindowState& state) {
        auto found = windows.find(state.id);
        return found == windows.end() ? nullptr : found->second.get();
    }
    // No window of the program is key any more (another program was activated).
    void resignKey() {
        // Visibility and `active` stay as they were; a test that wants the program inactive sets
        // `active` itself.
        for (auto& [id, window] : windows) window->native.key = false;
    }

    struct SettingsRequest {
        BrowserWindowState* state;
        std::string section;
        bool rebuild;
    };
    // Held by pointer, so a window's address stays the same while the map changes around it.
    std::map<Uuid, std::unique_ptr<Window>> windows;
    std::vector<Uuid> made, released, presented;
    std::vector<SettingsRequest> settings;
    bool active = true;
    bool auxiliaryKey = false;
    int aboutShown = 0;
    int settingsClosed = 0;
    int quits = 0;
};

}  // namespace mirl::test
