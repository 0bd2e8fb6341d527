#pragma once

#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/flowbox.h>
#include <gtkmm/label.h>
#include <gtkmm/scrolledwindow.h>

#include <functional>
#include <memory>
#include <vector>

#include "core/model/BrowserPage.h"
#include "gui/ui/ViewUpdate.h"
#include "gui/windows/WindowActions.h"

namespace mirl {

class CookieManagerView;
class LibraryHeader;
class Url;
class UserDefaults;
class WindowContext;

// The about content of the about page: the mark, name, tagline and version, the update button,
// a grid of the browser's own pages and the credits with their links.
class AboutBrowserContents : public Gtk::ScrolledWindow {
public:
    // The grid's tiles open their pages through `actions`.
    AboutBrowserContents(WindowContext& state, WindowActions actions,
                         std::function<void(const Url&)> openLink, UserDefaults* defaults = nullptr);
    ~AboutBrowserContents() override;

    const Gtk::Label& versionLabel() const { return version_; }
    Gtk::Button& updatesButton() { return updates_; }
    // The grid's tiles in order, and the credits' links.
    const std::vector<std::pair<BrowserPage, Gtk::Button*>>& tiles() const { return tiles_; }
    const std::vector<Gtk::Button*>& links() const { return links_; }

private:
    void rebuildTiles();
    Gtk::Button& addLink(Gtk::Box& row, const std::string& label, const Url& url, const std::string& accessible);

    WindowContext& state_;
    WindowActions actions_;
    std::function<void(const Url&)> openLink_;
    UserDefaults* defaults_;
    Gtk::Box column_{Gtk::Orientation::VERTICAL, 28};
    Gtk::Label version_;
    Gtk::Button updates_;
    Gtk::FlowBox grid_;
    std::vector<BrowserPage> shownTiles_;
    std::vector<std::pair<BrowserPage, Gtk::Button*>> tiles_;
    std::vector<Gtk::Button*> links_;
    sigc::connection preferences_;
    // One rebuild for a burst of changes.
    ViewUpdate tilesUpdate_{[this] { rebuildTiles(); }};
};

// The about page: the library header and the about content, whose links open as new tabs of
// the same window.
class AboutPage : public Gtk::Box {
public:
    AboutPage(WindowContext& state, WindowActions actions, UserDefaults* defaults = nullptr);
    ~AboutPage() override;

    AboutBrowserContents& contents() { return *contents_; }
    // Opens a link of the content in a new, selected tab of the window's profile.
    void openLink(const Url& url);

private:
    WindowActions actions_;
    std::unique_ptr<LibraryHeader> header_;
    std::unique_ptr<AboutBrowserContents> contents_;
};

// The cookies page: the library header over the cookie manager of the window's profile.
class CookiePage : public Gtk::Box {
public:
    CookiePage(WindowContext& state, WindowActions actions, UserDefaults* defaults = nullptr);
    ~CookiePage() override;

    CookieManagerView& manager() { return *manager_; }

private:
    std::unique_ptr<LibraryHeader> header_;
    std::unique_ptr<CookieManagerView> manager_;
};

}  // namespace mirl
