/*
 * Downloads one resource into memory through curl and follows redirects itself: each request is a
 * Hop, and an allowed redirect ends that hop and starts another for the same AssetTransfer.
 * start() passes the first hop to the shared worker, where curl's callbacks give the transfer the
 * response head and the body bytes, and the end of the hop becomes a result or the next hop. The
 * first result stored under the transfer's lock wins; later ones are ignored, and a request still
 * running finds it at its next callback and stops. The completion is posted to the main queue, not
 * called in place. The pinned connection and request limit are read without the lock, so they have
 * to be set before start().
 */
#include "core/network/AssetTransfer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "core/base/SiteOriginKey.h"
#include "core/base/Text.h"
#include "core/base/UrlValue.h"
#include "core/network/CurlLibrary.h"
#include "core/network/CurlWorker.h"
#include "core/network/WebAddress.h"

namespace mirl {

namespace {

// Inclusive bound that startData() checks before any request: a limit of 256,000,000 passes,
// 256,000,001 is refused as an unsupported URL.
constexpr std::int64_t largestLimit = 256'000'000;
// The whole of one request, redirects aside, however steadily the bytes come.
constexpr long resourceTimeoutMilliseconds = 120'000;

std::exception_ptr urlError(URLError::Code code, const std::string& message) {
    return std::make_exception_ptr(URLError(code, message));
}

}  // namespace

// Sorts curl's many codes into the few kinds callers tell apart. The codes curl reports when a
// callback here stops a request fall to the default, but the transfer normally holds its real
// result, or the hop its redirect, by then, so that text goes unheard. The message is copied into
// the exception, so `detail` need not outlive the call.
std::exception_ptr curlTransferError(int curlCode, const char* detail) {
    using Code = URLError::Code;
    auto code = static_cast<CURLcode>(curlCode);
    switch (code) {
        case CURLE_OPERATION_TIMEDOUT:
            return urlError(Code::timedOut, "The request timed out.");
        case CURLE_COULDNT_RESOLVE_HOST:
        case CURLE_COULDNT_RESOLVE_PROXY:
            return urlError(Code::cannotFindHost, "A server with the specified hostname could not be found.");
        case CURLE_COULDNT_CONNECT:
            return urlError(Code::cannotConnectToHost, "Could not connect to the server.");
        case CURLE_SSL_CONNECT_ERROR:
        case CURLE_PEER_FAILED_VERIFICATION:
        case CURLE_SSL_CERTPROBLEM:
        case CURLE_SSL_CIPHER:
        case CURLE_SSL_CACERT_BADFILE:
            return urlError(
                Code::secureConnectionFailed,
                "An SSL error has occurred and a secure connection to the server cannot be made.");
        case CURLE_SEND_ERROR:
        case CURLE_RECV_ERROR:
        case CURLE_GOT_NOTHING:
        case CURLE_PARTIAL_FILE:
            return urlError(Code::networkConnectionLost, "The network connection was lost.");
        case CURLE_UNSUPPORTED_PROTOCOL:
        case CURLE_URL_MALFORMAT:
            return urlError(Code::unsupportedURL, "unsupported URL");
        case CURLE_WEIRD_SERVER_REPLY:
            return urlError(Code::badServerResponse, "bad server response");
        default:
            // The error buffer may be empty even though the request failed; curl's general text
            // for the code then stands in.
            return urlError(Code::unknown, detail && *detail ? detail : libcurl().curl_easy_strerror(code));
    }
}

namespace {

// Owns a curl string list. curl keeps only the pointer when such a list is set as an option, so
// the owner has to live as long as the handle that uses it.
struct CurlList {
    curl_slist* items = nullptr;
    CurlList() = default;
    CurlList(const CurlList&) = delete;
    CurlList& operator=(const CurlList&) = delete;
    ~CurlList() {
        if (items) libcurl().curl_slist_free_all(items);
    }
    void append(const std::string& item) {
        // curl returns null when it can't grow the list and leaves the old one intact, so `items`
        // is replaced only on success and the old entries are still freed.
        if (curl_slist* grown = libcurl().curl_slist_append(items, item.c_str())) items = grown;
    }
};

// Owns one easy handle. `easy` is null when curl can't create it; configure() checks for that and
// the download then fails before it reaches the worker.
struct CurlHandle {
    CURL* easy = libcurl().curl_easy_init();
    CurlHandle() = default;
    CurlHandle(const CurlHandle&) = delete;
    CurlHandle& operator=(const CurlHandle&) = delete;
    ~CurlHandle() {
        if (easy) libcurl().curl_easy_cleanup(easy);
    }
};

// One request of a transfer (the first, or one after a redirect) on the shared worker, with
// what it learns from curl.
struct Hop final : CurlRequest {
    // Keeps the transfer alive while its request runs, even if the caller has let go of it.
    std::shared_ptr<AssetTransfer> transfer;
    Url url;
    // Seconds of allowed idleness, carried unchanged to the hop after a redirect.
    double timeout = 0;
    // Declared before the handle, which refers to them until it is cleaned up.
    CurlList resolve;
    CurlList connectTo;
    CurlList headers;
    CurlHandle handle;
    char detail[CURL_ERROR_SIZE] = {};
    // The Location value of the response head now being read; a new status line clears it.
    std::optional<std::string> location;
    // Set once accept() has passed a complete head; completed() takes the body only then.
    bool accepted = false;
    // The allowed next address. When it is set, the error curl reports for this hop is the
    // expected sign of a stop made on purpose.
    std::optional<Url> redirect;

    CURL* easy() const override { return handle.easy; }
    bool abandoned() const override { return transfer->isFinished(); }
    void completed(CURLcode code) override;
};

// Declared ahead because a completed hop may start the next one, while startHop() itself needs the
// whole Hop type.
void startHop(const std::shared_ptr<AssetTransfer>& transfer, const Url& url, double timeout);

// The absolute address of a Location header, resolved against the address that answered.
std::optional<Url> resolveLocation(const Url& base, const std::string& location) {
    CURLU* handle = libcurl().curl_url();
    if (!handle) return std::nullopt;
    std::optional<Url> resolved;
    char* text = nullptr;
    // The order matters: the base goes in first, and setting a relative address on a handle that
    // already holds one resolves it. With a base path of /a/x, the location "y" gives /a/y and
    // "/y" gives /y. An absolute location replaces the base altogether.
    if (libcurl().curl_url_set(handle, CURLUPART_URL, base.absoluteString().c_str(), 0) == CURLUE_OK &&
        libcurl().curl_url_set(handle, CURLUPART_URL, location.c_str(), 0) == CURLUE_OK &&
        libcurl().curl_url_get(handle, CURLUPART_URL, &text, 0) == CURLUE_OK)
        resolved = Url::parse(text);
    // Harmless when a step above failed: `text` is still null then, and curl_free accepts null.
    libcurl().curl_free(text);
    libcurl().curl_url_cleanup(handle);
    return resolved;
}

// curl calls this once for each header line, the blank closing line included. Status and Location
// are judged only at that blank line, when the whole head is known. Returning anything but
// `length` makes curl stop the request with a write error, which completed() then sorts out.
std::size_t onHeader(char* data, std::size_t size, std::size_t count, void* context) {
    auto& hop = *static_cast<Hop*>(context);
    std::size_t length = size * count;
    std::string_view line(data, length);
    if (line.starts_with("HTTP/")) {
        hop.location.reset();  // a new response head
        return length;
    }
    if (startsWithIgnoringAsciiCase(line, "location:")) {
        // "location:" is 9 characters long; what follows may have blanks around it and ends with
        // the line break, so it is trimmed.
        hop.location = std::string(trimmedWhitespaceAndNewlines(line.substr(9)));
        return length;
    }
    if (line != "\r\n" && line != "\n") return length;

    // The end of one response head.
    long status = 0;
    libcurl().curl_easy_getinfo(hop.handle.easy, CURLINFO_RESPONSE_CODE, &status);
    if (status >= 100 && status < 200) return length;  // an interim answer; the real one follows
    if (status >= 300 && status < 400 && hop.location) {
        auto next = resolveLocation(hop.url, *hop.location);
        // A refused redirect falls through to accept(), where its 3xx status is not 200, so the
        // transfer fails with an AssetHTTPError carrying that status.
        if (hop.transfer->redirectRequest(next)) {
            hop.redirect = std::move(next);
            return 0;  // stops this request; the transfer goes on at the new address
        }
    }
    // Stays -1 when the server declares no length. accept() lets that pass, and append() then
    // holds the body to the limit as it arrives.
    curl_off_t declared = -1;
    libcurl().curl_easy_getinfo(hop.handle.easy, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &declared);
    AssetTransfer::Response response;
    response.status = status;
    if (auto host = hop.url.host()) response.host = std::string(*host);
    response.declaredLength = declared;
    // accept() has already stored the error, so the write error that this 0 causes is ignored by
    // finish().
    if (!hop.transfer->accept(response)) return 0;
    hop.accepted = true;
    return length;
}

std::size_t onBody(char* data, std::size_t size, std::size_t count, void* context) {
    auto& hop = *static_cast<Hop*>(context);
    std::size_t length = size * count;
    hop.transfer->append(std::string_view(data, length));
    // append() returns nothing, so the transfer is asked instead: it is finished when this run
    // passed the limit or when someone cancelled meanwhile, and 0 stops curl.
    return hop.transfer->isFinished() ? 0 : length;
}

// curl also calls this while no bytes flow, so a cancelled transfer ends even if the server is
// silent. A nonzero return aborts the request.
int onProgress(void* context, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
    return static_cast<Hop*>(context)->transfer->isFinished() ? 1 : 0;
}

// The numeric text of a socket address; empty for another family.
std::string numericAddress(const sockaddr* address) {
    char text[INET6_ADDRSTRLEN] = {};
    if (address->sa_family == AF_INET)
        inet_ntop(AF_INET, &reinterpret_cast<const sockaddr_in*>(address)->sin_addr, text, sizeof text);
    else if (address->sa_family == AF_INET6)
        inet_ntop(AF_INET6, &reinterpret_cast<const sockaddr_in6*>(address)->sin6_addr, text, sizeof text);
    return text;
}

// Opens a socket only towards one of the pinned addresses: whatever curl was given, it can't
// connect anywhere else.
curl_socket_t openPinnedSocket(void* context, curlsocktype, curl_sockaddr* address) {
    // The dereference relies on this callback being installed by configurePinned() alone, which
    // runs only for a pinned transfer.
    const auto& pinned = *static_cast<Hop*>(context)->transfer->pinned();
    std::string target = numericAddress(&address->addr);
    bool vetted = false;
    for (const auto& allowed : pinned.addresses) {
        // Compared as addresses, so two spellings of one IPv6 address agree.
        unsigned char a[sizeof(in6_addr)] = {}, b[sizeof(in6_addr)] = {};
        // The allowed entry picks the family, and a target of the other family fails to parse as
        // it, so it can't match. Both buffers start zeroed, so comparing all 16 bytes also works
        // for IPv4, which fills only the first 4.
        int family = allowed.find(':') == std::string::npos ? AF_INET : AF_INET6;
        if (inet_pton(family, allowed.c_str(), a) == 1 && inet_pton(family, target.c_str(), b) == 1 &&
            std::equal(a, a + sizeof a, b))
            vetted = true;
    }
    if (!vetted || target.empty()) return CURL_SOCKET_BAD;
    return openCurlSocket(*address);
}

// Holds the request to the vetted addresses of a pinned transfer.
bool configurePinned(Hop& hop, const PinnedConnection& pinned) {
    CURL* easy = hop.handle.easy;
    auto host = hop.url.host();
    if (!host || pinned.addresses.empty()) return false;
    std::string names;
    for (const auto& address : pinned.addresses) {
        if (!names.empty()) names += ",";
        // IPv6 addresses are bracketed, because colons also separate the fields of the entry built
        // below.
        names += address.find(':') == std::string::npos ? address : "[" + address + "]";
    }
    std::string port = std::to_string(pinned.port);
    hop.resolve.append(std::string(*host) + ":" + port + ":" + names);
    // The URL keeps its usual https port while the connection goes to another one. For port 8443
    // the entry reads "host:443:host:8443", and the resolve entry above is therefore keyed by host
    // and 8443, the pair curl looks up after this mapping.
    if (pinned.port != 443)
        hop.connectTo.append(std::string(*host) + ":443:" + std::string(*host) + ":" + port);
    for (const auto& header : pinned.headers) hop.headers.append(header);
    bool ok = libcurl().curl_easy_setopt(easy, CURLOPT_RESOLVE, hop.resolve.items) == CURLE_OK;
    if (hop.connectTo.items)
        ok = ok && libcurl().curl_easy_setopt(easy, CURLOPT_CONNECT_TO, hop.connectTo.items) == CURLE_OK;
    if (hop.headers.items) libcurl().curl_easy_setopt(easy, CURLOPT_HTTPHEADER, hop.headers.items);
    ok = ok && libcurl().curl_easy_setopt(easy, CURLOPT_OPENSOCKETFUNCTION, openPinnedSocket) == CURLE_OK;
    libcurl().curl_easy_setopt(easy, CURLOPT_OPENSOCKETDATA, &hop);
    return ok;
}

// Prepares the easy handle of one request; false when curl refuses an option.
bool configure(Hop& hop) {
    CURL* easy = hop.handle.easy;
    if (!easy) return false;
    // Each redirect is decided here (no followed redirects).
    CurlSetup setup;
    setup.idleTimeout = hop.timeout;
    setup.totalTimeout = resourceTimeoutMilliseconds / 1000.0;
    if (const auto& whole = hop.transfer->requestLimit())
        setup.totalTimeout = std::min(*setup.totalTimeout, *whole);
    const auto& pinned = hop.transfer->pinned();
    if (pinned) {
        setup.protocols = "https";
        setup.direct = true;
        // Replaces the total computed above, a request limit included.
        setup.totalTimeout = pinned->resourceTimeout;
        setup.certificateFile = pinned->certificateFile;
    }
    bool ok = setUpCurl(easy, hop.url.absoluteString(), setup, hop.detail);
    libcurl().curl_easy_setopt(easy, CURLOPT_HTTPGET, 1L);
    libcurl().curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, onHeader);
    libcurl().curl_easy_setopt(easy, CURLOPT_HEADERDATA, &hop);
    libcurl().curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, onBody);
    libcurl().curl_easy_setopt(easy, CURLOPT_WRITEDATA, &hop);
    libcurl().curl_easy_setopt(easy, CURLOPT_XFERINFOFUNCTION, onProgress);
    libcurl().curl_easy_setopt(easy, CURLOPT_XFERINFODATA, &hop);
    // curl leaves the progress callback uncalled unless this is switched off.
    libcurl().curl_easy_setopt(easy, CURLOPT_NOPROGRESS, 0L);
    libcurl().curl_easy_setopt(easy, CURLOPT_PRIVATE, &hop);
    if (pinned) ok = ok && configurePinned(hop, *pinned);
    return ok;
}

// The order of the checks matters. A redirect is looked at before `code`, because stopping the old
// request in onHeader() makes curl report an error for it.
void Hop::completed(CURLcode code) {
    if (code == CURLE_FAILED_INIT) {
        transfer->finish(
            AssetResult::failure(urlError(URLError::Code::unknown, "couldn’t start the download")));
        return;
    }
    if (redirect) {
        // The next hop gets a fresh total time. With the usual 120 seconds, a first request and
        // five redirects may take up to 6 × 120 = 720 seconds altogether.
        startHop(transfer, *redirect, timeout);
        return;
    }
    // Each finish below does nothing when the transfer already ended.
    if (code != CURLE_OK)
        transfer->finish(AssetResult::failure(curlTransferError(code, detail)));
    else if (!accepted)
        transfer->finish(
            AssetResult::failure(urlError(URLError::Code::badServerResponse, "bad server response")));
    else
        transfer->finish(AssetResult::success(transfer->takeBody()));
}

void startHop(const std::shared_ptr<AssetTransfer>& transfer, const Url& url, double timeout) {
    // The transfer may have been cancelled between start() and this turn of the worker, or between
    // two hops; no request is made then.
    if (transfer->isFinished()) return;
    auto hop = std::make_shared<Hop>();
    hop->transfer = transfer;
    hop->url = url;
    hop->timeout = timeout;
    if (!configure(*hop)) {
        transfer->finish(
            AssetResult::failure(urlError(URLError::Code::unknown, "couldn’t start the download")));
        return;
    }
    CurlWorker::shared().add(std::move(hop));
}

}  // namespace

// A package download answered with 404 reads "… did not provide a compatible package (HTTP 404).",
// while an asset gets the general text for the same status. The base class is built first, so the
// message reads `host` before it is moved into `host_`.
AssetHTTPError::AssetHTTPError(std::int64_t status, std::string host, AssetPurpose purpose)
    : std::runtime_error(purpose == AssetPurpose::package && (status == 404 || status == 204)
                             ? host + " did not provide a compatible package (HTTP " +
                                   std::to_string(status) + ")."
                             : host + " returned HTTP " + std::to_string(status) +
                                   ". Try again after checking your connection."),
      status_(status),
      host_(std::move(host)) {}

AssetTransfer::AssetTransfer(MainQueue& queue, std::int64_t limit, bool allowHTTP,
                             std::optional<Url> originalURL, bool allowsRedirects, AssetPurpose purpose)
    : queue_(queue),
      allowHTTP_(allowHTTP),
      originalURL_(originalURL ? std::make_shared<const Url>(std::move(*originalURL)) : nullptr),
      allowsRedirects_(allowsRedirects),
      purpose_(purpose) {
    body_.limit = limit;
}

// Either keeps the completion for finish() to deliver, or, when a result exists or there is no
// address, posts the outcome itself. The completion is never called from inside start(), so a
// caller can finish storing the returned transfer first.
bool AssetTransfer::start(double timeout, Completion completion) {
    std::unique_lock guard(lock_);
    if (!result_ && originalURL_) {
        continuation_ = std::move(completion);
        guard.unlock();
        // Set up on the worker, as the hops after a redirect are: the caller never waits for curl.
        CurlWorker::runOnWorker([transfer = shared_from_this(), url = *originalURL_, timeout] {
            try {
                // An exception must not leave this task, so it becomes the transfer's failure and
                // the caller still gets an answer.
                startHop(transfer, url, timeout);
            } catch (const std::exception& failure) {
                transfer->finish(AssetResult::failure(urlError(URLError::Code::unknown, failure.what())));
            }
        });
        return true;
    }
    if (!result_) result_ = AssetResult::failure(urlError(URLError::Code::unsupportedURL, "unsupported URL"));
    AssetResult outcome = *result_;
    guard.unlock();
    // `self` keeps the transfer alive while the answer waits on the queue, so a group holding only
    // a weak pointer can still reach it and abandon it.
    queue_.post([self = weak_from_this().lock(), abandoned = abandoned_, completion = std::move(completion),
                 outcome = std::move(outcome)] {
        if (!*abandoned) completion(outcome);
    });
    return false;
}

// May be called from the main thread or the worker. Before start() there is no completion to call:
// the result is only stored, and start() delivers it later.
void AssetTransfer::finish(AssetResult outcome) {
    const bool failed = !outcome.succeeded();
    bool running = false;
    {
        std::lock_guard guard(lock_);
        if (result_) return;
        result_ = outcome;
        Completion completion = std::move(continuation_);
        // A moved-from std::function has no guaranteed state, so it is emptied explicitly;
        // abandon() tests it for null.
        continuation_ = nullptr;
        running = originalURL_ != nullptr && completion != nullptr;
        // Posted under the lock, so that abandon() on the main thread waits for a post the worker
        // is making: after it, the queue is never touched again.
        if (completion)
            queue_.post([self = weak_from_this().lock(), abandoned = abandoned_,
                         completion = std::move(completion), outcome = std::move(outcome)] {
                if (!*abandoned) completion(outcome);
            });
    }
    // A running request leaves the session's table at once.
    if (running && failed) CurlWorker::shared().wake();
}

void AssetTransfer::cancel() {
    finish(AssetResult::failure(urlError(URLError::Code::cancelled, "cancelled")));
}

void AssetTransfer::abandon() {
    // An answer already on the queue is dropped when its turn comes.
    *abandoned_ = true;
    bool running = false;
    {
        std::lock_guard guard(lock_);
        // The completion was already posted if there was one, and the flag set above silences it.
        // Taking the lock was still needed, to wait for a post in progress.
        if (result_) return;
        result_ = AssetResult::failure(urlError(URLError::Code::cancelled, "cancelled"));
        running = originalURL_ != nullptr && continuation_ != nullptr;
        // Dropping the completion here means no later finish() has anything to post.
        continuation_ = nullptr;
    }
    if (running) CurlWorker::shared().wake();
}

// Runs at the end of a response head, before any body byte is stored. The error is only prepared
// under the lock and finish() is called after its release, because finish() takes the same lock
// and std::mutex can't be locked twice by one thread.
bool AssetTransfer::accept(const Response& response) {
    std::exception_ptr failure;
    {
        std::lock_guard guard(lock_);
        if (result_) return false;
        if (response.status != 200)
            failure = std::make_exception_ptr(
                AssetHTTPError(response.status, response.host.value_or("server"), purpose_));
        else if (response.declaredLength > body_.limit)
            failure = std::make_exception_ptr(FileReadTooLargeError());
        else if (response.declaredLength > 0)
            body_.data.reserve(
                std::min(static_cast<std::size_t>(response.declaredLength), largestReservation));
    }
    if (!failure) return true;
    finish(AssetResult::failure(failure));
    return false;
}

void AssetTransfer::append(std::string_view bytes) {
    {
        std::lock_guard guard(lock_);
        if (result_) return;
        // Can't go negative for a limit of 0 or more, as bytes are added only when they fit. With
        // a limit of 10 and 8 bytes held the room is 2: a run of 2 is added, while a run of 3 is
        // dropped whole and ends the transfer.
        auto room = static_cast<std::uint64_t>(body_.limit - static_cast<std::int64_t>(body_.data.size()));
        if (bytes.size() <= room) {
            body_.data.append(bytes);
            return;
        }
    }
    finish(AssetResult::failure(std::make_exception_ptr(FileReadTooLargeError())));
}

bool AssetTransfer::redirectRequest(const std::optional<Url>& url) {
    std::lock_guard guard(lock_);
    // Counted before the checks, so redirects() includes refused ones. The fifth redirect may
    // pass; the sixth makes the count 6 and is refused.
    ++redirects_;
    if (!allowsRedirects_) return false;
    if (!url || result_ || redirects_ > maximumRedirects) return false;
    if (!url->host() || url->hasUserInfo()) return false;
    // A transfer that began with http has to stay on http, on the local network and on its
    // original site origin, so it can't move up to https either. Any other transfer may change
    // hosts but only over https.
    if (originalURL_ && originalURL_->scheme() == "http")
        return allowHTTP_ && url->scheme() == "http" && isLocalNetworkHost(url->host()) &&
               siteOriginKey(*url) == siteOriginKey(*originalURL_);
    return url->scheme() == "https";
}

// Takes the lock, so it must not be called by code that already holds it.
bool AssetTransfer::isFinished() const {
    std::lock_guard guard(lock_);
    return result_.has_value();
}

std::int64_t AssetTransfer::redirects() const {
    std::lock_guard guard(lock_);
    return redirects_;
}

std::size_t AssetTransfer::reservedCapacity() const {
    std::lock_guard guard(lock_);
    return body_.data.capacity();
}

// Moves the bytes out instead of copying them, so it is meant to be called once, after the last
// append().
std::string AssetTransfer::takeBody() {
    std::lock_guard guard(lock_);
    return std::move(body_.data);
}

AssetTransferGroup::~AssetTransferGroup() {
    // The pointers are weak, so a transfer that is already gone is skipped and the group keeps
    // none alive by itself.
    for (const auto& held : transfers_)
        if (auto transfer = held.lock()) transfer->abandon();
}

void AssetTransferGroup::add(const std::shared_ptr<AssetTransfer>& transfer) {
    // A finished transfer stays while its answer may still wait on the queue (the posted answer
    // holds it).
    std::erase_if(transfers_, [](const std::weak_ptr<AssetTransfer>& held) { return held.expired(); });
    transfers_.push_back(transfer);
}

namespace {

std::shared_ptr<AssetTransfer> startData(const Url& url, std::int64_t limit, double timeout, bool allowHTTP,
                                         std::optional<double> requestLimit, MainQueue& queue,
                                         AssetTransfer::Completion completion, AssetPurpose purpose) {
    auto transfer = std::make_shared<AssetTransfer>(queue, limit, allowHTTP, url, true, purpose);
    if (requestLimit) transfer->limitEachRequest(*requestLimit);
    bool schemeAccepted =
        url.scheme() == "https" || (allowHTTP && url.scheme() == "http" && isLocalNetworkHost(url.host()));
    // A refused address is finished before start(), which then finds the result and posts it. The
    // caller gets a transfer and an answer through the queue just as for a real request.
    if (!schemeAccepted || !url.host() || url.hasUserInfo() || limit < 0 || limit > largestLimit)
        transfer->finish(AssetResult::failure(urlError(URLError::Code::unsupportedURL, "unsupported URL")));
    transfer->start(timeout, std::move(completion));
    return transfer;
}

}  // namespace

std::shared_ptr<AssetTransfer> data(const Url& url, std::int64_t limit, double timeout, bool allowHTTP,
                                    MainQueue& queue, AssetTransfer::Completion completion,
                                    AssetPurpose purpose) {
    return startData(url, limit, timeout, allowHTTP, std::nullopt, queue, std::move(completion), purpose);
}

std::shared_ptr<AssetTransfer> limitedData(const Url& url, std::int64_t limit, double timeout,
                                           double requestLimit, MainQueue& queue,
                                           AssetTransfer::Completion completion) {
    // Plain http is ruled out here by the fixed `false`, even for hosts on the local network.
    return startData(url, limit, timeout, false, requestLimit, queue, std::move(completion),
                     AssetPurpose::asset);
}

}  // namespace mirl
