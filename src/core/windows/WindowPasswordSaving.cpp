/*
 * Builds the save prompt for one offer, handing it closures that read the window and its
 * application when they are called, so a profile switch or a changed setting is still seen after
 * the prompt was made.
 */
#include "core/windows/WindowPasswordSaving.h"

#include "core/passwords/PasswordFillState.h"
#include "core/windows/ApplicationState.h"
#include "core/windows/WindowContext.h"
#include "core/windows/WindowPasswordFill.h"

namespace mirl {

std::unique_ptr<PasswordSavePrompt> makePasswordSavePrompt(WindowPasswordFill& passwords, PasswordOffer offer,
                                                           PasswordSaving& vault,
                                                           OwnerAuthentication& owner) {
    WindowContext& window = passwords.window();
    // The closures hold plain references to the window context and the password fill, so both must
    // outlive the prompt.
    PasswordSavePrompt::Hooks hooks{
        .offers = passwords.offers(),
        .profile = [&window](const Uuid& id) { return window.application.profile(id); },
        .selectedProfileID = [&window] { return window.selectedProfileID.get(); },
        .savePasswords = [&window] { return window.application.preferences().savePasswords; },
        .neverForSite = [&passwords](const PasswordOffer& offer) { passwords.neverSavePasswords(offer); },
        .showError = [&window](const std::string& text) { window.error = text; },
    };
    return std::make_unique<PasswordSavePrompt>(std::move(hooks), std::move(offer), vault, owner);
}

}  // namespace mirl
