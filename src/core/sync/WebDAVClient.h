#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/base/MainQueue.h"
#include "core/network/CurlLibrary.h"
#include "core/sync/CloudDatabase.h"

namespace mirl {

// Where the server is and who signs in.
struct WebDAVAccount {
    // The folder the user gave: "https://dav.example/remote.php/dav/files/me/".
    std::string address;
    std::string user;
    std::string password;
};

struct WebDAVRequest {
    std::string method = "GET";
    std::string url;
    std::vector<std::string> headers;
    std::optional<std::string> body;
};

struct WebDAVResponse {
    CURLcode result = CURLE_OK;
    long status = 0;
    std::string body;
    std::optional<std::string> etag;
    // The Last-Modified header as the server wrote it.
    std::optional<std::string> lastModified;
    // The WWW-Authenticate challenges of the last head, lower case.
    std::vector<std::string> challenges;
    // The same as the server wrote them (a nonce keeps its case).
    std::vector<std::string> authenticate;
    // The body passed the cap, or the heads passed webDAVHeadLimit, and the answer was cut off.
    bool tooLarge = false;
    // Whether this computer had a network when the exchange failed: a server on the computer
    // itself always counts as reachable by one.
    bool networkAvailable = true;
};

// The most bytes of heads an answer may bring (all its heads together): a server that sends
// line after line is cut off rather than held in memory.
inline constexpr std::size_t webDAVHeadLimit = 256 * 1024;

// Sends one request on the program's shared transfer worker: https, or http to a host on the
// local network only; no redirects, 30 seconds. The answer runs on `queue`. Signs in with Basic
// or Digest as the server asks; once a server's scheme is known every request carries its
// credentials (Digest reusing the nonce, RFC 7616). Basic goes with the first request over https
// and to this computer; elsewhere the server asks first. Before the first request that changes
// something, a PROPFIND of depth 0 on the account's address learns the scheme and checks the
// credentials.
void sendWebDAVRequest(MainQueue& queue, const WebDAVAccount& account, WebDAVRequest request,
                       std::size_t bodyLimit, std::function<void(WebDAVResponse)> done);

// How requests reach the server: sendWebDAVRequest on the program's queue, or a stand-in.
using WebDAVTransport = std::function<void(const WebDAVAccount& account, WebDAVRequest request,
                                           std::size_t bodyLimit, std::function<void(WebDAVResponse)> done)>;

// Takes one line of an answer's head into `response`; the status line of a later head (after an
// authentication challenge) drops what the earlier one said.
void readWebDAVHeaderLine(WebDAVResponse& response, std::string_view line);

// A 401 whose every challenge is Digest: the server wants Digest's exchange, not Basic.
bool asksForDigestOnly(const WebDAVResponse& response);

// Whether sync may talk to the address: https, or http on the local network, with a host and
// no user or password written in it.
bool isAllowedWebDAVAddress(const std::string& address);

// The error a failed exchange stands for; none for a success.
std::optional<CloudDatabaseError> webDAVError(const WebDAVResponse& response);

}  // namespace mirl
