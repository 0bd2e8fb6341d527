#pragma once

#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/label.h>
#include <gtkmm/stack.h>

#include <functional>
#include <memory>
#include <optional>

#include "core/base/Uuid.h"

namespace mirl {

class BrowserFeedback;
class TarnveldIcon;

// Wraps an address field: while a notice shows, the field gives way to the notice with its
// icon, its text, its action and, for floating notices, a dismiss button.
class AddressFeedback : public Gtk::Stack {
public:
    AddressFeedback(BrowserFeedback& feedback, Gtk::Widget& content, std::function<void()> activate,
                    double horizontalInset, bool includesFloatingNotices);
    ~AddressFeedback() override;

    // Follows the feedback's notice; called when it changes.
    void update(bool reduceMotion);
    bool showsNotice() const;

private:
    BrowserFeedback& feedback_;
    std::function<void()> activate_;
    bool includesFloating_;
    Gtk::Box row_;
    Gtk::Button main_;
    Gtk::Box mainFace_;
    std::unique_ptr<TarnveldIcon> icon_;
    Gtk::Label text_;
    Gtk::Label actionTitle_;
    Gtk::Button dismiss_;
    std::optional<Uuid> shownID_;
    bool shownHasAction_ = false;
    sigc::connection observer_;
};

}  // namespace mirl
