#pragma once

#include <gtkmm/box.h>

namespace mirl {

// The rounded card that holds a composer (attachments, question field, control row); its border
// is stronger while the host marks it focused.
class ChatComposerSurface : public Gtk::Box {
public:
    ChatComposerSurface();
    void setFocused(bool focused);
    bool focused() const { return focused_; }

private:
    bool focused_ = false;
};

}  // namespace mirl
