#pragma once

#include <functional>
#include <memory>
#include <string>

#include "core/base/Lifetime.h"
#include "core/base/Published.h"
#include "core/base/Uuid.h"
#include "core/passwords/PasswordFillState.h"
#include "core/passwords/PasswordOffer.h"
#include "core/passwords/PasswordSaving.h"

namespace mirl {

class AuthenticationContext;
struct Profile;

// The prompt of one pending password offer of a window: save the login (or update the one the
// profile holds for the same site and user name) after the owner's check, not now, or never for
// the site. A new offer gets a new prompt. Leaving calls a running check off.
class PasswordSavePrompt {
public:
    // What the prompt uses of its window (makePasswordSavePrompt, core/windows, wires a window's).
    struct Hooks {
        // The window's offers; the prompt ends the pending save offer when it is done with it.
        PasswordFillState& offers;
        // The application's profile of an id; none once it has gone.
        std::function<const Profile*(const Uuid&)> profile;
        std::function<Uuid()> selectedProfileID;
        // The setting that lets the browser save passwords at all.
        std::function<bool()> savePasswords;
        // Never offers again for the offer's site.
        std::function<void(const PasswordOffer&)> neverForSite;
        // Shows an error in the window.
        std::function<void(const std::string&)> showError;
    };

    PasswordSavePrompt(Hooks hooks, PasswordOffer offer, PasswordSaving& vault, OwnerAuthentication& owner);
    ~PasswordSavePrompt();
    PasswordSavePrompt(const PasswordSavePrompt&) = delete;
    PasswordSavePrompt& operator=(const PasswordSavePrompt&) = delete;

    sigc::signal<void()> objectWillChange;
    // A save runs: the buttons but the dismiss button are disabled.
    Published<bool> saving{objectWillChange, false};
    // The profile already holds a login for the site and user name.
    Published<bool> replacing{objectWillChange, false};

    const PasswordOffer& offer() const { return offer_; }
    std::string title() const;
    std::string primaryTitle() const;
    // Where the login goes, with the offer's profile's name.
    std::string storageSentence() const;
    bool checkRunning() const { return authentication_ != nullptr; }

    // Looks up whether the login replaces one; run when the prompt shows.
    void appear();
    // The close button and "not now": the offer goes.
    void dismiss();
    // "never for this website".
    void neverForThisWebsite();
    // "save" or "update": the owner's check, then the login is stored.
    void save();

    static constexpr const char* failureText = "couldn\u2019t save this password. try again.";

private:
    bool stillWanted(bool afterCheck) const;
    void store(PasswordOffer record);
    void fail();
    void finish();

    Hooks hooks_;
    PasswordOffer offer_;
    PasswordSaving& vault_;
    OwnerAuthentication& owner_;
    std::shared_ptr<AuthenticationContext> authentication_;
    // Answers that come after the prompt went do nothing.
    Lifetime<PasswordSavePrompt> lifetime_{this};
};

}  // namespace mirl
