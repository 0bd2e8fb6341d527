#pragma once

#include <gtkmm/box.h>

namespace mirl {

// The soft fade over the bottom of a transcript into the composer's background; the pointer
// passes through it.
class ChatTranscriptEdge : public Gtk::Box {
public:
    ChatTranscriptEdge();
};

}  // namespace mirl
