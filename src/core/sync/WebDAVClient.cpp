#include "core/sync/WebDAVClient.h"

#include <algorithm>
#include <cstdlib>
#include <mutex>
#include <set>

#include "core/base/Text.h"
#include "core/base/UrlValue.h"
#include "core/network/CurlWorker.h"
#include "core/network/WebAddress.h"

namespace mirl {

namespace {

constexpr long davTimeoutMilliseconds = 30000;

// Where the password may go with the first request: over https, or to this computer itself.
// Elsewhere on the local network the server asks first, so it never crosses it unasked.
bool sendsCredentialsFirst(const Url& url) {
    auto scheme = asciiLowercased(url.scheme().value_or(""));
    if (scheme == "https") return true;
    std::string host = asciiLowercased(url.host().value_or(""));
    if (host.size() > 1 && host.front() == '[') host = host.substr(1, host.size() - 2);
    return host == "localhost" || host.ends_with(".localhost") || host == "::1" || host.starts_with("127.");
}

std::string originOf(const Url& url) {
    return asciiLowercased(url.scheme().value_or("")) + "://" + asciiLowercased(url.host().value_or("")) +
           ":" + std::to_string(url.port().value_or(0));
}

// Servers that answered Basic with a Digest challenge: later requests there go through
// Digest's own exchange.
std::mutex digestMutex;
std::set<std::string> digestOrigins;

bool usesDigest(const std::string& origin) {
    std::lock_guard guard(digestMutex);
    return digestOrigins.contains(origin);
}

struct DavHeaderList {
    curl_slist* items = nullptr;
    ~DavHeaderList() { curl_slist_free_all(items); }
    void add(const std::string& line) { items = curl_slist_append(items, line.c_str()); }
};

struct DavExchange final : CurlRequest {
    MainQueue* queue = nullptr;
    std::function<void(WebDAVResponse)> done;
    WebDAVRequest request;
    std::string user, password;
    std::size_t limit = 0;
    std::size_t headBytes = 0;
    DavHeaderList headers;
    CURL* handle = curl_easy_init();
    WebDAVResponse response;

    ~DavExchange() override {
        if (handle) curl_easy_cleanup(handle);
    }
    CURL* easy() const override { return handle; }
    bool abandoned() const override { return false; }
    void completed(CURLcode code) override {
        response.result = response.tooLarge ? CURLE_WRITE_ERROR : code;
        curl_easy_getinfo(handle, CURLINFO_RESPONSE_CODE, &response.status);
        queue->post(
            [done = std::move(done), answer = std::move(response)]() mutable { done(std::move(answer)); });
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
        return;
    }
    auto colon = line.find(':');
    if (colon == std::string_view::npos) return;
    auto name = asciiLowercased(line.substr(0, colon));
    auto value = trimmedWhitespaceAndNewlines(line.substr(colon + 1));
    if (name == "etag" && !value.empty()) response.etag = std::string(value);
    if (name == "last-modified" && !value.empty()) response.lastModified = std::string(value);
    if (name == "www-authenticate") response.challenges.push_back(asciiLowercased(value));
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

void sendWebDAVRequest(MainQueue& queue, const WebDAVAccount& account, WebDAVRequest request,
                       std::size_t bodyLimit, std::function<void(WebDAVResponse)> done) {
    auto url = Url::parse(request.url);
    long scheme = CURLAUTH_BASIC | CURLAUTH_DIGEST;
    if (url && sendsCredentialsFirst(*url)) {
        auto origin = originOf(*url);
        if (usesDigest(origin)) {
            scheme = CURLAUTH_DIGEST;
        } else {
            // Basic alone makes curl send the password at once instead of waiting to be asked:
            // no request goes twice. A server that wants Digest says so, and is asked again.
            scheme = CURLAUTH_BASIC;
            done = [&queue, account, request, bodyLimit, origin,
                    done = std::move(done)](WebDAVResponse response) {
                if (!asksForDigestOnly(response)) return done(std::move(response));
                {
                    std::lock_guard guard(digestMutex);
                    digestOrigins.insert(origin);
                }
                sendWebDAVRequest(queue, account, request, bodyLimit, done);
            };
        }
    }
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
    // No "Expect: 100-continue" round trip before a body.
    exchange->headers.add("Expect:");
    CurlSetup setup;
    setup.totalTimeout = davTimeoutMilliseconds / 1000.0;
    setUpCurl(easy, exchange->request.url, setup, nullptr);
    curl_easy_setopt(easy, CURLOPT_CUSTOMREQUEST, exchange->request.method.c_str());
    if (exchange->request.method == "HEAD") curl_easy_setopt(easy, CURLOPT_NOBODY, 1L);
    if (exchange->request.body) {
        curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE,
                         static_cast<curl_off_t>(exchange->request.body->size()));
        curl_easy_setopt(easy, CURLOPT_POSTFIELDS, exchange->request.body->data());
    }
    curl_easy_setopt(easy, CURLOPT_HTTPHEADER, exchange->headers.items);
    curl_easy_setopt(easy, CURLOPT_HTTPAUTH, scheme);
    curl_easy_setopt(easy, CURLOPT_USERNAME, exchange->user.c_str());
    curl_easy_setopt(easy, CURLOPT_PASSWORD, exchange->password.c_str());
    curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, DavExchange::onBody);
    curl_easy_setopt(easy, CURLOPT_WRITEDATA, exchange.get());
    curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, DavExchange::onHeader);
    curl_easy_setopt(easy, CURLOPT_HEADERDATA, exchange.get());
    CurlWorker::shared().add(exchange);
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
            return CloudDatabaseError(Code::networkUnavailable, "The server can’t be reached.");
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
