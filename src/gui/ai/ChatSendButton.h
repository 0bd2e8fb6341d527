#pragma once

#include <gtkmm/button.h>
#include <gtkmm/stack.h>

#include <functional>

namespace mirl {

// The round send button of a composer; while an answer runs it is the stop button, which can
// always be clicked. A click calls the host's action either way.
class ChatSendButton : public Gtk::Button {
public:
    explicit ChatSendButton(std::function<void()> action);
    void update(bool busy, bool canSend);
    bool busy() const { return busy_; }

private:
    std::function<void()> action_;
    Gtk::Stack glyphs_;
    bool busy_ = false;
};

}  // namespace mirl
