#pragma once

#include <sigc++/connection.h>
#include <sigc++/signal.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/base/Lifetime.h"
#include "core/base/MainQueue.h"
#include "core/base/Published.h"
#include "core/base/Uuid.h"
#include "core/passwords/PasswordImport.h"
#include "core/passwords/PasswordVault.h"

namespace mirl {

class AuthenticationContext;
class BackgroundQueue;
class ConcealedCopy;
class OwnerAuthentication;

// The login open in the editor.
struct PasswordDraft {
    Uuid id = Uuid::make();
    // The saved login being edited; none for a new one.
    std::optional<PasswordEntry> original;
    std::string title;
    // As typed; normalised when saved.
    std::string website = "https://";
    std::string username;
    std::string password;
    std::string notes;

    // Whether save() would take it: an https website, a valid username, a storable password and
    // notes of at most 16384 bytes. The title isn't checked.
    bool isValid() const;
    bool operator==(const PasswordDraft&) const = default;
};

// The list order: display names ignoring case, then usernames as written.
bool passwordEntryPrecedes(const PasswordEntry& a, const PasswordEntry& b);

// The passwords pane's model: the saved logins of one profile, locked until the owner's check
// passes, with search, selection, a password shown for a while, a copy that clears itself, the
// editor's draft and the CSV import. A private profile keeps no logins: it stays locked and
// every operation does nothing. Failures become texts in `error`, confirmations in `status`.
// Every asynchronous step compares `generation`, renewed by each lock, and does nothing once it
// changed.
class PasswordManager {
public:
    struct Services {
        PasswordVault& vault;
        // Asks for the owner's password; tests hand in their own.
        OwnerAuthentication& owner;
        MainQueue& mainQueue;
        // Reads and reviews CSV files.
        BackgroundQueue& background;
        // None: copying fails.
        ConcealedCopy* clipboard = nullptr;
        // Whether a mirl window is active; none counts as always.
        std::function<bool()> applicationIsActive;
        // Asks the user for a CSV file and hands on the chosen one (never for a cancelled
        // choice); none: nothing can be chosen.
        std::function<void(std::function<void(const std::filesystem::path&)>)> chooseCSVFile;
    };

    static constexpr std::chrono::seconds sessionLifetime{300};
    static constexpr std::chrono::seconds revealLifetime{30};
    static constexpr std::chrono::seconds copyLifetime{30};

    PasswordManager(Services services, const Uuid& profileID, bool privateMode);
    ~PasswordManager();
    PasswordManager(const PasswordManager&) = delete;
    PasswordManager& operator=(const PasswordManager&) = delete;

    sigc::signal<void()> objectWillChange;
    Published<std::vector<PasswordEntry>> entries{objectWillChange, {}};
    Published<bool> unlocked{objectWillChange, false};
    Published<bool> authenticating{objectWillChange, false};
    // A CSV review or import runs.
    Published<bool> busy{objectWillChange, false};
    Published<std::string> search{objectWillChange, {}};
    // The account of the selected entry.
    Published<std::optional<std::string>> selectedID{objectWillChange, std::nullopt};
    // The selected entry's password while it is shown.
    Published<std::optional<std::string>> revealed{objectWillChange, std::nullopt};
    // The selected entry's notes as saved, once read; none while they are read, when they
    // couldn't be read, and while nothing is selected.
    Published<std::optional<std::string>> selectedNotes{objectWillChange, std::nullopt};
    Published<std::optional<PasswordDraft>> draft{objectWillChange, std::nullopt};
    Published<std::optional<PasswordImportReview>> review{objectWillChange, std::nullopt};
    Published<std::optional<std::string>> error{objectWillChange, std::nullopt};
    Published<std::optional<std::string>> status{objectWillChange, std::nullopt};

    const Uuid& profileID() const { return profileID_; }
    bool privateMode() const { return privateMode_; }
    const Uuid& generation() const { return generation_; }

    // Shows another profile's logins; locks first. Nothing happens for the same values.
    void configure(const Uuid& profileID, bool privateMode);
    // Asks for the owner's password and unlocks; `done` gets whether the model is unlocked.
    void unlock(std::function<void(bool)> done = {});
    void lock();
    // While an unlock waits for the owner only the copied password goes.
    void lockUnlessAuthenticating();
    void reload();

    // `entries` matching `search` (case and accents ignored), in list order.
    std::vector<PasswordEntry> visibleEntries() const;
    std::optional<PasswordEntry> selectedEntry() const;
    // Rows of `review` whose account is saved already.
    int existingImportCount() const;

    // Selects the entry's login, hiding a shown password (also the entry's own).
    void select(const PasswordEntry& entry);
    void toggleReveal(const PasswordEntry& entry);
    void copyPassword(const PasswordEntry& entry);
    // Opens a draft of the entry, or of a new login.
    void edit(const std::optional<PasswordEntry>& entry);
    void save();
    void remove(const PasswordEntry& entry);

    // Asks for a CSV file to review, while unlocked and not busy; a choice that comes after a
    // lock is dropped.
    void chooseCSV();
    // Reads and reviews the file on a worker; the outcome arrives in `review` or `error`.
    void reviewCSV(const std::filesystem::path& path);
    // Saves every reviewed login, over saved ones when `replacing`; the outcome arrives in
    // `status` and `error`.
    void importReview(bool replacing);

private:
    bool usable() const { return unlocked.get() && !privateMode_; }
    void setEntries(std::vector<PasswordEntry> list);
    void hideRevealed();
    void cancel(std::optional<MainQueue::TaskID>& timer);
    void awaitActivation(Uuid token, int polls, std::function<void(bool)> done);
    void finishUnlock(Uuid token, std::function<void(bool)> done);
    void vaultDidChange(const Uuid& profileID);
    // Reads the notes of the selected login into `selectedNotes`.
    void readSelectedNotes();
    void importNext(std::shared_ptr<const PasswordImportReview> source, std::size_t index, bool replacing, Uuid token,
                    Uuid profileID, int imported, int alreadySaved, int failed);

    Services services_;
    Uuid profileID_;
    bool privateMode_;
    Uuid generation_ = Uuid::make();
    std::shared_ptr<AuthenticationContext> context_;
    std::optional<MainQueue::TaskID> expiry_, revealExpiry_;
    // Names the latest read of the selected notes: an older answer is dropped.
    Uuid notesRead_ = Uuid::make();
    std::string notesAccount_;
    sigc::connection selectionChanges_, entryChanges_;
    // The folded text each entry is searched in, in the order of `entries`.
    std::vector<std::string> searchTexts_;
    sigc::connection changes_;
    Lifetime<PasswordManager> lifetime_{this};
};

}  // namespace mirl
