#pragma once

#include <exception>
#include <filesystem>
#include <functional>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/base/Lifetime.h"
#include "core/base/Uuid.h"
#include "core/base/ProfileDataOwner.h"
#include "core/profiles/ProfileImportFailure.h"

namespace mirl {

class MainQueue;
class WebsiteDataStores;
struct Profile;

// Deleting regular profiles. A deletion is journaled in "pending-profile-deletions.json"
// before anything changes, takes the profile out of the model and the session at once, and
// then erases what the profile left on disk; only a finished erase leaves the journal, so an
// interrupted one is finished by a retry or by the next launch.
class ProfileDeletion {
public:
    // What a deletion does to the rest of the program.
    struct Steps {
        // The profiles and the ids with a data operation running, to decide what may go.
        std::function<const std::vector<Profile>&()> profiles;
        std::function<const std::set<Uuid>&()> busyProfileIDs;
        // Stops the profile's extensions and lets every window forget it.
        std::function<void(const Uuid&)> detachWindows;
        // The services that keep something per profile, in the order they forget and erase.
        std::function<std::vector<ProfileDataOwner*>()> owners;
        // Drops the profile's runtime, record and saved workspaces.
        std::function<void(const Uuid&)> dropProfile;
        // Writes the session at once; throws on failure.
        std::function<void()> saveSessionNow;
    };

    static constexpr const char* keepOneProfileText = "Keep at least one regular profile in mirl.";
    static constexpr const char* waitForDataOperationText =
        "Wait for this profile’s data operation to finish before deleting it.";

    ProfileDeletion(std::filesystem::path directory, MainQueue& queue, WebsiteDataStores& dataStores,
                    Steps steps);
    ProfileDeletion(const ProfileDeletion&) = delete;
    ProfileDeletion& operator=(const ProfileDeletion&) = delete;

    // Deletions begun and not yet fully erased; mirrors the journal.
    std::set<Uuid> pending;

    // A regular profile that is not the last regular one, not busy and not being deleted.
    bool canDelete(const Uuid& profileID) const;
    // Deletes a regular profile; `done` gets the refusal (ProfileImport::Failure) or the failure.
    void deleteProfile(const Uuid& profileID, Completion done);
    // Erases what a deleted profile left behind, then takes it out of the journal.
    void removeProfileData(const Uuid& profileID, Completion done);
    // Writes the journal; does not change `pending`. Throws FileError.
    void writeJournal(const std::set<Uuid>& ids) const;

private:
    void erase(const Uuid& profileID, Completion done);
    void eraseOwners(const Uuid& profileID, std::vector<ProfileDataOwner*> owners, std::size_t index,
                     Completion done);
    void eraseFiles(const Uuid& profileID, Completion done);
    void removeStore(const Uuid& profileID, int attempt, Completion done);

    std::filesystem::path directory_;
    MainQueue& queue_;
    WebsiteDataStores& dataStores_;
    Steps steps_;
    // Profiles whose data is being erased right now; a second erase waits for the first.
    std::set<Uuid> erasing_;
    Lifetime<ProfileDeletion> lifetime_{this};
};

}  // namespace mirl
