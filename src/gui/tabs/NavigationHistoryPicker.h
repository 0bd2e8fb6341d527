#pragma once

#include <gtkmm/box.h>
#include <gtkmm/label.h>
#include <gtkmm/popover.h>
#include <gtkmm/widget.h>

#include <functional>
#include <memory>
#include <vector>

#include "core/base/Clock.h"
#include "core/tabs/NavigationBubbleLayout.h"
#include "core/tabs/NavigationHistoryPresenter.h"

namespace mirl {

class BrowserWindowState;

// One destination: the site's icon, its title and below it the host with the counter.
class NavigationDestinationContent : public Gtk::Box {
public:
    NavigationDestinationContent(const HistoryItemRef& entry, bool backward, BrowserWindowState* window,
                                 const std::string& positionLabel);
    std::string titleText() const { return title_.get_text(); }

private:
    Gtk::Label title_;
    Gtk::Label host_;
    Gtk::Label counter_;
};

// The bubble: a round button with the arrow that grows sideways into a capsule naming the
// destination, with the wheel of neighbours while the user browses.
class NavigationDestinationPill : public Gtk::Widget {
public:
    NavigationDestinationPill(NavigationHistorySelection& selection, Clock& clock);
    ~NavigationDestinationPill() override;

    // Takes the selection's state: the entries drawn and where the wheel stands.
    void refresh(double position, bool browsing, bool selected);
    // The titles of the destinations drawn now, nearest on the wheel first.
    std::vector<std::string> shownTitles() const;

protected:
    void measure_vfunc(Gtk::Orientation orientation, int forSize, int& minimum, int& natural,
                       int& minimumBaseline, int& naturalBaseline) const override;
    void size_allocate_vfunc(int width, int height, int baseline) override;
    void snapshot_vfunc(const Glib::RefPtr<Gtk::Snapshot>& snapshot) override;

private:
    struct Shown {
        NavigationDestinationContent* view = nullptr;
        NavigationBubbleLayout::WheelItem item;
    };
    void rebuild(const std::vector<NavigationBubbleLayout::WheelItem>& items, bool wheel);
    void releaseChildren();
    BrowserWindowState* window() const;

    NavigationHistorySelection& selection_;
    Clock& clock_;
    Gtk::Widget* arrow_ = nullptr;
    std::vector<Shown> shown_;
    std::vector<int> shownKeys_;
    bool wheel_ = false;
    double position_ = 0;
    bool selected_ = false;
    bool browsing_ = false;
};

// The picker: the bubble with its fade, blur, scale and drift, the keys (up and down choose,
// return opens, escape closes) and a click that opens the selected page.
class NavigationHistoryPicker : public Gtk::Widget {
public:
    NavigationHistoryPicker(NavigationHistorySelection& selection, Clock& clock);
    ~NavigationHistoryPicker() override;

    // Handles a key while the picker has the keys; true when it was one of the picker's.
    bool handleKey(guint keyval);
    NavigationDestinationPill* pill() const { return pill_; }
    // Reads the model again and keeps drawing frames while anything moves.
    void refresh();
    // Scrolls that reach the picker itself (a mouse wheel over the panel).
    std::function<void(const NavigationHistoryPresenter::Wheel&)> onWheel;

protected:
    void measure_vfunc(Gtk::Orientation orientation, int forSize, int& minimum, int& natural,
                       int& minimumBaseline, int& naturalBaseline) const override;
    void size_allocate_vfunc(int width, int height, int baseline) override;
    void snapshot_vfunc(const Glib::RefPtr<Gtk::Snapshot>& snapshot) override;

private:
    void updateAccessibility();
    void release();
    void startTicking();
    bool moving() const;
    double now() const;

    NavigationHistorySelection& selection_;
    Clock& clock_;
    NavigationDestinationPill* pill_ = nullptr;
    AnimatedValue position_;
    guint tick_ = 0;
    // Between the begin and the end of a scroll gesture that reports its phases.
    bool wheelScrolling_ = false;
    std::vector<sigc::connection> connections_;
};

// Shows a picker over the widget that holds a tab's page: the bubble as a popover that takes no
// input, then the panel that takes the window's keys until it closes.
std::unique_ptr<HistoryPickerSurface> makeHistoryPickerSurface(Gtk::Widget& host,
                                                               NavigationHistoryPresenter& presenter,
                                                               Clock& clock);

}  // namespace mirl
