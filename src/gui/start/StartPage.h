#pragma once

#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/label.h>
#include <gtkmm/overlay.h>
#include <gtkmm/popover.h>
#include <gtkmm/scrolledwindow.h>

#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "core/start/StartBackgroundCache.h"
#include "core/start/StartPageModel.h"
#include "gui/windows/WindowActions.h"

namespace mirl {

class BrowserWindowState;
class StartCustomizer;
class StartPageBackground;
class StartWidgetGrid;
class StartWidgetGallery;
class TarnveldIcon;
class WidthClamp;
class WindowContext;
class WindowLibrary;

// What a tab without an address shows: the profile's background and, over it, the toolbar, the
// grid of widget cards, the edit hint and the private notice, with the notice of a hidden
// widget at the bottom. Made when the tab shows it, dropped when it leaves.
class StartPage : public Gtk::Overlay {
public:
    StartPage(BrowserWindowState& window, bool editing);
    ~StartPage() override;

    StartPageModel& model() { return model_; }
    BrowserWindowState& window();
    // What the page reads of its window, what its widgets start there, and its bookmarks.
    WindowContext& context();
    const WindowActions& actions() const { return actions_; }
    WindowLibrary& library();
    // Draws in the window's scheme, which a private profile or an extension theme may make dark
    // over a light desktop.
    void setDark(bool dark);
    StartWidgetGrid& grid() { return *grid_; }
    StartPageBackground& background() { return *background_; }
    Gtk::Button& editButton() { return editButton_; }
    Gtk::Button& addWidgetButton() { return addWidget_; }
    Gtk::Button& tidyButton() { return tidy_; }
    Gtk::Box& hiddenNotice() { return notice_; }
    Gtk::ScrolledWindow& scroller() { return scroller_; }
    Gtk::Label& hintLabel() { return hint_; }
    StartWidgetGallery* gallery() const { return gallery_.get(); }
    Gtk::Popover& galleryPopover() { return galleryPopover_; }
    Gtk::Button& appearanceButton() { return appearance_; }
    StartCustomizer& customizer() { return *customizer_; }
    Gtk::Popover& customizerPopover() { return customizerPopover_; }
    std::weak_ptr<StartPage*> lifetime() const { return lifetime_.weak(); }

private:
    void refresh();
    void refreshToolbar();
    void refreshNotice();
    void loadBackground();

    BrowserWindowState& window_;
    WindowActions actions_;
    StartPageModel model_;
    std::unique_ptr<StartPageBackground> background_;
    Gtk::ScrolledWindow scroller_;
    Gtk::Box column_{Gtk::Orientation::VERTICAL, 24};
    std::unique_ptr<WidthClamp> clamp_;
    Gtk::Box toolbar_{Gtk::Orientation::HORIZONTAL, 8};
    Gtk::Box profileIcon_;
    std::optional<std::pair<std::string, std::optional<Bytes>>> profileIconShown_;
    Gtk::Label profileName_;
    Gtk::Label privateBadge_;
    Gtk::Box editButtons_{Gtk::Orientation::HORIZONTAL, 8};
    Gtk::Button addWidget_;
    Gtk::Button appearance_;
    Gtk::Button tidy_;
    Gtk::Button editButton_;
    Gtk::Box editFace_{Gtk::Orientation::HORIZONTAL, 6};
    std::unique_ptr<TarnveldIcon> editIcon_;
    Gtk::Label editLabel_;
    // The mode the edit button last showed: a tooltip set again asks the display where the pointer is.
    std::optional<bool> editShown_;
    Gtk::Box empty_{Gtk::Orientation::VERTICAL, 12};
    std::unique_ptr<StartWidgetGrid> grid_;
    Gtk::Label hint_;
    Gtk::Label privateNotice_;
    Gtk::Box notice_{Gtk::Orientation::HORIZONTAL, 12};
    Gtk::Label noticeText_;
    Gtk::Popover galleryPopover_;
    std::unique_ptr<StartWidgetGallery> gallery_;
    Gtk::Popover customizerPopover_;
    std::unique_ptr<StartCustomizer> customizer_;
    StartBackgroundLoader backgroundLoader_;
    sigc::connection changed_;
    Lifetime<StartPage> lifetime_{this};
};

}  // namespace mirl
