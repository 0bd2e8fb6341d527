#pragma once

#include <set>
#include <string>
#include <vector>

#include "core/base/Uuid.h"
#include "core/import/ImportPreview.h"
#include "core/model/Profile.h"
#include "core/web/WebsiteDataStore.h"

namespace mirl {

// What the import sheet asks to apply.
struct ImportRequest {
    std::vector<ProfileImportPreview> previews;
    // One per preview: the names of new profiles.
    std::vector<std::string> names;
    // Every preview becomes a new profile; else the single preview goes into the destination.
    bool newProfiles = false;
    bool history = true;
    bool bookmarks = true;
    // Only into new profiles: an existing profile's sign-ins are never touched.
    bool cookies = false;
    bool tabs = false;
    Uuid destination;
};

// The request checked and merged, before anything of the program changed: the cleaned
// previews and the profiles they fill, merged, in preview order.
struct PreparedImport {
    std::vector<ProfileImportPreview> previews;
    std::vector<Profile> profiles;
};

inline constexpr std::size_t importProfileLimit = 8;
inline constexpr const char* importNoRoomText =
    "Choose an available regular profile with room to import. mirl supports up to 8 profiles.";
inline constexpr const char* importNothingReadableText =
    "Choose a name and readable data for every profile being imported.";
inline constexpr const char* importCookiesNeedNewProfileText =
    "Create a new profile to import cookies. Existing profile sign-ins are kept untouched.";
inline constexpr const char* importSaveFailedText =
    "The import couldn’t be saved and was stopped before cookies were written or websites opened. Check "
    "available "
    "disk space and folder access, then try again.";

// Checks a request against the program's profiles (those with a data operation running in
// `busy`; `importRunning` while another import is applied), cleans its previews and names, and
// merges them into new profiles (a seedling, tints going on from the profiles there are) or
// into a copy of the destination. Throws ProfileImport::Failure; changes nothing.
PreparedImport prepareImport(const ImportRequest& request, const std::vector<Profile>& profiles,
                             const std::set<Uuid>& busy, bool importRunning);

// The cookies of a cleaned preview as a store takes them, each identity (domain without dots
// in any case, path, name) once, those no longer acceptable at `nowUnixSeconds` left out.
std::vector<WebsiteCookie> importCookiesToWrite(const ProfileImportPreview& preview, double nowUnixSeconds);

}  // namespace mirl
