#pragma once

#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/label.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/ai/ChatTurn.h"
#include "core/base/RgbaColor.h"

namespace mirl {

// The three dots that pulse in the profile's tint while an answer runs. They redraw at most 30
// times a second on the frame clock, only while on screen, and stand still at 0.7 when the
// desktop turns animations off.
class LiveAnswerDots : public Gtk::Widget {
public:
    LiveAnswerDots();
    ~LiveAnswerDots() override;
    void setTint(const RgbaColor& tint);
    bool moving() const { return tick_ != 0; }
    // The seconds the dots were last drawn for.
    double drawnAt() const { return drawnAt_; }

protected:
    void snapshot_vfunc(const Glib::RefPtr<Gtk::Snapshot>& snapshot) override;
    void on_map() override;
    void on_unmap() override;

private:
    void follow();
    bool reduceMotion() const;

    RgbaColor tint_;
    guint tick_ = 0;
    double seconds_ = 0;
    double drawnAt_ = -1;
    sigc::connection animations_;
};

// The source chips of a running answer: the first 4, 2 or 1 that fit the row's width.
class LiveAnswerChips : public Gtk::Widget {
public:
    explicit LiveAnswerChips(std::function<void(const std::string&)> openLink);
    ~LiveAnswerChips() override;
    void setSources(const std::vector<LiveSearchSource>& sources, const RgbaColor& tint);
    std::size_t shownCount() const { return shown_; }
    std::size_t chipCount() const { return chips_.size(); }
    Gtk::Button& chip(std::size_t index) { return *chips_[index]; }

protected:
    Gtk::SizeRequestMode get_request_mode_vfunc() const override;
    void measure_vfunc(Gtk::Orientation orientation, int forSize, int& minimum, int& natural,
                       int& minimumBaseline, int& naturalBaseline) const override;
    void size_allocate_vfunc(int width, int height, int baseline) override;
    void snapshot_vfunc(const Glib::RefPtr<Gtk::Snapshot>& snapshot) override;

private:
    std::vector<double> widths() const;

    std::function<void(const std::string&)> openLink_;
    std::vector<LiveSearchSource> sources_;
    std::vector<std::unique_ptr<Gtk::Button>> chips_;
    RgbaColor tint_;
    std::size_t shown_ = 0;
};

// The line under a running answer: the dots, what the answer is doing and the web query, and
// the chips of the sources found so far. It reads the turn and changes nothing.
class LiveAnswerProgress : public Gtk::Box {
public:
    explicit LiveAnswerProgress(std::function<void(const std::string&)> openLink);
    void update(const ChatTurn& turn, const RgbaColor& tint);

    LiveAnswerDots& dots() { return dots_; }
    Gtk::Label& status() { return status_; }
    Gtk::Label& query() { return query_; }
    LiveAnswerChips& chips() { return chips_; }

private:
    Gtk::Box statusRow_{Gtk::Orientation::HORIZONTAL, 10};
    LiveAnswerDots dots_;
    Gtk::Label status_;
    Gtk::Label query_;
    LiveAnswerChips chips_;
};

}  // namespace mirl
