#pragma once

#include <gtkmm/application.h>

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/windows/WindowCoordinator.h"

namespace mirl {

class BrowserApplication;
class MirlBrowserWindow;

// Owns the browser windows on screen: one MirlBrowserWindow per window state of the
// application. Closing a window tears its state down; closing the last one quits, and the
// session keeps that window for the next launch.
class GtkWindowCoordinator final : public WindowCoordinator {
public:
    GtkWindowCoordinator(Glib::RefPtr<Gtk::Application> gtkApplication, BrowserApplication& application);
    ~GtkWindowCoordinator() override;
    GtkWindowCoordinator(const GtkWindowCoordinator&) = delete;
    GtkWindowCoordinator& operator=(const GtkWindowCoordinator&) = delete;

    // Shows the windows of the launch: the saved ones, or a new one.
    void presentInitialWindows();
    // Opens web addresses from outside as new tabs of the focused window (or of a new window
    // when there is none) and brings it forward; other schemes are dropped.
    void open(const std::vector<Url>& addresses);
    bool hasWindows() const { return !windows_.empty(); }
    MirlBrowserWindow* windowFor(const BrowserWindowState& state) const;

    // ---- WindowCoordinator ----
    BrowserWindowState* focused() const override;
    void showWindow(BrowserWindowState& window) override;
    BrowserWindowState* newWindow(std::optional<Uuid> profileID, std::optional<Url> url, bool popup) override;
    void showSettings(BrowserWindowState& window, const std::string& pane) override;
    void forgetClosedWindows(const Uuid& profileID) override;

private:
    MirlBrowserWindow& makeWindow(BrowserWindowState& state);
    bool windowWillClose(MirlBrowserWindow& window);

    Glib::RefPtr<Gtk::Application> gtkApplication_;
    BrowserApplication& application_;
    std::map<const BrowserWindowState*, std::unique_ptr<MirlBrowserWindow>> windows_;
    // The state whose window was active last.
    const BrowserWindowState* lastActive_ = nullptr;
};

}  // namespace mirl
