#include "gui/windows/PasswordPromptLayer.h"

#include <glibmm/main.h>

#include "core/passwords/PasswordFillState.h"
#include "core/windows/WindowPasswordFill.h"
#include "core/windows/WindowPasswordSaving.h"
#include "gui/ui/ViewUpdate.h"
#include "gui/windows/PasswordPromptCard.h"

namespace mirl {

PasswordPromptLayer::PasswordPromptLayer(WindowPasswordFill& passwords, PasswordSaving& vault,
                                         OwnerAuthentication& owner)
    : fill_(passwords), passwords_(passwords.offers()), vault_(vault), owner_(owner) {
    set_name("mirl-password-prompt-layer");
    // The card follows a turn later: its own buttons end the offer, and it may not go while
    // their handler runs.
    changed_ = passwords_.passwordOffer.changed().connect(
        [this] { beforeNextFrame(sigc::mem_fun(*this, &PasswordPromptLayer::update)); });
    update();
}

PasswordPromptLayer::~PasswordPromptLayer() {
    changed_.disconnect();
    if (card_) card_->unparent();
}

void PasswordPromptLayer::update() {
    const auto& offer = passwords_.passwordOffer.get();
    const std::optional<Uuid> id = offer ? std::optional(offer->id) : std::nullopt;
    if (id == shownOffer_) return;
    shownOffer_ = id;
    if (card_) {
        card_->unparent();
        card_.reset();
    }
    if (offer) {
        card_ = std::make_unique<PasswordPromptCard>(makePasswordSavePrompt(fill_, *offer, vault_, owner_));
        card_->set_parent(*this);
    }
    queue_resize();
}

Gtk::SizeRequestMode PasswordPromptLayer::get_request_mode_vfunc() const {
    return Gtk::SizeRequestMode::HEIGHT_FOR_WIDTH;
}

void PasswordPromptLayer::measure_vfunc(Gtk::Orientation orientation, int forSize, int& minimum, int& natural,
                                        int& minimumBaseline, int& naturalBaseline) const {
    minimum = natural = 0;
    minimumBaseline = naturalBaseline = -1;
    if (card_) card_->measure(orientation, forSize, minimum, natural, minimumBaseline, naturalBaseline);
}

void PasswordPromptLayer::size_allocate_vfunc(int width, int height, int baseline) {
    if (card_) card_->size_allocate(Gtk::Allocation(0, 0, width, height), baseline);
}

}  // namespace mirl
