#pragma once

#include <gtkmm/box.h>
#include <gtkmm/label.h>
#include <gtkmm/scrolledwindow.h>
#include <gtkmm/separator.h>

#include <memory>
#include <optional>
#include <string>

#include "core/settings/SettingsRoot.h"
#include "gui/settings/SettingsSidebar.h"

namespace mirl {

class WindowContext;

// The settings' content for one browser window: the sidebar beside the selected section's pane
// under its heading, or the search results. A section change builds a fresh pane at its top; a
// chosen result's row is found by its anchor (the widget's name) and centred.
class SettingsView : public Gtk::Box {
public:
    // The settings open pages and show profiles through `actions`.
    SettingsView(WindowContext& window, WindowActions actions, const std::string& section);
    ~SettingsView() override;

    SettingsRoot& root() { return root_; }
    SettingsSidebar& sidebar() { return sidebar_; }
    // The pane shown now; none while the results show.
    Gtk::Widget* pane() { return pane_.get(); }
    Gtk::Box& results() { return results_; }
    Gtk::ScrolledWindow& scroller() { return scroller_; }
    Gtk::Label& headingTitle() { return title_; }
    Gtk::Label& badge() { return badge_; }
    // The widget of the pane or the results named `anchor`.
    Gtk::Widget* findAnchor(const std::string& anchor);
    // Whether the scroll to the chosen setting's row is still to come.
    bool scrollPending() const { return pendingScroll_.has_value(); }

private:
    void follow(const SettingsRootState& before);
    void showPane();
    void showResults();
    void followHeading();
    void followFocus(const SettingsRootState& before);
    void trackHeading();
    void scrollToPending();
    // Tries the pending scroll at each frame until the row is laid out.
    void schedulePendingScroll();

    WindowContext& window_;
    WindowActions actions_;
    SettingsRoot root_;
    SettingsSidebar sidebar_;
    Gtk::Separator divider_{Gtk::Orientation::VERTICAL};
    Gtk::ScrolledWindow scroller_;
    Gtk::Box page_{Gtk::Orientation::VERTICAL};
    Gtk::Box heading_{Gtk::Orientation::VERTICAL, 5};
    Gtk::Box titleRow_{Gtk::Orientation::HORIZONTAL, 0};
    Gtk::Label title_, badge_, subtitle_;
    std::unique_ptr<Gtk::Widget> pane_;
    Gtk::Box results_{Gtk::Orientation::VERTICAL, 8};
    std::optional<std::string> pendingScroll_;
    guint scrollTick_ = 0;
    int scrollFrames_ = 0;
    sigc::connection rootChange_, adjustmentChange_, scrollChange_;
};

}  // namespace mirl
