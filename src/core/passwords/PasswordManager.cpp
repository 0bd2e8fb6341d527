/*
 * Holds one profile's saved logins in memory only between an unlock and the next lock. An unlock
 * goes from the owner's check through a wait for an active window to finishUnlock(), which opens
 * the session, starts its timer and loads the list. Vault calls answer through callbacks that
 * carry the generation current when they were made; lock() renews it, so answers from before a
 * lock are dropped. Changes to the list or the selection start a new read of the selected notes.
 * Writes end in a reload instead of patching the list, and an import saves its rows one after
 * another.
 */
#include "core/passwords/PasswordManager.h"

#include <algorithm>
#include <set>

#include "core/base/BackgroundQueue.h"
#include "core/base/Text.h"
#include "core/base/UnicodeText.h"
#include "core/passwords/AuthenticationContext.h"
#include "core/passwords/ConcealedCopy.h"
#include "core/passwords/LoginChecks.h"
#include "core/passwords/PasswordSaving.h"

namespace mirl {

namespace {

constexpr const char* unlockFailed = "couldn’t unlock passwords. try again.";
constexpr const char* unlockedInBackground =
    "your password was accepted while mirl wasn’t in front. unlock again to see your passwords.";
// After the owner's check an unlock waits for a mirl window to be active again, looking every
// 20 milliseconds: the desktop may give the focus back to another program when the
// authentication agent's dialog closes, and the user then comes back by hand.
constexpr std::chrono::milliseconds activationPoll{20};
// 60,000 ms / 20 ms gives 3000 polls, about a minute of waiting. The 20 repeats activationPoll, so
// the two change together.
constexpr int activationPolls = 60'000 / 20;
// The import gives other main-thread work a turn after this many logins.
constexpr std::size_t importBatch = 16;

// The three fields are joined with spaces and folded once per loaded entry, so that a search folds
// only its query. A query can match across the joins, for example the end of a title followed by
// the start of the origin.
std::string searchText(const PasswordEntry& entry) {
    return folded(entry.title + " " + entry.origin + " " + entry.username);
}

}  // namespace

// save() dereferences the normalised origin without testing it and relies on this check having
// passed first.
bool PasswordDraft::isValid() const {
    return normalizedLoginOrigin(website) && isValidLoginUsername(username) && isStorablePassword(password) &&
           areStorableNotes(notes);
}

// Comparing lowercased names puts "apple" before "Banana", where plain byte order would put the
// capital first. Entries equal in both name and username count as equivalent, and the stable sort
// in setEntries() then leaves them in the order the vault gave.
bool passwordEntryPrecedes(const PasswordEntry& a, const PasswordEntry& b) {
    std::string left = lowercased(a.displayName()), right = lowercased(b.displayName());
    if (left != right) return left < right;
    return a.username < b.username;
}

PasswordManager::PasswordManager(Services services, const Uuid& profileID, bool privateMode)
    : services_(std::move(services)), profileID_(profileID), privateMode_(privateMode) {
    changes_ = services_.vault.changed.connect([this](const Uuid& changed) { vaultDidChange(changed); });
    // The detail shows the notes of whichever login is selected, as saved now.
    selectionChanges_ = selectedID.changed().connect([this] { readSelectedNotes(); });
    // A reload that still contains the selected login leaves selectedID alone, so the change of
    // the list itself has to start the new read of the notes.
    entryChanges_ = entries.changed().connect([this] { readSelectedNotes(); });
}

// The signal handlers capture a plain `this`, and a sigc::connection doesn't disconnect when it is
// destroyed. The vault is only referenced here and can outlive the model, so its handler must go
// before the members do.
PasswordManager::~PasswordManager() {
    changes_.disconnect();
    selectionChanges_.disconnect();
    entryChanges_.disconnect();
    cancel(expiry_);
    cancel(revealExpiry_);
    if (auto context = std::move(context_)) context->invalidate();
}

// The ID is taken out before the task is cancelled, which makes a second call do nothing. Timer
// callbacks reset their own ID first for the same reason: a task that already runs is not
// cancelled.
void PasswordManager::cancel(std::optional<MainQueue::TaskID>& timer) {
    if (auto task = std::exchange(timer, std::nullopt)) services_.mainQueue.cancel(*task);
}

void PasswordManager::hideRevealed() {
    cancel(revealExpiry_);
    // Assigned only when something is shown, so that hiding nothing doesn't notify observers. The
    // test is for a value being present, so an empty password counts as shown.
    if (revealed.get()) revealed = std::nullopt;
}

void PasswordManager::configure(const Uuid& profileID, bool privateMode) {
    if (profileID == profileID_ && privateMode == privateMode_) return;
    // Locking comes before the new profile is set: it drops the old profile's logins and renews
    // the generation, so answers still on their way for the old profile can't land in the new one.
    // The search, status and error below are cleared here because lock() leaves them as they are.
    lock();
    profileID_ = profileID;
    privateMode_ = privateMode;
    search = "";
    status = std::nullopt;
    error = std::nullopt;
}

// May be called at any time, also when already locked: the generation is renewed each time, but
// the published values notify only where they change.
void PasswordManager::lock() {
    generation_ = Uuid::make();
    // The check is called off after the generation moved on, so its late answer changes nothing.
    if (auto context = std::move(context_)) context->invalidate();
    cancel(expiry_);
    cancel(revealExpiry_);
    // Goes first among the published values: clearing the list below triggers readSelectedNotes(),
    // which must find the model locked so that it drops the notes instead of reading them again.
    unlocked.setIfChanged(false);
    authenticating.setIfChanged(false);
    busy.setIfChanged(false);
    revealed.setIfChanged(std::nullopt);
    draft.setIfChanged(std::nullopt);
    review.setIfChanged(std::nullopt);
    setEntries({});
    selectedID.setIfChanged(std::nullopt);
    if (services_.clipboard) services_.clipboard->clear();
}

void PasswordManager::lockUnlessAuthenticating() {
    // `authenticating` stays true from the start of the check until finishUnlock(). A full lock in
    // that time would renew the generation and call off the very check the user is answering.
    if (authenticating.get() && !unlocked.get()) {
        if (services_.clipboard) services_.clipboard->clear();
        return;
    }
    lock();
}

// A private profile and a second call during a pending check get false at once, an unlocked model
// gets true, and neither disturbs a check that is running.
void PasswordManager::unlock(std::function<void(bool)> done) {
    if (!done) done = [](bool) {};
    if (privateMode_) return done(false);
    if (unlocked.get()) return done(true);
    if (authenticating.get()) return done(false);
    const Uuid token = generation_;
    authenticating = true;
    error = std::nullopt;
    auto context = std::make_shared<AuthenticationContext>();
    // Kept so that lock() and the destructor can call the check off. The answer resets it, since a
    // finished check has nothing left to invalidate.
    context_ = context;
    services_.owner.evaluate(
        OwnerAuthentication::Purpose::unlockPasswords, "unlock your mirl passwords", context,
        lifetime_.guard([token, done](PasswordManager& self, OwnerAuthentication::Result result) {
            // After a lock neither context_ nor `authenticating` is touched here, because both may
            // already belong to a newer unlock.
            if (self.generation_ != token || self.privateMode_) return done(false);
            self.context_.reset();
            switch (result.outcome) {
                case OwnerAuthentication::Outcome::success:
                    // `authenticating` stays true during the wait, which keeps a second unlock out
                    // and lets lockUnlessAuthenticating() spare the approval.
                    return self.awaitActivation(token, 0, done);
                case OwnerAuthentication::Outcome::cancelled:
                    self.authenticating = false;
                    return done(false);
                case OwnerAuthentication::Outcome::failed:
                    self.authenticating = false;
                    self.error = std::string(unlockFailed);
                    return done(false);
            }
        }));
}

void PasswordManager::awaitActivation(Uuid token, int polls, std::function<void(bool)> done) {
    // The owner's dialog had the focus: give the window a moment to become active again, so
    // the list never shows while another program is in front.
    auto next = lifetime_.guard([token, polls, done](PasswordManager& self) {
        if (self.generation_ != token) return done(false);
        bool active = !self.services_.applicationIsActive || self.services_.applicationIsActive();
        // With no active window, poll 2999 still schedules poll 3000; that one falls through to
        // finishUnlock(), which refuses and reports false.
        if (!active && polls < activationPolls) return self.awaitActivation(token, polls + 1, done);
        // finishUnlock() asks for the active window once more and may still unlock, and `done` may
        // lock the model or start something new. The state is therefore tested afresh below before
        // the message is set.
        self.finishUnlock(token, done);
        // The approval lapsed unseen: say so, or the pane stays locked without a word.
        if (!active && self.generation_ == token && !self.unlocked.get())
            self.error = std::string(unlockedInBackground);
    });
    // The first look is posted as well, so it runs in a later turn of the main queue and not
    // inside the owner check's own answer.
    if (polls == 0)
        services_.mainQueue.post(std::move(next));
    else
        services_.mainQueue.postAfter(activationPoll, std::move(next));
}

void PasswordManager::finishUnlock(Uuid token, std::function<void(bool)> done) {
    if (generation_ != token || privateMode_) return done(false);
    // Cleared before the window is checked, so that a refusal also ends the attempt and the user
    // can try again.
    authenticating = false;
    if (services_.applicationIsActive && !services_.applicationIsActive()) return done(false);
    unlocked = true;
    // Only starts the read: the entries may arrive after `done` has been told true.
    reload();
    cancel(expiry_);
    // The session ends 300 seconds after the unlock however much it is used; nothing else restarts
    // this timer.
    expiry_ = services_.mainQueue.postAfter(sessionLifetime, lifetime_.guard([](PasswordManager& self) {
        self.expiry_.reset();
        self.lock();
    }));
    done(true);
}

// Everything that replaces the list goes through here, which keeps searchTexts_[i] the text of
// entries[i]. The texts are built after the sort, and before `entries` is assigned, because the
// assignment moves the list away and notifies observers that may search at once.
void PasswordManager::setEntries(std::vector<PasswordEntry> list) {
    std::stable_sort(list.begin(), list.end(), passwordEntryPrecedes);
    searchTexts_.clear();
    searchTexts_.reserve(list.size());
    for (const auto& entry : list) searchTexts_.push_back(searchText(entry));
    // Empty to empty isn't published, so locking a locked model stays quiet. A list with logins is
    // assigned even when it equals the old one.
    if (list.empty() && entries->empty()) return;
    entries = std::move(list);
}

void PasswordManager::reload() {
    if (!usable()) return;
    const Uuid token = generation_;
    services_.vault.entries(
        profileID_, PasswordVault::EntriesReply(lifetime_.guard([token](PasswordManager& self,
                                                                        VaultAnswer<std::vector<PasswordEntry>> answer) {
            if (self.generation_ != token || !self.usable()) return;
            if (answer.value) {
                self.setEntries(std::move(*answer.value));
            } else {
                self.error = std::string("couldn’t read saved accounts from the login keyring.");
                self.setEntries({});
            }
            const auto& selected = self.selectedID.get();
            const auto& list = self.entries.get();
            // A selection that survived the reload is kept. Otherwise the first login in list
            // order takes over: with a, b and c listed and b deleted, a becomes selected.
            if (selected && std::any_of(list.begin(), list.end(),
                                        [&](const PasswordEntry& entry) { return entry.account == *selected; }))
                return;
            // A password on show belonged to the login that has just gone from the list.
            self.hideRevealed();
            self.selectedID.setIfChanged(list.empty() ? std::nullopt : std::optional(list.front().account));
        })));
}

void PasswordManager::readSelectedNotes() {
    // Renewed even when nothing is selected, so that a read still running for the previous
    // selection can't publish its notes.
    notesRead_ = Uuid::make();
    const auto entry = usable() ? selectedEntry() : std::nullopt;
    // Another login's notes go at once; the same login's stay while they are read again.
    if (!entry || entry->account != notesAccount_) selectedNotes.setIfChanged(std::nullopt);
    notesAccount_ = entry ? entry->account : std::string();
    if (!entry) return;
    const Uuid token = generation_, read = notesRead_;
    const std::string account = entry->account;
    services_.vault.secret(
        profileID_, entry->origin, entry->username,
        lifetime_.guard([token, read, account](PasswordManager& self, VaultAnswer<PasswordSecret> answer) {
            // The generation catches a lock in between, notesRead_ a newer read within the same
            // session.
            if (self.generation_ != token || self.notesRead_ != read || !self.usable()) return;
            if (self.selectedID.get() != account || !answer.value) return;
            self.selectedNotes = std::move(answer.value->notes);
        }));
}

void PasswordManager::vaultDidChange(const Uuid& changed) {
    // An import reloads once after its last row, so changes reported while it runs don't each
    // cause a reload.
    if (changed != profileID_ || !unlocked.get() || busy.get()) return;
    hideRevealed();
    reload();
}

std::vector<PasswordEntry> PasswordManager::visibleEntries() const {
    std::string_view query = trimmedWhitespaceAndNewlines(search.get());
    if (query.empty()) return entries.get();
    // Folding can leave nothing of a query that wasn't blank. Such a search matches nothing, hence
    // the test for an empty needle below: find("") would succeed on each text.
    const std::string needle = folded(query);
    std::vector<PasswordEntry> out;
    const auto& list = entries.get();
    for (std::size_t i = 0; i < list.size(); ++i)
        if (!needle.empty() && searchTexts_[i].find(needle) != std::string::npos) out.push_back(list[i]);
    return out;
}

std::optional<PasswordEntry> PasswordManager::selectedEntry() const {
    if (!selectedID.get()) return std::nullopt;
    // The selected account may be missing from the list for a while, as after save() has selected
    // a new login and before the reload answers. The result is then empty.
    for (const auto& entry : entries.get())
        if (entry.account == *selectedID.get()) return entry;
    return std::nullopt;
}

// Compares with the whole list, not the searched one. Each matching row counts, so two rows with
// the same account add two.
int PasswordManager::existingImportCount() const {
    if (!review.get()) return 0;
    std::set<std::string> saved;
    for (const auto& entry : entries.get()) saved.insert(entry.account);
    return static_cast<int>(std::count_if(review.get()->entries.begin(), review.get()->entries.end(),
                                          [&](const ImportedPassword& row) { return saved.contains(row.id()); }));
}

void PasswordManager::toggleReveal(const PasswordEntry& entry) {
    // Only the selected login can be shown, since `revealed` doesn't say whose password it holds.
    if (!usable() || selectedID.get() != entry.account) return;
    if (revealed.get()) return hideRevealed();
    const Uuid token = generation_;
    services_.vault.secret(profileID_, entry.origin, entry.username,
                           lifetime_.guard([token](PasswordManager& self, VaultAnswer<PasswordSecret> answer) {
                               if (self.generation_ != token || !self.usable()) return;
                               if (!answer.value) {
                                   self.error = std::string("couldn’t read this password.");
                                   return;
                               }
                               // Two calls made before the first answer both end here. Without the
                               // cancel, the first one's timer would hide the password before the
                               // second one's 30 seconds are over.
                               self.cancel(self.revealExpiry_);
                               self.revealed = std::move(answer.value->password);
                               self.revealExpiry_ = self.services_.mainQueue.postAfter(
                                   revealLifetime, self.lifetime_.guard([](PasswordManager& manager) {
                                       manager.revealExpiry_.reset();
                                       manager.revealed = std::nullopt;
                                   }));
                           }));
}

void PasswordManager::copyPassword(const PasswordEntry& entry) {
    if (!usable() || selectedID.get() != entry.account) return;
    const Uuid token = generation_;
    services_.vault.secret(profileID_, entry.origin, entry.username,
                           lifetime_.guard([token](PasswordManager& self, VaultAnswer<PasswordSecret> answer) {
                               if (self.generation_ != token || !self.usable()) return;
                               // A missing clipboard helper gives the same message as a failed
                               // read.
                               if (!answer.value || !self.services_.clipboard) {
                                   self.error = std::string("couldn’t copy this password.");
                                   return;
                               }
                               self.services_.clipboard->copy(answer.value->password, copyLifetime);
                               // The 30 in the text is written out and has to follow copyLifetime.
                               self.status = std::string("password copied · clipboard clears in 30 seconds");
                           }));
}

// A new login opens its draft at once; a saved one opens only when its secret has arrived, and not
// at all when the read fails. The entry is copied into the callback because the caller's reference
// may be gone by then.
void PasswordManager::edit(const std::optional<PasswordEntry>& entry) {
    if (!usable()) return;
    hideRevealed();
    error = std::nullopt;
    if (!entry) {
        draft = PasswordDraft{};
        return;
    }
    const Uuid token = generation_;
    services_.vault.secret(
        profileID_, entry->origin, entry->username,
        lifetime_.guard([token, entry = *entry](PasswordManager& self, VaultAnswer<PasswordSecret> answer) {
            if (self.generation_ != token || !self.usable()) return;
            if (!answer.value) {
                self.error = std::string("couldn’t open this password.");
                return;
            }
            PasswordDraft opened;
            // Its presence is what makes save() write over a saved login instead of adding one.
            opened.original = entry;
            opened.title = entry.title;
            opened.website = entry.origin;
            opened.username = entry.username;
            opened.password = std::move(answer.value->password);
            opened.notes = std::move(answer.value->notes);
            self.draft = std::move(opened);
        }));
}

void PasswordManager::save() {
    if (!usable() || !draft.get() || !draft.get()->isValid()) return;
    const PasswordDraft& current = *draft.get();
    PasswordOffer login;
    login.profileID = profileID_;
    login.origin = *normalizedLoginOrigin(current.website);
    login.username = current.username;
    login.password = current.password;
    login.title = current.title;
    login.notes = current.notes;
    // Built from the normalised origin, not from the website as typed, so that it can be found
    // among the reloaded entries.
    const std::string account = loginAccount(login.origin, login.username);
    const Uuid token = generation_, draftID = current.id;
    services_.vault.save(
        login, current.original.has_value(),
        PasswordVault::WriteReply(lifetime_.guard([token, draftID, account](PasswordManager& self,
                                                                             std::optional<PasswordVaultError> failure) {
            if (self.generation_ != token || !self.usable()) return;
            if (failure) {
                self.error = std::string(failure->kind() == PasswordVaultError::Kind::duplicateItem
                                             ? "this account already exists. edit the saved login instead."
                                             : "couldn’t save this password.");
                return;
            }
            // The user may have opened another draft while the vault was writing; only the one
            // that was saved is closed.
            if (self.draft.get() && self.draft.get()->id == draftID) self.draft = std::nullopt;
            self.reload();
            // Set after the reload has been asked for, without waiting for it. When the list
            // arrives with this account in it, the selection stands and its notes are read.
            self.selectedID = account;
            self.status = std::string("password saved");
        })));
}

void PasswordManager::remove(const PasswordEntry& entry) {
    if (!usable()) return;
    const auto& list = entries.get();
    // An entry that a view still holds but the current list no longer has is ignored.
    if (std::none_of(list.begin(), list.end(), [&](const PasswordEntry& e) { return e.account == entry.account; }))
        return;
    const Uuid token = generation_;
    services_.vault.remove(entry, profileID_,
                           lifetime_.guard([token](PasswordManager& self, std::optional<PasswordVaultError> failure) {
                               if (self.generation_ != token || !self.usable()) return;
                               if (failure) {
                                   self.error = std::string("couldn’t delete this password.");
                                   return;
                               }
                               self.hideRevealed();
                               self.reload();
                               self.status = std::string("password deleted");
                           }));
}

void PasswordManager::select(const PasswordEntry& entry) {
    // Hidden before the selection moves, so that observers never see the new login together with
    // the old one's password.
    hideRevealed();
    selectedID = entry.account;
}

void PasswordManager::chooseCSV() {
    if (!usable() || busy.get() || !services_.chooseCSVFile) return;
    const Uuid token = generation_;
    // `busy` isn't set while the user chooses, so two choices can come back. reviewCSV() tests it
    // again and drops the second while the first is being reviewed.
    services_.chooseCSVFile(lifetime_.guard([token](PasswordManager& self, const std::filesystem::path& path) {
        if (self.generation_ != token || !self.unlocked.get()) return;
        self.reviewCSV(path);
    }));
}

void PasswordManager::reviewCSV(const std::filesystem::path& path) {
    if (!usable() || busy.get()) return;
    const Uuid token = generation_;
    busy = true;
    error = std::nullopt;
    auto answer = lifetime_.guard([token](PasswordManager& self, std::optional<PasswordImportReview> result,
                                          std::string failure) {
        // A lock in between has cleared `busy` and wants nothing published.
        if (self.generation_ != token) return;
        self.busy = false;
        if (!result) {
            self.error = std::move(failure);
            return;
        }
        if (self.usable()) self.review = std::move(*result);
    });
    // The worker gets the path, the guarded answer and the queue, but not the model, which may be
    // destroyed before the file is read. The answer is only called back on the main queue, where
    // the published values are changed.
    services_.background.run([path, answer = std::move(answer), queue = &services_.mainQueue]() mutable {
        std::optional<PasswordImportReview> result;
        std::string failure;
        try {
            result = reviewPasswordCSVFile(path);
        } catch (const PasswordImportError& error) {
            failure = error.what();
        } catch (const std::exception&) {
            // Other exceptions are replaced by the general file error, so that their own wording
            // doesn't reach the user.
            failure = PasswordFileError().what();
        }
        queue->post([answer = std::move(answer), result = std::move(result), failure = std::move(failure)]() mutable {
            answer(std::move(result), std::move(failure));
        });
    });
}

void PasswordManager::importReview(bool replacing) {
    if (!usable() || busy.get() || !review.get()) return;
    // The steps of the import share this one copy, so the reviewed logins aren't copied for each
    // row and `review` can be cleared at once.
    auto source = std::make_shared<const PasswordImportReview>(*review.get());
    busy = true;
    error = std::nullopt;
    review = std::nullopt;
    importNext(std::move(source), 0, replacing, generation_, profileID_, 0, 0, 0);
}

void PasswordManager::importNext(std::shared_ptr<const PasswordImportReview> source, std::size_t index,
                                 bool replacing, Uuid token, Uuid profileID, int imported, int alreadySaved,
                                 int failed) {
    // lock() has already cleared `busy`. The import just stops: rows saved so far stay saved and
    // no summary is given.
    if (generation_ != token) return;
    if (!unlocked.get() || profileID_ != profileID) {
        busy = false;
        return;
    }
    // An empty review comes straight here and reports "0 imported · 0 already saved".
    if (index == source->entries.size()) {
        busy = false;
        reload();
        std::string summary = std::to_string(imported) + " imported · " + std::to_string(alreadySaved) +
                              " already saved";
        // Twenty rows with 15 stored, 4 duplicates and 1 failure give "15 imported · 4 already
        // saved · 1 couldn’t be saved", and the error text as well.
        if (failed > 0) summary += " · " + std::to_string(failed) + " couldn’t be saved";
        status = std::move(summary);
        if (failed > 0)
            error = std::string(
                "some accounts couldn’t be saved. you can retry the import; existing accounts are skipped by default.");
        return;
    }
    const auto& row = source->entries[index];
    PasswordOffer login;
    login.profileID = profileID;
    login.origin = row.origin;
    login.username = row.username;
    login.password = row.password;
    login.title = row.title;
    login.notes = row.notes;
    // The next row starts only from this one's answer, so one save runs at a time. The callback
    // raises its own copies of the three counts and hands them on to the next step.
    services_.vault.save(
        login, replacing,
        PasswordVault::WriteReply(lifetime_.guard([=](PasswordManager& self,
                                                      std::optional<PasswordVaultError> failure) mutable {
            if (!failure)
                ++imported;
            else if (failure->kind() == PasswordVaultError::Kind::duplicateItem)
                ++alreadySaved;
            else
                ++failed;
            // True after rows 0, 16, 32 and so on. The posted step also starts on a fresh stack,
            // which limits how deeply the calls nest if the vault answers directly.
            if (index % importBatch == 0) {
                // Other main-thread work gets a turn now and then.
                self.services_.mainQueue.post(self.lifetime_.guard([=](PasswordManager& manager) {
                    manager.importNext(source, index + 1, replacing, token, profileID, imported, alreadySaved, failed);
                }));
                return;
            }
            self.importNext(source, index + 1, replacing, token, profileID, imported, alreadySaved, failed);
        })));
}

}  // namespace mirl
