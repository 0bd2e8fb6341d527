#pragma once

#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/label.h>
#include <gtkmm/overlay.h>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

#include "core/base/AnimatedValue.h"
#include "core/base/Published.h"
#include "core/sidebar/TrayContent.h"
#include "core/sites/FaviconProvider.h"
#include "gui/ui/HoverTracking.h"
#include "gui/ui/ViewUpdate.h"
#include "gui/windows/WindowActions.h"

namespace mirl {

class DownloadManager;
class TrayDownloadRow;
class WindowContext;

// The tray at the bottom of the sidebar: the section picker, and the selected section's
// header, its body of at most three rows (or its empty text) and the footer that opens the
// full page. The sidebar keeps the selected section and decides when the tray shows; the tray
// reports a picked section and asks to be collapsed after acting.
class TrayView : public Gtk::Box {
public:
    // The section picker's indicator follows `swipeDistance`, the window's swipe across the
    // sections; rows and footers open their pages through `actions`.
    TrayView(WindowContext& window, Published<double>& swipeDistance, WindowActions actions,
             DownloadManager* downloads, std::function<void()> collapse);
    ~TrayView() override;

    TraySection section() const { return section_; }
    void setSection(TraySection section);
    sigc::signal<void(TraySection)>& sectionPicked() { return picked_; }
    // Reads the model again.
    void update();
    // A change of what it shows waits to be read (or, while hidden, to be read as it shows).
    bool updatePending() const { return update_.pending() || stale_; }
    // The rows of the downloads section, by download.
    const std::map<Uuid, std::unique_ptr<TrayDownloadRow>>& downloadRows() const { return downloadRows_; }
    // Where the picker's indicator stands now, from the picker's leading edge, and the opacity
    // of the section's page (below 1 while a new section fades in).
    double indicatorX() const;
    double pageOpacity() const { return page_.get_opacity(); }
    // The rows of the history and favourites sections: their site icon slots, for tests.
    std::vector<Gtk::Widget*> linkIcons() const;

private:
    // A history or favourite row, kept and given new texts as the body changes.
    struct LinkRow {
        Gtk::Button* button = nullptr;
        Gtk::Label* title = nullptr;
        Gtk::Label* subtitle = nullptr;
        Gtk::Box* icon = nullptr;
        std::string address;
        std::optional<std::string> iconAddress;
        IconRequest request;
    };

    void build();
    void buildMore();
    void scheduleUpdate();
    void showSection();
    void showDownloads(const TrayBody& body);
    void showLinks(const std::vector<TrayLinkRow>& links);
    void showSiteIcon(LinkRow& row);
    double now() const;
    bool reduceMotion() const;
    bool animate(const Glib::RefPtr<Gdk::FrameClock>& clock);

    WindowContext& window_;
    Published<double>& swipeDistance_;
    WindowActions actions_;
    DownloadManager* downloads_;
    std::function<void()> collapse_;
    TraySection section_ = TraySection::downloads;
    std::optional<TraySection> shownSection_;
    std::optional<TrayBody> shownBody_;
    Gtk::Overlay pickerFrame_;
    Gtk::Widget* indicator_ = nullptr;
    Gtk::Box picker_, page_, header_, body_;
    AnimatedValue indicatorIndex_;
    AnimatedValue pageFade_{1};
    guint tick_ = 0;
    Gtk::Label headerTitle_;
    Gtk::Box headerIcon_;
    Gtk::Box downloadsBox_, linksBox_, moreBox_, emptyBox_;
    Gtk::Label emptyTitle_, emptyText_, footerText_;
    HoverButton footer_;
    std::vector<Gtk::Button*> segments_;
    std::vector<LinkRow> linkRows_;
    std::map<Uuid, std::unique_ptr<TrayDownloadRow>> downloadRows_;
    sigc::signal<void(TraySection)> picked_;
    std::vector<sigc::connection> observers_;
    // A change came while the tray was hidden: it is read when the tray shows again.
    bool stale_ = false;
    ViewUpdate update_{[this] { update(); }};
};

}  // namespace mirl
