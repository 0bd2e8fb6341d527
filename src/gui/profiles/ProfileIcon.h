#pragma once

#include <gtkmm/box.h>

#include "core/profiles/ProfileIconImage.h"

namespace mirl {

struct Profile;

// A profile's icon in a (size + 2)-point square, centred and hidden from accessibility: its
// custom picture in its own colours, fitted, else its emoji, else the profile symbol.
class ProfileIcon : public Gtk::Box {
public:
    ProfileIcon(const Profile& profile, double size);

    ProfileIconFace face() const { return face_; }

private:
    ProfileIconFace face_;
};

}  // namespace mirl
