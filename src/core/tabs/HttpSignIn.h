#pragma once

#include <optional>
#include <string>
#include <utility>

#include "core/base/UrlValue.h"

namespace mirl {

// An HTTP authentication challenge as the engine reports it.
struct AuthenticationChallenge {
    enum class Method { serverTrust, httpBasic, httpDigest, ntlm, other };
    Method method = Method::other;
    bool proxy = false;
    // The protection space: protocol ("https"), host and port.
    std::string protocol;
    std::string host;
    int port = 0;
};

// What the tab knows when a challenge arrives.
struct SignInContext {
    bool disposed = false;
    // The challenge came from the tab's current page.
    bool samePage = false;
    bool showsWebPage = false;
    bool selected = false;
    bool profileShown = false;
    // The main-frame navigation that may be challenged; none once it committed or failed.
    std::optional<Url> awaitedURL;
    // Challenges already answered for that navigation: the engine keeps no failure count of its
    // own, so the tab counts them.
    int previousFailures = 0;
};

enum class ChallengeAnswer {
    defaultHandling,
    // The engine goes on without credentials: the page shows the server's own answer.
    rejectProtectionSpace,
    showSignInSheet,
};

// How the tab answers a challenge: `answer`, and for a sign-in the user name and password typed
// (used for this session only, kept nowhere). A sheet that could not be shown or answered
// cancels the challenge.
struct SignInResult {
    ChallengeAnswer answer = ChallengeAnswer::rejectProtectionSpace;
    bool cancel = false;
    std::optional<std::pair<std::string, std::string>> credential;
};

// Server trust goes to the engine; only a Basic, Digest or NTLM challenge from the awaited
// main-frame navigation's origin, in the selected tab, on the first attempt or one retry, shows
// the sign-in sheet. Everything else is refused.
ChallengeAnswer decideAuthenticationChallenge(const AuthenticationChallenge& challenge,
                                              const SignInContext& context);

// The sign-in sheet's title: "sign in to " and the host.
std::string signInTitle(const AuthenticationChallenge& challenge);

}  // namespace mirl
