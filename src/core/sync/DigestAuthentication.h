#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace mirl {

// A server's Digest challenge (RFC 7616), from its WWW-Authenticate header.
struct DigestChallenge {
    std::string realm;
    std::string nonce;
    std::optional<std::string> opaque;
    // "MD5", "SHA-256", or either with "-sess", as the server spelled it.
    std::string algorithm = "MD5";
    // The server offers qop "auth"; without it the answer takes the old form of RFC 2069.
    bool qopAuth = false;
    // The nonce ran out; the credentials were fine.
    bool stale = false;
    bool userhash = false;

    bool operator==(const DigestChallenge&) const = default;
};

// The challenge of one WWW-Authenticate value, none unless it is a Digest challenge with a
// realm and a nonce and an algorithm this computer computes, and no control character in what
// goes back to the server.
std::optional<DigestChallenge> parseDigestChallenge(std::string_view header);
// The challenge to answer among a head's WWW-Authenticate values: SHA-256 before MD5.
std::optional<DigestChallenge> chooseDigestChallenge(const std::vector<std::string>& headers);

// The Authorization header's value for one request: `uri` is the request target as sent, `nc`
// counts the requests made with this nonce (from 1), `cnonce` is fresh for each.
std::string digestAuthorization(const DigestChallenge& challenge, std::string_view user,
                                std::string_view password, std::string_view method, std::string_view uri,
                                std::uint32_t nc, std::string_view cnonce);

// The request target of an absolute address: its path and query ("/" when it has no path).
std::string digestRequestTarget(std::string_view url);

}  // namespace mirl
