#pragma once

#include <gtkmm/widget.h>

#include <memory>
#include <optional>

#include "core/base/Uuid.h"

namespace mirl {

class OwnerAuthentication;
class PasswordFillState;
class PasswordPromptCard;
class PasswordSaving;
class WindowPasswordFill;

// Holds the password prompt card of the window's pending offer: a new card for each new offer,
// none without one. The window content places it in its top trailing corner at its own size.
class PasswordPromptLayer : public Gtk::Widget {
public:
    // The prompt of the offers of the window's password area.
    PasswordPromptLayer(WindowPasswordFill& passwords, PasswordSaving& vault, OwnerAuthentication& owner);
    ~PasswordPromptLayer() override;

    PasswordPromptCard* card() const { return card_.get(); }

    // Follows the window's pending offer.
    void update();

protected:
    Gtk::SizeRequestMode get_request_mode_vfunc() const override;
    void measure_vfunc(Gtk::Orientation orientation, int forSize, int& minimum, int& natural,
                       int& minimumBaseline, int& naturalBaseline) const override;
    void size_allocate_vfunc(int width, int height, int baseline) override;

private:
    WindowPasswordFill& fill_;
    PasswordFillState& passwords_;
    PasswordSaving& vault_;
    OwnerAuthentication& owner_;
    std::unique_ptr<PasswordPromptCard> card_;
    std::optional<Uuid> shownOffer_;
    sigc::connection changed_;
};

}  // namespace mirl
