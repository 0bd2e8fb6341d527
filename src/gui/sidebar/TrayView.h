#pragma once

#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/label.h>

#include <functional>
#include <map>
#include <optional>
#include <memory>
#include <vector>

#include "core/sidebar/TrayContent.h"

namespace mirl {

class BrowserWindowState;
class DownloadManager;
class TrayDownloadRow;

// The tray at the bottom of the sidebar: the section picker, and the selected section's
// header, its body of at most three rows (or its empty text) and the footer that opens the
// full page. The sidebar keeps the selected section and decides when the tray shows; the tray
// reports a picked section and asks to be collapsed after acting.
class TrayView : public Gtk::Box {
public:
    TrayView(BrowserWindowState& window, DownloadManager* downloads, std::function<void()> collapse);
    ~TrayView() override;

    TraySection section() const { return section_; }
    void setSection(TraySection section);
    sigc::signal<void(TraySection)>& sectionPicked() { return picked_; }
    // Reads the model again.
    void update();
    // The rows of the downloads section, by download.
    const std::map<Uuid, std::unique_ptr<TrayDownloadRow>>& downloadRows() const { return downloadRows_; }

private:
    // A history or favourite row, kept and given new texts as the body changes.
    struct LinkRow {
        Gtk::Button* button = nullptr;
        Gtk::Label* title = nullptr;
        Gtk::Label* subtitle = nullptr;
        std::string address;
    };

    void build();
    void buildMore();
    void scheduleUpdate();
    void showSection();
    void showDownloads(const TrayBody& body);
    void showLinks(const std::vector<TrayLinkRow>& links);

    BrowserWindowState& window_;
    DownloadManager* downloads_;
    std::function<void()> collapse_;
    TraySection section_ = TraySection::downloads;
    std::optional<TraySection> shownSection_;
    std::optional<TrayBody> shownBody_;
    Gtk::Box picker_, header_, body_;
    Gtk::Label headerTitle_;
    Gtk::Box headerIcon_;
    Gtk::Box downloadsBox_, linksBox_, moreBox_, emptyBox_;
    Gtk::Label emptyTitle_, emptyText_, footerText_;
    Gtk::Button footer_;
    std::vector<Gtk::Button*> segments_;
    std::vector<LinkRow> linkRows_;
    std::map<Uuid, std::unique_ptr<TrayDownloadRow>> downloadRows_;
    sigc::signal<void(TraySection)> picked_;
    std::vector<sigc::connection> observers_;
    // A change came while the tray was hidden: it is read when the tray shows again.
    bool stale_ = false;
    sigc::connection idle_;
};

}  // namespace mirl
