#pragma once

#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/label.h>
#include <gtkmm/scrolledwindow.h>

#include <map>
#include <memory>
#include <vector>

#include "core/base/Uuid.h"
#include "gui/ui/ListPage.h"

namespace mirl {

class WindowContext;
class DownloadManager;
class DownloadRow;

// The downloads page of a tab: the library header, the window's profile with "clear finished"
// and "open downloads folder", and the profile's downloads newest first as detailed cards (or
// the empty state), at most 600 points wide and centred. It follows the list and the window's
// profile; rows follow their downloads. Each showing checks the saved files again.
class DownloadsView : public ListPage {
public:
    DownloadsView(WindowContext& window, DownloadManager& manager);
    ~DownloadsView() override;

    // Removes the finished downloads of the shown profile from the list (their files stay).
    void clearFinished();
    // Opens the user's download folder in the file manager.
    void openDownloadsFolder();
    void update();

    // For tests and a look at the page.
    const std::vector<DownloadRow*>& rows() const { return shownRows_; }
    Gtk::Widget& emptyState() { return empty_; }
    Gtk::Label& profileLabel() { return profile_; }
    Gtk::Button& clearButton() { return clear_; }
    Gtk::Button& folderButton() { return folder_; }

protected:
    void on_map() override;

private:
    WindowContext& window_;
    DownloadManager& manager_;
    Gtk::Box toolbar_{Gtk::Orientation::HORIZONTAL, 8};
    Gtk::Label profile_;
    Gtk::Button clear_, folder_;
    Gtk::Box list_{Gtk::Orientation::VERTICAL, 8};
    Gtk::Box empty_{Gtk::Orientation::VERTICAL, 12};
    std::map<Uuid, std::unique_ptr<DownloadRow>> rowsByID_;
    std::vector<DownloadRow*> shownRows_;
    // Around the toolbar and the list.
    std::unique_ptr<Gtk::Widget> toolbarClamp_, listClamp_;
};

}  // namespace mirl
