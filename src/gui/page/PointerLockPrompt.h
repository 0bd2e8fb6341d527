#pragma once

#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/label.h>
#include <sigc++/connection.h>

#include <memory>
#include <vector>

namespace mirl {

class WindowPointerLock;
class PointerLockOffer;

// The question a page's pointer-lock request puts to the user, at the top of the page while the
// window's offer is pending: "allow" answers yes, "not now" no. The offer is withdrawn, refused,
// when the window stops being the active one.
class PointerLockPrompt : public Gtk::Box {
public:
    explicit PointerLockPrompt(WindowPointerLock& pointerLock);
    ~PointerLockPrompt() override;

    // The offer shown; none while the prompt is hidden.
    const std::shared_ptr<PointerLockOffer>& offer() const { return shown_; }
    Gtk::Button& allowButton() { return allow_; }
    Gtk::Button& notNowButton() { return notNow_; }

private:
    void follow();
    void withdraw();
    void allow();
    void watchWindow();

    WindowPointerLock& pointerLock_;
    std::shared_ptr<PointerLockOffer> shown_;
    Gtk::Label title_;
    Gtk::Label hint_;
    Gtk::Button notNow_;
    Gtk::Button allow_;
    std::vector<sigc::connection> connections_;
    std::vector<sigc::connection> windowActive_;
};

}  // namespace mirl
