#pragma once

#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "core/base/Uuid.h"
#include "core/import/ImportCommit.h"
#include "core/model/Profile.h"

namespace mirl {

class Url;
class WebsiteDataStore;

// The program as the window that applies an import sees it. The window hands in its own; tests
// hand in a fake.
class ImportTarget {
public:
    virtual ~ImportTarget() = default;

    virtual const std::vector<Profile>& profiles() const = 0;
    virtual const std::set<Uuid>& busyProfileIDs() const = 0;
    virtual void setBusyProfileIDs(std::set<Uuid> ids) = 0;
    virtual bool importInProgress() const = 0;
    virtual void setImportInProgress(bool running) = 0;
    // New profiles go after the others, in order.
    virtual void appendProfiles(const std::vector<Profile>& added) = 0;
    // The existing profile takes the merged history, bookmarks and folders.
    virtual void replaceLibrary(const Profile& merged) = 0;
    // Remembers the profiles and the window's workspaces; the function returned puts them back.
    virtual std::function<void()> remember() = 0;
    // Writes the session at once; throws when it couldn't.
    virtual void saveSessionNow() = 0;
    // The profile's website data store, its runtime made on first use; none when it has none.
    virtual WebsiteDataStore* cookieStore(const Uuid& profileID) = 0;
    // Opens a background tab of the profile in this window under `title`, pinned under
    // `pinnedTitle` when there is one.
    virtual void openTab(const Url& url, const Uuid& profileID, const std::string& title,
                         const std::optional<std::string>& pinnedTitle) = 0;
    virtual void selectProfile(const Uuid& profileID) = 0;
    // Writes the session and its side files off the main thread, reporting a failure itself.
    virtual void saveAll() = 0;
};

// The ids of the filled profiles in preview order, or the failure (ProfileImport::Failure with
// its text) with nothing changed.
using ImportCompletion = std::function<void(std::vector<Uuid> filled, std::exception_ptr failure)>;

// Applies an import: checks it, merges it into new profiles or the destination, saves the
// session, and only once that save succeeded writes the cookies (one at a time) and opens the
// tabs; a failed save puts the profiles and workspaces back. While it runs the import flag is
// set and the destination and filled profiles are busy. `done` runs on the main thread, at once
// for a refusal; the operation keeps the target until then.
void importPreviews(const ImportRequest& request, std::shared_ptr<ImportTarget> target, double nowUnixSeconds,
                    ImportCompletion done);

}  // namespace mirl
