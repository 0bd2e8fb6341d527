#include "core/windows/WindowPasswordSaving.h"

#include "core/windows/ApplicationState.h"
#include "core/windows/BrowserWindowState.h"

namespace mirl {

std::unique_ptr<PasswordSavePrompt> makePasswordSavePrompt(BrowserWindowState& window, PasswordOffer offer,
                                                           PasswordSaving& vault,
                                                           OwnerAuthentication& owner) {
    PasswordSavePrompt::Hooks hooks{
        .offers = window.passwords,
        .profile = [&window](const Uuid& id) { return window.application.profile(id); },
        .selectedProfileID = [&window] { return window.selectedProfileID.get(); },
        .savePasswords = [&window] { return window.application.preferences().savePasswords; },
        .neverForSite = [&window](const PasswordOffer& offer) { window.neverSavePasswords(offer); },
        .showError = [&window](const std::string& text) { window.error = text; },
    };
    return std::make_unique<PasswordSavePrompt>(std::move(hooks), std::move(offer), vault, owner);
}

}  // namespace mirl
