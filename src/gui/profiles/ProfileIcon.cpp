/*
 * Picks one of three kinds of face for a profile and centres it in a fixed square that ignores the
 * pointer.
 */
#include "gui/profiles/ProfileIcon.h"

#include "core/model/Profile.h"
#include "gui/sites/SiteIconView.h"
#include "gui/sites/TarnveldIcon.h"

namespace mirl {

ProfileIcon::ProfileIcon(const Profile& profile, double size) : face_(profileIconFace(profile)) {
    add_css_class("mirl-profile-icon");
    // A size of 20 gives a square of 22. The picture fills that side, while the emoji and the
    // symbols are drawn at the plain size.
    const int side = static_cast<int>(size) + 2;
    set_size_request(side, side);
    set_halign(Gtk::Align::CENTER);
    set_valign(Gtk::Align::CENTER);
    set_can_target(false);
    hideFromAccessibility(*this);
    Gtk::Widget* face = nullptr;
    // Each case must set `face`, which is used unchecked below. The picture case relies on
    // `profileIconFace()` choosing it only when `profileIconImage()` yields an image.
    switch (face_) {
        case ProfileIconFace::picture:
            face = makeSiteIconView(*profileIconImage(profile.customIconPNG), side);
            break;
        case ProfileIconFace::emoji:
            face = Gtk::make_managed<EmojiIcon>(profile.emoji, size);
            break;
        case ProfileIconFace::profileSymbol:
        case ProfileIconFace::privateSymbol:
            face = Gtk::make_managed<TarnveldIcon>(
                face_ == ProfileIconFace::privateSymbol ? MirlIcon::privateMode : MirlIcon::profile, size);
            break;
    }
    face->set_hexpand(true);
    face->set_vexpand(true);
    face->set_halign(Gtk::Align::CENTER);
    face->set_valign(Gtk::Align::CENTER);
    append(*face);
}

}  // namespace mirl
