/*
 * Puts an authentication challenge through a chain of refusals, and only one that passes them all
 * reaches the sign-in sheet. The functions read just the structs they are given and keep no state,
 * so the caller must keep the failure count and the awaited address current.
 */
#include "core/tabs/HttpSignIn.h"

#include "core/base/Text.h"

namespace mirl {

ChallengeAnswer decideAuthenticationChallenge(const AuthenticationChallenge& challenge,
                                              const SignInContext& context) {
    using Method = AuthenticationChallenge::Method;
    if (challenge.method == Method::serverTrust) return ChallengeAnswer::defaultHandling;
    const auto reject = ChallengeAnswer::rejectProtectionSpace;
    if (context.disposed || !context.samePage || !context.showsWebPage || !context.selected ||
        !context.profileShown)
        return reject;
    // A count of 0 or 1 still lets the sheet through; at 2 the challenge is refused, so a mistyped
    // password can be corrected once.
    if (challenge.proxy || context.previousFailures > 1) return reject;
    if (challenge.method != Method::httpBasic && challenge.method != Method::httpDigest &&
        challenge.method != Method::ntlm)
        return reject;
    if (!context.awaitedURL || !context.awaitedURL->scheme()) return reject;
    std::string scheme = asciiLowercased(*context.awaitedURL->scheme());
    if (scheme != "http" && scheme != "https") return reject;
    if (!context.awaitedURL->host() ||
        asciiLowercased(*context.awaitedURL->host()) != asciiLowercased(challenge.host))
        return reject;
    if (asciiLowercased(challenge.protocol) != scheme) return reject;
    // An awaited address without a port compares by its scheme's default: plain https matches a
    // challenge for port 443 but not one for 8443.
    int port = context.awaitedURL->port().value_or(scheme == "https" ? 443 : 80);
    if (port != challenge.port) return reject;
    return ChallengeAnswer::showSignInSheet;
}

std::string signInTitle(const AuthenticationChallenge& challenge) { return "sign in to " + challenge.host; }

}  // namespace mirl
