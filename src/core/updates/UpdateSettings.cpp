/*
 * Settles which feed and public key the updater uses, and whether it may check at all. Stored
 * settings are laid over the built-in values field by field, and the result is validated at the
 * end, in supportsUpdateChecks.
 */
#include "core/updates/UpdateSettings.h"

#include "core/base/Edition.h"
#include "core/base/UserDefaults.h"
#include "core/updates/UpdateSignature.h"

#ifndef MIRL_UPDATE_FEED_URL
#define MIRL_UPDATE_FEED_URL ""
#endif
#ifndef MIRL_UPDATE_PUBLIC_KEY
#define MIRL_UPDATE_PUBLIC_KEY ""
#endif

namespace mirl {

UpdateConfiguration builtInUpdateConfiguration() {
    UpdateConfiguration configuration;
    std::string_view feed = MIRL_UPDATE_FEED_URL;
    if (!feed.empty()) configuration.feedURL = Url::parse(feed);
    configuration.publicKey = MIRL_UPDATE_PUBLIC_KEY;
    return configuration;
}

UpdateConfiguration updateConfiguration(const UserDefaults& defaults, const UpdateConfiguration& builtIn) {
    UpdateConfiguration configuration = builtIn;
    // A text that doesn't parse as an address leaves no feed at all rather than the built-in one,
    // and supportsUpdateChecks then says no.
    if (auto feed = defaults.string(updateFeedURLKey)) configuration.feedURL = Url::parse(*feed);
    // Taken unchecked, whatever the text holds.
    if (auto key = defaults.string(updatePublicKeyKey)) configuration.publicKey = *key;
    return configuration;
}

bool supportsUpdateChecks(std::string_view bundleIdentifier, const UpdateConfiguration& configuration) {
    return bundleIdentifier == regularBundleIdentifier && configuration.feedURL &&
           configuration.feedURL->scheme() == "https" && configuration.feedURL->host() &&
           isValidUpdatePublicKey(configuration.publicKey);
}

}  // namespace mirl
