#pragma once

#include <gtkmm/box.h>
#include <gtkmm/label.h>
#include <gtkmm/progressbar.h>

#include <memory>

#include "gui/ui/StruckText.h"

namespace mirl {

class WindowContext;
class DownloadActions;
class DownloadControls;
class DownloadItem;
class DownloadManager;

// One download as a card: its icon, its name (struck through once the file is gone), one
// status element (the reason it stopped, "saved"/"deleted", or a progress bar), when detailed
// its size and time lines, and its controls; a right click opens its menu. Follows its item.
class DownloadRow : public Gtk::Box {
public:
    DownloadRow(std::shared_ptr<DownloadItem> item, DownloadManager& manager, WindowContext* window,
                bool detailed);
    ~DownloadRow() override;

    const DownloadItem& item() const { return *item_; }
    void update();

    // For tests and a look at the card.
    Gtk::Label& nameLabel() { return name_; }
    Gtk::Label& statusLabel() { return status_; }
    Gtk::ProgressBar& progressBar() { return progress_; }
    Gtk::Label& sizeLabel() { return size_; }
    Gtk::Label& timeLabel() { return time_; }
    DownloadControls& controls() { return *controls_; }
    DownloadActions& actions() { return *actions_; }

private:
    std::shared_ptr<DownloadItem> item_;
    DownloadManager& manager_;
    bool detailed_;
    Gtk::Box column_{Gtk::Orientation::VERTICAL, 5};
    StruckLabel name_;
    Gtk::Label status_, size_, time_;
    Gtk::ProgressBar progress_;
    DownloadControls* controls_ = nullptr;
    std::unique_ptr<DownloadActions> actions_;
    sigc::connection observer_;
};

}  // namespace mirl
