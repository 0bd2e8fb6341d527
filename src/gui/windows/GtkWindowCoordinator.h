#pragma once

#include <gtkmm/application.h>

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/app/BrowserWindowCoordinator.h"
#include "core/windows/WindowHost.h"
#include "gui/sites/ChromeSettings.h"

namespace mirl {

class AboutWindow;
class BrowserApplication;
class MirlBrowserWindow;
class MirlSettingsWindow;

// The window coordinator on GTK: one MirlBrowserWindow per window state of the application,
// plus the About and settings windows. Closing the last browser window quits, and the session
// keeps that window for the next launch.
class GtkWindowCoordinator final : public WindowHost, public BrowserWindowCoordinator {
public:
    GtkWindowCoordinator(Glib::RefPtr<Gtk::Application> gtkApplication, BrowserApplication& application);
    ~GtkWindowCoordinator() override;
    GtkWindowCoordinator(const GtkWindowCoordinator&) = delete;
    GtkWindowCoordinator& operator=(const GtkWindowCoordinator&) = delete;

    // Shows the windows of the launch: the saved ones, or a new one.
    void presentInitialWindows() { restoreWindows(); }
    MirlBrowserWindow* windowFor(const BrowserWindowState& state) const;
    AboutWindow* aboutWindow() const { return about_.get(); }
    MirlSettingsWindow* settingsWindow() const { return settings_.get(); }

    // ---- WindowHost ----
    void makeWindow(BrowserWindowState& state) override;
    void releaseWindow(std::shared_ptr<BrowserWindowState> state) override;
    void present(BrowserWindowState& state) override;
    void orderOut(BrowserWindowState& state) override;
    bool isVisible(const BrowserWindowState& state) const override;
    void setOnboardingLock(BrowserWindowState& state, bool locked) override;
    bool isActive() const override;
    bool auxiliaryWindowIsKey() const override;
    void showAboutWindow() override;
    void showSettingsWindow(BrowserWindowState& state, const std::string& section, bool rebuild) override;
    void closeSettingsWindow() override;
    void quit() override;

private:
    // The close button: checks, asks when the window holds other profiles' tabs, then runs
    // the close sequence. True stops the close.
    bool closeRequested(MirlBrowserWindow& window);
    void installActions();
    // Shows one of the application's windows that may have been hidden: the toolkit's C++ side
    // takes a window out of its application as it hides, and a window shown again rejoins it, or
    // the application would neither count it nor hear of its focus.
    void presentOwnWindow(Gtk::Window& window);
    // Focus bookkeeping: the window that became key last, and the one the About window gives
    // the focus back to when it closes (the settings window has none and falls back to the
    // focused browser window).
    void windowBecameKey(Gtk::Window& window);
    void auxiliaryWindowHidden(Gtk::Window& window, bool wasKey);
    void returnFocus(Gtk::Window* window);
    bool isBrowserWindow(const Gtk::Window* window) const;
    void watchAuxiliaryWindow(Gtk::Window& window);

    Glib::RefPtr<Gtk::Application> gtkApplication_;
    // Every icon and chrome control follows the application's icon style and motion setting.
    ChromeSettings::Scope chromeSettings_;
    std::map<Uuid, std::unique_ptr<MirlBrowserWindow>> windows_;
    std::unique_ptr<AboutWindow> about_;
    std::unique_ptr<MirlSettingsWindow> settings_;
    std::vector<std::string> installedActions_;
    Gtk::Window* lastKeyWindow_ = nullptr;
    Gtk::Window* aboutReturnWindow_ = nullptr;
    sigc::connection pendingFocusReturn_;
};

}  // namespace mirl
