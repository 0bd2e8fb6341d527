#pragma once

#include <optional>
#include <string_view>
#include <vector>

#include "core/import/ImportPreview.h"
#include "core/model/Profile.h"

namespace mirl {

// Whether an address taken from another browser may be imported: http or https as written,
// a host, no user or password, a port from 1 to 65535 when there is one, and no white space.
bool isImportableAddress(std::string_view address);

// The cookie as it will be written, or none when a cookie store must not take it: an empty or
// blank host, a name that is empty, longer than 1,024 characters or holds a space or control
// character, a value over 16,384 bytes, a control character in the value or path, a host that
// doesn't read back as itself, a path without a leading "/", or an expiry not after `now`
// (seconds since 1970).
std::optional<CookieTransfer> makeImportCookie(const CookieTransfer& cookie, double nowUnixSeconds);

// Every preview, whatever read it, is cleaned by this before it is shown or applied: unusable
// and repeated entries go, every list and text is bounded, and a warning says how many of each
// kind were left out.
ProfileImportPreview sanitizeImportPreview(ProfileImportPreview preview, double nowUnixSeconds);
ProfileImportPreview sanitizeImportPreview(ProfileImportPreview preview);

// A visit's identity: its address with its exact date.
std::string importVisitIdentity(const Visit& visit);
// A bookmark's identity: its address, with the split's address for a split bookmark.
std::string importBookmarkIdentity(const Favorite& favorite);

// Adds to a copy of the profile the history and bookmarks of a cleaned preview it does not hold
// yet, each under a new id, the preview's folders matched to the profile's by exact name.
// Throws ProfileImport::Failure when the history would grow past the profile's limit.
Profile mergeImportPreview(const ProfileImportPreview& preview, Profile profile, bool history,
                           bool bookmarks);
// Pairs previews and profiles by position; the first failure ends it with no partial result.
std::vector<Profile> mergeImportPreviews(const std::vector<ProfileImportPreview>& previews,
                                         const std::vector<Profile>& profiles, bool history, bool bookmarks);

}  // namespace mirl
