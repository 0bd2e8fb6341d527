/*
 * Takes one offered login through the owner's check and into the vault. save() starts the check;
 * its answer leads straight to store() for a new login, or first reads the stored notes and title
 * for an update. Answers can arrive after the prompt has gone, so each callback tests the lifetime
 * before it touches a member. saving stays true from save() until finish(), so every way out of a
 * running save of a live prompt has to go through finish().
 */
#include "core/passwords/PasswordSavePrompt.h"

#include "core/model/Profile.h"
#include "core/passwords/AuthenticationContext.h"

namespace mirl {

PasswordSavePrompt::PasswordSavePrompt(Hooks hooks, PasswordOffer offer, PasswordSaving& vault,
                                       OwnerAuthentication& owner)
    : hooks_(std::move(hooks)), offer_(std::move(offer)), vault_(vault), owner_(owner) {}

PasswordSavePrompt::~PasswordSavePrompt() {
    // The lifetime ends before the check is invalidated, so an answer set off by the invalidation
    // finds no prompt and returns.
    lifetime_.end();
    // Leaving calls the check off: such a save stores nothing and reports nothing.
    if (auto context = std::move(authentication_)) context->invalidate();
}

std::string PasswordSavePrompt::title() const {
    // replacing starts as false, so the wording is that of a new login until the lookup of
    // appear() answers.
    return replacing.get() ? "update this password?" : "save this password?";
}

std::string PasswordSavePrompt::primaryTitle() const {
    if (saving.get()) return "saving\u2026";
    return replacing.get() ? "update" : "save";
}

std::string PasswordSavePrompt::storageSentence() const {
    // The profile is looked up on each call and not held, as it can go while the prompt shows; its
    // name is then left out.
    const Profile* profile = hooks_.profile(offer_.profileID);
    return "save after signing in successfully. stored in the local login keyring for " +
           (profile ? profile->name : std::string()) + ".";
}

void PasswordSavePrompt::appear() {
    vault_.contains(offer_.profileID, offer_.origin, offer_.username,
                    [this, alive = lifetime_.weak()](bool found) {
                        if (Lifetime<PasswordSavePrompt>::get(alive)) replacing = found;
                    });
}

void PasswordSavePrompt::dismiss() {
    // This works during a save too: if the check hasn't answered yet, stillWanted(true) will find
    // no pending offer and nothing is stored.
    hooks_.offers.passwordOffer = std::nullopt;
}

void PasswordSavePrompt::neverForThisWebsite() {
    if (saving.get()) return;
    hooks_.neverForSite(offer_);
}

// Asked twice in a save, before the owner's check and after it succeeds, because the selected
// profile, the offer or the settings can change while the check is open. Only the second round
// looks at the settings.
bool PasswordSavePrompt::stillWanted(bool afterCheck) const {
    if (hooks_.selectedProfileID() != offer_.profileID) return false;
    const Profile* profile = hooks_.profile(offer_.profileID);
    if (!profile || profile->privateMode) return false;
    const auto& pending = hooks_.offers.passwordOffer.get();
    // A newer offer has another id, so this prompt can't act in its place.
    if (!pending || pending->id != offer_.id) return false;
    if (!afterCheck) return true;
    if (!hooks_.savePasswords()) return false;
    if (profile->siteSettings) {
        auto site = profile->siteSettings->find(offer_.origin);
        // An unset site choice doesn't block the save; only an explicit false does.
        if (site != profile->siteSettings->end() && site->second.savePasswords == false) return false;
    }
    return true;
}

void PasswordSavePrompt::save() {
    // The first test keeps a second press from starting another check.
    if (saving.get() || !stillWanted(false)) return;
    saving = true;
    auto context = std::make_shared<AuthenticationContext>();
    // Kept as a member so that the destructor can call the check off, and so that the answer can
    // tell whether it belongs to the current run.
    authentication_ = context;
    owner_.evaluate(
        OwnerAuthentication::Purpose::savePassword, "save a password in mirl", context,
        [this, alive = lifetime_.weak(), context](OwnerAuthentication::Result result) {
            if (!Lifetime<PasswordSavePrompt>::get(alive) || authentication_ != context) return;
            if (result.outcome == OwnerAuthentication::Outcome::failed) {
                fail();
                return finish();
            }
            // A cancelled check ends here without an error, unlike a failed one above. The context
            // is tested as well, since it may have been invalidated although the outcome says
            // success.
            if (result.outcome != OwnerAuthentication::Outcome::success || !context->isValid() ||
                !stillWanted(true))
                return finish();
            // Works on a copy, so that an update can swap in the stored notes and title while
            // offer_ keeps what was offered.
            PasswordOffer record = offer_;
            if (!replacing.get()) return store(std::move(record));
            // An update keeps the stored login's notes and title; only the password is new.
            vault_.notes(
                offer_.profileID, offer_.origin, offer_.username,
                [this, alive, record](PasswordSaving::Answer<std::string> notes) mutable {
                    if (!Lifetime<PasswordSavePrompt>::get(alive)) return;
                    if (!notes.value) {
                        fail();
                        return finish();
                    }
                    record.notes = *notes.value;
                    vault_.entries(
                        offer_.profileID,
                        [this, alive,
                         record](PasswordSaving::Answer<std::vector<PasswordSaving::Entry>> list) mutable {
                            if (!Lifetime<PasswordSavePrompt>::get(alive)) return;
                            // A listing that failed never blanks the stored title: nothing is saved.
                            if (!list.value) {
                                fail();
                                return finish();
                            }
                            // The offered title is dropped first, so when no entry matches the
                            // login, an empty title is saved and not the page's.
                            record.title.clear();
                            for (const auto& entry : *list.value)
                                if (entry.origin == record.origin && entry.username == record.username) {
                                    record.title = entry.title;
                                    break;
                                }
                            store(std::move(record));
                        });
                });
        });
}

void PasswordSavePrompt::store(PasswordOffer record) {
    // An empty error text means success.
    vault_.save(record, replacing.get(), [this, alive = lifetime_.weak()](const std::string& error) {
        if (!Lifetime<PasswordSavePrompt>::get(alive)) return;
        if (!error.empty()) {
            fail();
            return finish();
        }
        const auto& pending = hooks_.offers.passwordOffer.get();
        // Runs before the offer is cleared, so whoever hears of the clearing finds saving already
        // false. The id test then leaves alone an offer that arrived during the write.
        finish();
        if (pending && pending->id == offer_.id) hooks_.offers.passwordOffer = std::nullopt;
    });
}

void PasswordSavePrompt::fail() {
    // Looks the login up again, so that the next try chooses between saving and updating by what
    // the vault holds now.
    appear();
    hooks_.showError(failureText);
}

void PasswordSavePrompt::finish() {
    // Moving the context out empties the member before the invalidation, so an answer arriving
    // from it no longer matches authentication_ and is ignored.
    if (auto context = std::move(authentication_)) context->invalidate();
    saving = false;
}

}  // namespace mirl
