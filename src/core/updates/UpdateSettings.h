#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "core/base/UrlValue.h"

namespace mirl {

class UserDefaults;

// Where the feed lies and the key its archives are signed with (Base64 of the raw Ed25519
// public key); release packaging builds them in, and a setting of the same name replaces them.
inline constexpr const char* updateFeedURLKey = "mirl.updates.feedURL";
inline constexpr const char* updatePublicKeyKey = "mirl.updates.publicKey";
// The updater's own records: its two automatic settings and the versions the user skipped.
inline constexpr const char* automaticallyChecksForUpdatesKey = "mirl.updates.automaticallyChecks";
inline constexpr const char* automaticallyInstallsUpdatesKey = "mirl.updates.automaticallyInstalls";
inline constexpr const char* skippedVersionKeys[] = {
    "mirl.updates.skippedVersion",
    "mirl.updates.skippedMinorVersion",
    "mirl.updates.skippedMajorVersion",
    "mirl.updates.skippedMajorSubreleaseVersion",
};

struct UpdateConfiguration {
    std::optional<Url> feedURL;
    std::string publicKey;
};

// The feed and key the build names.
UpdateConfiguration builtInUpdateConfiguration();

// The settings over what the build names; a setting that is not text is passed over.
UpdateConfiguration updateConfiguration(const UserDefaults& defaults, const UpdateConfiguration& builtIn);

// Only the ordinary edition with an https feed and a valid key checks for updates.
bool supportsUpdateChecks(std::string_view bundleIdentifier, const UpdateConfiguration& configuration);

}  // namespace mirl
