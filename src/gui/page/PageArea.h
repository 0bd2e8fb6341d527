#pragma once

#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/label.h>
#include <gtkmm/overlay.h>

#include <sigc++/connection.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "gui/ui/ViewUpdate.h"

namespace mirl {

class BrowserTab;
class BrowserToolbar;
class BrowserWebSurface;
class BrowserWindowState;
class PageFindBar;
class PointerLockPrompt;
class ReaderView;
class PasswordSuggestionOverlay;
class ColorFill;
class DownloadsView;
class UserDefaults;
class StartPage;
class SelectedTabChanges;

// What the page rectangle of a window shows: the selected tab's web page in the web surface
// (or a placeholder for the browser's own pages), the toolbar over it while the window has a
// top bar, a loading bar while the page loads and the error page when it could not open.
class PageArea : public Gtk::Overlay {
public:
    explicit PageArea(BrowserWindowState& state, UserDefaults* defaults = nullptr);
    ~PageArea() override;

    struct Environment {
        double windowWidth = 0, windowHeight = 0;
        double sideWidth = 0;
        bool systemDark = false;
        bool reduceTransparency = false;
    };
    // Shows the window in `environment`; the page area reads it again on its own when what it
    // shows of the window changes.
    void update(const Environment& environment);
    // A change of what it shows waits to be read.
    bool updatePending() const { return update_.pending(); }

    BrowserWebSurface* webSurface() const { return surface_.get(); }
    BrowserToolbar& toolbar() { return *toolbar_; }
    // The find bar of the selected tab while the window shows one.
    PageFindBar* findBar() const { return findBar_.get(); }
    // The question of a page that asks to lock the pointer.
    PointerLockPrompt& pointerLockPrompt() { return *pointerLockPrompt_; }
    // The saved logins offered for the page's focused login field.
    PasswordSuggestionOverlay& passwordSuggestions() { return *passwordSuggestions_; }
    bool showsToolbar() const;
    bool showsErrorPage() const;
    // The identity of the surface: "split:…" or "tab:…"; empty when no web page shows.
    const std::string& surfaceIdentity() const { return identity_; }
    // The page's name while no web page shows; empty otherwise.
    std::string placeholderTitle() const;
    // The downloads page while the selected tab shows it.
    DownloadsView* downloadsPage() const { return downloadsPage_.get(); }
    // The reading view while the selected tab shows its article.
    ReaderView* readerView() const { return readerView_.get(); }
    // The start page while the selected tab has no address.
    StartPage* startPage() const { return startPage_.get(); }
    // Whether a tab without an address shows the start page's widgets (else its placeholder).
    void setStartPageShown(bool shown) { startPageShown_ = shown; }
    // The view of the library page the selected tab shows, if any.
    Gtk::Widget* libraryPage() const { return libraryPage_.get(); }

private:
    void showLibraryPage(BrowserTab* tab);
    void showReader(BrowserTab* tab);
    void showStartPage(bool shown);
    void releaseFocus(Gtk::Widget& page);
    // Whether the ask page shows the AI search (else the start page).
    bool aiPageShown() const;

    BrowserWindowState& state_;
    std::unique_ptr<ColorFill> background_;
    Gtk::Box column_;
    std::unique_ptr<BrowserWebSurface> surface_;
    std::unique_ptr<DownloadsView> downloadsPage_;
    std::unique_ptr<ReaderView> readerView_;
    // The library page of the selected tab, made again when another tab or page shows.
    std::unique_ptr<Gtk::Widget> libraryPage_;
    std::string libraryIdentity_;
    std::unique_ptr<StartPage> startPage_;
    bool startPageShown_ = true;
    UserDefaults* defaults_ = nullptr;
    // Where the start page and the built-in pages go until they are built: the page's name and
    // the way to the address bar.
    Gtk::Box placeholder_{Gtk::Orientation::VERTICAL, 14};
    Gtk::Label placeholderTitle_;
    Gtk::Button placeholderSearch_;
    std::unique_ptr<BrowserToolbar> toolbar_;
    std::unique_ptr<PageFindBar> findBar_;
    std::unique_ptr<PointerLockPrompt> pointerLockPrompt_;
    std::unique_ptr<PasswordSuggestionOverlay> passwordSuggestions_;
    std::unique_ptr<ColorFill> loadingBar_;
    Gtk::Box errorPage_;
    Gtk::Label errorText_;
    Gtk::Button tryAgain_;
    std::string identity_;
    Environment environment_;
    std::unique_ptr<SelectedTabChanges> selection_;
    ViewUpdate update_{[this] { update(environment_); }};
    std::vector<sigc::connection> observers_;
};

}  // namespace mirl
