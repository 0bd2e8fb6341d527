#pragma once

#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/label.h>
#include <gtkmm/togglebutton.h>
#include <sigc++/connection.h>

#include <memory>
#include <vector>

#include "core/base/Uuid.h"

namespace mirl {

class BrowserTab;
class FindBarState;
class FindController;
class IconButton;
class OmnibarState;
class OmnibarTextField;
class WindowContext;

// The strip at the top of the page area in which the user searches the selected tab's page. It
// owns no search logic: it edits the tab's find controller, asks it for the next or previous
// match and shows its status. One bar per tab; it only ever closes itself.
class PageFindBar : public Gtk::Box {
public:
    // The window's address bar keeps the keys while it is open.
    PageFindBar(WindowContext& state, FindBarState& find, const OmnibarState& omnibar,
                const std::shared_ptr<BrowserTab>& tab);
    ~PageFindBar() override;

    const BrowserTab* tab() const;
    // Shows the controller's state; the window calls it when its own state changes.
    void update();
    // Closes the bar: the page's highlighting goes, the query stays for next time.
    void close();

    OmnibarTextField& field() { return *field_; }
    Gtk::Label& status() { return status_; }

    // Waiting time between the last keystroke and the search it starts.
    static constexpr unsigned typingDelayMilliseconds = 140;

private:
    FindController* finder() const;
    void scheduleSearch();
    void search(bool backwards);
    void takeFocus();

    WindowContext& state_;
    FindBarState& find_;
    const OmnibarState& omnibar_;
    std::weak_ptr<BrowserTab> tab_;
    Gtk::Box row_;
    Gtk::Box searchBox_;
    std::unique_ptr<OmnibarTextField> field_;
    Gtk::Label status_;
    Gtk::Button clear_;
    Gtk::ToggleButton caseToggle_;
    Gtk::Box matchButtons_;
    std::unique_ptr<IconButton> previous_, next_, close_;
    Gtk::Box hairline_;
    sigc::connection typing_;
    std::vector<sigc::connection> observers_;
    Uuid focusID_;
    bool updating_ = false;
    bool focusPending_ = true;
};

}  // namespace mirl
