#pragma once

#include <gtkmm/box.h>
#include <gtkmm/label.h>
#include <gtkmm/widget.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>
#include <utility>

#include "core/base/Clock.h"
#include "core/base/Date.h"
#include "core/model/StartWidgetOptions.h"
#include "core/start/StartCalendarPresentation.h"
#include "core/start/StartClockPresentation.h"
#include "core/start/StartWorldClock.h"
#include "core/start/WidgetTaskSwipe.h"
#include "gui/start/StartWidgetScrollContent.h"
#include "gui/start/SteadyText.h"
#include "gui/ui/ViewUpdate.h"

namespace mirl {

// The month of a date as whole weeks under the weekday initials, the date's day marked.
class StartMonthGrid : public Gtk::Widget {
public:
    StartMonthGrid(Date date, StartCalendar calendar);

protected:
    Gtk::SizeRequestMode get_request_mode_vfunc() const override;
    void measure_vfunc(Gtk::Orientation orientation, int forSize, int& minimum, int& natural,
                       int& minimumBaseline, int& naturalBaseline) const override;
    void snapshot_vfunc(const Glib::RefPtr<Gtk::Snapshot>& snapshot) override;

private:
    std::vector<StartCalendarDay> days_;
    std::vector<std::string> initials_;
};

// The seven days of a date's week with their initials, the date's day marked.
class StartWeekStrip : public Gtk::Widget {
public:
    StartWeekStrip(Date date, StartCalendar calendar);

protected:
    void measure_vfunc(Gtk::Orientation orientation, int forSize, int& minimum, int& natural,
                       int& minimumBaseline, int& naturalBaseline) const override;
    void snapshot_vfunc(const Glib::RefPtr<Gtk::Snapshot>& snapshot) override;

private:
    std::vector<StartCalendarDay> days_;
    std::vector<std::string> initials_;
};

// A small clock face with hour and minute hands for an instant in a time zone.
class StartClockDial : public Gtk::Widget {
public:
    StartClockDial(Date date, std::string zoneID);
    void setDate(Date date);

protected:
    void measure_vfunc(Gtk::Orientation orientation, int forSize, int& minimum, int& natural,
                       int& minimumBaseline, int& naturalBaseline) const override;
    void snapshot_vfunc(const Glib::RefPtr<Gtk::Snapshot>& snapshot) override;

private:
    Date date_;
    std::string zoneID_;
};

// The build of a card's content before the shown one. Edit mode changes a card's room and back,
// so leaving it can show again what entering it replaced, where nothing else changed meanwhile.
// `Built` says what a build shows in its `shown`, which tells builds apart.
template <class Built>
class EarlierCardBuild {
public:
    // Puts the shown build aside; when the one put aside before shows `wanted`, it comes back in
    // its place (true). Otherwise `root` is left empty for a new build.
    template <class Shown>
    bool exchange(std::unique_ptr<Gtk::Box>& root, Built& built, const Shown& wanted) {
        if (root_ && built_.shown == wanted) {
            std::swap(root, root_);
            std::swap(built, built_);
            return true;
        }
        root_ = std::move(root);
        built_ = std::move(built);
        return false;
    }

private:
    std::unique_ptr<Gtk::Box> root_;
    Built built_;
};

// The clock card: the time with its day-period marker, the date, and the month or the week
// under them when the card has room. Draws again every second with seconds, else every 30.
// The time comes from `clock` where given, else from the system.
class StartClockWidget : public Gtk::Widget {
public:
    StartClockWidget(StartWidgetOptions options, std::optional<Date> previewDate,
                     const Clock* clock = nullptr);
    ~StartClockWidget() override;

    void update();
    const StartClockTime& time() const { return time_; }
    const StartClockLayout& layout() const { return layout_; }

protected:
    Gtk::SizeRequestMode get_request_mode_vfunc() const override;
    void measure_vfunc(Gtk::Orientation orientation, int forSize, int& minimum, int& natural,
                       int& minimumBaseline, int& naturalBaseline) const override;
    void size_allocate_vfunc(int width, int height, int baseline) override;
    void snapshot_vfunc(const Glib::RefPtr<Gtk::Snapshot>& snapshot) override;

private:
    StartWidgetOptions options_;
    std::optional<Date> previewDate_;
    const Clock* clock_;
    StartClockTime time_;
    StartClockLayout layout_;
    double width_ = 0, height_ = 0;
    // A build with the widgets that a new second changes. While `shown` (its room, its time's
    // shape and its date) holds, a new second only changes the time's texts.
    struct Built {
        std::string shown;
        Gtk::Box* timeRow = nullptr;
        SteadyText* digits = nullptr;
        Gtk::Label* marker = nullptr;
    };
    Built built_;
    std::unique_ptr<Gtk::Box> root_;
    // Edit mode alternates the card between two rooms: each keeps its build.
    EarlierCardBuild<Built> earlier_;
    ViewUpdate viewUpdate_{[this] { update(); }};
    sigc::connection ticker_;
};

// A card's content laid out from the card's own size, clipped to it: built again when the size
// changes and every `interval` seconds while on screen. When `scrolls`, the content keeps its
// natural height and scrolls inside the card where it is taller.
class CardSizedView : public Gtk::Widget {
public:
    ~CardSizedView() override;
    virtual void update() = 0;
    // Where the content scrolls; none for content that is cut to the card.
    StartWidgetScrollContent* scrollContent() { return scroller_.get(); }

protected:
    CardSizedView(const char* cssClass, unsigned interval, bool scrolls = false);
    // Takes the built content out of the card, and puts the new one in.
    void detachRoot();
    void attachRoot();
    Gtk::SizeRequestMode get_request_mode_vfunc() const override;
    void measure_vfunc(Gtk::Orientation orientation, int forSize, int& minimum, int& natural,
                       int& minimumBaseline, int& naturalBaseline) const override;
    void size_allocate_vfunc(int width, int height, int baseline) override;
    void snapshot_vfunc(const Glib::RefPtr<Gtk::Snapshot>& snapshot) override;

    double width_ = 0, height_ = 0;
    std::unique_ptr<Gtk::Box> root_;
    ViewUpdate viewUpdate_{[this] { update(); }};

private:
    std::unique_ptr<StartWidgetScrollContent> scroller_;
    sigc::connection ticker_;
};

// The world clock card: a row per place with its name, weekday and time, and a dial where the
// row has room. Texts are sized to the card and laid out again when its size changes; draws again
// every 30 seconds while on screen.
class StartWorldClockWidget : public CardSizedView {
public:
    StartWorldClockWidget(StartWidgetOptions options, bool showsHeader);

    void update() override;
    // Shows or hides its own icon and title: the card's header stands in for them in edit mode.
    void setShowsHeader(bool shows);
    const WorldClockLayout& layout() const { return built_.layout; }
    // The time label of each row, in the order shown.
    const std::vector<Gtk::Label*>& timeLabels() const { return built_.timeLabels; }

private:
    StartWidgetOptions options_;
    bool showsHeader_;
    // What a build shows: its room, whether it has its own header, and its places' texts.
    struct Shown {
        double width = 0, height = 0;
        bool showsHeader = false;
        std::string texts;
        bool operator==(const Shown&) const = default;
    };
    // A build with the widgets that a new time changes.
    struct Built {
        Shown shown;
        WorldClockLayout layout;
        std::vector<Gtk::Label*> timeLabels;
        std::vector<StartClockDial*> dials;
    };
    Built built_;
    EarlierCardBuild<Built> earlier_;
};

// The calendar card: today's date over a month grid, a week strip or the weekday, chosen by the
// room it is given. Draws again every minute while on screen.
class StartWeekView : public CardSizedView {
public:
    StartWeekView();

    void update() override;
    const StartWeekLayout& layout() const { return built_.layout; }

private:
    // What a build shows: its room and its day in its calendar.
    struct Shown {
        double width = 0, height = 0;
        std::string day;
        bool operator==(const Shown&) const = default;
    };
    struct Built {
        Shown shown;
        StartWeekLayout layout;
    };
    Built built_;
    EarlierCardBuild<Built> earlier_;
};

// One checklist row: the item's content over a complete and a delete button that a touchpad
// swipe reveals; a swipe past 80 points completes or deletes at once.
class WidgetTaskRow : public Gtk::Widget {
public:
    WidgetTaskRow(bool complete, std::function<void()> toggle, std::function<void()> remove,
                  Gtk::Widget& content);
    ~WidgetTaskRow() override;

    double translation() const { return translation_; }
    // What the scroll controller hands over; also how tests drive a swipe.
    bool scrollBegan(bool inside);
    bool scrolled(double dx, double dy);
    bool scrollEnded(bool cancelled);

protected:
    Gtk::SizeRequestMode get_request_mode_vfunc() const override;
    void measure_vfunc(Gtk::Orientation orientation, int forSize, int& minimum, int& natural,
                       int& minimumBaseline, int& naturalBaseline) const override;
    void size_allocate_vfunc(int width, int height, int baseline) override;
    void snapshot_vfunc(const Glib::RefPtr<Gtk::Snapshot>& snapshot) override;

private:
    void setTranslation(double translation);
    void settle(double offset);

    std::function<void()> toggle_;
    std::function<void()> remove_;
    Gtk::Widget& content_;
    Gtk::Box actions_;
    WidgetTaskSwipe swipe_;
    double translation_ = 0;
};

}  // namespace mirl
