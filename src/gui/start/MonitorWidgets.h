#pragma once

#include <gtkmm/box.h>
#include <gtkmm/label.h>
#include <gtkmm/widget.h>
#include <sigc++/connection.h>

#include <functional>
#include <memory>
#include <vector>

#include "core/monitor/MonitorWidgets.h"
#include "core/start/StartWidgetEditing.h"
#include "gui/start/StartWidgetScrollContent.h"
#include "gui/start/StartWidgetView.h"
#include "gui/ui/ViewUpdate.h"

namespace mirl {

class WindowContext;
class ResourceMonitor;

// The battery's charge as a thin bar: the track across its width and the charged part from the
// leading edge, both in the foreground colour.
class BatteryLevelBar : public Gtk::Widget {
public:
    BatteryLevelBar(double width, double fill);

protected:
    void measure_vfunc(Gtk::Orientation orientation, int forSize, int& minimum, int& natural,
                       int& minimumBaseline, int& naturalBaseline) const override;
    void snapshot_vfunc(const Glib::RefPtr<Gtk::Snapshot>& snapshot) override;

private:
    double width_, fill_;
};

// A start-page card laid out anew from a plain reading whenever the reading or its size changes.
// Laid out for the card's size, its content either fills the card or, when `scrolls`, keeps its
// natural height and scrolls inside the card where it is taller.
class MonitorCard : public Gtk::Widget {
public:
    ~MonitorCard() override;
    double width() const { return width_; }
    double height() const { return height_; }
    // False while a change of size or reading waits to be shown.
    bool upToDate() const { return !viewUpdate_.pending(); }
    // Where the content scrolls; none for a card whose content fills it.
    StartWidgetScrollContent* scrollContent() { return scroller_.get(); }
    // Shows or hides its own icon and title: the card's header stands in for them in edit mode.
    void setShowsHeader(bool shows);

protected:
    MonitorCard(bool scrolls, bool showsHeader);
    virtual std::unique_ptr<Gtk::Box> build() = 0;
    // Runs once the built content is in the card, styled as it will be drawn.
    virtual void fitBuilt() {}
    // Fits the built content to the card's size and header as they are now where that needs no
    // new content (a new size's texts keep theirs, and laid out again they keep their measures);
    // false where it does.
    virtual bool fitAgain() { return false; }
    void rebuild();
    // A new reading is built again; a new size or header only where it cannot be fitted again.
    void scheduleRebuild() {
        stale_ = true;
        viewUpdate_.schedule();
    }

    Gtk::SizeRequestMode get_request_mode_vfunc() const override;
    void measure_vfunc(Gtk::Orientation orientation, int forSize, int& minimum, int& natural,
                       int& minimumBaseline, int& naturalBaseline) const override;
    void size_allocate_vfunc(int width, int height, int baseline) override;
    void snapshot_vfunc(const Glib::RefPtr<Gtk::Snapshot>& snapshot) override;

    bool showsHeader_;

private:
    void update();

    double width_ = 0, height_ = 0;
    std::unique_ptr<Gtk::Box> root_;
    std::unique_ptr<StartWidgetScrollContent> scroller_;
    bool stale_ = true;
    ViewUpdate viewUpdate_{[this] { update(); }};
};

// The battery card: the charge (or "plugged in"), the level bar and the power state in a line.
class BatteryWidget : public MonitorCard {
public:
    explicit BatteryWidget(bool showsHeader);
    void show(const BatteryReading& reading);
    const BatteryWidgetLayout& layout() const { return layout_; }

private:
    std::unique_ptr<Gtk::Box> build() override;
    void fitBuilt() override;
    bool fitAgain() override;

    BatteryReading reading_;
    BatteryWidgetLayout layout_;
    Gtk::Label* readingLabel_ = nullptr;
};

// The browsing-time card: today's minutes of the window's profile and its longest sites, or,
// while tracking is off, what tracking keeps and the button that turns it on.
class BrowsingTimeWidget : public MonitorCard {
public:
    BrowsingTimeWidget(std::function<void()> enableTracking, bool showsHeader);
    void show(const BrowsingTimeReading& reading);
    const BrowsingTimeWidgetLayout& layout() const { return layout_; }

private:
    std::unique_ptr<Gtk::Box> build() override;
    void fitBuilt() override;
    bool fitAgain() override;

    std::function<void()> enableTracking_;
    BrowsingTimeReading reading_;
    BrowsingTimeWidgetLayout layout_;
    Gtk::Box* root_ = nullptr;
    Gtk::Widget* header_ = nullptr;
};

// A monitor card as a start page widget: it reads its card again, one turn after one of the
// changes it follows.
class MonitorWidgetView : public StartWidgetView {
public:
    MonitorWidgetView(std::unique_ptr<MonitorCard> card, std::function<void()> read,
                      std::vector<sigc::signal<void()>*> sources);
    ~MonitorWidgetView() override;
    void refresh() override { read_(); }
    bool followEditing(bool editing) override;
    bool updatePending() const { return update_.pending(); }

private:
    std::unique_ptr<MonitorCard> card_;
    std::function<void()> read_;
    ViewUpdate update_{[this] { read_(); }};
    std::vector<sigc::connection> observers_;
};

// The card of the "battery" or "browsingTime" kind, following the monitor's power state, or its
// records with the preferences and the window's profile, from then on; none for any other kind.
// `showsHeader` is off in the page's edit mode.
std::unique_ptr<StartWidgetView> makeMonitorWidgetView(StartWidgetContent kind, WindowContext& window,
                                                       ResourceMonitor& monitor, bool showsHeader);

}  // namespace mirl
