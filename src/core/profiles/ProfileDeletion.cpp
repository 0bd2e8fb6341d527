/*
 * Deletes a profile in stages that can be resumed. The id goes into the journal first, then
 * windows and owners let go of the profile, it is dropped from the model and the session is saved.
 * After that the erase runs as a chain of callbacks through the owners, website data, backups,
 * extension folder and data store. A failure ends the chain, though removing the store is retried
 * first, and the id stays in pending so that a later call can start the erase again. erasing_
 * keeps two erases of one profile from overlapping.
 */
#include "core/profiles/ProfileDeletion.h"

#include <algorithm>
#include <chrono>

#include "core/base/AtomicFile.h"
#include "core/base/MainQueue.h"
#include "core/model/Profile.h"
#include "core/session/PendingProfileDeletions.h"
#include "core/session/SessionBackups.h"
#include "core/web/WebsiteDataStore.h"

namespace mirl {

using namespace std::chrono_literals;

namespace {

// Waits before the second, third and fourth attempt to remove a profile's data store.
constexpr std::chrono::milliseconds storeRemovalRetries[] = {100ms, 300ms, 1000ms};

// The ProfileImport::Failure type lets a caller tell a refusal from a file or store error.
std::exception_ptr refusal(const char* text) { return std::make_exception_ptr(ProfileImport::Failure(text)); }

}  // namespace

ProfileDeletion::ProfileDeletion(std::filesystem::path directory, MainQueue& queue,
                                 WebsiteDataStores& dataStores, Steps steps)
    : directory_(std::move(directory)), queue_(queue), dataStores_(dataStores), steps_(std::move(steps)) {}

// Counts regular profiles only, so with one regular and three private ones nothing can be deleted.
bool ProfileDeletion::canDelete(const Uuid& profileID) const {
    const auto& profiles = steps_.profiles();
    auto found = std::find_if(profiles.begin(), profiles.end(), [&](const Profile& p) { return p.id == profileID; });
    if (found == profiles.end() || found->privateMode) return false;
    auto regular = std::count_if(profiles.begin(), profiles.end(), [](const Profile& p) { return !p.privateMode; });
    return regular >= 2 && !pending.count(profileID) && !steps_.busyProfileIDs().count(profileID);
}

void ProfileDeletion::writeJournal(const std::set<Uuid>& ids) const {
    writePendingProfileDeletions(pendingProfileDeletionsFile(directory_), ids);
}

void ProfileDeletion::deleteProfile(const Uuid& profileID, Completion done) {
    if (steps_.busyProfileIDs().count(profileID) || erasing_.count(profileID))
        return done(refusal(waitForDataOperationText));
    const auto& profiles = steps_.profiles();
    bool known = std::any_of(profiles.begin(), profiles.end(), [&](const Profile& p) { return p.id == profileID; });
    // A deletion whose erase did not finish is retried rather than refused: the profile has
    // already left the model, only its data is left to erase. The session must stop naming
    // it first, as for the first attempt.
    if (pending.count(profileID) && !known) {
        try {
            steps_.saveSessionNow();
        } catch (...) {
            return done(std::current_exception());
        }
        return removeProfileData(profileID, std::move(done));
    }
    if (!canDelete(profileID)) return done(refusal(keepOneProfileText));
    try {
        // The new set is written before it replaces pending, so a failed write leaves both pending
        // and the profile as they were.
        auto journal = pending;
        journal.insert(profileID);
        writeJournal(journal);
        pending = std::move(journal);
    } catch (...) {
        return done(std::current_exception());
    }
    erasing_.insert(profileID);
    // Clears the mark before calling done, so done may start another attempt at once. The weak
    // reference covers a completion that arrives after this object is gone.
    auto finish = [profileID, done, weak = lifetime_.weak()](std::exception_ptr failure) {
        if (auto* self = Lifetime<ProfileDeletion>::get(weak)) self->erasing_.erase(profileID);
        done(failure);
    };

    steps_.detachWindows(profileID);
    for (auto* owner : steps_.owners()) owner->forgetProfile(profileID);
    steps_.dropProfile(profileID);
    try {
        steps_.saveSessionNow();
    } catch (...) {
        // By now the profile has been dropped but is still pending, so the next deleteProfile
        // takes the retry path above.
        return finish(std::current_exception());
    }
    queue_.post(lifetime_.guard([profileID, finish](ProfileDeletion& self) { self.erase(profileID, finish); }));
}

void ProfileDeletion::removeProfileData(const Uuid& profileID, Completion done) {
    // A failed insert means an erase for this id is already running.
    if (!erasing_.insert(profileID).second) return done(refusal(waitForDataOperationText));
    erase(profileID, [profileID, done, weak = lifetime_.weak()](std::exception_ptr failure) {
        if (auto* self = Lifetime<ProfileDeletion>::get(weak)) self->erasing_.erase(profileID);
        done(failure);
    });
}

void ProfileDeletion::erase(const Uuid& profileID, Completion done) {
    // Saved chats and passwords go first, so a deletion interrupted before they were removed
    // still removes them.
    eraseOwners(profileID, steps_.owners(), 0, std::move(done));
}

// Each owner starts only after the one before it has reported success. A retry begins again at
// index 0, so an owner that already finished is asked to erase the same profile again.
void ProfileDeletion::eraseOwners(const Uuid& profileID, std::vector<ProfileDataOwner*> owners,
                                  std::size_t index, Completion done) {
    if (index == owners.size()) return eraseFiles(profileID, std::move(done));
    // Read before the lambda takes over the vector.
    auto* owner = owners[index];
    owner->eraseProfileData(
        profileID, lifetime_.guard([profileID, owners = std::move(owners), index, done](
                                       ProfileDeletion& self, std::exception_ptr failure) mutable {
            if (failure) return done(failure);
            self.eraseOwners(profileID, std::move(owners), index + 1, std::move(done));
        }));
}

void ProfileDeletion::eraseFiles(const Uuid& profileID, Completion done) {
    dataStores_.removeAllWebsiteData(profileID, lifetime_.guard([profileID, done](ProfileDeletion& self) {
        try {
            removeProfileFromSessionBackups(self.directory_, profileID);
            auto folder = self.directory_ / "Extensions" / profileID.toString();
            std::error_code error;
            // A folder that does not exist is no error for remove_all, so a retry gets past this
            // step.
            std::filesystem::remove_all(folder, error);
            if (error)
                throw FileError("couldn’t delete “" + folder.string() + "”: " + error.message(), error.value());
        } catch (...) {
            return done(std::current_exception());
        }
        self.removeStore(profileID, 0, [&self, profileID, done](std::exception_ptr failure) {
            if (failure) return done(failure);
            try {
                // Copied from pending now and not when the erase began, because other deletions
                // may have changed it in between.
                auto journal = self.pending;
                journal.erase(profileID);
                self.writeJournal(journal);
                self.pending = std::move(journal);
            } catch (...) {
                return done(std::current_exception());
            }
            done(nullptr);
        });
    }));
}

void ProfileDeletion::removeStore(const Uuid& profileID, int attempt, Completion done) {
    dataStores_.removeStore(
        profileID, lifetime_.guard([profileID, attempt, done](ProfileDeletion& self,
                                                              std::optional<std::string> failure) {
            if (!failure) return done(nullptr);
            // Attempts count from 0: failures of attempts 0, 1 and 2 wait 100, 300 and 1000 ms,
            // and a failure of attempt 3 is final. The check also keeps the index below inside the
            // array.
            if (attempt >= static_cast<int>(std::size(storeRemovalRetries)))
                return done(std::make_exception_ptr(std::runtime_error(*failure)));
            self.queue_.postAfter(storeRemovalRetries[attempt],
                                  self.lifetime_.guard([profileID, attempt, done](ProfileDeletion& self) {
                                      self.removeStore(profileID, attempt + 1, done);
                                  }));
        }));
}

}  // namespace mirl
