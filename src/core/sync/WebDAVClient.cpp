#include "core/sync/WebDAVClient.h"

#include <gio/gio.h>
#include <openssl/rand.h>

#include <algorithm>
#include <cstdlib>
#include <map>
#include <mutex>

#include "core/base/Text.h"
#include "core/base/UrlValue.h"
#include "core/network/CurlWorker.h"
#include "core/network/WebAddress.h"
#include "core/sync/DigestAuthentication.h"

namespace mirl {

namespace {

constexpr long davTimeoutMilliseconds = 30000;

bool isThisComputer(const Url& url) {
    std::string host = asciiLowercased(url.host().value_or(""));
    if (host.size() > 1 && host.front() == '[') host = host.substr(1, host.size() - 2);
    return host == "localhost" || host.ends_with(".localhost") || host == "::1" || host.starts_with("127.");
}

// Where the password may go with the first request: over https, or to this computer itself.
// Elsewhere on the local network the server asks first, so it never crosses to a server that
// didn't ask for it.
bool sendsCredentialsFirst(const Url& url) {
    return asciiLowercased(url.scheme().value_or("")) == "https" || isThisComputer(url);
}

// Read on the main thread, where the desktop's network monitor lives.
bool networkIsAvailable() {
    GNetworkMonitor* monitor = g_network_monitor_get_default();
    return !monitor || g_network_monitor_get_network_available(monitor);
}

std::string originOf(const Url& url) {
    return asciiLowercased(url.scheme().value_or("")) + "://" + asciiLowercased(url.host().value_or("")) +
           ":" + std::to_string(url.port().value_or(0));
}

// How each server wants its requests signed, by origin and user, as its answers told: after the
// first request every one carries its credentials. A Digest server's nonce is used again with a
// growing count until the server calls it stale.
struct DavSignIn {
    enum class Kind { unknown, none, basic, digest } kind = Kind::unknown;
    DigestChallenge challenge;
    std::uint32_t count = 0;
};
std::mutex signInMutex;
std::map<std::string, DavSignIn> signIns;

// How one request goes: bare, with Basic, or with this Digest answer.
struct DavSigning {
    DavSignIn::Kind kind = DavSignIn::Kind::none;
    std::string authorization;
    // The nonce the answer was made with.
    std::string nonce;
};

std::string digestClientNonce(std::size_t bytes) {
    static constexpr char digits[] = "0123456789abcdef";
    std::vector<unsigned char> random(bytes);
    RAND_bytes(random.data(), static_cast<int>(random.size()));
    std::string hex;
    for (auto byte : random) {
        hex += digits[byte >> 4];
        hex += digits[byte & 15];
    }
    return hex;
}

DavSigning signingFor(const std::string& key, const Url& url, const WebDAVAccount& account,
                      const WebDAVRequest& request) {
    std::lock_guard guard(signInMutex);
    auto& known = signIns[key];
    switch (known.kind) {
        case DavSignIn::Kind::digest: {
            auto answer =
                digestAuthorization(known.challenge, account.user, account.password, request.method,
                                    digestRequestTarget(request.url), ++known.count, digestClientNonce(16));
            return {DavSignIn::Kind::digest, "Authorization: " + answer, known.challenge.nonce};
        }
        case DavSignIn::Kind::basic:
            return {DavSignIn::Kind::basic, {}, {}};
        case DavSignIn::Kind::none:
            return {DavSignIn::Kind::none, {}, {}};
        case DavSignIn::Kind::unknown:
            break;
    }
    return {sendsCredentialsFirst(url) ? DavSignIn::Kind::basic : DavSignIn::Kind::none, {}, {}};
}

// Takes what an answer says of the server's sign-in; true when the request is worth sending
// once more, signed as the server asks now.
bool learnSignIn(const std::string& key, const DavSigning& sent, const WebDAVResponse& response) {
    std::lock_guard guard(signInMutex);
    auto& known = signIns[key];
    if (response.status != 401) {
        if (known.kind == DavSignIn::Kind::unknown && response.result == CURLE_OK) known.kind = sent.kind;
        return false;
    }
    if (auto challenge = chooseDigestChallenge(response.authenticate)) {
        // The same nonce refused without being stale: the user name or password is wrong.
        if (sent.kind == DavSignIn::Kind::digest && challenge->nonce == sent.nonce && !challenge->stale)
            return false;
        known = DavSignIn{DavSignIn::Kind::digest, *challenge, 0};
        return true;
    }
    bool asksBasic = std::ranges::any_of(
        response.challenges, [](const std::string& challenge) { return challenge.starts_with("basic"); });
    if (asksBasic && sent.kind != DavSignIn::Kind::basic) {
        known = DavSignIn{DavSignIn::Kind::basic, {}, 0};
        return true;
    }
    return false;
}

// A request that changes nothing on the server, which can tell how it wants to be signed in.
bool changesNothing(const std::string& method) {
    return method == "GET" || method == "HEAD" || method == "PROPFIND";
}

struct DavHeaderList {
    curl_slist* items = nullptr;
    ~DavHeaderList() { libcurl().curl_slist_free_all(items); }
    void add(const std::string& line) { items = libcurl().curl_slist_append(items, line.c_str()); }
};

struct DavExchange final : CurlRequest {
    MainQueue* queue = nullptr;
    std::function<void(WebDAVResponse)> done;
    WebDAVRequest request;
    std::string user, password;
    std::size_t limit = 0;
    std::size_t headBytes = 0;
    DavHeaderList headers;
    CURL* handle = libcurl().curl_easy_init();
    WebDAVResponse response;

    ~DavExchange() override {
        if (handle) libcurl().curl_easy_cleanup(handle);
    }
    CURL* easy() const override { return handle; }
    bool abandoned() const override { return false; }
    void completed(CURLcode code) override {
        response.result = response.tooLarge ? CURLE_WRITE_ERROR : code;
        libcurl().curl_easy_getinfo(handle, CURLINFO_RESPONSE_CODE, &response.status);
        bool onThisComputer = false;
        if (auto url = Url::parse(request.url)) onThisComputer = isThisComputer(*url);
        queue->post([done = std::move(done), answer = std::move(response), onThisComputer]() mutable {
            if (answer.result != CURLE_OK && !onThisComputer) answer.networkAvailable = networkIsAvailable();
            done(std::move(answer));
        });
    }

    static size_t onBody(char* data, size_t size, size_t count, void* self) {
        auto* exchange = static_cast<DavExchange*>(self);
        auto bytes = size * count;
        if (exchange->response.body.size() + bytes > exchange->limit) {
            exchange->response.tooLarge = true;
            return 0;
        }
        exchange->response.body.append(data, bytes);
        return bytes;
    }
    static size_t onHeader(char* data, size_t size, size_t count, void* self) {
        auto* exchange = static_cast<DavExchange*>(self);
        auto bytes = size * count;
        exchange->headBytes += bytes;
        if (exchange->headBytes > webDAVHeadLimit) {
            exchange->response.tooLarge = true;
            return 0;
        }
        readWebDAVHeaderLine(exchange->response, std::string_view(data, bytes));
        return bytes;
    }
};

}  // namespace

void readWebDAVHeaderLine(WebDAVResponse& response, std::string_view line) {
    // A new head (after an authentication challenge) starts over.
    if (line.starts_with("HTTP/")) {
        response.etag.reset();
        response.lastModified.reset();
        response.challenges.clear();
        response.authenticate.clear();
        return;
    }
    auto colon = line.find(':');
    if (colon == std::string_view::npos) return;
    auto name = asciiLowercased(line.substr(0, colon));
    auto value = trimmedWhitespaceAndNewlines(line.substr(colon + 1));
    if (name == "etag" && !value.empty()) response.etag = std::string(value);
    if (name == "last-modified" && !value.empty()) response.lastModified = std::string(value);
    if (name == "www-authenticate") {
        response.challenges.push_back(asciiLowercased(value));
        response.authenticate.emplace_back(value);
    }
}

bool asksForDigestOnly(const WebDAVResponse& response) {
    if (response.status != 401 || response.challenges.empty()) return false;
    return std::ranges::all_of(response.challenges,
                               [](const std::string& challenge) { return challenge.starts_with("digest"); });
}

bool isAllowedWebDAVAddress(const std::string& address) {
    auto url = Url::parse(address);
    if (!url || !url->scheme() || !url->host() || url->host()->empty() || url->hasUserInfo()) return false;
    auto scheme = asciiLowercased(*url->scheme());
    return scheme == "https" || (scheme == "http" && isLocalNetworkHost(std::string_view(*url->host())));
}

namespace {

// One exchange, signed as `signing` says; curl negotiates nothing, so no request goes bare
// (a body left out) to learn the scheme.
void transferWebDAV(MainQueue& queue, const WebDAVAccount& account, WebDAVRequest request,
                    std::size_t bodyLimit, const DavSigning& signing,
                    std::function<void(WebDAVResponse)> done) {
    auto exchange = std::make_shared<DavExchange>();
    exchange->queue = &queue;
    exchange->done = std::move(done);
    exchange->request = std::move(request);
    exchange->user = account.user;
    exchange->password = account.password;
    exchange->limit = bodyLimit;
    CURL* easy = exchange->handle;
    if (!easy || !isAllowedWebDAVAddress(exchange->request.url)) {
        WebDAVResponse refused;
        refused.result = CURLE_UNSUPPORTED_PROTOCOL;
        queue.post([done = std::move(exchange->done), refused] { done(refused); });
        return;
    }
    for (const auto& line : exchange->request.headers) exchange->headers.add(line);
    if (signing.kind == DavSignIn::Kind::digest) exchange->headers.add(signing.authorization);
    // No "Expect: 100-continue" round trip before a body.
    exchange->headers.add("Expect:");
    CurlSetup setup;
    setup.totalTimeout = davTimeoutMilliseconds / 1000.0;
    setUpCurl(easy, exchange->request.url, setup, nullptr);
    libcurl().curl_easy_setopt(easy, CURLOPT_CUSTOMREQUEST, exchange->request.method.c_str());
    if (exchange->request.method == "HEAD") libcurl().curl_easy_setopt(easy, CURLOPT_NOBODY, 1L);
    if (exchange->request.body) {
        libcurl().curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE,
                                   static_cast<curl_off_t>(exchange->request.body->size()));
        libcurl().curl_easy_setopt(easy, CURLOPT_POSTFIELDS, exchange->request.body->data());
    }
    libcurl().curl_easy_setopt(easy, CURLOPT_HTTPHEADER, exchange->headers.items);
    if (signing.kind == DavSignIn::Kind::basic) {
        // Basic alone makes curl send the password at once instead of waiting to be asked.
        libcurl().curl_easy_setopt(easy, CURLOPT_HTTPAUTH, CURLAUTH_BASIC);
        libcurl().curl_easy_setopt(easy, CURLOPT_USERNAME, exchange->user.c_str());
        libcurl().curl_easy_setopt(easy, CURLOPT_PASSWORD, exchange->password.c_str());
    }
    libcurl().curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, DavExchange::onBody);
    libcurl().curl_easy_setopt(easy, CURLOPT_WRITEDATA, exchange.get());
    libcurl().curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, DavExchange::onHeader);
    libcurl().curl_easy_setopt(easy, CURLOPT_HEADERDATA, exchange.get());
    CurlWorker::shared().add(exchange);
}

// Sends signed as the server is known to want, and once more when its answer asks otherwise (a
// first Digest challenge, a stale nonce).
void sendSigned(MainQueue& queue, const WebDAVAccount& account, WebDAVRequest request, std::size_t bodyLimit,
                std::string key, Url url, bool again, std::function<void(WebDAVResponse)> done) {
    auto signing = signingFor(key, url, account, request);
    auto retry = [&queue, account, request, bodyLimit, key, url, again, signing,
                  done = std::move(done)](WebDAVResponse response) mutable {
        if (!learnSignIn(key, signing, response) || again) return done(std::move(response));
        sendSigned(queue, account, std::move(request), bodyLimit, std::move(key), std::move(url), true,
                   std::move(done));
    };
    transferWebDAV(queue, account, request, bodyLimit, signing, std::move(retry));
}

}  // namespace

void sendWebDAVRequest(MainQueue& queue, const WebDAVAccount& account, WebDAVRequest request,
                       std::size_t bodyLimit, std::function<void(WebDAVResponse)> done) {
    auto url = Url::parse(request.url);
    if (!url) return transferWebDAV(queue, account, std::move(request), bodyLimit, {}, std::move(done));
    auto key = originOf(*url) + " " + account.user;
    bool known;
    {
        std::lock_guard guard(signInMutex);
        known = signIns[key].kind != DavSignIn::Kind::unknown;
    }
    auto probeURL = Url::parse(account.address);
    if (known || changesNothing(request.method) || !probeURL || originOf(*probeURL) != originOf(*url))
        return sendSigned(queue, account, std::move(request), bodyLimit, std::move(key), std::move(*url),
                          false, std::move(done));
    // Before the first change, a request that changes nothing learns how the server signs in and
    // whether it takes these credentials: nothing is written unsigned or half.
    WebDAVRequest probe{"PROPFIND",
                        account.address,
                        {"Depth: 0", "Content-Type: application/xml; charset=utf-8"},
                        std::string("<?xml version=\"1.0\" encoding=\"utf-8\"?><D:propfind xmlns:D=\"DAV:\">"
                                    "<D:prop><D:resourcetype/></D:prop></D:propfind>")};
    auto then = [&queue, account, request = std::move(request), bodyLimit, key, url = *url,
                 done = std::move(done)](WebDAVResponse checked) mutable {
        if (checked.result != CURLE_OK || checked.status == 401) return done(std::move(checked));
        sendSigned(queue, account, std::move(request), bodyLimit, std::move(key), std::move(url), false,
                   std::move(done));
    };
    sendSigned(queue, account, std::move(probe), 64 * 1024, key, *probeURL, false, std::move(then));
}

std::optional<CloudDatabaseError> webDAVError(const WebDAVResponse& response) {
    using Code = CloudDatabaseError::Code;
    switch (response.result) {
        case CURLE_OK:
            break;
        case CURLE_OPERATION_TIMEDOUT:
            return CloudDatabaseError(Code::networkFailure, "The server didn’t answer in time.");
        case CURLE_PEER_FAILED_VERIFICATION:
        case CURLE_SSL_CACERT_BADFILE:
        case CURLE_SSL_CONNECT_ERROR:
            return CloudDatabaseError(Code::permissionFailure, "The server’s certificate isn’t trusted.");
        case CURLE_WRITE_ERROR:
            return CloudDatabaseError(Code::serverResponseLost, "The server’s answer is too large.");
        // The server was there but its answer broke off.
        case CURLE_PARTIAL_FILE:
        case CURLE_GOT_NOTHING:
            return CloudDatabaseError(Code::serverResponseLost, "The server’s answer was cut off.");
        case CURLE_UNSUPPORTED_PROTOCOL:
        case CURLE_URL_MALFORMAT:
            return CloudDatabaseError(Code::serverRejectedRequest, "The server address can’t be used.");
        default:
            // Offline only when there is no network: a refused connection is the server's.
            if (response.networkAvailable)
                return CloudDatabaseError(Code::serverUnreachable, "The server can’t be reached.");
            return CloudDatabaseError(Code::networkUnavailable, "This computer is offline.");
    }
    long status = response.status;
    if (status >= 200 && status <= 299) return std::nullopt;
    if (status == 401) return CloudDatabaseError(Code::notAuthenticated, "The server refused the sign-in.");
    if (status == 403) return CloudDatabaseError(Code::permissionFailure, "The server refused access.");
    if (status == 429) return CloudDatabaseError(Code::requestRateLimited, "The server asks to wait.");
    if (status >= 502 && status <= 504)
        return CloudDatabaseError(Code::serviceUnavailable, "The server is unavailable.");
    if (status == 507) return CloudDatabaseError(Code::quotaExceeded, "The server is out of space.");
    CloudDatabaseError refused(Code::serverRejectedRequest, "The server refused the request.");
    refused.httpStatus = status;
    return refused;
}

}  // namespace mirl
